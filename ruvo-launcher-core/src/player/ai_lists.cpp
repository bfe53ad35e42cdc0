// The AI-lists editor's read side: a map's place, the generated rule files,
// the date, and the view of the map's lists and lines on a date.
#include "ruvo_launcher_lib/player/ai_lists.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "player/ai_lists_detail.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_cfg/walk.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_map/chrono.hpp"
#include "ruvo_timetable/car_use.hpp"
#include "ruvo_timetable/timetable.hpp"

namespace ruvo_launcher_lib::ai_lists {

namespace {

using nlohmann::json;
namespace map = ruvo_map::ailists;

// Builds one JSON picture of a map's AI groups and timetable lines on a chosen date, writing
// nothing to disk. Control runs through view: place turns the map argument into folders, day_of
// settles the date, then the group lists, the timetable and the generated rule files are read and
// joined by name. Joining goes through line_key or same_name, which both trim and ignore ASCII
// case and so have to stay in step. A bad map or date ends the view with an error, while a rule
// file that does not load is skipped.
constexpr std::string_view kDefaultDay = "1989-05-30";

// The form of a name used as a key in the hash maps and sets: " 12A " and "12a" both become "12a".
std::string line_key(std::string_view name) { return ruvo_cfg::ascii_lower(ruvo_cfg::trim(name)); }

// A generated rule file: the mark at the start and ".rcu", ASCII case aside.
// (Bytes that are not UTF-8 can never be part of the ASCII mark.)
bool is_rule_file(const std::string& name) {
  // The length test comes first because size() - 4 would wrap around on a shorter name.
  if (name.size() < 4 || !ruvo_cfg::equals_ascii_nocase(std::string_view(name).substr(name.size() - 4), ".rcu")) {
    return false;
  }
  // Only the name's side is lowered, so kRuleMark has to be lower case itself for a match.
  return ruvo_cfg::ascii_lower(std::string_view(name).substr(0, std::min(name.size(), kRuleMark.size()))) == kRuleMark;
}

// The player's rule of one generated car-use file, if it holds one.
std::optional<RuleJson> rule_of_car_use(const ruvo_timetable::CarUse& use) {
  const std::string line(ruvo_cfg::trim(use.line));
  // A list of only types wins over a preference when a file has both. The 1.0 just fills the
  // factor, which this mode does not take from the file.
  if (!use.onlytypes.empty()) return RuleJson{line, "only", 1.0F, use.onlytypes};
  if (use.types_prefered) return RuleJson{line, "prefer", use.types_prefered->factor, use.types_prefered->types};
  return std::nullopt;
}

// The group names a line's tours use: trimmed, blanks left out, each once.
json tour_groups(const ruvo_timetable::Line& line) {
  // Made an array at once, so that a line without groups gives [] and not null.
  json out = json::array();
  std::unordered_set<std::string> seen;
  for (const ruvo_timetable::Tour& tour : line.tours) {
    const std::string_view name = ruvo_cfg::trim(tour.ai_group);
    // insert reports false for a repeat, so the first spelling stays: "North" then "north" gives
    // just "North".
    if (name.empty() || !seen.insert(ruvo_cfg::ascii_lower(name)).second) continue;
    out.push_back(std::string(name));
  }
  return out;
}

}  // namespace

namespace editing {

ruvo_cfg::Result<Day> day_of(std::string_view date) {
  Day day{std::string(ruvo_cfg::trim(date)), 0};
  // Filled in before parsing, so text and code agree: a blank date gives "1989-05-30" and
  // 19890530.
  if (day.text.empty()) day.text = kDefaultDay;
  const auto code = map::date_code(day.text);
  if (!code) {
    return ruvo_cfg::fail(trf("'{date}' is not a date (YYYY-MM-DD)", {{"date", day.text}}),
                          ruvo_cfg::ErrorKind::InvalidInput);
  }
  day.code = *code;
  return day;
}

bool same_name(std::string_view a, std::string_view b) {
  return ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(a), ruvo_cfg::trim(b));
}

}  // namespace editing

fs::path Place::own_dir() const { return ruvo_cfg::walk::as_on_disk(content, map_rel.generic_string()); }

fs::path Place::rules_dir() const {
  return ruvo_cfg::walk::as_on_disk(content, map_rel.generic_string() + "/car_use");
}

// map_dir comes from the resolved file, while map_rel is rebuilt from the argument's own text, so
// that own_dir and rules_dir can apply it to the content folder. For example
// "maps\Town\.\global.cfg" gives map_rel "maps/Town".
ruvo_cfg::Result<Place> place(std::string_view map) {
  auto resolved = resolve_content(map);
  if (!resolved) return ruvo_cfg::fail(resolved.error());
  Place out;
  out.map_dir = resolved->parent_path();

  std::string text(map);
  std::replace(text.begin(), text.end(), '\\', '/');
  const auto not_map = [&] {
    return ruvo_cfg::fail(fmt::format("{} is not a map file", map), ruvo_cfg::ErrorKind::InvalidInput);
  };
  const std::size_t slash = text.rfind('/');
  // Without a slash there is no folder to name, and a leading slash would make the path absolute
  // instead of relative to the content folder.
  if (slash == std::string::npos || slash == 0 || text.front() == '/') return not_map();
  bool first = true;
  // The view stops before the last slash, so the file name never enters map_rel.
  for (std::string_view rest(text.data(), slash); !rest.empty();) {
    const std::size_t end = std::min(rest.find('/'), rest.size());
    const std::string_view part = rest.substr(0, end);
    // The last part has no slash after it; the clamp keeps remove_prefix from going past the end.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (part.empty()) continue;
    // A NUL would end the path early in the file system: another folder than the one checked.
    if (part == ".." || (part == "." && first) || part.find('\0') != std::string_view::npos) return not_map();
    if (part == ".") continue;
    out.map_rel /= std::string(part);
    first = false;
  }
  if (out.map_rel.empty()) return not_map();

  auto content = content_dir();
  if (!content) return ruvo_cfg::fail("no content folder");
  out.content = std::move(*content);
  return out;
}

