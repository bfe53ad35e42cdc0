// stations.cfg: stations and their platforms, then the checks of station ids,
// platform ids and hubs once every block is read.
#include "ruvo_transit/stations.hpp"

#include <fmt/format.h>

#include "infra_detail.hpp"
#include "words.hpp"

namespace ruvo_transit::stations {

namespace {

namespace words = ruvo_transit::detail;

void read_station(const doc::Block& b, Station& s, Issues& issues) {
  s.line = b.line;
  s.id = b.str("id");
  b.each("modes", [&](const doc::Entry& e) {
    const ModeSet set = ModeSet::parse_names(e.value);
    if (set.empty()) issues.error(e.line, fmt::format("no known mode in `{}`", e.value));
    s.modes.bits = static_cast<std::uint8_t>(s.modes.bits | set.bits);
  });
  const auto name = b.get("name");
  s.name = name ? std::string(*name) : s.id;
  s.pos = b.vec3("pos");
  if (const auto v = b.get("object")) s.object = infra::detail::whole_i64(*v);
  // Hub names may hold spaces: only commas and semicolons separate them.
  s.hubs = b.list("hub", true);
}

void read_platform(const doc::Block& b, Platform& p, Issues& issues) {
  p.line = b.line;
  if (const auto v = b.get("side")) {
    if (const auto side = Side::from_name(*v)) {
      p.side = *side;
    } else {
      issues.error(b.line_of("side"), fmt::format("side {} is not left, right, island or both", *v));
    }
  }
  if (const auto v = b.get("id")) p.id = std::string(*v);
  p.length = b.metres("length").value_or(0.0F);
  p.height = b.metres("height").value_or(0.0F);
  p.screen_doors = b.flag("screen_doors").value_or(false);
  if (const auto v = b.get("track")) p.track = infra::detail::whole_i64(*v);
}

// Station ids, then the platform ids of each station, in file order. Answers
// the table of every station id that is not empty, for the hub checks.
words::FoldedIds check_station_ids(const std::vector<Station>& stations, Issues& issues) {
  words::FoldedIds seen(stations.size());
  for (const Station& s : stations) {
    if (s.id.empty()) {
      issues.error(s.line, "a station has no id");
    } else if (!seen.insert(s.id)) {
      issues.error(s.line, fmt::format("station id {} is used twice", s.id));
    }
    if (s.platforms.size() < 2) continue;
    words::FoldedIds platforms(s.platforms.size());
    for (const Platform& p : s.platforms) {
      if (!platforms.insert(p.id)) {
        issues.error(p.line, fmt::format("station {}: platform {} is used twice", s.id, p.id));
      }
    }
  }
  return seen;
}

}  // namespace

std::optional<Side> Side::from_name(std::string_view text) {
  const std::string name = words::trimmed_lower(text);
  if (name == "left") return Side::Left;
  if (name == "right") return Side::Right;
  if (name == "island" || name == "centre" || name == "center") return Side::Island;
  if (name == "both" || name == "sides") return Side::Both;
  return std::nullopt;
}

Stations Stations::parse(std::string_view text, std::string_view file, std::vector<Issue>& out) {
  Issues issues{std::string(file)};
  Stations result;
  const std::vector<doc::Block> blocks = doc::parse(text, issues);
  result.stations.reserve(blocks.size());
  for (const doc::Block& b : blocks) {
    if (b.name == "station") {
      read_station(b, result.stations.emplace_back(), issues);
    } else if (b.name == "platform") {
      if (result.stations.empty()) {
        issues.error(b.line, "a [platform] needs a [station] before it");
      } else {
        // The most recent station, whatever blocks lie between.
        read_platform(b, result.stations.back().platforms.emplace_back(), issues);
      }
    } else {
      issues.warn(b.line, fmt::format("unknown block [{}]", b.name));
    }
  }
  const words::FoldedIds ids = check_station_ids(result.stations, issues);
  // Hubs are non-empty trimmed texts, so the table of non-empty ids answers `get` for them.
  for (const Station& s : result.stations) {
    for (const std::string& hub : s.hubs) {
      if (!ids.contains(hub)) {
        issues.warn(s.line, fmt::format("station {}: hub {} is not a station of this file", s.id, hub));
      }
    }
  }
  issues.append_to(out);
  return result;
}

const Station* Stations::get(std::string_view text) const {
  const std::string_view id = words::trim(text);
  for (const Station& s : stations) {
    if (doc::Block::same_key(s.id, id)) return &s;
  }
  return nullptr;
}

}  // namespace ruvo_transit::stations
