// routes.cfg: routes with the segments, services and explicit departures whose
// blocks follow them.
#include "ruvo_transit/routes.hpp"

#include <fmt/format.h>

#include <utility>

#include "infra_detail.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "words.hpp"

namespace ruvo_transit::routes {

namespace {

namespace words = ruvo_transit::detail;

// Direct comparisons of ids go through here, while the maps below use `ascii_lower` keys. Both
// have to treat letter case alike, or a lookup by scan and one by map would differ.
bool same_id(std::string_view a, std::string_view b) { return doc::Block::same_key(a, b); }

// Three words that read as 0 to 255 (an optional "+", digits only); other words are skipped.
std::optional<Colour> read_colour(std::string_view value) {
  Colour colour{};
  std::size_t n = 0;
  words::for_each_word(value, [&](std::string_view word) {
    // Counting stops at four, which is enough to tell too many from exactly three.
    if (n > 3) return;  // already too many; the count is all that matters now
    const auto v = infra::detail::whole_u16(word);
    // `whole_u16` accepts up to 65535, so larger values have to be dropped before the cast to a
    // byte. They are not counted either: `255 0 300 10` reads as 255, 0, 10.
    if (!v || *v > 255) return;
    if (n < 3) colour[n] = static_cast<std::uint8_t>(*v);
    ++n;
  });
  return n == 3 ? std::optional<Colour>(colour) : std::nullopt;
}

void read_route(const doc::Block& b, Route& r, Issues& issues) {
  r.line = b.line;
  if (const auto v = b.get("mode")) {
    if (const auto mode = TransportMode::from_name(*v)) {
      r.mode = *mode;
    } else {
      issues.error(b.line_of("mode"), fmt::format("mode {} is not bus, tram, railway, metro or trolleybus", *v));
    }
  }
  auto colour = b.get("colour");
  // The second spelling is consulted only when the first is absent. A value that does not read
  // leaves the route without a colour and raises no issue.
  if (!colour) colour = b.get("color");
  if (colour) r.colour = read_colour(*colour);
  r.id = b.str("id");
  const auto name = b.get("name");
  r.name = name ? std::string(*name) : r.id;
}

void read_segment(const doc::Block& b, Segment& s, Issues& issues) {
  s.line = b.line;
  if (const auto v = b.get("direction")) {
    const std::string direction = words::trimmed_lower(*v);
    if (direction == "forward" || direction == "oneway") {
      s.oneway = true;
    } else if (direction != "both") {
      issues.error(b.line_of("direction"), fmt::format("direction {} is not forward or both", direction));
    }
  }
  s.id = b.str("id");
  s.from = b.str("from");
  s.to = b.str("to");
  // Station ids may hold spaces: only commas and semicolons separate them.
  s.via = b.list("via", true);
  s.skip = b.list("skip", true);
  s.dwell = b.seconds("dwell");
  s.speed = b.speed("speed");
}

// A default TurnBack stands for reverse. A missing key, the word `reverse` and an unreadable value
// all give it, and only the last is reported.
TurnBack read_turn_back(const doc::Block& b, Issues& issues) {
  const auto v = b.get("turn_back");
  if (!v) return {};
  const std::string_view text = words::trim(*v);
  if (same_id(text, "reverse")) return {};
  if (same_id(text, "loop")) return TurnBack{TurnBack::Loop, {}};
  // Only these two spellings of the prefix: DEPOT: is refused.
  if (text.starts_with("depot:") || text.starts_with("Depot:")) {
    // The prefix is 6 characters long; trimming the rest lets `depot: north` name `north`. Whether
    // such a depot exists is not checked here.
    return TurnBack{TurnBack::ToDepot, std::string(words::trim(text.substr(6)))};
  }
  issues.error(b.line_of("turn_back"), fmt::format("turn_back {} is not reverse, loop or depot:<id>", text));
  return {};
}

// The keys in the order their issues are raised.
void read_service(const doc::Block& b, Service& s, Issues& issues) {
  s.line = b.line;
  s.turn_back = read_turn_back(b, issues);
  // One loop reads both ends of the service period, and the key chooses the field. A time that
  // does not read leaves its end empty, just as a missing key does.
  for (const std::string_view key : {"from", "to"}) {
    const auto v = b.get(key);
    if (!v) continue;
    const auto time = doc::parse_clock(*v);
    if (!time) issues.error(b.line_of(key), fmt::format("{} {} is not a time like 05:30", key, *v));
    (key == "from" ? s.from : s.to) = time;
  }
  // A missing key leaves the days the Service was initialised with, which is not the same as an
  // unreadable one, where the set becomes 0.
  if (const auto v = b.get("days")) {
    const auto days = parse_days(*v);
    if (!days) issues.error(b.line_of("days"), fmt::format("days {} is not like Mo-Fr or Sa,Su", *v));
    s.days = days.value_or(0);  // an unreadable set runs on no day
  }
  // The key is looked up first because an empty answer from `seconds` alone would not tell a
  // missing headway, which is allowed, from an unreadable one.
  if (const auto v = b.get("headway")) {
    s.headway = b.seconds("headway");
    if (!s.headway) issues.error(b.line_of("headway"), fmt::format("headway {} is not like 150 s or 4 min", *v));
  }
  s.id = b.str("id");
  s.segments = b.list("segments", false);
  if (const auto v = b.get("consist")) s.consist = infra::detail::whole_u32(*v);
  s.vehicle = b.list("vehicle", true);
  if (const auto v = b.get("depot")) s.depot = std::string(words::trim(*v));
}

// Calls `f` with each piece of `text` between white space and commas (a
// semicolon does not separate times).
template <class F>
void for_each_time_piece(std::string_view text, F&& f) {
  std::size_t start = 0;
  std::size_t i = 0;
  // Drops empty pieces, so a comma followed by a space yields nothing extra. In `05:30, 06:00` the
  // comma at 5 ends the first piece, the space at 6 has nothing before it, and the second piece
  // runs from 7 to the end.
  const auto take = [&](std::size_t end) {
    if (end > start) f(text.substr(start, end - start));
  };
  while (i < text.size()) {
    // The number of bytes to step over, or 0 when no separator starts here; white space may take
    // more than one byte.
    std::size_t cut = text[i] == ',' ? 1 : ruvo_cfg::white_space_at(text, i);
    if (cut == 0) {
      ++i;
      continue;
    }
    take(i);
    i += cut;
    start = i;
  }
  // The last piece has no separator behind it and would be lost without this call.
  take(text.size());
}

// The services of the current route by folded id, the first of an id kept:
// a file of many services and [trip] blocks stays linear.
using ServiceAt = std::unordered_map<std::string, std::size_t>;

void read_trip(const doc::Block& b, Route& route, const ServiceAt& service_at, Issues& issues) {
  const std::string service = b.str("service");
  // The times are read before the service is looked up, so bad times are reported even if the
  // service is unknown. In that case the good ones are dropped.
  std::vector<float> times;
  // All `depart` entries come before all `at` entries, whatever their order in the block, and
  // nothing is sorted here.
  for (const std::string_view key : {"depart", "at"}) {
    b.each(key, [&](const doc::Entry& e) {
      for_each_time_piece(e.value, [&](std::string_view piece) {
        if (const auto t = doc::parse_clock(piece)) {
          times.push_back(*t);
        } else {
          issues.error(e.line, fmt::format("{} is not a time like 05:30", piece));
        }
      });
    });
  }
  // The map holds only services read so far in the current route, so a [trip] has to come after
  // the service it names.
  const auto at = service_at.find(ruvo_cfg::ascii_lower(service));
  if (at == service_at.end()) {
    issues.error(b.line, fmt::format("[trip]: service {} does not exist in route {}", service, route.id));
    return;
  }
  // The map stores an index, not a pointer, because `services` may move its elements when another
  // service is added. Several trips for one service add to the same list.
  std::vector<float>& departures = route.services[at->second].departures;
  departures.insert(departures.end(), times.begin(), times.end());
}

// Day names lower-cased: two letters exactly, or three letters and more by their first three.
std::optional<int> day_index(std::string_view name) {
  while (name.ends_with('.')) name.remove_suffix(1);
  static constexpr std::string_view kDays[] = {"mo", "tu", "we", "th", "fr", "sa", "su"};
  static constexpr std::string_view kLongDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  // Also needed for `substr` and the table choice below, which count on at least two letters.
  if (name.size() < 2) return std::nullopt;
  const auto& table = name.size() == 2 ? kDays : kLongDays;
  // `monday` and `mon` both give `mon`, while `mo` is looked up among the short names; `mo.` has
  // already lost its dot.
  const std::string_view head = name.substr(0, name.size() == 2 ? 2 : 3);
  // The result runs from 0 for Monday to 6 for Sunday and is used by `parse_days` as a bit
  // position.
  for (int i = 0; i < 7; ++i) {
    if (head == table[i]) return i;
  }
  return std::nullopt;
}

// Stops in running order through `find` (Route::segment or an index of it).
template <class Find>
std::vector<std::string> stops_of(const Service& service, Find&& find) {
  std::vector<std::string> out;
  for (const std::string& id : service.segments) {
    const Segment* segment = find(id);
    // An id that `find` does not know is passed over without an issue, so the stops of its
    // neighbours follow each other directly.
    if (!segment) continue;
    // The loop keeps the returned vector alive until it ends, so the strings can be moved out of
    // it.
    for (std::string& stop : segment->stops()) {
      // Segments A B C and C D give A B C D. The test looks only at the last stop, so a stop that
      // comes back later in the run is kept.
      if (!out.empty() && same_id(out.back(), stop)) continue;  // where two segments meet
      out.push_back(std::move(stop));
    }
  }
  return out;
}

}  // namespace

// `from` and `to` are included even when they are empty, so the result has at least two entries;
// `stops` relies on the first and last being the ends.
std::vector<std::string> Segment::stations() const {
  std::vector<std::string> out;
  out.reserve(via.size() + 2);
  out.push_back(from);
  out.insert(out.end(), via.begin(), via.end());
  out.push_back(to);
  return out;
}

std::vector<std::string> Segment::stops() const {
  std::vector<std::string> all = stations();
  if (skip.empty()) return all;
  // A table of the skipped ids keeps a long via and skip list linear.
  words::FoldedIds skipped(skip.size());
  for (const std::string& id : skip) skipped.insert(id);
  std::vector<std::string> out;
  out.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The ends are kept even when `skip` names them: A, B, C, D with A and C skipped gives A, B,
    // D.
    if (i == 0 || i + 1 == all.size() || !skipped.contains(all[i])) out.push_back(std::move(all[i]));
  }
  return out;
}