std::vector<fs::path> files_of(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that cannot be opened, such as one not yet created, counts as having no rule files.
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (is_rule_file(name)) out.push_back(it->path());
  }
  // Directory order is unspecified. Sorting by file name makes it repeatable, which matters
  // because view keeps the first rule it meets for a line.
  std::stable_sort(out.begin(), out.end(),
                   [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  return out;
}

ruvo_cfg::Result<json> view(std::string_view map_arg, std::string_view date) {
  auto where = place(map_arg);
  if (!where) return ruvo_cfg::fail(where.error());
  auto day = editing::day_of(date);
  if (!day) return ruvo_cfg::fail(day.error());
  const fs::path& map_dir = where->map_dir;

  const std::vector<fs::path> chrono = map::active_chrono_dirs(map_dir, day->code);
  const map::AiLists base = map::ailists_with_chrono_base(map_dir, chrono);
  const map::AiLists user = map::AiLists::user_edits(map_dir);
  // The edits go onto a copy, since base is still needed unchanged for the "defaults" list.
  map::AiLists merged = base;
  merged.update(user);

  // No list at all (not an empty one) when the file cannot be read.
  std::optional<std::unordered_set<std::string>> unscheduled;
  if (auto file = ruvo_cfg::CfgFile::read(ruvo_cfg::resolve_path(map_dir, "unsched_vehgroups.txt"))) {
    unscheduled.emplace();
    for (const auto& entry : map::parse_unsched_vehgroups(*file)) unscheduled->insert(line_key(entry.first));
  }

  json groups = json::array();
  for (std::size_t i = 0; i < merged.groups.size(); ++i) {
    const map::AiGroup& g = merged.groups[i];
    json o = GroupJson::from_group(g);
    bool random = false;
    // Depot and HOF groups are never random. Otherwise the file decides if it was readable, even
    // when it lists nothing; without it only the group at index default_group is random.
    if (!g.depot && !g.hof) random = unscheduled ? unscheduled->contains(line_key(g.name)) : i == merged.default_group;
    o["random"] = random;
    // The depot flag has to match too, so a depot group and a plain group of the same name are
    // told apart.
    o["modified"] = std::any_of(user.groups.begin(), user.groups.end(), [&](const map::AiGroup& u) {
      return u.depot == g.depot && editing::same_name(u.name, g.name);
    });
    groups.push_back(std::move(o));
  }
  json defaults = json::array();
  for (const map::AiGroup& g : base.groups) defaults.push_back(GroupJson::from_group(g));

  // Uses the same chrono folders as the group lists, so lines and groups describe the same day.
  const auto timetable =
      ruvo_timetable::TimetableData::load_with_chrono(map_dir, chrono, map::chrono_deactivated_lines(chrono));

  std::vector<RuleJson> rules;
  for (const fs::path& file : files_of(where->rules_dir())) {
    auto use = ruvo_timetable::CarUse::load(file);
    if (!use) continue;
    if (auto rule = rule_of_car_use(*use)) rules.push_back(std::move(*rule));
  }
  std::unordered_map<std::string, std::size_t> player_rules;  // line key -> count
  // These pointers refer to elements of rules, so rules must not grow or be reordered once this is
  // filled.
  std::unordered_map<std::string, const RuleJson*> first_rule;
  for (const RuleJson& r : rules) {
    const std::string key = line_key(r.line);
    ++player_rules[key];
    // emplace leaves an existing entry alone, so the first file in name order supplies the rule
    // shown.
    first_rule.emplace(key, &r);
  }
  std::unordered_map<std::string, std::size_t> map_rules;
  for (const ruvo_timetable::CarUse& use : ruvo_timetable::CarUse::load_dir(map_dir)) ++map_rules[line_key(use.line)];

  json lines = json::array();
  for (const ruvo_timetable::Line& line : timetable.lines) {
    if (line.tours.empty()) continue;
    const std::string key = line_key(line.name);
    const auto rule = first_rule.find(key);
    const auto own = map_rules.find(key);
    const auto played = player_rules.find(key);
    const std::size_t own_count = own == map_rules.end() ? 0 : own->second;
    const std::size_t player_count = played == player_rules.end() ? 0 : played->second;
    // "map_rule" compares counts per line: 2 car-use files from load_dir against 1 player rule
    // gives true, 1 against 1 gives false.
    lines.push_back(json{{"name", std::string(ruvo_cfg::trim(line.name))},
                         {"tours", line.tours.size()},
                         {"groups", tour_groups(line)},
                         {"rule", rule == first_rule.end() ? json(nullptr) : json(*rule->second)},
                         {"map_rule", own_count > player_count}});
  }

  // "edited" looks at all player groups and rules, including a rule whose line has no tours and is
  // missing from "lines".
  return json{{"map", std::string(map_arg)},
              {"date", day->text},
              {"groups", std::move(groups)},
              {"defaults", std::move(defaults)},
              {"default_group", merged.default_group},
              {"lines", std::move(lines)},
              {"edited", !user.groups.empty() || !rules.empty()}};
}

}  // namespace ruvo_launcher_lib::ai_lists
