// UTF-8 and UTF-16 helpers shared by the text decoders. Internal to ruvo_cfg.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ruvo_cfg/text.hpp"

namespace ruvo_cfg::utf {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the leading run of bytes below 0x80.
std::size_t ascii_prefix(std::string_view bytes);
inline bool is_ascii(std::string_view bytes) { return ascii_prefix(bytes) == bytes.size(); }

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

using ruvo_cfg::append_utf8;

// The next code point of well-formed UTF-8 at `pos`, advancing `pos`; none
// (and `pos` unchanged) when the bytes there are not a whole, valid sequence.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

// Each maximal invalid subsequence becomes one U+FFFD; valid text is kept as it is.
std::string decode_utf8_lossy(std::string_view bytes);

// Unpaired surrogates and a lone last byte become U+FFFD.
std::string decode_utf16le(std::string_view bytes);

}  // namespace ruvo_cfg::utf
