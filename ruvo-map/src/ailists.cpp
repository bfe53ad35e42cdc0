// Reading AI lists, the legacy blocks included: the old files name vehicles by
// their position in one "[ailist]" block, resolved once the whole file is read.
#include "ruvo_map/ailists.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "group_index.hpp"
#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/reader.hpp"
#include "strict_int.hpp"

namespace ruvo_map::ailists {

namespace {

using ruvo_cfg::CfgReader;
using ruvo_map::detail::Sign;
using ruvo_map::detail::strict_int;

// Old files can state any count; no more than this many lines are read for one.
constexpr std::uint64_t kLegacyLimit = 10000;

// Searches the whole text, not just its end, because the line may go on with a TAB and a weight,
// as in "Town.BUS<TAB>2".
bool names_vehicle_file(std::string_view s) {
  const std::string lower = ruvo_cfg::ascii_lower(s);
  return lower.find(".bus") != std::string::npos || lower.find(".rvh") != std::string::npos ||
         lower.find(".sco") != std::string::npos;
}

// "file<TAB>weight"; without a TAB the whole line is the file, weighing 1.
AiVehicleEntry vehicle_line(std::string_view line) {
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return AiVehicleEntry{std::string(ruvo_cfg::trim(line)), 1.0F, {}, {}};
  const double weight = ruvo_cfg::number::parse_f64(line.substr(tab + 1));
  return AiVehicleEntry{std::string(ruvo_cfg::trim(line.substr(0, tab))), ruvo_cfg::number::to_f32(weight), {}, {}};
}

// A legacy group whose vehicles are still positions in the "[ailist]" block. `group` is an index
// into lists_.groups, not a pointer, so it stays right when that vector grows; groups are appended
// or replaced in place, never removed.
struct PendingGroup {
  std::size_t group;
  std::vector<std::int64_t> indices;
};

// The same for a legacy type block: `type` is its place in the group's typgroups, `index` the list
// position of its vehicle file, or -1 when the line held no number.
struct PendingType {
  std::size_t group;
  std::size_t type;
  std::int64_t index;
};

// Reads one file in a single pass, one method per keyword, and collects references by position on
// the way. run() moves the lists out at the end, so a reader serves for one call.
class ListReader {
 public:
  explicit ListReader(const ruvo_cfg::CfgFile& file) : r_(file, ruvo_cfg::KeywordMode::AnyCase, false) {}

  AiLists run() {
    while (const auto keyword = r_.next_keyword()) {
      const std::string& k = *keyword;
      if (k == "aigroup_2") plain_group();
      else if (k == "aigroup_depot") depot_group();
      else if (k == "aigroup_depot_typgroup_2") type_block();
      else if (k == "ailist") legacy_list();
      else if (k == "aigroup") legacy_group();
      else if (k == "aigroup_depot_typgroup") legacy_type_block();
    }
    // The list may stand after the groups that point into it, so positions can be looked up only
    // now. This has to come before choose_default_group, which compares file names: legacy groups
    // would still be without vehicles, and theirs would count as unused.
    resolve_legacy();
    choose_default_group();
    return std::move(lists_);
  }

 private:
  std::string trimmed_line() { return std::string(ruvo_cfg::trim(r_.str())); }

  void append(AiGroup group) {
    // Before the push, the size is the index the group is about to get, and the group still has
    // its name; after the move neither would hold.
    index_.add(group, lists_.groups.size());
    lists_.groups.push_back(std::move(group));
  }

  void plain_group() {
    AiGroup g;
    g.name = r_.str();
    // The HOF line may be missing: then this line is already the first vehicle.
    std::string s = trimmed_line();
    if (names_vehicle_file(s)) g.vehicles.push_back(vehicle_line(s));
    else if (!s.empty()) g.hof = std::move(s);
    for (const std::string& line : r_.until("[end]")) {
      if (ruvo_cfg::trim(line).empty()) continue;
      // Trailing white space goes first, so "a.bus<TAB>" has no TAB left and weighs 1 instead of
      // having an empty weight parsed.
      g.vehicles.push_back(vehicle_line(ruvo_cfg::trim_end(line)));
    }
    append(std::move(g));
    // Ends the depot group: type blocks that follow have no owner and are dropped until the next
    // "aigroup_depot".
    open_depot_.reset();
  }

