// Session codes: the short texts a hosting player hands out ("RUVO-ABCD-..."),
// packing the protocol number of the game that made them, one to three IPv4
// addresses of the host, the port and a 48-bit session id under a checksum.
// The engine makes them; the launcher only reads them. Pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_net/addrs.hpp"

namespace ruvo_net {

// The 32 characters of a code; a character's place here is its 5-bit value.
inline constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// Kind tags XORed onto the checksum, telling the form of the code.
inline constexpr std::uint16_t kTagMaskedSingle = 0x4F43;
inline constexpr std::uint16_t kTagPlainSingle = 0x0000;
inline constexpr std::uint16_t kTagMaskedMulti = 0x4D41;

using HostAddress = addrs::Ipv4;
using HostSocket = addrs::SocketV4;

struct SessionCode {
  std::uint8_t protocol = 0;
  std::vector<HostAddress> hosts;  // in the code's order, 1 to 3
  std::uint16_t port = 0;          // the same for every address
  std::uint64_t id = 0;            // only the low 48 bits are ever set

  // The record, or one of the decoding messages (never anything else).
  static ruvo_cfg::Result<SessionCode> decode(std::string_view text);

  // Each address with the port, in code order.
  [[nodiscard]] std::vector<HostSocket> addrs() const;

  // Characters after the prefix: 24, 31, 37; as written (padded with "A" to a
  // multiple of four): 24, 32, 40.
  static constexpr std::array<std::size_t, 3> valid_lengths() { return {24, (32 * 2 + 92) / 5, (32 * 3 + 92) / 5}; }
  static constexpr std::array<std::size_t, 3> written_lengths() {
    auto out = valid_lengths();
    for (auto& n : out) n = (n + 3) / 4 * 4;
    return out;
  }

  // The text cut to a valid length: as it is when its length is valid, else its
  // first L characters when it is L's written length and only "A" follows.
  static std::optional<std::string> unpadded(std::string_view text);

  bool operator==(const SessionCode&) const = default;
};

// Whether a typed text is to be read as a session code rather than an address
// (decoding may still fail: a mistyped code is sent to the decoder on purpose,
// whose message tells the player what is wrong).
bool looks_like_code(std::string_view text);

// The mask stream of `length` bytes, seeded from the first six bytes given.
std::vector<std::uint8_t> code_mask(std::span<const std::uint8_t> bytes, std::size_t length);

}  // namespace ruvo_net
