// Session codes as the engine makes them, written independently of the
// launcher's decoder but with the same shared constants, so that tests can
// make any code: every form, any protocol, and bytes with any kind tag.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ruvo_testing::net {

enum class CodeForm { masked_single, plain_single, masked_multi };

struct CodeFields {
  std::uint8_t protocol = 18;
  std::vector<std::array<std::uint8_t, 4>> hosts = {{192, 168, 1, 20}};
  std::uint16_t port = 27015;
  std::uint64_t id = 0x123456789ABCULL;  // 48 bits
  CodeForm form = CodeForm::masked_single;  // masked_multi is taken for two or three hosts
};

// The code's bytes without their checksum (13, 17 or 21 bytes).
std::vector<std::uint8_t> code_body(const CodeFields& fields);
// The bytes with the CRC-16/IBM-3740 of them XOR `tag` appended, big-endian.
std::vector<std::uint8_t> with_checksum(std::vector<std::uint8_t> body, std::uint16_t tag);
// The kind tag of the fields' form.
std::uint16_t form_tag(const CodeFields& fields);
// Bytes as code characters: 5 bits each, most significant first, the last
// character filled with zero bits (15 bytes: 24, 19: 31, 23: 37 characters).
std::string code_chars(const std::vector<std::uint8_t>& bytes);
// "RUVO-" and the characters padded with "A" to a multiple of four, in groups of four.
std::string written(const std::string& chars);

// The whole written code of the fields.
std::string encode_session(const CodeFields& fields);

}  // namespace ruvo_testing::net
