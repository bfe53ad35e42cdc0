/*
 * Finds the terminus and the route in a parsed HOF that fit a trip, given its line, destination
 * name and stop names. trip_terminus drives the chain: termini_named picks the entries that fit
 * the name best, their codes and the line narrow the info trips in routes_to, and pick_route
 * settles on one of those by comparing stops. The chosen route's terminus code then decides
 * between termini of the same name. Results are indices into the vectors of the Hof passed in, so
 * they hold only while those stay unchanged. Nothing is kept between calls.
 */
#include "ruvo_vehicle/hof_match.hpp"

#include <algorithm>
#include <unordered_map>

#include "hof_text.hpp"
#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_vehicle::hof {

namespace {

// Runs of white space made one blank, none at the ends; then lower case.
std::string normalised_lower(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (const std::size_t blank = ruvo_cfg::white_space_at(text, at)) {
      at += blank;
      continue;
    }
    if (!out.empty()) out.push_back(' ');
    const std::size_t start = at;
    while (at < text.size() && ruvo_cfg::white_space_at(text, at) == 0) ++at;
    out.append(text.substr(start, at - start));
  }
  return detail::unicode_lower(out);
}

// The blank after `word` is required, so "zoo" begins "zoo garten" but not "zoologischer garten".
// An empty `word` never matches normalised text, which has no leading blank; that is why empty
// names and texts score 0.
bool begins_with_word(std::string_view text, std::string_view word) {
  return text.size() > word.size() && text.starts_with(word) && text[word.size()] == ' ';
}

// `wanted` already normalised and lower-cased, not empty.
int text_score(std::string_view candidate, std::string_view wanted, bool exact_is_best) {
  const std::string c = normalised_lower(candidate);
  if (c == wanted) return exact_is_best ? 3 : 2;
  return begins_with_word(wanted, c) || begins_with_word(c, wanted) ? 1 : 0;
}

// 3 for an equal name, alias or first non-blank display text, 2 for equality with a later text, 1
// when one side begins the other at a word boundary, 0 otherwise. `wanted` must come from
// normalised_lower, as only the candidates are normalised here.
int score_normalised(const Terminus& t, std::string_view wanted) {
  if (wanted.empty()) return 0;
  const auto first_text = std::find_if(t.strings.begin(), t.strings.end(),
                                       [](const std::string& s) { return !ruvo_cfg::trim(s).empty(); });
  int best = std::max(text_score(t.name, wanted, true), text_score(t.alias.value_or(""), wanted, true));
  // 3 is the highest score, so the remaining texts need no normalising once it is reached.
  for (auto it = t.strings.begin(); it != t.strings.end() && best < 3; ++it) {
    best = std::max(best, text_score(*it, wanted, it == first_text));
  }
  return best;
}

std::int32_t code_of(std::string_view text) { return detail::clamp_i32(ruvo_cfg::number::parse_i64(text)); }

// The line number a trip carries: its line, else its code's hundreds.
std::optional<std::uint32_t> line_number(const InfoTrip& trip) {
  // A line such as "10E" is not a strict number and falls through to the code, where 50501 gives
  // 505.
  if (const auto n = detail::strict_u32(ruvo_cfg::trim(trip.line))) return n;
  if (const auto c = detail::strict_u32(ruvo_cfg::trim(trip.code))) return *c / 100;
  return std::nullopt;
}

// The length of the longest common subsequence, one row of the usual table.
// Each route stop comes as its row of matches against the trip's stops.
std::size_t common_stops(const std::vector<const std::vector<char>*>& route, std::size_t trip_size) {
  // row[i] holds the best count for the first i route stops against the trip stops handled so far.
  // Route A B C against trip A C: the row is 0 1 1 1 after A and 0 1 1 2 after C, so the result is
  // 2.
  std::vector<std::size_t> row(route.size() + 1, 0);
  for (std::size_t j = 0; j < trip_size; ++j) {
    std::size_t diagonal = 0;
    for (std::size_t i = 1; i <= route.size(); ++i) {
      // Saved before it is overwritten: the next column needs this cell's value from the previous
      // trip stop, or one trip stop could be counted twice.
      const std::size_t above = row[i];
      row[i] = (*route[i - 1])[j] != 0 ? diagonal + 1 : std::max(row[i], row[i - 1]);
      diagonal = above;
    }
  }
  return row.back();
}

}  // namespace

int terminus_match_score(const Terminus& terminus, std::string_view wanted) {
  return score_normalised(terminus, normalised_lower(wanted));
}

std::vector<std::size_t> termini_named(const Hof& hof, std::string_view name) {
  // An exact, case-sensitive hit on the name settles it, and every terminus of that name is
  // returned; scoring runs only when there is none.
  const std::string_view exact = ruvo_cfg::trim(name);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < hof.termini.size(); ++i) {
    if (hof.termini[i].name == exact) out.push_back(i);
  }
  if (!out.empty()) return out;
  const std::string wanted = normalised_lower(name);
  std::vector<int> scores;
  scores.reserve(hof.termini.size());
  for (const Terminus& t : hof.termini) scores.push_back(score_normalised(t, wanted));
  const int best = scores.empty() ? 0 : *std::max_element(scores.begin(), scores.end());
  // Without this return, a best score of 0 would select every terminus.
  if (best == 0) return out;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if (scores[i] == best) out.push_back(i);
  }
  return out;
}

