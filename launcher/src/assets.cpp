/*
 * Answers requests for the page's files from the compressed table linked into the program. A URL
 * path is decoded, tried under a few candidate names, found by binary search, unpacked with zlib
 * and returned with a content type taken from its extension. Nothing is cached: each read unpacks
 * the file again into a string the caller owns. The content-security policy for the page is kept
 * here too.
 */
#include "assets.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "asset_table.hpp"
#include "protocol.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"

namespace kelvara_launcher_app::assets {

namespace {

// The search relies on the table being sorted by path in byte order. For a missing path
// lower_bound gives the next greater entry or the end, hence the test for equality.
const Entry* entry(std::string_view path) {
  const Entry* begin = table;
  const Entry* end = table + table_size;
  const Entry* at = std::lower_bound(begin, end, path, [](const Entry& e, std::string_view p) { return p > e.path; });
  return at != end && path == at->path ? at : nullptr;
}

// A dot before the last slash belongs to a folder: "v1.2/readme" has no extension, while
// "js/app.min.js" gives "js".
std::string_view extension(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

}  // namespace

std::optional<std::string> read(std::string_view path) {
  const Entry* e = entry(path);
  if (e == nullptr) return std::nullopt;
  std::string bytes(e->size, '\0');
  // Goes in as the room available and comes back as the bytes written, so a stream that unpacks to
  // less than the recorded size is caught too.
  uLongf size = static_cast<uLongf>(e->size);
  // The table is made by our own build step; a mismatch is a broken build, not input.
  if (uncompress(reinterpret_cast<Bytef*>(bytes.data()), &size, table_bytes + e->offset,
                 static_cast<uLong>(e->compressed)) != Z_OK ||
      size != e->size) {
    return std::nullopt;
  }
  return bytes;
}

std::vector<std::string> paths() {
  std::vector<std::string> out;
  out.reserve(table_size);
  for (std::size_t i = 0; i < table_size; ++i) out.emplace_back(table[i].path);
  return out;
}

std::string_view content_type(std::string_view path) {
  std::string ext(extension(path));
  // Lowers ASCII letters only, whatever the locale, so "PNG" matches "png".
  std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {"html", "text/html"},        {"htm", "text/html"},         {"css", "text/css"},
      {"js", "text/javascript"},    {"mjs", "text/javascript"},   {"json", "application/json"},
      {"svg", "image/svg+xml"},     {"png", "image/png"},         {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},         {"webp", "image/webp"},
      {"ico", "image/x-icon"},      {"woff2", "font/woff2"},      {"woff", "font/woff"},
      {"ttf", "font/ttf"},          {"txt", "text/plain"},        {"md", "text/markdown"},
      {"wasm", "application/wasm"},
  };
  for (const auto& [e, type] : types) {
    if (ext == e) return type;
  }
  return "application/octet-stream";
}

// Kinds of content without a directive of their own, such as media, fall back to default-src.
std::string_view security_policy() {
  // The page runs only its own scripts, may use inline style attributes, and
  // reaches pictures of the game content through the ruvo scheme; release notes
  // show pictures from the code host's two attachment places only.
  return "default-src 'self'; "
         "connect-src 'self' ruvo:; "
         "font-src 'self'; "
         "img-src 'self' data: blob: ruvo: https://github.com/user-attachments/assets/ "
         "https://private-user-images.githubusercontent.com "
         "https://github-production-user-asset-6210df.s3.amazonaws.com; "
         "script-src 'self'; "
         "style-src 'self' 'unsafe-inline'; "
         "worker-src 'self' blob:";
}

// "/settings" is tried as "settings", "settings.html", "settings/index.html" and last
// "index.html". An unknown path therefore gets the start page, and none is returned only when that
// cannot be read either.
std::optional<Asset> find(std::string_view url_path) {
  std::string path = protocol::percent_decode(url_path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const std::string asked = path;
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  for (const std::string& c : candidates) {
    std::optional<std::string> bytes = read(c);
    if (!bytes) continue;
    // An empty path became "index.html" before `asked` was taken, so a request for "/" is not
    // logged as a fallback.
    if (c != asked) ruvo_launcher_lib::log_line(fmt::format("page: {} is not among the page's files, answering {}", asked, c));
    Asset a;
    // The type follows the file found, not the URL: "settings" answered by "settings.html" is
    // text/html.
    a.path = c;
    a.content_type = content_type(c);
    a.html = a.content_type == "text/html";
    a.bytes = std::move(*bytes);
    return a;
  }
  return std::nullopt;
}

// Unpacks the page instead of only looking it up, so an entry that does not unpack counts as
// missing.
bool has_start_page() { return entry("index.html") != nullptr && read("index.html").has_value(); }

}  // namespace kelvara_launcher_app::assets
