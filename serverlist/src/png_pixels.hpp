// A PNG file decoded to RGBA pixels, 8 bits a channel. The one decoder below
// the desktop program that uses a GLib library (gdk-pixbuf); nothing of it
// shows here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ruvo_serverlist::moderation::detail {

struct Pixels {
  std::vector<std::uint8_t> rgba;  // rows one after the other, no gaps
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// None when the bytes are not a PNG the decoder can read whole.
std::optional<Pixels> decode_png(std::string_view bytes);

}  // namespace ruvo_serverlist::moderation::detail
