// Date codes, the search for scenario files and what each scenario states.
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unordered_set>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_map/chrono.hpp"
#include "strict_int.hpp"

namespace ruvo_map::ailists {

namespace fs = std::filesystem;

namespace {

// Scenario folders nest a level or two; a deeper tree is broken or a loop.
constexpr int kMaxChronoDepth = 32;

// The root locale keeps the keys independent of the machine's language: Turkish rules would turn
// "i" into a dotted capital. Full case mapping can change the length, as "ß" becomes "SS".
std::string unicode_upper(std::string_view name) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

struct ChronoEntry {
  std::string key;  // the name upper-cased
  std::string name;
  bool is_dir;
  std::size_t counterpart;  // which of the folder's places in the roots holds it
};

// Collects scenario files below a folder that may lie in several roots, merging its places into
// one sorted listing per level. Subfolders are visited before the folder's own file is added, so a
// deeper file comes earlier in the result. That order matters: ailists_with_chrono_base starts
// from the last folder.
class ChronoWalk {
 public:
  explicit ChronoWalk(std::vector<fs::path>& out) : out_(out) {}

  void visit(const fs::path& folder, int depth) {
    const std::vector<fs::path> places = ruvo_cfg::mirrored_dirs(folder);
    std::vector<ChronoEntry> entries;
    std::unordered_set<std::string> earlier;  // keys of earlier places: the first root wins
    for (std::size_t i = 0; i < places.size(); ++i) {
      if (!first_visit(places[i])) continue;
      const auto listing = ruvo_cfg::vfs::list_dir(places[i]);
      if (!listing) continue;
      std::vector<std::string> here;
      for (const ruvo_cfg::vfs::DirEntry& e : *listing) {
        std::string key = unicode_upper(e.name);
        if (earlier.contains(key)) continue;
        here.push_back(key);
        entries.push_back(ChronoEntry{std::move(key), e.name, e.is_dir, i});
      }
      // Keys join the set only once the whole place is listed. Two names in one place that differ
      // just in case are therefore both kept, while "SUMMER" in a later place is hidden by
      // "Summer" in an earlier one.
      earlier.insert(here.begin(), here.end());
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ChronoEntry& a, const ChronoEntry& b) { return a.key < b.key; });
    // The starting folder has depth 0. At depth 32 the walk goes no deeper, but that folder's own
    // files are still collected below.
    if (depth < kMaxChronoDepth) {
      for (const ChronoEntry& e : entries) {
        // The path is built from the folder asked for, not from the place that held the entry, so
        // that mirrored_dirs looks up the subfolder's places afresh.
        if (e.is_dir) visit(folder / e.name, depth + 1);
      }
    }
    for (const ChronoEntry& e : entries) {
      if (!e.is_dir && e.name.size() == 10 && ruvo_cfg::equals_ascii_nocase(e.name, "Chrono.cfg")) {
        out_.push_back(places[e.counterpart] / e.name);
      }
    }
  }

 private:
  // A real folder (device and inode) is listed once, whatever path leads to it;
  // places inside archives have no such identity and are always listed.
  bool first_visit(const fs::path& place) {
    struct stat st {};
    if (::stat(place.c_str(), &st) != 0) return true;
    return seen_.insert({st.st_dev, st.st_ino}).second;
  }

  std::vector<fs::path>& out_;
  std::set<std::pair<dev_t, ino_t>> seen_;
};

// Zero means that a bound is not set, and both bounds are inclusive. With startdate 19890507 and
// enddate 0 the scenario is active from that day on; with neither bound set it is never active.
bool is_active(const ChronoCfg& c, std::int32_t date) {
  if (c.startdate != 0 && c.enddate != 0) return c.startdate <= date && date <= c.enddate;
  if (c.startdate != 0) return date >= c.startdate;
  if (c.enddate != 0) return date <= c.enddate;
  return false;
}

}  // namespace

