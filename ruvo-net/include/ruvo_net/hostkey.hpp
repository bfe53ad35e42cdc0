// Host keys: a hosting game signs its messages with an Ed25519 key whose
// fingerprint is the session id its session code carries, so that anybody
// holding the code can check that a message comes from that host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo_net::hostkey {

using Bytes = std::vector<std::uint8_t>;

// The first 6 bytes of SHA-256 over the host-key label and the key, as a
// 48-bit number: the session id of that key.
std::uint64_t session_of(const Bytes& public_key);

// Whether `signature` is the key's signature of the signing prefix, the
// purpose, one zero byte and the body, and the key belongs to the session.
// A session id of 0 never verifies.
bool verify(std::uint64_t session, const Bytes& public_key, std::string_view purpose, std::string_view body,
            const Bytes& signature);

// The body of a message "BODY #KEYHEX.SIGHEX" when it verifies for the
// session and purpose; nothing otherwise.
std::optional<std::string> opened(std::uint64_t session, std::string_view purpose, std::string_view message);

// Seconds since 1970 on the system clock; 0 before 1970.
std::uint64_t now();

// The bytes of a hexadecimal text (trimmed; either letter case); nothing for
// an odd length or any other character, ASCII or not.
std::optional<Bytes> unhex(std::string_view text);

}  // namespace ruvo_net::hostkey
