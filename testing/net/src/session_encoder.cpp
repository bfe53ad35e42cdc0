/*
 * Turns session fields into a written code in four steps: lay out the body, append a checksum,
 * spell the bits as characters, and group them. The tag from form_tag picks the body's layout and
 * is also mixed into the checksum, so both steps must be given the same fields. The tag itself is
 * never written out.
 */
#include "ruvo_testing/session_encoder.hpp"

#include <string_view>

#include "ruvo_net/engine_constants.hpp"

namespace ruvo_testing::net {

namespace {

// Exactly 32 characters, one per 5-bit value, without I, O, 0 and 1. "A" stands for zero.
constexpr std::string_view kLetters = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::uint64_t kLow48 = 0xFFFFFFFFFFFFULL;

std::uint64_t scrambled(std::uint64_t id) {
  std::uint64_t x = id & kLow48;
  x ^= x >> 24;
  for (std::uint64_t m : ruvo_net::engine_constants::kCodeMultipliers) {
    // Masking after each product keeps the value within 48 bits, so it fits the six bytes written
    // for it.
    x = (x * m) & kLow48;
    x ^= x >> 24;
  }
  return x;
}

std::uint64_t splitmix(std::uint64_t& state) {
  // The state moves on with each call, so successive calls give successive values; the 64-bit sums
  // and products wrap on purpose.
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

void put_be(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  // Most significant byte first: port 27015 in two bytes is 69 87 in hexadecimal.
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put_ip(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, 4>& ip) {
  out.insert(out.end(), ip.begin(), ip.end());
}

// XORs the mask stream seeded by bytes 0 to 5 onto bytes 6 and after.
void mask(std::vector<std::uint8_t>& body) {
  std::uint64_t state = 0;
  for (int i = 0; i < 6; ++i) state = (state << 8) | body[static_cast<std::size_t>(i)];
  state ^= ruvo_net::engine_constants::kCodeSeed;
  for (std::size_t i = 6; i < body.size(); ++i) {
    const std::uint64_t z = splitmix(state);
    // The shift runs through 0, 3, 6 up to 21 and starts again after eight bytes. Bytes 0 to 5
    // stay as they are, since a reader needs them to rebuild the stream.
    body[i] ^= static_cast<std::uint8_t>(z >> (3 * ((i - 6) % 8)));
  }
}

}  // namespace

std::uint16_t form_tag(const CodeFields& fields) {
  // More than one host overrides the chosen form, as the single layouts have room for one address
  // only.
  if (fields.hosts.size() > 1 || fields.form == CodeForm::masked_multi) return 0x4D41;
  return fields.form == CodeForm::plain_single ? 0x0000 : 0x4F43;
}

std::vector<std::uint8_t> code_body(const CodeFields& fields) {
  std::vector<std::uint8_t> out;
  const std::uint16_t tag = form_tag(fields);
  if (tag == 0x0000) {
    out.push_back(fields.protocol);
    // Throws when there is no host.
    put_ip(out, fields.hosts.at(0));
    put_be(out, fields.port, 2);
    put_be(out, fields.id & kLow48, 6);
    return out;
  }
  put_be(out, scrambled(fields.id), 6);
  out.push_back(fields.protocol);
  if (tag == 0x4F43) {
    put_ip(out, fields.hosts.at(0));
    put_be(out, fields.port, 2);
  } else {
    // Here the port precedes the addresses, so their number follows from the length: two hosts
    // give 6 + 1 + 2 + 8 = 17 bytes.
    put_be(out, fields.port, 2);
    for (const auto& ip : fields.hosts) put_ip(out, ip);
  }
  mask(out);
  return out;
}

std::vector<std::uint8_t> with_checksum(std::vector<std::uint8_t> body, std::uint16_t tag) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t b : body) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool top = ((crc >> 15) & 1) != ((b >> bit) & 1);
      crc = static_cast<std::uint16_t>(crc << 1);
      if (top) crc ^= 0x1021;
    }
  }
  // For the text "123456789" the CRC is 0x29B1; with tag 0x4F43 the bytes 66 F2 are appended. Tag
  // 0 leaves the CRC unchanged.
  put_be(body, static_cast<std::uint16_t>(crc ^ tag), 2);
  return body;
}

std::string code_chars(const std::vector<std::uint8_t>& bytes) {
  const std::size_t chars = bytes.size() == 15 ? 24 : bytes.size() == 19 ? 31 : bytes.size() == 23 ? 37
                                                                                                    : (bytes.size() * 8 + 4) / 5;
  std::string out;
  for (std::size_t c = 0; c < chars; ++c) {
    unsigned value = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      const std::size_t bit = c * 5 + k;
      // Bits past the end read as zero: 19 bytes hold 152 bits, so the 31st character has two real
      // bits and three zeros.
      const unsigned b = bit / 8 < bytes.size() ? (bytes[bit / 8] >> (7 - bit % 8)) & 1U : 0U;
      value = (value << 1) | b;
    }
    out += kLetters[value];
  }
  return out;
}

std::string written(const std::string& chars) {
  std::string padded = chars;
  while (padded.size() % 4 != 0) padded += 'A';
  std::string out = "RUVO";
  // 31 characters are padded to 32 and make eight groups.
  for (std::size_t i = 0; i < padded.size(); i += 4) out += "-" + padded.substr(i, 4);
  return out;
}

std::string encode_session(const CodeFields& fields) {
  return written(code_chars(with_checksum(code_body(fields), form_tag(fields))));
}

}  // namespace ruvo_testing::net
