// Reading a host's status answer. Every field but the fleet is read tolerantly
// (the first occurrence of the quoted key, its JSON escapes decoded), as hosts
// of several versions answer; the fleet is read as strict JSON or not at all.
// The texts are moderated by the caller, after decoding, so that an escaped
// word is judged as the player would read it.
#include <charconv>

#include "ruvo_cfg/json_read.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_net/ws.hpp"

namespace ruvo_net::ws {

namespace {

using nlohmann::json;

// Four hex digits at `at`, or nothing.
std::optional<char32_t> hex4(std::string_view s, std::size_t at) {
  // The bound is tested before the loop so that no index passes the end of s. A text that ends in
  // the middle of an escape gives nothing, and unescaped then leaves it as written.
  if (at + 4 > s.size()) return std::nullopt;
  char32_t v = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = s[i];
    v <<= 4;
    if (c >= '0' && c <= '9') v |= static_cast<char32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') v |= static_cast<char32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v |= static_cast<char32_t>(c - 'A' + 10);
    else return std::nullopt;
  }
  return v;
}

// Every JSON escape decoded in one pass (most JSON writers escape all that is
// not ASCII, so a message reaches the reader as "\u2013"); a surrogate without
// its partner becomes U+FFFD; what is no escape stays as written.
std::string unescaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape, so it is copied like any other character.
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out.push_back(s[i]);
      continue;
    }
    const char e = s[i + 1];
    const char* simple = nullptr;
    switch (e) {
      case '"': simple = "\""; break;
      case '\\': simple = "\\"; break;
      case '/': simple = "/"; break;
      case 'b': simple = "\b"; break;
      case 'f': simple = "\f"; break;
      case 'n': simple = "\n"; break;
      case 'r': simple = "\r"; break;
      case 't': simple = "\t"; break;
      default: break;
    }
    if (simple != nullptr) {
      out += simple;
      ++i;
      continue;
    }
    const auto unit = e == 'u' ? hex4(s, i + 2) : std::nullopt;
    if (!unit) {
      out.push_back(s[i]);
      continue;
    }
    // Five steps lead from the backslash to the last hex digit, and the loop's own step passes it.
    // The search for a partner below counts from this position.
    i += 5;
    char32_t cp = *unit;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      const auto low = i + 2 < s.size() && s[i + 1] == '\\' && s[i + 2] == 'u' ? hex4(s, i + 3) : std::nullopt;
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
        i += 6;
      } else {
        cp = 0xFFFD;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    ruvo_cfg::append_utf8(out, cp);
  }
  return out;
}

// json_value hands a string over with its quotes, so they come off before the escapes are decoded;
// the other way round, an escaped quote could be taken for the closing one. A bare 12 comes back
// as the text "12". A missing key and an empty string both give an empty text.
std::string text_field(std::string_view answer, std::string_view key) {
  const auto raw = json_value(answer, key);
  if (!raw) return {};
  std::string_view s = *raw;
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return unescaped(s);
}

std::optional<std::uint64_t> number_field(std::string_view answer, std::string_view key) {
  const auto raw = json_value(answer, key);
  if (!raw) return std::nullopt;
  std::string_view s = ruvo_cfg::trim(*raw);
  // from_chars takes no plus sign, so one is removed here: "+5" gives 5, while "++5", "+-5" and
  // "-5" give nothing.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text must be digits and fit 64 bits. "12.5" stops at the dot and 2^64 is out of
  // range, so both give nothing, which from_json turns into 0.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Only a bare true counts. A quoted "true" still has its quotes here and so reads as false, like a
// missing key.
bool flag_field(std::string_view answer, std::string_view key) {
  const auto raw = json_value(answer, key);
  return raw && ruvo_cfg::trim(*raw) == "true";
}

// Empty pieces are dropped, while order and duplicates stay: " a ;; b;" gives "a" and "b".
std::vector<std::string> pieces(std::string_view list) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t semicolon = list.find(';');
    const std::string_view piece = ruvo_cfg::trim(list.substr(0, semicolon));
    if (!piece.empty()) out.emplace_back(piece);
    if (semicolon == std::string_view::npos) return out;
    list.remove_prefix(semicolon + 1);
  }
}

// Texts are appended as they are read, so after a false result out may hold the first few;
// fleet_entry then drops its whole entry.
bool texts(const json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return false;
  for (const json& t : v) {
    if (!t.is_string()) return false;
    out.push_back(t.get<std::string>());
  }
  return true;
}

