// The single-byte code-page tables. Internal to ruvo_cfg.
#pragma once

#include <array>
#include <cstdint>

#include "ruvo_cfg/codepage.hpp"

namespace ruvo_cfg::codepage::tables {

// The WHATWG single-byte encodings: bytes Microsoft leaves undefined map to
// the C1 control of the same value, so every byte decodes.
extern const Single kWindows1250;
extern const Single kWindows1251;
extern const Single kWindows1252;
extern const Single kWindows1254;
extern const Single kIbm866;

// The UTF-8 form of every byte, for bulk decoding: the bytes in order in the
// low three bytes of the word, the length in the top byte.
using Utf8Bytes = std::array<std::uint32_t, 256>;
extern const Utf8Bytes kUtf8Windows1250;
extern const Utf8Bytes kUtf8Windows1251;
extern const Utf8Bytes kUtf8Windows1252;

}  // namespace ruvo_cfg::codepage::tables