// Scans for the first segment with this id. The pointer refers into `segments` and does not
// survive a change of that vector.
const Segment* Route::segment(std::string_view id) const {
  for (const Segment& s : segments) {
    if (same_id(s.id, id)) return &s;
  }
  return nullptr;
}

std::vector<std::string> Route::service_stops(const Service& service) const {
  return stops_of(service, [&](std::string_view id) { return segment(id); });
}

// The map points into the route's own segments, so the route has to outlive the index and its
// segments must not be added to or moved meanwhile. `emplace` ignores an id that is already there,
// so the first segment wins as in `Route::segment`.
SegmentIndex::SegmentIndex(const Route& route) {
  by_id_.reserve(route.segments.size());
  for (const Segment& s : route.segments) by_id_.emplace(ruvo_cfg::ascii_lower(s.id), &s);
}

const Segment* SegmentIndex::find(std::string_view id) const {
  const auto at = by_id_.find(ruvo_cfg::ascii_lower(id));
  return at == by_id_.end() ? nullptr : at->second;
}

std::vector<std::string> SegmentIndex::service_stops(const Service& service) const {
  return stops_of(service, [&](std::string_view id) { return find(id); });
}

// Builds a bit set with Monday as bit 0 and Sunday as bit 6. Hence 0x1F covers Monday to Friday
// and 0x60 Saturday and Sunday. One unreadable piece makes the whole text unreadable.
std::optional<Days> parse_days(std::string_view text) {
  const std::string t = words::trimmed_lower(text);
  if (t == "all" || t == "daily") return kAllDays;
  if (t == "weekdays") return Days{0x1F};
  if (t == "weekend" || t == "weekends") return Days{0x60};
  unsigned days = 0;
  for (const std::string& piece : doc::split_list(t, false)) {
    const std::size_t dash = piece.find('-');
    // Without a dash, `dash` is npos and `substr` takes the whole piece.
    const auto first = day_index(std::string_view(piece).substr(0, dash));
    if (!first) return std::nullopt;
    if (dash == std::string::npos) {
      days |= 1U << *first;
      continue;
    }
    const auto last = day_index(std::string_view(piece).substr(dash + 1));
    if (!last) return std::nullopt;
    // A range wraps from Sunday to Monday.
    for (int d = *first;; d = (d + 1) % 7) {
      // The day is set before the end test, so `mo-mo` gives one day instead of running round.
      // `fr-mo` sets bits 4, 5, 6 and 0, which is 0x71. Both ends lie between 0 and 6, so the loop
      // does end.
      days |= 1U << d;
      if (d == *last) break;
    }
  }
  // Reached when the list had no pieces at all, since any piece that was read sets at least one
  // bit.
  if (days == 0) return std::nullopt;
  return static_cast<Days>(days);
}

