/*
 * Builds PNG pictures in memory, lists made-up servers as JSON and records what a classifier is
 * shown. Both PNG functions start with the same signature and size chunk; only png_icon goes on
 * with compressed pixels and an end chunk. The classifier can be called from several threads, as
 * its record is kept under a lock and its call count is atomic.
 */
#include "ruvo_testing/server_list.hpp"

#include <zlib.h>

#include <fmt/format.h>

namespace ruvo_testing::net {

namespace {

void put32(std::string& out, std::uint32_t v) {
  // PNG numbers are big-endian: 13 becomes 00 00 00 0D.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void chunk(std::string& out, std::string_view type, const std::string& data) {
  // The length counts the data alone, while the CRC covers the type and the data; an empty chunk
  // therefore has length 0 but still a CRC over its type.
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type) + data;
  out += typed;
  put32(out, static_cast<std::uint32_t>(
                 ::crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

std::string ihdr(std::uint32_t width, std::uint32_t height) {
  std::string data;
  put32(data, width);
  put32(data, height);
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  data += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter set, no interlace
  return data;
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

}  // namespace

std::string png_icon(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba) {
  std::string raw;
  // Each row is a filter byte and four bytes per pixel: 2 by 3 pixels take (2 * 4 + 1) * 3 = 27
  // bytes.
  raw.reserve((static_cast<std::size_t>(width) * 4 + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back('\0');  // no filter
    for (std::uint32_t x = 0; x < width; ++x) raw.append(reinterpret_cast<const char*>(rgba.data()), 4);
  }
  // Goes in as the room available and comes back as the length used, so the buffer is cut to it
  // afterwards.
  uLongf packed_size = ::compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  ::compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
  packed.resize(packed_size);
  std::string out = kSignature;
  chunk(out, "IHDR", ihdr(width, height));
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  return out;
}

std::string png_header(std::uint32_t width, std::uint32_t height) {
  std::string out = kSignature;
  // The size chunk is complete with its CRC, so a reader can learn the size before it meets the
  // text where the next chunk should begin.
  chunk(out, "IHDR", ihdr(width, height));
  return out + "not the picture that was announced";
}

nlohmann::json listed_server(int n, bool has_icon) {
  return {
      {"id", fmt::format("srv-{}", n)},
      {"address", fmt::format("https://srv-{}.example.org", n)},
      {"name", fmt::format("Depot {}", n)},
      {"motd", "Welcome aboard"},
      {"map", "Grundorf"},
      {"players", n % 17},
      {"max_players", 16},
      {"version", "0.9.1"},
      {"has_icon", has_icon},
  };
}

std::optional<float> StandInClassifier::score(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                              std::uint32_t height) const {
  ++calls_;
  std::lock_guard hold(lock_);
  last_.width = width;
  last_.height = height;
  last_.bytes = rgba.size();
  for (std::size_t i = 0; i < 4 && i < rgba.size(); ++i) last_.first[i] = rgba[i];
  return score_;
}

StandInClassifier::Seen StandInClassifier::last() const {
  // Copied under the lock, so the size and first pixel belong to the same picture.
  std::lock_guard hold(lock_);
  return last_;
}

}  // namespace ruvo_testing::net
