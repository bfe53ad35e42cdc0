/*
 * Turns an address path into a picture response: the path is decoded, must begin with `content/`,
 * and the rest goes to the command API as the argument of `content_picture`. A wrong prefix and a
 * failed lookup both end as the default 404.
 */
#include "protocol.hpp"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "bridge.hpp"
#include "platform_window.hpp"

namespace kelvara_launcher_app::protocol {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two more characters after the "%": "%41" becomes "A", while "%4" at the end is copied
    // as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string decoded_path(std::string_view url_path) {
  // Slashes are taken off before decoding, so a leading "%2F" survives as "/" and the path then
  // misses the `content/` prefix.
  const auto first = url_path.find_first_not_of('/');
  const std::string bytes = percent_decode(first == std::string_view::npos ? std::string_view{} : url_path.substr(first));
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string text(valid);
  g_free(valid);
  return text;
}

std::string_view picture_type(std::string_view path) {
  const auto dot = path.rfind('.');
  // Without a dot the whole path is compared, so a file named just "png" counts as image/png.
  std::string ext(dot == std::string_view::npos ? path : path.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "png") return "image/png";
  if (ext == "bmp") return "image/bmp";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  return "application/octet-stream";
}

Response answer(std::string_view url_path) {
  static constexpr std::string_view prefix = "content/";
  const std::string path = decoded_path(url_path);
  if (path.compare(0, prefix.size(), prefix) != 0) return {};
  commands::Window host;
  auto bytes = commands::api().call_bytes("content_picture", {{"path", path.substr(prefix.size())}}, host);
  if (!bytes) return {};
  return {200, std::string(picture_type(path)), std::string(bytes->begin(), bytes->end())};
}

}  // namespace kelvara_launcher_app::protocol
