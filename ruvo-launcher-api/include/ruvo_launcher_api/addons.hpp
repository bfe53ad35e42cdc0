// The Add-ons page's list: a document of add-on projects downloaded afresh on
// every call, each entry checked strictly, the pictures of the accepted ones
// fetched in parallel, verified and inlined as data addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api::addons {

inline constexpr std::uint64_t kListBytes = 1048576;
inline constexpr std::uint64_t kPictureBytes = 10000;
// Pictures fetched at the same time, at most.
inline constexpr std::size_t kPictureWorkers = 8;

struct Icon {
  std::string file;
  std::uint64_t size = 0;
  std::string sha256;
};

struct Addon {
  std::string id;
  std::string name;
  std::string author;
  std::string description;
  std::map<std::string, std::string> translations;
  std::string homepage;
  std::optional<Icon> icon;
  std::vector<std::string> tags;
};

// Address and byte limit in, the body or the download's error out.
using Fetch = std::function<ruvo_cfg::Result<std::string>(const std::string& address, std::uint64_t limit)>;

// The command `addons`: the accepted entries in document order, each "icon" a
// data address or null.
Answer<nlohmann::json> list();
// The same with the addresses and the download given.
Answer<nlohmann::json> list_from(std::string_view list_address, std::string_view picture_base, const Fetch& fetch);

// None when the entry passes every check, else the first check's message.
std::optional<std::string> problem(const Addon& addon);

// Whether the text is a plain https address of a named website.
bool homepage_ok(std::string_view text);

// The verified picture as "data:{type};base64,{bytes}", or none.
std::optional<std::string> picture(std::string_view id, const Icon& icon, std::string_view picture_base,
                                   const Fetch& fetch);

}  // namespace ruvo_launcher_api::addons