  void depot_group() {
    AiGroup g;
    g.name = r_.str();
    g.depot = true;
    g.hof = r_.str();
    // An index again, because later groups can move the vector's elements. With three groups
    // present it is 3, the place append fills next.
    open_depot_ = lists_.groups.size();
    append(std::move(g));
  }

  void type_block() {
    AiTypGroup type;
    type.file = r_.str();
    // The lines are read even when no depot group is open, so that the block is used up and not
    // searched for keywords; the result is dropped afterwards.
    for (const std::string& line : r_.until("[end]")) {
      if (!ruvo_cfg::trim(line).empty()) type.entries.push_back(DepotEntry::parse(line));
    }
    if (open_depot_) lists_.groups[*open_depot_].typgroups.push_back(std::move(type));
  }

  // Passes over one line, then reads the default group's index, the number of vehicles and one
  // file per line. A later block replaces the whole list.
  void legacy_list() {
    r_.str();
    legacy_default_ = strict_int<std::int32_t>(trimmed_line(), Sign::plus_or_minus).value_or(-1);
    const std::uint64_t count =
        std::min(strict_int<std::uint64_t>(trimmed_line(), Sign::plus_only).value_or(0), kLegacyLimit);
    std::vector<std::string> list;
    list.reserve(count);
    // Blank lines are kept, since groups refer to vehicles by position and dropping one would
    // shift all that follow.
    for (std::uint64_t i = 0; i < count; ++i) list.push_back(trimmed_line());
    legacy_list_ = std::move(list);
  }

  // Name, count, that many list positions, then a HOF line. A group already known by this name is
  // replaced where it stands, which keeps its index, and with it the place the default index may
  // refer to.
  void legacy_group() {
    AiGroup g;
    g.name = r_.str();
    const std::uint64_t count = strict_int<std::uint64_t>(trimmed_line(), Sign::plus_only).value_or(0);
    const std::size_t lines = r_.file->lines.size();
    const std::uint64_t left = r_.pos < lines ? lines - r_.pos : 0;
    PendingGroup pending;
    // A count of 50 with three lines left reads 3, and one of 20000 stops at 10000. A line that is
    // no integer uses up its turn but adds no position.
    for (std::uint64_t i = 0, n = std::min({count, kLegacyLimit, left}); i < n; ++i) {
      if (auto v = strict_int<std::int64_t>(trimmed_line(), Sign::plus_or_minus)) pending.indices.push_back(*v);
    }
    std::string hof = trimmed_line();
    if (!hof.empty()) g.hof = std::move(hof);
    if (const auto at = index_.find(false, g.name)) {
      pending.group = *at;
      lists_.groups[*at] = std::move(g);
    } else {
      pending.group = lists_.groups.size();
      append(std::move(g));
    }
    // A later legacy block of the same group is the one that counts.
    if (const auto slot = pending_slot_.find(pending.group); slot != pending_slot_.end()) {
      // The slot is emptied, not erased, so the other slot numbers stay right. If group 4 was
      // pending in slot 0 and comes again, slot 0 becomes empty and pending_slot_ points to the
      // new entry at the end.
      pending_groups_[slot->second].reset();
    }
    pending_slot_[pending.group] = pending_groups_.size();
    pending_groups_.emplace_back(std::move(pending));
    open_depot_.reset();
  }

  void legacy_type_block() {
    const std::int64_t index = strict_int<std::int64_t>(trimmed_line(), Sign::plus_or_minus).value_or(-1);
    const std::vector<std::string> lines = r_.until("[end]");
    AiTypGroup type;
    // Lines come in pairs, number and then paint. A pair with a blank number is left out whole; a
    // last number without a second line gets an empty paint.
    for (std::size_t i = 0; i < lines.size(); i += 2) {
      const std::string_view number = ruvo_cfg::trim(lines[i]);
      if (number.empty()) continue;
      DepotEntry e;
      e.number = std::string(number);
      if (i + 1 < lines.size()) e.paint = std::string(ruvo_cfg::trim(lines[i + 1]));
      type.entries.push_back(std::move(e));
    }
    if (!open_depot_) return;
    auto& types = lists_.groups[*open_depot_].typgroups;
    // Has to come before the push: types.size() is the position the new block is about to take.
    pending_types_.push_back(PendingType{*open_depot_, types.size(), index});
    types.push_back(std::move(type));
  }

