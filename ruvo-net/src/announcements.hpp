// What the official and the relay announcements share: the topic reader, the
// split of a signed message, hexadecimal text, times and lengths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "web_text.hpp"

namespace ruvo_net::detail {

bool sodium_ready();

// "BODY #PROOF" split at the last " #" of the trimmed message.
struct SignedParts {
  std::string_view body;
  std::string_view proof;
};
std::optional<SignedParts> split_signed(std::string_view message);

std::optional<std::vector<std::uint8_t>> hex_bytes(std::string_view text);

// Unsigned decimal seconds, an optional leading "+".
std::optional<std::uint64_t> announced_time(std::string_view text);

// Characters, not bytes, of UTF-8 text.
std::size_t characters(std::string_view text);

// Whether `time` lies in [now - before, now + ahead].
bool fresh(std::uint64_t time, std::uint64_t now, std::uint64_t ahead, std::uint64_t before);

// The lines of a topic's answer (a carriage return before a line feed dropped).
std::vector<std::string_view> topic_lines(std::string_view answer);

// GET "{base}/{topic}/json?poll=1&since={window}" through the system proxy,
// 8 seconds at most, the body to 1 MiB.
tl::expected<std::string, TextFailure> read_topic(std::string_view topic, std::string_view window);

}  // namespace ruvo_net::detail
