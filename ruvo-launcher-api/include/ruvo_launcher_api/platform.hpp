// What the command API needs of the program that hosts it. The desktop window
// implements it; tests use a recording host. Every operation may be called from
// several workers at once: a host keeps its state behind its own locks.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace ruvo_launcher_api {

using Bytes = std::vector<std::uint8_t>;

// Every failure that reaches the page is one line of text.
template <class T>
using Answer = tl::expected<T, std::string>;

// An answer of the engine's preview service: its JSON part and the raw bytes
// that followed it (a picture), empty when there were none.
struct RendererAnswer {
  nlohmann::json value;
  Bytes bytes;
};

// The previous run's crash as the host knows it.
struct CrashRecord {
  std::string what;
  std::string tail;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Pushes an event to the page; a host that cannot deliver it drops it.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
  // A drive has started (the preview service is released here).
  virtual void launched() = 0;
  // One request to the engine's preview service, waiting at most `limit`.
  virtual Answer<RendererAnswer> renderer(const nlohmann::json& request, std::chrono::seconds limit) = 0;
  // The self-test's name when the program runs one.
  virtual std::optional<std::string> selftest() = 0;
  // An update of the launcher is about to be installed.
  virtual void before_update() = 0;
  // Writes a support package at `at`; none when this host does not write them.
  virtual std::optional<Answer<std::filesystem::path>> support_package(const std::filesystem::path& at) {
    (void)at;
    return std::nullopt;
  }
  virtual std::optional<CrashRecord> previous_run_crash() { return std::nullopt; }
  // Ends the program with code 0 soon after this returns.
  virtual void quit() = 0;
};

}  // namespace ruvo_launcher_api
