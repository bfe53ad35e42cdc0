/*
 * Ties a session number to its host's public key and opens messages signed with that key. The
 * number is itself a hash of the key, so a message can carry its own key: verify recomputes the
 * number from it and accepts the signature only when both agree. Callers therefore need no list of
 * known keys, just the session number.
 */
#include "ruvo_net/hostkey.hpp"

#include <sodium.h>

#include <array>
#include <chrono>

#include "announcements.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_net/engine_constants.hpp"

namespace ruvo_net::hostkey {

std::optional<Bytes> unhex(std::string_view text) {
  // Refused before hex_bytes trims, so white space outside ASCII at the ends is not accepted.
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  return detail::hex_bytes(text);
}

std::uint64_t session_of(const Bytes& public_key) {
  if (!detail::sodium_ready()) return 0;
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  const auto& label = engine_constants::kHostKeyLabel;
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(label.data()), label.size());
  crypto_hash_sha256_update(&state, public_key.data(), public_key.size());
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256_final(&state, digest.data());
  std::uint64_t id = 0;
  // The first six digest bytes, highest first, make a 48-bit number: 01 02 03 04 05 06 gives
  // 0x010203040506.
  for (std::size_t i = 0; i < 6; ++i) id = (id << 8) | digest[i];
  return id;
}

bool verify(std::uint64_t session, const Bytes& public_key, std::string_view purpose, std::string_view body,
            const Bytes& signature) {
  // The sizes must be checked first, as libsodium reads fixed lengths from the bare pointers.
  // Session 0 is refused because session_of returns it when libsodium is not ready.
  if (public_key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES || session == 0 ||
      session_of(public_key) != session) {
    return false;
  }
  std::string signed_text(engine_constants::kSigningPrefix);
  signed_text += purpose;
  // The zero byte marks where the purpose ends; without it "relay" with "X" and "rela" with "yX"
  // would sign the same text.
  signed_text += '\0';
  signed_text += body;
  return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(signed_text.data()),
                                     signed_text.size(), public_key.data()) == 0;
}

std::optional<std::string> opened(std::uint64_t session, std::string_view purpose, std::string_view message) {
  const auto split = detail::split_signed(message);
  if (!split) return std::nullopt;
  const std::string_view proof = ruvo_cfg::trim(split->proof);
  // The proof is the key and the signature in hexadecimal, joined by a dot.
  const std::size_t dot = proof.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto key = unhex(proof.substr(0, dot));
  const auto signature = unhex(proof.substr(dot + 1));
  if (!key || !signature || !verify(session, *key, purpose, split->body, *signature)) return std::nullopt;
  return std::string(split->body);
}

std::uint64_t now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace ruvo_net::hostkey
