// The announcements the official server and hosting games post on the pub/sub
// service, signed as they sign them, and a topic's answer as the service lists
// it (one JSON object per line). Keys come from a seed, so tests can repeat them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo_testing::net {

struct KeyPair {
  std::vector<std::uint8_t> public_key;  // 32 bytes
  std::vector<std::uint8_t> secret_key;  // 64 bytes
  [[nodiscard]] std::string public_hex() const;
};

// An Ed25519 key pair whose 32-byte seed is `seed` repeated.
KeyPair key_pair(std::uint8_t seed);

std::string hex(const std::vector<std::uint8_t>& bytes);

// The session id of a host key: SHA-256 over the host-key label and the key,
// its first 6 bytes big-endian.
std::uint64_t session_of(const KeyPair& host);

// "OFFICIAL ADDRESS TIME #SIG": `body` signed with the official key.
std::string official_message(const KeyPair& official, std::string_view address, std::uint64_t time);
std::string sign_official(const KeyPair& official, std::string_view body);

// "W TIME URL #KEY.SIG": `body` signed by a host for a purpose.
std::string relay_message(const KeyPair& host, std::string_view url, std::uint64_t time);
std::string sign_host(const KeyPair& host, std::string_view body, std::string_view purpose = "relay");

// One line of the service's answer holding the message.
std::string topic_line(std::string_view message);
// The lines of several messages.
std::string topic_answer(const std::vector<std::string>& messages);

// The topic a session's relay announcements are posted on.
std::string session_topic(std::uint64_t session);

// Seconds since 1970 now.
std::uint64_t unix_now();

}  // namespace ruvo_testing::net
