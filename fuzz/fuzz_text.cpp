// Any bytes decode to well-formed UTF-8 whose lines hold no line ends, and
// name variants of any decoded text stay within their promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ruvo_cfg/codepage.hpp"
#include "ruvo_cfg/text.hpp"

namespace {

// Decoding as UTF-8 and comparing catches a bad sequence, because a decoder that replaces or drops
// it returns a different string.
bool well_formed(std::string_view s) {
  const std::string round = ruvo_cfg::codepage::decode_as(ruvo_cfg::CodePage::Utf8, s);
  return round == s;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = ruvo_cfg::decode_text(bytes);
  check(well_formed(text));
  for (std::string_view line : ruvo_cfg::split_lines(text)) {
    check(line.find_first_of("\r\n") == std::string::npos);
  }
  const ruvo_cfg::CfgFile file = ruvo_cfg::CfgFile::from_bytes("fuzz.cfg", bytes);
  // Loading a file and decoding the bare bytes must split into the same lines, so the two ways in
  // cannot drift apart.
  check(file.lines == ruvo_cfg::split_lines(text));

  // The cut counts bytes and can fall inside a multi-byte character, so the name itself may be
  // ill-formed while its variants must not be.
  const std::string_view name = std::string_view(text).substr(0, 64);
  const auto variants = ruvo_cfg::codepage::name_variants(name);
  check(variants.size() <= 50);
  for (const std::string& v : variants) {
    check(v != name && v.find("\xEF\xBF\xBD") == std::string::npos && well_formed(v));
  }
  // Text with a character the code page lacks gives no encoding, and the round trip is skipped.
  if (auto encoded = ruvo_cfg::codepage::CP852.encode(text)) {
    check(ruvo_cfg::codepage::CP852.encode(ruvo_cfg::codepage::CP852.decode(*encoded)) == encoded);
  }
  return 0;
}
