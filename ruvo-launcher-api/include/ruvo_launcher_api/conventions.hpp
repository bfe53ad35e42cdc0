// The small rules every command handler follows: reading one argument, turning
// an error into its one line of text, records into JSON, bytes into Base64.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// The value of `name` read strictly as T. A missing key, and arguments that
// are no object, read as null, so an optional argument given as null is the
// same as one left out. Failure: "{name}: {reason}".
//
// T is one of: std::string, bool, std::uint8_t, std::uint32_t, std::uint64_t
// (also the machine-size unsigned), std::int32_t, float, nlohmann::json,
// std::vector<std::string>, std::vector<nlohmann::json>, the AI-lists editor's
// std::vector<GroupJson> and std::vector<RuleJson>, and std::optional of any
// of them.
template <class T>
Answer<T> arg(const nlohmann::json& args, std::string_view name);

// The error with its whole chain of causes on one line ("a: b: c"); the same
// function the core's errors render with.
using ruvo_cfg::err;
// The operating system's message for an input/output error.
std::string err(const std::error_code& error);

// A record as JSON; a conversion that fails gives its message.
template <class T>
Answer<nlohmann::json> to_json(const T& record) {
  try {
    return nlohmann::json(record);
  } catch (const std::exception& e) {
    return tl::unexpected(std::string(e.what()));
  }
}

// Standard Base64 (RFC 4648) with "=" padding and no line breaks.
std::string base64(const std::uint8_t* data, std::size_t size);
inline std::string base64(const Bytes& bytes) { return base64(bytes.data(), bytes.size()); }

// Bytes as UTF-8 text, every invalid sequence replaced by U+FFFD; paths are
// handed to the page this way.
std::string lossy_utf8(std::string_view bytes);
inline std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace ruvo_launcher_api
