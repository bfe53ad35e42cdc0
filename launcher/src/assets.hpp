// The page's files as the window's web view asks for them: the embedded table,
// the fallbacks of a page address, content types and the content-security policy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_launcher_lib/base/version.hpp"

namespace kelvara_launcher_app::assets {

// The product's own name and version, as the window application declares them.
inline constexpr std::string_view product_name = "Kelvara Launcher";
inline constexpr std::string_view version = ruvo_launcher_lib::kLauncherVersion;

// The private scheme the page is served from, and the page's own origin.
inline constexpr std::string_view scheme = "kelvara";
inline constexpr std::string_view origin = "kelvara://localhost";
inline constexpr std::string_view start_page = "kelvara://localhost/index.html";

struct Asset {
  std::string path;  // the table's path that answered
  std::string content_type;
  std::string bytes;
  bool html = false;
};

// The file at exactly this table path, decompressed; none when the table has no such entry.
std::optional<std::string> read(std::string_view path);

// The paths in the table, in order.
std::vector<std::string> paths();

// Answers a page address's path: percent-decoded, the leading "/" taken off,
// empty meaning index.html; a path without an entry falls back to path.html,
// path/index.html and index.html, each fallback logged. None only when the
// table has no index.html either.
std::optional<Asset> find(std::string_view url_path);

// Content type by the file's extension.
std::string_view content_type(std::string_view path);

// The content-security policy every HTML answer carries.
std::string_view security_policy();

// Whether the table can serve the start page: checked once at start-up.
bool has_start_page();

}  // namespace kelvara_launcher_app::assets