  // Null without a list, for a position outside it and for a blank line in it. The pointer leads
  // into legacy_list_, so it may be used only once no further block can replace the list.
  const std::string* legacy_vehicle(std::int64_t i) const {
    if (!legacy_list_ || i < 0 || static_cast<std::uint64_t>(i) >= legacy_list_->size()) return nullptr;
    const std::string& file = (*legacy_list_)[static_cast<std::size_t>(i)];
    return file.empty() ? nullptr : &file;
  }

  void resolve_legacy() {
    for (const auto& pending : pending_groups_) {
      if (!pending) continue;
      auto& vehicles = lists_.groups[pending->group].vehicles;
      vehicles.clear();
      for (const std::int64_t i : pending->indices) {
        // A position that names no vehicle is left out of a group. A type block below stays
        // instead, with an empty file, so its fleet entries are not lost.
        if (const std::string* file = legacy_vehicle(i)) vehicles.push_back(AiVehicleEntry{*file, 1.0F, {}, {}});
      }
    }
    for (const PendingType& t : pending_types_) {
      const std::string* file = legacy_vehicle(t.index);
      lists_.groups[t.group].typgroups[t.type].file = file ? *file : std::string();
    }
  }

  // Vehicles of the legacy list that no group uses form the group "NotInGroup",
  // the default group when the file names no existing one.
  void choose_default_group() {
    // Without a legacy list the default group stays 0.
    if (!legacy_list_) return;
    // With three groups, a stated 2 picks the last one; 3, or the -1 of an unreadable line, leads
    // on to the search for unused vehicles.
    if (legacy_default_ >= 0 && static_cast<std::size_t>(legacy_default_) < lists_.groups.size()) {
      lists_.default_group = static_cast<std::size_t>(legacy_default_);
      return;
    }
    // Names are compared in lower case, but the new group keeps each file as the list writes it.
    std::unordered_set<std::string> used;
    for (const AiGroup& g : lists_.groups) {
      for (const AiVehicleEntry& v : g.vehicles) used.insert(ruvo_cfg::ascii_lower(v.file));
    }
    AiGroup rest;
    rest.name = "NotInGroup";
    for (const std::string& file : *legacy_list_) {
      if (!file.empty() && !used.contains(ruvo_cfg::ascii_lower(file))) {
        rest.vehicles.push_back(AiVehicleEntry{file, 1.0F, {}, {}});
      }
    }
    if (rest.vehicles.empty()) return;
    lists_.default_group = lists_.groups.size();
    lists_.groups.push_back(std::move(rest));
  }

  CfgReader r_;
  AiLists lists_;
  detail::GroupIndex index_;
  std::optional<std::size_t> open_depot_;
  // None until an "[ailist]" block is read. A block that counts no vehicles still sets it, to an
  // empty list, so its default index is honoured.
  std::optional<std::vector<std::string>> legacy_list_;
  std::int32_t legacy_default_ = -1;
  std::vector<std::optional<PendingGroup>> pending_groups_;
  std::unordered_map<std::size_t, std::size_t> pending_slot_;  // group index -> its slot above
  std::vector<PendingType> pending_types_;
};

}  // namespace

ruvo_cfg::Result<AiLists> AiLists::load(const std::filesystem::path& path) {
  auto file = ruvo_cfg::CfgFile::read(path);
  if (!file) return ruvo_cfg::fail(std::move(file.error()));
  return parse(*file);
}

AiLists AiLists::parse(const ruvo_cfg::CfgFile& file) { return ListReader(file).run(); }

// Fields that the line does not reach stay empty, and text after a fifth TAB is ignored.
// "12<TAB>AB 1<TAB>red" gives number "12", registration "AB 1" and paint "red", with two empty
// date fields.
DepotEntry DepotEntry::parse(std::string_view line) {
  std::string_view fields[5];
  for (std::string_view& field : fields) {
    const std::size_t tab = line.find('\t');
    field = line.substr(0, tab);
    // Without a TAB the rest has just been taken as this field, so the line is emptied; otherwise
    // the next field would repeat it.
    line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
  }
  DepotEntry e;
  e.number = std::string(ruvo_cfg::trim(fields[0]));
  e.registration = std::string(fields[1]);
  e.paint = std::string(fields[2]);
  e.from = strict_int<std::int32_t>(ruvo_cfg::trim(fields[3]), Sign::plus_or_minus);
  e.to = strict_int<std::int32_t>(ruvo_cfg::trim(fields[4]), Sign::plus_or_minus);
  return e;
}

}  // namespace ruvo_map::ailists
