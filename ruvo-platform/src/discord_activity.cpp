// What the Discord client is asked to show: the launcher's presence and the
// activity object built from a presence.
#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_platform/discord.hpp"
#include "ruvo_platform/services.hpp"

namespace ruvo_platform::discord {

namespace {

constexpr std::size_t kTextChars = 120;
constexpr std::size_t kLabelChars = 32;

// The first `limit` characters (Unicode scalar values) of a UTF-8 text. A byte
// that starts no character counts as one, so the cut never falls inside a
// character and never runs past the text.
std::string first_chars(std::string_view text, std::size_t limit) {
  std::size_t at = 0;
  for (std::size_t count = 0; count < limit && at < text.size(); ++count) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = lead <= 0xEF ? 3 : 1;
    } else if (lead >= 0xC2) {
      length = 2;
    }
    std::size_t taken = 1;
    while (taken < length && at + taken < text.size() && (static_cast<unsigned char>(text[at + taken]) & 0xC0) == 0x80) {
      ++taken;
    }
    at += taken == length ? length : 1;
  }
  return std::string(text.substr(0, at));
}

bool blank(std::string_view text) { return ruvo_cfg::trim(text).empty(); }

}  // namespace

std::optional<Presence> Presence::for_launcher(bool show, bool starting, bool playing, bool buttons) {
  if (!show || starting || playing) return std::nullopt;
  Presence p;
  p.details = services::translate("In launcher");
  p.state = services::translate("Preparing a drive");
  p.large_text = "Kelvara";
  if (buttons) {
    const auto table = ruvo_cfg::endpoints::current();
    p.buttons.push_back({services::translate("Get Kelvara"), table->web_site});
    p.buttons.push_back({services::translate("Join the Discord"), table->discord_invite});
  }
  return p;
}

nlohmann::json activity(const Presence& presence, std::uint64_t start, Form form) {
  nlohmann::json out = nlohmann::json::object();
  out["timestamps"] = {{"start", start}};
  if (!blank(presence.details)) out["details"] = first_chars(presence.details, kTextChars);
  if (!blank(presence.state)) out["state"] = first_chars(presence.state, kTextChars);
  if (form == Form::plain) return out;

  nlohmann::json assets = {{"large_image", "logo"}, {"large_text", first_chars(presence.large_text, kTextChars)}};
  if (presence.small) {
    assets["small_image"] = presence.small->key;
    assets["small_text"] = first_chars(presence.small->text, kTextChars);
  }
  out["assets"] = std::move(assets);
  if (presence.party) {
    out["party"] = {{"id", presence.party->id}, {"size", {presence.party->size, presence.party->max}}};
  }
  if (!presence.buttons.empty()) {
    nlohmann::json list = nlohmann::json::array();
    for (const Button& b : presence.buttons) list.push_back({{"label", first_chars(b.label, kLabelChars)}, {"url", b.url}});
    out["buttons"] = std::move(list);
  }
  return out;
}

}  // namespace ruvo_platform::discord
