/*
 * Turns the text of an overhead-wire or third-rail document into an Electrification record and a
 * list of issues. `parse` picks a FileKind from its `third_rail` flag, hands each block to the
 * reader for its kind and runs the id and reference checks only after the last block, so a span
 * may name a section written further down. Bad input does not stop the reading: it is reported,
 * and a default or partly filled record stays in the result. A caller therefore has to look at the
 * issues to know whether the result is usable.
 */
#include "ruvo_transit/electric.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "ruvo_cfg/white_space.hpp"
#include "words.hpp"

namespace ruvo_transit::electric {

namespace {

// What differs between the two files.
struct FileKind {
  // Block names must be this text followed by an underscore, so a block of the other kind of
  // document ends up as an unknown block.
  std::string_view prefix;
  float voltage;
  float gap_length;
};

constexpr FileKind kCatenary{"catenary", 600.0F, 0.8F};
constexpr FileKind kThirdRail{"thirdrail", 750.0F, 12.0F};

std::string lowered_value(const doc::Block& b, std::string_view key) {
  return detail::trimmed_lower(b.get(key).value_or(""));
}

// Every field handled here is assigned anew, so a second net block replaces the values of the
// first instead of adding to them.
void read_net(const doc::Block& b, const FileKind& file, bool third_rail, Electrification& e, Issues& issues) {
  e.kind = CurrentKind::Dc;
  e.bottom = false;
  if (b.get("kind")) {
    const std::string kind = lowered_value(b, "kind");
    e.bottom = kind == "bottom";
    if (kind == "ac") {
      e.kind = CurrentKind::Ac;
    } else if (kind != "dc" && !(third_rail && (kind == "top" || kind == "bottom"))) {
      issues.error(b.line_of("kind"), fmt::format("kind {} is not dc or ac", kind));
    }
  }

  e.voltage = b.f32("voltage").value_or(file.voltage);
  // The negated form also reports a NaN, which `<= 0` would let through. The refused value stays
  // in the record.
  if (!(e.voltage > 0)) issues.error(b.line_of("voltage"), "voltage must be above 0");

  e.wires = 1;
  if (const auto n = b.f32("wires")) {
    // The fraction is cut before the test: 2.7 counts as 2 and passes, while 0.5 becomes 0 and is
    // reported. After an error the count is still 1 or 2, since 0 gives 1 and 5 gives 2.
    const double whole = std::trunc(static_cast<double>(*n));
    if (whole != 1 && whole != 2) issues.error(b.line_of("wires"), "wires is 1 or 2");
    e.wires = whole < 2 ? 1 : 2;
  }

  e.modes = {};
  // Several `modes` lines add up, because the bits of each are joined to those already set.
  b.each("modes", [&](const doc::Entry& m) { e.modes.bits |= ruvo_cfg::ModeSet::parse_names(m.value).bits; });

  // Kept as a sign, 1 for right and -1 for left. An unknown word is reported and leaves it at 1.
  e.side = 1;
  if (b.get("side")) {
    const std::string side = lowered_value(b, "side");
    if (side == "left") {
      e.side = -1;
    } else if (side != "right") {
      issues.error(b.line_of("side"), fmt::format("side {} is not left or right", side));
    }
  }

  e.spacing = b.metres("spacing").value_or(0.6F);
  e.height = b.metres("height").value_or(5.5F);
}

void read_section(const doc::Block& b, Electrification& e) {
  Section& s = e.sections.emplace_back();
  s.line = b.line;
  s.id = b.str("id");
  const auto name = b.get("name");
  s.name = name ? std::string(*name) : s.id;
  // Compared with an optional holding false, so a section is live unless the flag actually reads
  // as false; an empty optional counts as live.
  s.live = b.flag("live") != std::optional<bool>(false);
  s.feeder_ohm = b.f32("feeder_ohm").value_or(0.05F);
  s.regen_kw = b.f32("regen_kw").value_or(0.0F);
}

void read_span(const doc::Block& b, Electrification& e, Issues& issues) {
  // The record is added before its content is known to be good. A bad point is dropped and the
  // others stay, so three points with one unreadable still satisfy the two-point check in
  // `check_records`.
  Span& s = e.spans.emplace_back();
  s.line = b.line;
  b.each("p", [&](const doc::Entry& p) {
    if (const auto point = detail::exactly_three(p.value)) {
      s.points.push_back(*point);
    } else {
      issues.error(p.line, fmt::format("a point needs x y z, got `{}`", p.value));
    }
  });
  s.section = b.str("section");
}

void read_gap(const doc::Block& b, const FileKind& file, Electrification& e, Issues& issues) {
  Gap& g = e.gaps.emplace_back();
  g.line = b.line;
  if (const auto pos = b.vec3("pos")) {
    g.pos = *pos;
  } else {
    issues.error(b.line, "a break needs pos x y z");
  }
  // The fallback depends on the document: 0.8 for a catenary gap and 12 for a third-rail one.
  g.length = b.metres("length").value_or(file.gap_length);
  g.between = b.list("between", false);
}

void read_wire_switch(const doc::Block& b, Electrification& e, Issues& issues) {
  WireSwitch& w = e.switches.emplace_back();
  w.line = b.line;
  if (const auto pos = b.vec3("pos")) {
    w.pos = *pos;
  } else {
    issues.error(b.line, "a frog needs pos x y z");
  }
  w.mode = b.get("mode") ? lowered_value(b, "mode") : "fixed";
  // An unknown mode is reported but its text stays in the record, so code that reads `mode` can
  // meet other words than these three.
  if (w.mode != "power" && w.mode != "indicator" && w.mode != "fixed") {
    issues.error(b.line_of("mode"), fmt::format("mode {} is not power, indicator or fixed", w.mode));
  }
  w.id = b.str("id");
}

// The checks after the walk look sections up through one set of folded ids, so a
// file of many spans stays linear; the answers are those of `section`.
void check_records(const Electrification& e, bool had_net, const FileKind& file, Issues& issues) {
  if (!had_net) issues.error(0, fmt::format("[{}_net] is missing", file.prefix));
  detail::FoldedIds seen(e.sections.size());
  for (const Section& s : e.sections) {
    if (s.id.empty()) {
      issues.error(s.line, "a section has no id");
    } else if (!seen.insert(s.id)) {
      issues.error(s.line, fmt::format("section id {} is used twice", s.id));
    }
  }
  // `seen` holds every non-empty section id; a section with an empty id is found too.
  const bool empty_id = std::any_of(e.sections.begin(), e.sections.end(), [](const Section& s) { return s.id.empty(); });
  // A section reference left empty is accepted only when some section also has an empty id, which
  // is what `section("")` would find.
  const auto exists = [&](std::string_view id) { return id.empty() ? empty_id : seen.contains(id); };
  for (const Span& s : e.spans) {
    if (s.points.size() < 2) issues.error(s.line, "a span needs at least two points");
    if (!exists(s.section)) issues.error(s.line, fmt::format("span: section {} does not exist", s.section));
  }
  for (const Gap& g : e.gaps) {
    for (const std::string& id : g.between) {
      if (!exists(id)) issues.error(g.line, fmt::format("break: section {} does not exist", id));
    }
  }
}

}  // namespace

Electrification Electrification::parse(std::string_view text, std::string_view file_name, bool third_rail,
                                       std::vector<Issue>& out) {
  const FileKind& file = third_rail ? kThirdRail : kCatenary;
  Issues issues{std::string(file_name)};
  Electrification e;
  e.third_rail = third_rail;
  bool had_net = false;
  const std::vector<doc::Block> blocks = doc::parse(text, issues);
  for (const doc::Block& b : blocks) {
    const std::string_view name = b.name;
    // The underscore is tested apart from the prefix. For `catenary_gap` the prefix has 8 letters
    // and the kind starts at 9, giving `gap`; `catenarygap` gives an empty kind and falls through
    // to the warning.
    const std::string_view kind = name.starts_with(file.prefix) && name.substr(file.prefix.size()).starts_with('_')
                                      ? name.substr(file.prefix.size() + 1)
                                      : std::string_view();
    if (kind == "net") {
      read_net(b, file, third_rail, e, issues);
      had_net = true;
    } else if (kind == "section") {
      read_section(b, e);
    } else if (kind == "span") {
      read_span(b, e, issues);
    } else if (kind == "gap" || kind == "insulator") {
      read_gap(b, file, e, issues);
    } else if (kind == "switch" && !third_rail) {
      // A third-rail document has no wire switches, so there this block goes to the unknown-block
      // warning.
      read_wire_switch(b, e, issues);
    } else {
      issues.warn(b.line, fmt::format("unknown block [{}]", b.name));
    }
  }
  check_records(e, had_net, file, issues);
  issues.append_to(out);
  return e;
}

// A linear search that ignores ASCII case and returns the first match in file order. The pointer
// refers into `sections`, so it must not be kept once that vector changes or the object is gone.
const Section* Electrification::section(std::string_view id) const {
  for (const Section& s : sections) {
    if (ruvo_cfg::equals_ascii_nocase(s.id, id)) return &s;
  }
  return nullptr;
}

}  // namespace ruvo_transit::electric
