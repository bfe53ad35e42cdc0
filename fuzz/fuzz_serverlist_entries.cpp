// What a server-list endpoint answers: any bytes, read as JSON where they
// parse and otherwise put into one server's fields, give entries that keep
// every promise of the list: at most 200, checked addresses and ids, texts
// cleaned to their lengths, counts capped, and no icon without a fine verdict.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unicode/utf8.h>

#include "ruvo_cfg/json_read.hpp"
#include "ruvo_serverlist/client.hpp"

namespace {

namespace client = ruvo_serverlist::client;
namespace mod = ruvo_serverlist::moderation;
using nlohmann::json;

std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) n += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

bool valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

void check_text(std::string_view text, std::size_t max) {
  if (characters(text) > max || !valid_utf8(text)) std::abort();
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string_view::npos)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::optional<json> answer = ruvo_cfg::json_read::parse(bytes);
  if (!answer) {
    // Not JSON: the bytes as every text of one server (nlohmann keeps only valid UTF-8).
    std::string text;
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t i = 0; i < length;) {
      const std::int32_t from = i;
      UChar32 c = 0;
      U8_NEXT(s, i, length, c);
      if (c >= 0) text.append(bytes, static_cast<std::size_t>(from), static_cast<std::size_t>(i - from));
    }
    answer = json{{"servers",
                   {{{"id", "srv-1"},
                     {"address", "https://a.example.org"},
                     {"name", text},
                     {"motd", text},
                     {"map", text},
                     {"version", text},
                     {"has_icon", true}}}}};
  }
  const mod::BuiltinModerator moderator;
  const auto icons = [&](std::string_view id) -> std::optional<std::string> {
    if (id.empty() || id.size() > 40) std::abort();
    return bytes;
  };
  const auto entries = client::entries_of(*answer, moderator, icons);
  if (entries.size() > client::kListedServers) std::abort();
  for (const client::Entry& e : entries) {
    if (!client::address_ok(e.address) || e.id.empty() || e.id.size() > 40) std::abort();
    if (e.name != "[hidden]") check_text(e.name, 48);
    if (e.motd != "[hidden]") check_text(e.motd, 120);
    check_text(e.map, 120);
    check_text(e.version, 40);
    if (e.players > client::kMaxCount || e.max_players > client::kMaxCount) std::abort();
    // No classifier is installed, so no icon is ever fine.
    if (e.icon) std::abort();
    // A text of "[hidden]" itself may pass uncovered; a covered entry always shows one.
    if (e.covered && e.name != "[hidden]" && e.motd != "[hidden]") std::abort();
  }
  return 0;
}
