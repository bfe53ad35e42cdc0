#include "ruvo_vehicle/hof.hpp"

#include <algorithm>
#include <charconv>

#include "hof_text.hpp"
#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_vehicle::hof {

namespace {

using ruvo_cfg::CfgFile;
using ruvo_cfg::CfgReader;
using ruvo_cfg::KeywordMode;

constexpr std::string_view kCountTerminus = "stringcount_terminus";
constexpr std::string_view kCountBusStop = "stringcount_busstop";

// The value after a count line; 0 for 0 and below, and when no line follows.
std::uint64_t count_after(const CfgFile& file, std::size_t line) {
  if (line + 1 >= file.lines.size()) return 0;
  const std::int64_t v = ruvo_cfg::number::parse_i64(file.lines[line + 1]);
  return v > 0 ? static_cast<std::uint64_t>(v) : 0;
}

// The line without the trailing TAB, line ends, blanks and double quotes
// that the HOF mode ignores.
std::string_view cut_trailing(std::string_view line) {
  while (!line.empty() && ruvo_cfg::hof_trailing(line.back())) line.remove_suffix(1);
  return line;
}

// A list's terminator; letter case and leading blanks count.
bool list_end(std::string_view line) { return cut_trailing(line) == "[end]"; }

// The string counts are plain lines that apply wherever they stand; the last one wins.
void read_string_counts(const CfgFile& file, Hof& hof) {
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    const std::string_view line = file.lines[i];
    if (line.size() < kCountBusStop.size() || (line[0] != 's' && line[0] != 'S')) continue;
    const std::string_view text = ruvo_cfg::trim_end(line);
    if (ruvo_cfg::equals_ascii_nocase(text, kCountTerminus)) {
      hof.string_count_terminus = count_after(file, i);
    } else if (ruvo_cfg::equals_ascii_nocase(text, kCountBusStop)) {
      hof.string_count_bus_stop = count_after(file, i);
    }
  }
}

// Calls `field(i, text)` for each TAB-separated field; an empty field after a
// final TAB counts.
template <class F>
void each_field(std::string_view line, F&& field) {
  std::size_t at = 0;
  for (std::size_t i = 0;; ++i) {
    const std::size_t tab = line.find('\t', at);
    field(i, line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
    if (tab == std::string_view::npos) return;
    at = tab + 1;
  }
}

class HofParser {
 public:
  HofParser(const CfgFile& file, Hof& hof) : file_(file), r_(file, KeywordMode::HofLines), hof_(hof) {}

  void run() {
    const auto& lines = file_.lines;
    while (r_.pos < lines.size()) {
      const std::string_view line = lines[r_.pos++];
      if (line.empty() || line.front() != '[') continue;  // most lines, and never a keyword line
      // Only the exact names below are acted on, each a keyword line of the
      // HOF mode when framed by brackets (no inner bracket, the game's own
      // spelling), so the framing is all that needs testing here.
      const std::string_view cut = cut_trailing(line);
      if (cut.size() > 2 && cut.back() == ']') apply(cut.substr(1, cut.size() - 2));
    }
  }

 private:
  // Keywords are matched exactly: "[Name]" is no name. Any other text is passed over.
  void apply(std::string_view k) {
    if (k == "name") {
      hof_.name = r_.str();
    } else if (k == "servicetrip") {
      hof_.service_trip = r_.str();
    } else if (k == "global_strings") {
      hof_.global_strings = counted_lines();
    } else if (k == "addterminus" || k == "addterminus_allexit") {
      Terminus& t = hof_.termini.emplace_back();
      t.code = r_.i32();
      t.name = r_.str();
      t.strings = texts(hof_.string_count_terminus);
      t.all_exit = k == "addterminus_allexit";
      if (!t.all_exit) t.alias = t.name;
    } else if (k == "addterminus_list") {
      each_list_line([this](std::string_view line) { listed_terminus(line); });
    } else if (k == "addbusstop") {
      BusStop& s = hof_.bus_stops.emplace_back();
      s.name = r_.str();
      s.strings = texts(hof_.string_count_bus_stop);
    } else if (k == "addbusstop_list") {
      each_list_line([this](std::string_view line) { listed_bus_stop(line); });
    } else if (k == "infosystem_trip") {
      InfoTrip& t = hof_.info_trips.emplace_back();
      t.code = r_.str();
      t.route = r_.str();
      t.terminus_code = r_.str();
      t.line = r_.str();
      hof_.trip_stops.emplace_back();
    } else if (k == "infosystem_busstop_list") {
      std::vector<std::string> stops = counted_lines();
      if (!hof_.trip_stops.empty()) hof_.trip_stops.back() = std::move(stops);
    } else if (k == "infosystem_busstop") {
      std::vector<std::string> entry;
      entry.reserve(3);
      for (int i = 0; i < 3; ++i) entry.push_back(r_.str());
      hof_.info_bus_stops.push_back(std::move(entry));
    }
  }

  // Each non-blank line up to the terminator, which is consumed; without
  // one, every line left, keyword lines included.
  template <class F>
  void each_list_line(F&& take) {
    const auto& lines = file_.lines;
    while (r_.pos < lines.size()) {
      const std::string_view line = lines[r_.pos++];
      if (list_end(line)) return;
      const bool blank = line.empty() || (ruvo_cfg::white_space_at(line, 0) != 0 && ruvo_cfg::trim(line).empty());
      if (!blank) take(line);
    }
  }

  std::size_t lines_left() const { return r_.pos < file_.lines.size() ? file_.lines.size() - r_.pos : 0; }

  // A count line, then that many lines; the count is cut to the lines there are.
  std::vector<std::string> counted_lines() {
    const std::size_t count = std::min(r_.usize(), lines_left());
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(r_.str());
    return out;
  }

  // `count` display texts from the following lines; lines the file lacks give
  // empty texts while this file's allowance of them lasts.
  std::vector<std::string> texts(std::uint64_t count) {
    const std::size_t present = static_cast<std::size_t>(std::min<std::uint64_t>(count, lines_left()));
    const std::uint64_t missing = count - present;
    const std::size_t total = present + allow_missing(missing);
    std::vector<std::string> out;
    out.reserve(total);
    for (std::size_t i = 0; i < present; ++i) out.push_back(r_.str());
    out.resize(total);
    if (missing > 0) r_.pos = file_.lines.size() + 1;  // where reading past the end leaves the reader
    return out;
  }

  // How many of `wanted` empty texts may still be made.
  std::size_t allow_missing(std::uint64_t wanted) {
    const std::size_t granted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, missing_left_));
    missing_left_ -= granted;
    return granted;
  }

  void listed_terminus(std::string_view line) {
    Terminus& t = hof_.termini.emplace_back();
    // The number of display texts is known before any is made: fields 4 and
    // later, cut or padded to a count when there is one.
    const std::size_t written = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
    std::size_t texts = written > 2 ? written - 2 : 0;
    const std::uint64_t count = hof_.string_count_terminus;
    if (count != 0) texts = texts > count ? static_cast<std::size_t>(count) : texts + allow_missing(count - texts);
    t.strings.reserve(texts);
    each_field(line, [&t, texts](std::size_t i, std::string_view field) {
      switch (i) {
        case 0: t.all_exit = ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(field), "{ALLEX}"); break;
        case 1: t.code = detail::clamp_i32(ruvo_cfg::number::parse_i64(field)); break;
        case 2: t.name = ruvo_cfg::trim(field); break;
        default:
          if (t.strings.size() < texts) t.strings.emplace_back(field);
          break;
      }
    });
    t.strings.resize(texts);
    if (!t.all_exit) t.alias = t.name;
  }

  void listed_bus_stop(std::string_view line) {
    BusStop& s = hof_.bus_stops.emplace_back();
    const std::size_t tab = line.find('\t');
    s.name = ruvo_cfg::trim(line.substr(0, tab));
    if (tab == std::string_view::npos) return;
    const std::string_view rest = line.substr(tab + 1);
    s.strings.reserve(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\t')) + 1);
    each_field(rest, [&s](std::size_t, std::string_view field) { s.strings.emplace_back(field); });
  }

  const CfgFile& file_;
  CfgReader r_;
  Hof& hof_;
  std::size_t missing_left_ = kMaxMissingTexts;
};

}  // namespace

