// What other players and hosts hand the launcher: typed or pasted session codes
// and join targets, status answers, and pub/sub lines with signed messages.
// Any bytes read without fault, and decoding fails only with its own messages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_net/bridge.hpp"
#include "ruvo_net/hostkey.hpp"
#include "ruvo_net/join_target.hpp"
#include "ruvo_net/official.hpp"
#include "ruvo_net/session_code.hpp"
#include "ruvo_net/ws.hpp"
#include "ruvo_net/ws_urls.hpp"

namespace {

// Accepts the exact wording of the decoder's errors. The offending character varies, so for those
// messages only the start and the end are compared; a change of wording in the decoder must be
// made here too.
bool decoding_message(const std::string& m) {
  return m.starts_with("a session code has 24, 32, 40 characters after RUVO- (this one has ") ||
         (m.starts_with("the character '") && (m.ends_with("' never appears in a session code - check the character "
                                                           "that looks like it") ||
                                               m.ends_with("' is not part of a session code"))) ||
         m == "the session code has a typo (its checksum does not match)";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto code = ruvo_net::SessionCode::decode(text);
  // One condition covers both outcomes. A decoded code must carry one to three hosts and an id
  // that fits in 48 bits; a failed one must carry a known message.
  if (code ? code->hosts.empty() || code->hosts.size() > 3 || code->id >= (1ULL << 48)
           : !decoding_message(code.error().message)) {
    std::abort();
  }
  (void)ruvo_net::looks_like_code(text);

  if (const auto info = ruvo_net::ws::ServerInfo::from_json(text)) {
    // These hold whatever the JSON says: a status answer cannot set its own icon or reached_at,
    // nor claim a fleet_version above 1.
    if (info->fleet_version > 1 || !info->icon.empty() || !info->reached_at.empty()) std::abort();
  }

  // The first six bytes, highest first, form a 48-bit number, the same range as a decoded id: 00
  // 00 00 00 01 02 gives 258. Each byte is widened before its shift where an int would be too
  // narrow. Shorter input uses 1.
  const std::uint64_t session = size >= 6 ? (std::uint64_t{data[0]} << 40 | std::uint64_t{data[1]} << 32 |
                                             std::uint64_t{data[2]} << 24 | std::uint64_t{data[3]} << 16 |
                                             std::uint64_t{data[4]} << 8 | data[5])
                                          : 1;
  // When the text has a "message" field, its content goes to hostkey::opened, so that the inner
  // form is reached too; otherwise the whole text does.
  const auto message = ruvo_net::bridge::json_field(text, "message");
  (void)ruvo_net::hostkey::opened(session, "relay", message ? *message : text);
  (void)ruvo_net::bridge::newest_tunnel(text, session, 1'700'000'000);
  (void)ruvo_net::official::newest_address(text, std::vector<std::uint8_t>(32, 7), 1'700'000'000);

  (void)ruvo_net::join_target::describe_join(text);
  // Pasted text may hold spaces and line ends, but none may survive into an address built from it.
  for (const std::string& base : ruvo_net::ws::urls::web_bases(text)) {
    if (base.find_first_of(" \t\r\n") != std::string::npos) std::abort();
  }
  return 0;
}
