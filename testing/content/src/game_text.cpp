// The game's text layout and the encodings the writers store their texts in.
#include <charconv>
#include <fstream>
#include <stdexcept>

#include "ruvo_cfg/codepage.hpp"
#include "ruvo_testing/content.hpp"

namespace ruvo_testing::content {

namespace {

// The code points of UTF-8 text; a broken sequence throws, since a writer's
// input is always the test's own text.
std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    // The lead byte tells the length: its high bits give the number of bytes that follow, and the
    // mask keeps its payload bits.
    const auto b = static_cast<unsigned char>(utf8[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      throw std::invalid_argument("not UTF-8");
    }
    // The last byte of the sequence sits at i + extra and must lie inside the text, or the loop
    // below would read past its end.
    if (extra > 0 && i + static_cast<std::size_t>(extra) >= utf8.size()) throw std::invalid_argument("not UTF-8");
    // Each following byte adds six bits: for C3 BC, 3 shifted by six plus 3C gives FC, the code
    // point of "ü".
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(cp);
    i += 1 + static_cast<std::size_t>(extra);
  }
  return out;
}

void put_unit(std::string& out, char16_t unit, bool little) {
  const auto lo = static_cast<char>(unit & 0xFF);
  const auto hi = static_cast<char>(unit >> 8);
  if (little) {
    out += lo;
    out += hi;
  } else {
    out += hi;
    out += lo;
  }
}

std::string utf16(std::string_view utf8, bool little) {
  // The byte-order mark is written even for an empty text.
  std::string out = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
  for (char32_t cp : code_points(utf8)) {
    if (cp >= 0x10000) {
      // Code points beyond 16 bits become a surrogate pair: 1F68C less 10000 is F68C, whose upper
      // bits 3D give D83D and whose lower ten bits 28C give DE8C.
      cp -= 0x10000;
      put_unit(out, static_cast<char16_t>(0xD800 + (cp >> 10)), little);
      put_unit(out, static_cast<char16_t>(0xDC00 + (cp & 0x3FF)), little);
    } else {
      put_unit(out, static_cast<char16_t>(cp), little);
    }
  }
  return out;
}

}  // namespace

// The last line gets its CR LF too, so results can be joined directly; no lines give an empty
// text.
std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view l : lines) (out += l) += "\r\n";
  return out;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) (out += l) += "\r\n";
  return out;
}

std::string num(double v) {
  char buf[64];
  // Without a format or precision, to_chars gives the shortest text that reads back as the same
  // value, independent of the locale: 360.0 becomes "360". The buffer is larger than any such
  // text, so the error code needs no look.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string num(std::int64_t v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string encoded(std::string_view utf8, Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return std::string(utf8);
    case Encoding::Windows1252: {
      auto bytes = ruvo_cfg::codepage::encode(ruvo_cfg::CodePage::Windows1252, utf8);
      if (!bytes) throw std::invalid_argument("no windows-1252 form: " + std::string(utf8));
      // Moves the text out of the optional; returning *bytes as it is would copy it.
      return std::move(*bytes);
    }
    case Encoding::Utf16Le:
      return utf16(utf8, true);
    case Encoding::Utf16Be:
      return utf16(utf8, false);
  }
  // Reached only by a value outside the enumeration.
  return std::string(utf8);
}

void write_bytes(const fs::path& path, std::string_view bytes) {
  // A bare file name has no parent folder to create.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  // Binary mode keeps the bytes as given; in text mode Windows would turn each LF into CR LF and
  // spoil the line ends crlf made. An existing file is replaced.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path.string());
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace ruvo_testing::content