Routes Routes::parse(std::string_view text, std::string_view file, std::vector<Issue>& out) {
  Issues issues{std::string(file)};
  Routes result;
  ServiceAt service_at;
  const std::vector<doc::Block> blocks = doc::parse(text, issues);
  for (const doc::Block& b : blocks) {
    const std::string& kind = b.name;
    if (kind == "route") {
      read_route(b, result.routes.emplace_back(), issues);
      // Trips may reach only services of their own route, so the ids of the previous route must
      // not stay in the map.
      service_at.clear();
      continue;
    }
    if (kind != "segment" && kind != "service" && kind != "trip") {
      issues.warn(b.line, fmt::format("unknown block [{}]", kind));
      continue;
    }
    if (result.routes.empty()) {
      // The block is dropped, as there is no route to hold it.
      issues.error(b.line, fmt::format("a [{}] needs a [route] before it", kind));
      continue;
    }
    // Fetched again for each block because adding a route may move the earlier ones.
    Route& route = result.routes.back();
    if (kind == "segment") {
      read_segment(b, route.segments.emplace_back(), issues);
    } else if (kind == "service") {
      Service& service = route.services.emplace_back();
      read_service(b, service, issues);
      // Has to follow `read_service`, which sets the id. If an id is repeated, both services stay
      // in the route but trips go to the first, because `emplace` does not replace an entry.
      service_at.emplace(ruvo_cfg::ascii_lower(service.id), route.services.size() - 1);
    } else {
      read_trip(b, route, service_at, issues);
    }
  }
  issues.append_to(out);
  return result;
}

}  // namespace ruvo_transit::routes