std::vector<std::size_t> routes_to(const Hof& hof, std::string_view line, std::span<const std::int32_t> codes) {
  const std::string_view t = ruvo_cfg::trim(line);
  const std::string_view d = detail::leading_digits(t);
  const std::optional<std::uint32_t> dn = d.empty() ? std::nullopt : detail::strict_u32(d);
  const std::optional<std::int32_t> e = encoded_hof_line(t);
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < hof.info_trips.size(); ++k) {
    const InfoTrip& trip = hof.info_trips[k];
    // Only trips ending at one of the wanted codes qualify, so an empty `codes` gives no routes.
    if (std::find(codes.begin(), codes.end(), code_of(trip.terminus_code)) == codes.end()) continue;
    const std::string_view trip_line = ruvo_cfg::trim(trip.line);
    // Line "10E" takes trips whose line is "10e" or plain "10". The digits are compared as text,
    // so "010" does not equal "10" here.
    bool taken = ruvo_cfg::equals_ascii_nocase(trip_line, t) || (!d.empty() && trip_line == d);
    if (!taken && dn) {
      const auto code = detail::strict_u32(ruvo_cfg::trim(trip.code));
      taken = code && *code / 100 == *dn;  // 123 on the code 12301, whatever the line says
    }
    if (!taken && e) {
      const auto n = line_number(trip);
      taken = n && static_cast<std::int64_t>(*n) == *e;  // X5 on the line 505 or the code 50501
    }
    if (taken) out.push_back(k);
  }
  return out;
}

// `stop.name` must not be empty: every text starts with an empty one, so it would match any named
// route stop. pick_route drops blank names for this reason.
bool same_stop(std::span<const StopIdentity> route_stop, const StopIdentity& stop) {
  const std::string& w = stop.name;
  return std::any_of(route_stop.begin(), route_stop.end(), [&](const StopIdentity& r) {
    if (!r.name.empty() && (r.name.starts_with(w) || w.starts_with(r.name))) return true;  // zoo, zoologischer garten
    return !r.words.empty() && r.words == stop.words;
  });
}

std::optional<std::size_t> pick_route(const Hof& hof, std::span<const std::size_t> routes,
                                      std::span<const std::string> stop_names) {
  if (routes.empty()) return std::nullopt;
  std::vector<StopIdentity> trip;
  for (const std::string& name : stop_names) {
    const std::string_view t = ruvo_cfg::trim(name);
    if (!t.empty()) trip.push_back(StopIdentity{detail::unicode_lower(t), stop_words(name)});
  }
  const BusStopIndex index(hof);
  // Routes share most of their stop names: each text's identities (lower
  // case and words, both through ICU) are worked out once per call, and so
  // is whether it is each of the trip's stops, so the table of a route only
  // looks its answers up.
  std::unordered_map<std::string_view, std::vector<char>> matches;

  struct Quality {
    bool first_shared = false;
    std::size_t common = 0;
    std::size_t count_difference = 0;
  };
  std::size_t best_route = routes.front();
  Quality best;
  for (std::size_t n = 0; n < routes.size(); ++n) {
    const std::size_t k = routes[n];
    std::vector<const std::vector<char>*> route;
    // A trip without a stop list is compared as an empty route and shares no stops.
    if (k < hof.trip_stops.size()) {
      route.reserve(hof.trip_stops[k].size());
      for (const std::string& stop : hof.trip_stops[k]) {
        auto it = matches.find(stop);
        if (it == matches.end()) {
          const std::vector<StopIdentity> identities = ident_names(hof, index, stop);
          std::vector<char> hits(trip.size());
          for (std::size_t j = 0; j < trip.size(); ++j) hits[j] = same_stop(identities, trip[j]) ? 1 : 0;
          it = matches.emplace(stop, std::move(hits)).first;
        }
        // The pointer stays good while later stops are added, because an unordered_map does not
        // move its elements when it rehashes.
        route.push_back(&it->second);
      }
    }
    Quality q;
    q.common = common_stops(route, trip.size());
    q.first_shared = !route.empty() && !trip.empty() && (*route.front())[0] != 0;
    q.count_difference = route.size() > stop_names.size() ? route.size() - stop_names.size()
                                                           : stop_names.size() - route.size();
    // Sharing the first stop outranks everything, then more common stops, then the closer stop
    // count. A route with the same first stop and 3 in common beats one with 5 in common but
    // another start. On a full tie the earlier route stays.
    const bool better =
        n == 0 || (q.first_shared && !best.first_shared) ||
        (q.first_shared == best.first_shared &&
         (q.common > best.common || (q.common == best.common && q.count_difference < best.count_difference)));
    if (better) {
      best_route = k;
      best = q;
    }
  }
  // With no stop in common the winner would rest on stop counts alone, so the first candidate is
  // returned instead.
  return best.common > 0 ? best_route : routes.front();
}

std::optional<TripTerminus> trip_terminus(const Hof& hof, std::string_view line, std::string_view terminus_name,
                                          std::span<const std::string> stop_names) {
  const std::vector<std::size_t> named = termini_named(hof, terminus_name);
  if (named.empty()) return std::nullopt;
  std::vector<std::int32_t> codes;
  for (const std::size_t i : named) {
    if (std::find(codes.begin(), codes.end(), hof.termini[i].code) == codes.end()) codes.push_back(hof.termini[i].code);
  }
  const std::vector<std::size_t> routes = routes_to(hof, line, codes);
  const std::optional<std::size_t> route = pick_route(hof, routes, stop_names);
  // The name alone is enough for an answer; the route is left empty when no trip fits the line.
  if (!route) return TripTerminus{named.front(), std::nullopt};
  const std::int32_t code = code_of(hof.info_trips[*route].terminus_code);
  // Termini of one name can differ in code, so the one the chosen route ends at is taken, the
  // first in `named` if several share that code.
  const auto it = std::find_if(named.begin(), named.end(), [&](std::size_t i) { return hof.termini[i].code == code; });
  return TripTerminus{it != named.end() ? *it : named.front(), route};
}

}  // namespace ruvo_vehicle::hof
