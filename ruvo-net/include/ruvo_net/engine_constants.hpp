// Values the launcher shares with the engine, which makes session codes and
// signs its hosts' announcements. They are fixed when both are built: a code or
// an announcement made with other values never decodes or verifies. Tests'
// producers (testing/net) take them from here too.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ruvo_net::engine_constants {

// Session codes: the seed of the mask generator and the multipliers of the
// session id's scramble (odd, so that each has an inverse modulo 2^48).
inline constexpr std::uint64_t kCodeSeed = 0x4B454C5641524132ULL;
inline constexpr std::array<std::uint64_t, 2> kCodeMultipliers = {0xD6E8FEB86659FD93ULL, 0xA0761D6478BD642FULL};

// Host keys: what every signed host message starts with (14 bytes), and the
// label hashed before a public key to give its session id (16 bytes).
inline constexpr std::string_view kSigningPrefix = "kelvara-signed";
inline constexpr std::string_view kHostKeyLabel = "kelvara-host-key";

static_assert(kSigningPrefix.size() == 14);
static_assert(kHostKeyLabel.size() == 16);
static_assert((kCodeMultipliers[0] & 1) == 1 && (kCodeMultipliers[1] & 1) == 1);

}  // namespace ruvo_net::engine_constants
