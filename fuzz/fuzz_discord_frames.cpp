// Bytes from a Discord client as the presence worker takes them: split into
// frames from the front of a buffer, each payload read as a message and its
// nonce looked up; and any presence's activity in both forms. Nothing may
// crash, a frame never claims more than the largest payload, and the buffer
// only ever shrinks by whole frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ruvo_cfg/json_read.hpp"
#include "ruvo_platform/discord.hpp"

namespace dc = ruvo_platform::discord;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string buffer(reinterpret_cast<const char*>(data), size);
  for (;;) {
    const std::size_t before = buffer.size();
    auto frame = dc::decode_frame(buffer);
    if (!frame || !*frame) break;
    if ((*frame)->payload.size() > dc::kMaxPayload) std::abort();
    if (buffer.size() != before - dc::kHeaderSize - (*frame)->payload.size()) std::abort();
    if (auto message = ruvo_cfg::json_read::parse((*frame)->payload)) (void)dc::nonce(*message);
  }

  // The same bytes as the texts of a presence.
  const std::string text(reinterpret_cast<const char*>(data), size);
  dc::Presence p;
  p.details = text;
  p.state = text.substr(0, size / 2);
  p.large_text = text.substr(size / 2);
  p.small = dc::SmallImage{"k", text};
  p.buttons = {{text, "https://a.example"}};
  for (const auto form : {dc::Form::full, dc::Form::plain}) {
    const nlohmann::json a = dc::activity(p, size, form);
    if (a.contains("details") && a["details"].get<std::string>().size() > 4 * 120) std::abort();
    (void)a.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return 0;
}