namespace detail {

std::optional<std::uint32_t> strict_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || leading_digits(text).size() != text.size()) return std::nullopt;
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace detail

ruvo_cfg::Result<Hof> Hof::load(const std::filesystem::path& path) {
  auto file = CfgFile::read(path);
  if (!file) return ruvo_cfg::fail(std::move(file.error()));
  return parse(*file);
}

Hof Hof::parse(const CfgFile& file) {
  Hof hof;
  hof.path = file.path;
  read_string_counts(file, hof);
  HofParser(file, hof).run();
  return hof;
}

bool Hof::has_line(std::string_view line) const {
  const std::string_view w = ruvo_cfg::trim(line);
  if (w.empty()) return false;
  std::optional<std::int32_t> dn;
  const std::string_view d = detail::leading_digits(w);
  std::int32_t v = 0;
  if (!d.empty() && std::from_chars(d.data(), d.data() + d.size(), v).ec == std::errc() && v > 0) dn = v;
  const std::optional<std::int32_t> e = encoded_hof_line(w);

  for (const InfoTrip& t : info_trips) {
    const std::int64_t c = ruvo_cfg::number::parse_i64(t.code);
    const std::int32_t m = detail::clamp_i32(c) / 100;
    const std::string_view p = ruvo_cfg::trim(std::string_view(t.route).substr(0, t.route.find("->")));
    if (!p.empty() && w.starts_with(p) && (w.size() == p.size() || !detail::ascii_alnum(w[p.size()]))) {
      return true;  // M49 on the route "M49 -> Zoo"; "10 (night)" on the route "10"
    }
    if (!p.empty() && p.size() > w.size() && p.starts_with(w) && detail::ascii_digit(w.back()) &&
        detail::ascii_letter(p[w.size()])) {
      return true;  // 10 on the route "10E -> Zoo"
    }
    if (c >= 100 && ((dn && m == *dn) || (e && m == *e))) return true;  // 123 on 12301, X5 on 50501
  }
  return false;
}

std::optional<std::int32_t> encoded_hof_line(std::string_view text) {
  const std::string_view t = ruvo_cfg::trim(text);
  if (t.size() < 2 || !detail::ascii_letter(t[0])) return std::nullopt;
  const std::string_view digits = t.substr(1);
  if (detail::leading_digits(digits).size() != digits.size()) return std::nullopt;
  const auto n = detail::strict_u32(digits);
  if (!n || *n >= 100) return std::nullopt;
  switch (t[0]) {
    case 'x':
    case 'X': return 500 + static_cast<std::int32_t>(*n);
    case 'n':
    case 'N': return 900 + static_cast<std::int32_t>(*n);
    default: return std::nullopt;
  }
}

}  // namespace ruvo_vehicle::hof
