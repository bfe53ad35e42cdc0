// Code pages: detection of a text's single-byte code page, decoding to UTF-8,
// encoding back into a code page, and the spellings a file name takes when its
// bytes are read in other code pages.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/text.hpp"

namespace ruvo_cfg::codepage {

// The code page a text without byte-order mark is most likely written in.
CodePage detect(std::string_view bytes);

// Bytes without byte-order mark to UTF-8: ASCII as it is, else the detected code page.
std::string decode(std::string_view bytes);

// Bytes in one given code page to UTF-8 (every byte maps to a character).
std::string decode_as(CodePage page, std::string_view bytes);

// The code page's name as the WHATWG Encoding Standard spells it ("UTF-8", "windows-1250").
std::string_view name(CodePage page);

// UTF-8 text in the code page, byte for byte as decode_as reads it back. Nothing
// is ever substituted: the first character the code page has no byte for, or
// bytes that are not UTF-8, make an InvalidData error that names the character
// and its byte offset in the text.
Result<std::string> encode(CodePage page, std::string_view text);

// A DOS single-byte code page: the characters of the bytes 0x80..0xFF.
struct Single {
  std::array<char32_t, 128> upper;

  std::string decode(std::string_view bytes) const;
  // None when any character of the UTF-8 text is not in the table.
  std::optional<std::string> encode(std::string_view text) const;
};

extern const Single CP437;
extern const Single CP852;

// Other spellings of a non-ASCII name (at most 50; empty for ASCII names).
std::vector<std::string> name_variants(std::string_view name);

}  // namespace ruvo_cfg::codepage