// Takes two shapes: an object with "bus", "paints" and perhaps "content", or an array of the same
// values in that order. A value of the wrong type refuses the entry; other keys of an object are
// ignored.
std::optional<FleetPaints> fleet_entry(const json& v) {
  FleetPaints out;
  if (v.is_object()) {
    const auto bus = v.find("bus");
    const auto paints = v.find("paints");
    const auto content = v.find("content");
    if (bus == v.end() || !bus->is_string() || paints == v.end() || !texts(*paints, out.paints)) return std::nullopt;
    out.bus = bus->get<std::string>();
    if (content != v.end()) {
      if (!content->is_string()) return std::nullopt;
      out.content = content->get<std::string>();
    }
    return out;
  }
  // The size is tested before v[0] and v[1] are touched, since indexing a const array past its end
  // is undefined.
  if (!v.is_array() || v.size() < 2 || v.size() > 3 || !v[0].is_string() || !texts(v[1], out.paints)) {
    return std::nullopt;
  }
  out.bus = v[0].get<std::string>();
  if (v.size() == 3) {
    if (!v[2].is_string()) return std::nullopt;
    out.content = v[2].get<std::string>();
  }
  return out;
}

// All or nothing: one refused entry empties the whole fleet, so the caller never sees a part of
// it. The other fields of the answer are not affected.
std::vector<FleetPaints> fleet_of(std::string_view answer) {
  const auto whole = ruvo_cfg::json_read::parse(answer);
  if (!whole || !whole->is_object()) return {};
  const auto fleet = whole->find("fleet");
  if (fleet == whole->end() || !fleet->is_array()) return {};
  std::vector<FleetPaints> out;
  for (const json& entry : *fleet) {
    auto paints = fleet_entry(entry);
    if (!paints) return {};
    out.push_back(std::move(*paints));
  }
  return out;
}

bool digits(std::string_view s, std::size_t least, std::size_t most) {
  return s.size() >= least && s.size() <= most &&
         s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Callers must have passed the text through digits first: that keeps each character within 0 to 9,
// and at most four of them cannot overflow.
unsigned small_number(std::string_view s) {
  unsigned v = 0;
  for (char c : s) v = v * 10 + static_cast<unsigned>(c - '0');
  return v;
}

}  // namespace

// The result is a view into text and lives no longer than it. The colon must follow the key's
// closing quote directly. A string comes back with both quotes and its escapes untouched; any
// other value runs to the first comma or closing brace, and blanks before that stay, which is why
// callers trim.
std::optional<std::string_view> json_value(std::string_view text, std::string_view key) {
  std::string needle;
  needle.reserve(key.size() + 3);
  needle += '"';
  needle += key;
  needle += "\":";
  const std::size_t at = text.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = ruvo_cfg::trim_start(text.substr(at + needle.size()));
  if (rest.starts_with('"')) {
    for (std::size_t i = 1; i < rest.size(); ++i) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (rest[i] == '\\') {
        ++i;
      } else if (rest[i] == '"') {
        return rest.substr(0, i + 1);
      }
    }
    return std::nullopt;
  }
  return rest.substr(0, rest.find_first_of(",}"));
}

// Answers the trimmed text as it was written, or an empty one: " 2024-5-1 " gives "2024-5-1", and
// a third dash refuses it.
std::string clean_date(std::string_view text) {
  const std::string_view date = ruvo_cfg::trim(text);
  const std::size_t first = date.find('-');
  if (first == std::string_view::npos) return {};
  const std::size_t second = date.find('-', first + 1);
  if (second == std::string_view::npos || date.find('-', second + 1) != std::string_view::npos) return {};
  const std::string_view year = date.substr(0, first);
  const std::string_view month = date.substr(first + 1, second - first - 1);
  const std::string_view day = date.substr(second + 1);
  if (!digits(year, 4, 4) || !digits(month, 1, 4) || !digits(day, 1, 4)) return {};
  const unsigned m = small_number(month);
  const unsigned d = small_number(day);
  if (m < 1 || m > 12 || d < 1 || d > 31) return {};
  return std::string(date);
}

std::optional<ServerInfo> ServerInfo::from_json(std::string_view text) {
  // The name key is what marks an answer as a server's; an empty name is still accepted.
  if (!json_value(text, "name")) return std::nullopt;
  ServerInfo info;
  info.name = text_field(text, "name");
  info.motd = text_field(text, "motd");
  info.map = text_field(text, "map");
  info.players = number_field(text, "players").value_or(0);
  info.max_players = number_field(text, "max_players").value_or(0);
  info.version = text_field(text, "version");
  info.icon_offered = flag_field(text, "icon");
  // clean_date trims, so a date with blanks around it differs from its cleaned form and info.date
  // keeps its default.
  if (std::string date = text_field(text, "date"); clean_date(date) == date) info.date = std::move(date);
  info.time = text_field(text, "time");
  info.weather = text_field(text, "weather");
  info.password = flag_field(text, "password");
  info.vehicles = pieces(text_field(text, "vehicles"));
  // Any version but 0 is stored as 1, so a reader can tell only whether there is one.
  info.fleet_version = number_field(text, "fleet_version").value_or(0) != 0 ? 1 : 0;
  info.fleet = fleet_of(text);
  return info;
}

}  // namespace ruvo_net::ws
