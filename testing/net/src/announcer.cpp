/*
 * Makes signed announcement texts and wraps them as the JSON lines of a topic's answer. A key pair
 * comes from key_pair; the official and relay message functions build a body and pass it to their
 * signing function, which appends the signature in hexadecimal. The results then go through
 * topic_line or topic_answer. The functions that use libsodium start it themselves, so callers
 * need no set-up.
 */
#include "ruvo_testing/announcer.hpp"

#include <sodium.h>

#include <array>
#include <atomic>
#include <chrono>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ruvo_net/engine_constants.hpp"

namespace ruvo_testing::net {

namespace {

void need_sodium() {
  // sodium_init answers 1 when it already ran, so repeated calls are fine and only a negative
  // result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium does not start");
}

std::vector<std::uint8_t> sha256(std::string_view bytes) {
  need_sodium();
  std::vector<std::uint8_t> out(crypto_hash_sha256_BYTES);
  crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return out;
}

std::string signature_hex(const KeyPair& key, std::string_view signed_bytes) {
  need_sodium();
  std::vector<std::uint8_t> signature(crypto_sign_BYTES);
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                       signed_bytes.size(), key.secret_key.data());
  return hex(signature);
}

}  // namespace

std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  // Two digits per byte keep the length fixed: the bytes 10 and 255 give "0aff".
  for (std::uint8_t b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

std::string KeyPair::public_hex() const { return hex(public_key); }

KeyPair key_pair(std::uint8_t seed) {
  need_sodium();
  std::array<unsigned char, crypto_sign_SEEDBYTES> bytes{};
  bytes.fill(seed);
  KeyPair out{std::vector<std::uint8_t>(crypto_sign_PUBLICKEYBYTES), std::vector<std::uint8_t>(crypto_sign_SECRETKEYBYTES)};
  // The derivation is deterministic: the same seed byte gives the same pair in every run.
  crypto_sign_seed_keypair(out.public_key.data(), out.secret_key.data(), bytes.data());
  return out;
}

std::uint64_t session_of(const KeyPair& host) {
  std::string input(ruvo_net::engine_constants::kHostKeyLabel);
  input.append(host.public_key.begin(), host.public_key.end());
  const auto digest = sha256(input);
  std::uint64_t id = 0;
  // Digest bytes 01 02 03 04 05 06 give 0x010203040506, so an id never exceeds 48 bits.
  for (int i = 0; i < 6; ++i) id = (id << 8) | digest[static_cast<std::size_t>(i)];
  return id;
}

std::string sign_official(const KeyPair& official, std::string_view body) {
  // The signature covers the body alone, without the space and "#" that follow it.
  return fmt::format("{} #{}", body, signature_hex(official, body));
}

std::string official_message(const KeyPair& official, std::string_view address, std::uint64_t time) {
  return sign_official(official, fmt::format("OFFICIAL {} {}", address, time));
}

std::string sign_host(const KeyPair& host, std::string_view body, std::string_view purpose) {
  std::string signed_bytes(ruvo_net::engine_constants::kSigningPrefix);
  signed_bytes += purpose;
  // The zero byte keeps purpose and body apart, so "ab" with "c" is signed differently from "a"
  // with "bc". The purpose is not written into the message, so a verifier must already know it.
  signed_bytes += '\0';
  signed_bytes += body;
  return fmt::format("{} #{}.{}", body, host.public_hex(), signature_hex(host, signed_bytes));
}

std::string relay_message(const KeyPair& host, std::string_view url, std::uint64_t time) {
  return sign_host(host, fmt::format("W {} {}", time, url));
}

std::string topic_line(std::string_view message) {
  // Shared by the whole process and atomic, so two lines never get the same id while the counter
  // lasts, even for equal messages or from several threads.
  static std::atomic<int> next{0};
  const nlohmann::json line = {{"id", fmt::format("m{}", ++next)},
                               {"time", unix_now()},
                               {"event", "message"},
                               {"topic", "t"},
                               {"message", std::string(message)}};
  return line.dump();
}

std::string topic_answer(const std::vector<std::string>& messages) {
  std::string out;
  for (const std::string& m : messages) out += topic_line(m) + "\n";
  return out;
}

std::string session_topic(std::uint64_t session) {
  std::string input = "vask2qe-topic";
  // The id goes in least significant byte first, as eight bytes, unlike the big-endian reading in
  // session_of: 0x0102 adds 02 01 and six zero bytes. Twelve digest bytes then become 24
  // hexadecimal digits after the prefix.
  for (int i = 0; i < 8; ++i) input += static_cast<char>((session >> (8 * i)) & 0xFF);
  const auto digest = sha256(input);
  return "vask2qe-" + hex(std::vector<std::uint8_t>(digest.begin(), digest.begin() + 12));
}

std::uint64_t unix_now() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

}  // namespace ruvo_testing::net
