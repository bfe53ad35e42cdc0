// Kind names, modes, whole numbers, and the track rules and switches.
#include "ruvo_transit/infra.hpp"

#include <charconv>
#include <utility>

#include "infra_detail.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_transit::infra {

namespace {

// Only the text is trimmed and lower-cased, not the table, so every spelling in a table has to be
// written in lower case or it can never match. Taking the table as a reference to an array lets N
// be deduced at the call.
template <class T, std::size_t N>
std::optional<T> lookup_name(const std::pair<std::string_view, typename T::Value> (&table)[N], std::string_view text) {
  const std::string name = ruvo_transit::detail::trimmed_lower(text);
  for (const auto& [known, value] : table) {
    if (name == known) return T(value);
  }
  return std::nullopt;
}

// The whole text has to equal an entry, which is why each accepted spelling of the third rail
// needs a row of its own.
constexpr std::pair<std::string_view, Power::Value> kPowerNames[] = {
    {"wire", Power::Catenary},       {"catenary", Power::Catenary},     {"overhead", Power::Catenary},
    {"thirdrail", Power::ThirdRail}, {"third_rail", Power::ThirdRail}, {"third rail", Power::ThirdRail},
    {"none", Power::Unpowered},      {"unpowered", Power::Unpowered},   {"diesel", Power::Diesel},
};

constexpr std::pair<std::string_view, SwitchKind::Value> kSwitchKindNames[] = {
    {"simple", SwitchKind::Simple},   {"crossover", SwitchKind::Crossover}, {"double_slip", SwitchKind::DoubleSlip},
    {"slip", SwitchKind::DoubleSlip}, {"diamond", SwitchKind::Diamond},     {"crossing", SwitchKind::Diamond},
    {"scissors", SwitchKind::Scissors}, {"wire", SwitchKind::Wire},         {"overhead", SwitchKind::Wire},
};

constexpr std::pair<std::string_view, SignalKind::Value> kSignalKindNames[] = {
    {"main", SignalKind::Main},   {"distant", SignalKind::Distant}, {"shunt", SignalKind::Shunt},
    {"block", SignalKind::Block}, {"speed", SignalKind::Speed},     {"tram", SignalKind::Tram},
};

// An optional sign and digits only: from_chars alone would take neither the
// "+" nor refuse a minus written after it.
template <class T>
std::optional<T> whole(std::string_view text, bool minus_allowed) {
  text = ruvo_transit::detail::trim(text);
  // When a minus is not allowed it is not taken as a sign, so the digit loop meets it as a
  // non-digit and refuses `-5`.
  const bool sign = !text.empty() && (text[0] == '+' || (minus_allowed && text[0] == '-'));
  const std::size_t first_digit = sign ? 1 : 0;
  // Refuses empty text and a lone sign. It also makes sure that `text[0]` exists further down.
  if (text.size() == first_digit) return std::nullopt;
  for (std::size_t i = first_digit; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  // A minus stays in place because `from_chars` reads it for signed types; a plus has to go first.
  // The loop has already refused `+-5`, so removing the plus cannot uncover a second sign.
  if (text[0] == '+') text.remove_prefix(1);
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value too large for T ends here: 70000 read as a 16-bit number gives an out-of-range error
  // and so no value, not a wrapped one.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Power> Power::from_name(std::string_view text) { return lookup_name<Power>(kPowerNames, text); }

std::optional<SwitchKind> SwitchKind::from_name(std::string_view text) {
  return lookup_name<SwitchKind>(kSwitchKindNames, text);
}

std::optional<SignalKind> SignalKind::from_name(std::string_view text) {
  return lookup_name<SignalKind>(kSignalKindNames, text);
}

// Joins the modes of all `modes` and `mode` entries of a block. An entry without a known mode is
// reported on its own line and the remaining entries still count, so the result can be empty even
// when `required` is set; the callers keep the record all the same.
ModeSet modes_of(const doc::Block& block, Issues& issues, bool required) {
  ModeSet all;
  bool any_key = false;
  for (const std::string_view key : {"modes", "mode"}) {
    block.each(key, [&](const doc::Entry& e) {
      any_key = true;
      const ModeSet set = ModeSet::parse_names(e.value);
      if (set.empty()) issues.error(e.line, fmt::format("no known mode in `{}`", e.value));
      all.bits = static_cast<std::uint8_t>(all.bits | set.bits);
    });
  }
  // Raised only when neither key is present. If a key was there but unreadable, the loop has
  // already reported it, and this would be a second error for one mistake.
  if (required && all.empty() && !any_key) issues.error(block.line, fmt::format("[{}] needs modes", block.name));
  return all;
}

namespace detail {

// These wrappers give the other parsers fixed types while the template stays private. The signed
// ones accept a minus, the unsigned ones refuse it.
std::optional<std::int64_t> whole_i64(std::string_view text) { return whole<std::int64_t>(text, true); }
std::optional<std::int32_t> whole_i32(std::string_view text) { return whole<std::int32_t>(text, true); }
std::optional<std::uint16_t> whole_u16(std::string_view text) { return whole<std::uint16_t>(text, false); }
std::optional<std::uint32_t> whole_u32(std::string_view text) { return whole<std::uint32_t>(text, false); }

std::optional<Tile> tile_of(std::string_view value) {
  std::vector<std::int32_t> numbers;
  ruvo_transit::detail::for_each_word(value, [&](std::string_view word) {
    // Words that are not whole numbers are skipped and do not count, so `x 12 y 7` gives the tile
    // 12, 7. With `12 7 3` the list reaches three entries and the size test below refuses it.
    if (numbers.size() > 2) return;  // already too many; the count is all that matters now
    if (auto n = whole_i32(word)) numbers.push_back(*n);
  });
  if (numbers.size() != 2) return std::nullopt;
  return Tile{numbers[0], numbers[1]};
}

}  // namespace detail

// Reads the track rules in file order. A rule stays in the result even when one of its keys raised
// an error; the key that failed is left at its initial value.
Network Network::parse(std::string_view text, std::string_view file, std::vector<Issue>& out) {
  Issues issues{std::string(file)};
  Network network;
  const std::vector<doc::Block> blocks = doc::parse(text, issues);
  // An upper bound, since blocks of another kind are skipped.
  network.rules.reserve(blocks.size());
  for (const doc::Block& b : blocks) {
    if (!detail::is_kind(b, "track", issues)) continue;
    TrackRule& rule = network.rules.emplace_back();
    rule.line = b.line;
    if (const auto v = b.get("tile")) {
      rule.tile = detail::tile_of(*v);
      // The tile stays empty after this error, so it cannot serve as the key that the rule needs
      // below.
      if (!rule.tile) issues.error(b.line_of("tile"), "tile needs two numbers");
    }
    if (const auto v = b.get("power")) {
      if (const auto p = Power::from_name(*v)) {
        rule.power = *p;
      } else {
        issues.error(b.line_of("power"), fmt::format("power {} is not catenary, third_rail, diesel or none", *v));
      }
    }
    // An id that is not a number still names the rule's intent; only a tile must have read.
    if (!rule.tile && !b.get("file") && !b.get("id")) {
      // A block whose only key is an unreadable `tile` gets two errors: the one for the tile and
      // this one.
      issues.error(b.line, "a [track] rule needs file, tile or id (else it would match everything)");
    }
    if (const auto v = b.get("file")) rule.file = std::string(*v);
    if (const auto v = b.get("id")) rule.id = detail::whole_i64(*v);
    // Modes are optional for a rule. A missing key gives an empty set without an issue, unlike for
    // switches, signals and depots.
    rule.modes = modes_of(b, issues, false);
    rule.street = b.flag("street");
    rule.tunnel = b.flag("tunnel");
    rule.speed = b.speed("speed");
    rule.gauge = b.f32("gauge");
  }
  issues.append_to(out);
  return network;
}

namespace {

// A missing key and an unknown word both give Auto, but only the unknown word is reported.
SwitchDrive read_drive(const doc::Block& b, Issues& issues) {
  const auto v = b.get("drive");
  if (!v) return SwitchDrive::Auto;
  const std::string name = ruvo_transit::detail::trimmed_lower(*v);
  if (name == "auto") return SwitchDrive::Auto;
  if (name == "manual") return SwitchDrive::Manual;
  if (name == "interlocked") return SwitchDrive::Interlocked;
  issues.error(b.line_of("drive"), fmt::format("drive {} is not auto, manual or interlocked", name));
  return SwitchDrive::Auto;
}

// Works like `read_drive`, with Straight as the answer for a missing or unknown word.
SwitchDefault read_default(const doc::Block& b, Issues& issues) {
  const auto v = b.get("default");
  if (!v) return SwitchDefault::Straight;
  const std::string name = ruvo_transit::detail::trimmed_lower(*v);
  if (name == "straight") return SwitchDefault::Straight;
  if (name == "diverging") return SwitchDefault::Diverging;
  issues.error(b.line_of("default"), fmt::format("default {} is not straight or diverging", name));
  return SwitchDefault::Straight;
}

// Issues appear in the order in which the keys are read here, so moving these lines changes the
// order of the reports. A kind that does not read leaves `s.kind` as it was initialised.
void read_switch(const doc::Block& b, Switch& s, Issues& issues) {
  s.line = b.line;
  if (const auto v = b.get("kind")) {
    if (const auto k = SwitchKind::from_name(*v)) {
      s.kind = *k;
    } else {
      issues.error(b.line_of("kind"),
                   fmt::format("kind {} is not simple, crossover, double_slip, diamond, scissors or wire", *v));
    }
  }
  s.drive = read_drive(b, issues);
  s.default_ = read_default(b, issues);
  s.id = b.str("id");
  s.modes = modes_of(b, issues, true);
  if (const auto v = b.get("object")) s.object = detail::whole_i64(*v);
  s.pos = b.vec3("pos");
  // Held to 2 to 8 before the cast, so a huge number cannot overflow the byte: 2.9 gives 2, 1
  // gives 2 and 12 gives 8. No issue is raised for a value that was pulled in.
  if (const auto n = b.f32("branches")) s.branches = static_cast<std::uint8_t>(detail::cut_between(*n, 2, 8));
  s.diverging_speed = b.speed("diverging_speed");
  if (const auto v = b.get("locked_by")) s.locked_by = std::string(ruvo_transit::detail::trim(*v));
  if (const auto v = b.get("tile")) s.tile = detail::tile_of(*v);
  // Same treatment with 0 to 255: -3 becomes 0 and 300 becomes 255.
  if (const auto n = b.f32("straight_path")) s.straight_path = static_cast<std::uint32_t>(detail::cut_between(*n, 0, 255));
  // Several lines are joined in file order. Words that are not whole numbers from 0 to 65535 are
  // skipped.
  b.each("diverging_path", [&](const doc::Entry& e) {
    ruvo_transit::detail::for_each_word(e.value, [&](std::string_view word) {
      if (const auto n = detail::whole_u16(word)) s.diverging_path.push_back(*n);
    });
  });
  // Only a warning: the speed is kept although no branch is named for it.
  if (s.diverging_speed && s.diverging_path.empty()) {
    issues.warn(b.line,
                fmt::format("switch {}: diverging_speed needs diverging_path (and tile) to say which branch it limits",
                            s.id));
  }
  // An `object` that is not a whole number has left `s.object` empty, so it counts as missing here
  // and the switch then needs a `pos`.
  if (!s.object && !s.pos) issues.error(b.line, fmt::format("switch {} needs object or pos", s.id));
}

}  // namespace

Switches Switches::parse(std::string_view text, std::string_view file, std::vector<Issue>& out) {
  Issues issues{std::string(file)};
  Switches result;
  const std::vector<doc::Block> blocks = doc::parse(text, issues);
  result.switches.reserve(blocks.size());
  for (const doc::Block& b : blocks) {
    if (!detail::is_kind(b, "switch", issues)) continue;
    // The record is added first and filled in place, so a switch with errors, or with an id
    // already used, is still part of the result.
    read_switch(b, result.switches.emplace_back(), issues);
  }
  (void)detail::check_ids(result.switches, "switch", issues);
  issues.append_to(out);
  return result;
}

}  // namespace ruvo_transit::infra
