// The ruvo scheme: pictures of the game's content by address, so that the page
// shows them without copying (ruvo://localhost/content/<game path>).
#pragma once

#include <string>
#include <string_view>

namespace kelvara_launcher_app::protocol {

// "%" and two hexadecimal digits become their byte; every other byte, a "%"
// without two digits after it included, stays as it is.
std::string percent_decode(std::string_view text);

// A path's leading "/" removed (all of them), percent-decoded, read as UTF-8
// with every invalid sequence replaced by U+FFFD.
std::string decoded_path(std::string_view url_path);

// The picture content type by the text after the last "." (ASCII case folded).
std::string_view picture_type(std::string_view path);

struct Response {
  int status = 404;
  std::string content_type;  // empty for 404
  std::string bytes;
};

// The answer to one address path (query and fragment already taken off).
// Blocks while the content is looked up: called off the event loop.
Response answer(std::string_view url_path);

}  // namespace kelvara_launcher_app::protocol