// Turns "1989-5-7" into 1989 * 10000 + 5 * 100 + 7 = 19890507. Pieces that are not numbers are
// dropped, and exactly three numbers must remain. The day is checked against 31 whatever the
// month, so "1989-2-31" still gives a code.
std::optional<std::int32_t> date_code(std::string_view text) {
  std::vector<std::int32_t> numbers;
  std::size_t from = 0;
  while (true) {
    const std::size_t dash = text.find('-', from);
    const std::string_view piece = text.substr(from, dash == std::string_view::npos ? dash : dash - from);
    if (auto n = ruvo_map::detail::strict_int<std::int32_t>(ruvo_cfg::trim(piece), ruvo_map::detail::Sign::plus_or_minus)) {
      numbers.push_back(*n);
    }
    if (dash == std::string_view::npos) break;
    from = dash + 1;
  }
  if (numbers.size() != 3) return std::nullopt;
  const std::int64_t month = numbers[1];
  const std::int64_t day = numbers[2];
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  // In 64 bits: a year beyond the 32-bit range of the code is no date.
  const std::int64_t code = std::int64_t{numbers[0]} * 10000 + month * 100 + day;
  if (code < INT32_MIN || code > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(code);
}

ChronoCfg parse_chrono_cfg(const ruvo_cfg::CfgFile& file) {
  ChronoCfg c;
  ruvo_cfg::CfgReader r(file, ruvo_cfg::KeywordMode::Plain, false);
  while (const auto keyword = r.next_keyword()) {
    const std::string& k = *keyword;
    if (k == "startdate") c.startdate = r.i32();
    else if (k == "enddate") c.enddate = r.i32();
    else if (k == "deactivate_lines") {
      const std::size_t lines = file.lines.size();
      const auto count = static_cast<std::size_t>(std::max(r.i32(), 0));
      // The count must be read before r.pos is used here. A negative count has become 0, and one
      // of 500 with 12 lines left is cut to 12.
      const std::size_t n = std::min(count, r.pos < lines ? lines - r.pos : 0);
      // A repeated keyword replaces the earlier list instead of adding to it.
      c.deactivate_lines.clear();
      for (std::size_t i = 0; i < n; ++i) {
        const std::string_view name = ruvo_cfg::trim(r.raw_line());
        // A blank line uses up one of the counted lines but gives no name.
        if (!name.empty()) c.deactivate_lines.emplace_back(name);
      }
    } else if (k == "ticketpack" || k == "moneysystem") {
      // The value is not needed here, but its line is consumed so that the search for the next
      // keyword starts after it.
      r.raw_line();
    }
  }
  return c;
}

// Appends to the given list without clearing it. The set of folders already seen lasts for one
// call only.
void chrono_cfgs(const fs::path& folder, std::vector<fs::path>& out) { ChronoWalk(out).visit(folder, 0); }

std::vector<fs::path> active_chrono_dirs(const fs::path& map_folder, std::int32_t date) {
  std::vector<fs::path> files;
  chrono_cfgs(ruvo_cfg::resolve_path(map_folder, "Chrono"), files);
  std::vector<fs::path> active;
  for (const fs::path& f : files) {
    const auto file = ruvo_cfg::CfgFile::read(f);
    // An unreadable file is left out silently. The order of the files is kept, since the callers
    // that merge lists give later folders precedence.
    if (file && is_active(parse_chrono_cfg(*file), date)) active.push_back(f.parent_path());
  }
  return active;
}

std::vector<std::pair<std::string, fs::path>> chrono_deactivated_lines(const std::vector<fs::path>& folders) {
  std::vector<std::pair<std::string, fs::path>> out;
  for (const fs::path& folder : folders) {
    const fs::path cfg = ruvo_cfg::resolve_path(folder, "Chrono.cfg");
    if (!ruvo_cfg::vfs::is_file(cfg)) continue;
    const auto file = ruvo_cfg::CfgFile::read(cfg);
    if (!file) continue;
    // A name listed by two folders appears twice, each time paired with the folder that switched
    // it off.
    for (std::string& name : parse_chrono_cfg(*file).deactivate_lines) out.emplace_back(std::move(name), folder);
  }
  return out;
}

std::vector<std::pair<std::string, std::int32_t>> parse_unsched_vehgroups(const ruvo_cfg::CfgFile& file) {
  std::vector<std::pair<std::string, std::int32_t>> out;
  ruvo_cfg::CfgReader r(file, ruvo_cfg::KeywordMode::Plain, false);
  while (const auto keyword = r.next_keyword()) {
    if (*keyword != "group") continue;
    // Read in its own statement: as two arguments of one call, the name and the number could be
    // read in either order.
    std::string name = r.str();
    out.emplace_back(std::move(name), r.i32());
  }
  return out;
}

}  // namespace ruvo_map::ailists
