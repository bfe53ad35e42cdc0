/*
 * Turns the lines of one tile file into a Tile. The reader goes from keyword to keyword, and each
 * branch takes the lines its entry has in the tile's version, so one line too many or too few
 * would shift what follows. A version counts from the line where it is read, so it has to stand
 * before the entries it describes. The kind of the last entry decides where rules and several
 * other modifiers go. Ids are collected on the way, and parents of attached objects are checked
 * against them, some only after the whole file is read.
 */
#include "ruvo_map/tile.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_map::tile {

namespace {

using ruvo_cfg::CfgReader;

// What the modifiers ("rule", "varparent", ...) act on.
enum class LastKind { none, object, attached_object, spline, spline_attachment, chrono_change };

std::int64_t i64_line(CfgReader& r) { return ruvo_cfg::number::parse_i64(r.raw_line()); }

// A reader serves one run, because run() moves the finished tile out of it.
class TileReader {
 public:
  explicit TileReader(const ruvo_cfg::CfgFile& file) : r_(file, ruvo_cfg::KeywordMode::Plain, false) {
    tile_.path = file.path;
  }

  Tile run() {
    // The name is a view that holds until the next keyword search: each branch
    // compares it before reading on.
    while (const auto keyword = r_.next_keyword_view()) {
      const std::string_view k = *keyword;
      if (k == "object" || k == "attachobj") object(k == "attachobj");
      else if (k == "spline" || k == "spline_h") spline(k == "spline_h");
      else if (k == "splineattachement" || k == "splineattachement_repeater") {
        attachment(k == "splineattachement_repeater");
      } else if (k == "selobject" || k == "selspline") chrono_change(k == "selspline");
      else if (!modifier(k)) flag(k);
    }
    // Has to wait for the end of the loop: only then does known_ids_ hold the ids of the whole
    // file.
    drop_attached_with_later_parents();
    return std::move(tile_);
  }

 private:
  // Version v or later; a tile without a version line has the newest layout.
  bool since(std::int32_t v) const { return tile_.version == 0 || tile_.version >= v; }

  // Old tiles have no ids: objects, splines and attachments share one counter
  // of made-up ids -1, -2, ...
  std::int64_t id_line() {
    if (since(6)) return i64_line(r_);
    // ~n equals -n - 1, so the counter values 0 and 1 give the ids -1 and -2.
    return ~made_up_ids_++;
  }

  // The list keeps file order because tiles below version 10 name a parent by its position in it.
  // Spline ids are not entered, so they take up no position.
  void known(std::int64_t id) {
    known_ids_.push_back(id);
    if (known_set_) known_set_->insert(id);
  }

  // Only attached objects ask whether an id is known; tiles without them never
  // build the set.
  bool is_known(std::int64_t id) {
    // Built on the first question from the ids read so far; from then on known() adds to the list
    // and the set alike.
    if (!known_set_) known_set_.emplace(known_ids_.begin(), known_ids_.end());
    return known_set_->contains(id);
  }

  void object(bool attached) {
    if (since(9)) r_.raw_line();
    MapObject o;
    o.file = r_.str();
    o.id = id_line();
    bool marker_zero = true;
    bool parent_by_id = false;
    if (!attached) {
      o.x = r_.f64();
      o.y = r_.f64();
      o.z = r_.f64();
      o.rotation = r_.f64();
    } else {
      // From version 10 on this line is the parent's id, before that its zero-based position in
      // known_ids_: in version 9 a "2" means the third id read. A position outside the list leaves
      // the parent empty, and the object is left out below.
      const std::int64_t parent = i64_line(r_);
      if (since(10)) {
        o.parent = parent;
        parent_by_id = true;
      } else if (parent >= 0 && static_cast<std::uint64_t>(parent) < known_ids_.size()) {
        o.parent = known_ids_[static_cast<std::size_t>(parent)];
      }
      marker_zero = r_.raw_line() == "0";
      // Raised to 0 before the cast, which would turn a negative number into a huge unsigned one.
      o.attach_value = static_cast<std::uint64_t>(std::max(r_.i32(), 0));
      if (since(8)) o.rotation = r_.f64();
    }
    if (since(12)) {
      o.angle_2 = r_.f64();
      o.angle_3 = r_.f64();
    }
    if (since(4)) std::tie(o.label_count, o.labels) = read_labels(r_);
    // Entered before an attached object can be left out below, so that it still takes up its
    // position for later parents given by number.
    known(o.id);
    if (!attached) {
      tile_.objects.push_back(std::move(o));
      last_ = LastKind::object;
      return;
    }
    // Decided only now that all lines of the entry are taken, so the reader stands at the right
    // place even when the object is left out.
    if (!marker_zero || !o.parent) {
      last_ = LastKind::none;
      return;
    }
    if (parent_by_id && !is_known(*o.parent)) {
      // size() is the index the object gets from the push_back that follows, so this has to come
      // before it.
      pending_parents_.emplace_back(tile_.attached_objects.size(), *o.parent);
    }
    tile_.attached_objects.push_back(std::move(o));
    last_ = LastKind::attached_object;
  }

  void spline(bool with_h) {
    if (since(9)) r_.raw_line();
    MapSpline s;
    s.file = r_.str();
    s.id = id_line();
    if (since(11)) {
      s.prev_id = i64_line(r_);
      s.next_id = i64_line(r_);
    } else if (i64_line(r_) != -1 && !tile_.splines.empty()) {
      // Below version 11 a line other than -1 links the spline to the one read just before it, in
      // both directions. The line is taken for the first spline too, which has nothing to link to.
      s.prev_id = tile_.splines.back().id;
      tile_.splines.back().next_id = s.id;
      s.linked_to_previous = true;
    }
    for (double& n : s.numbers) n = r_.f64();
    if (with_h) {
      s.h = r_.f64();
      s.is_h = true;
    }
    if (since(5)) {
      s.more[0] = r_.f64();
      s.more[1] = r_.f64();
    }
    read_open_list(s);
    if (since(11)) {
      const double third = s.tail[2];
      // A third number that is infinite, NaN, zero or negative becomes 0. Below version 11 the
      // field is not set here at all.
      s.tail_positive = std::isfinite(third) && third > 0 ? third : 0.0;
    }
    tile_.splines.push_back(std::move(s));
    last_ = LastKind::spline;
  }

  // The numbers after a spline, as many as there are, ended by a blank line, a
  // keyword line, an "Object Nr." line or "mirror" (which is taken).
  void read_open_list(MapSpline& s) {
    // Looks at the lines before taking them, so that a keyword line which ends the list is still
    // there for the next keyword search.
    const auto& lines = r_.file->lines;
    std::array<double, 3> first{};
    std::size_t count = 0;
    while (r_.pos < lines.size()) {
      const std::string_view end_trimmed = ruvo_cfg::trim_end(lines[r_.pos]);
      const std::string_view t = ruvo_cfg::trim_start(end_trimmed);
      if (t.empty() || ruvo_cfg::keyword_with(end_trimmed, ruvo_cfg::KeywordMode::Plain) ||
          t.starts_with("Object Nr.")) {
        break;
      }
      ++r_.pos;
      if (ruvo_cfg::equals_ascii_nocase(t, "mirror")) {
        s.mirror = true;
        break;
      }
      const double v = ruvo_cfg::number::parse_f64(t);
      if (count < first.size()) first[count] = v;
      ++count;
    }
    // Of five numbers the first three are kept. With only one or two, the first goes into the
    // third slot: 7 and 8 give {0, 0, 7}.
    if (count >= 3) s.tail = first;
    else if (count > 0) s.tail = {0, 0, first[0]};
  }

  void attachment(bool repeater) {
    if (since(9)) r_.raw_line();
    SplineAttachment a;
    if (repeater) {
      const std::int64_t first = i64_line(r_);
      const std::int64_t second = i64_line(r_);
      a.repeat = {static_cast<std::uint64_t>(std::max<std::int64_t>(first, 0)),
                  static_cast<std::uint64_t>(std::max<std::int64_t>(second, 0))};
    }
    a.file = r_.str();
    a.id = id_line();
    known(a.id);
    a.number = r_.i32();
    for (int i = 0; i < 3; ++i) a.numbers[i] = r_.f64();
    a.numbers[3] = r_.f64();
    if (since(12)) {
      a.numbers[4] = r_.f64();
      a.numbers[5] = r_.f64();
    }
    // These two keep the slots 6 and 7 in old tiles as well, where slots 4 and 5 are not read, so
    // code that uses the indices need not ask for the version.
    a.numbers[6] = r_.f64();
    a.numbers[7] = r_.f64();
    if (since(12)) a.flag = r_.i32() != 0;
    if (since(4)) a.labels = read_labels(r_).second;
    tile_.spline_attachments.push_back(std::move(a));
    last_ = LastKind::spline_attachment;
  }

  void chrono_change(bool is_spline) {
    ChronoChange c;
    c.id = i64_line(r_);
    c.is_spline = is_spline;
    tile_.chrono_changes.push_back(std::move(c));
    last_ = LastKind::chrono_change;
  }

  // The pointer leads into a vector that the next entry may grow, so it must be used at once and
  // not kept.
  std::vector<MapRule>* rules_of_last() {
    switch (last_) {
      case LastKind::object: return &tile_.objects.back().rules;
      case LastKind::attached_object: return &tile_.attached_objects.back().rules;
      case LastKind::spline_attachment: return &tile_.spline_attachments.back().rules;
      case LastKind::chrono_change: return &tile_.chrono_changes.back().rules;
      case LastKind::spline:
      // After a left-out attached object, or before the first entry, a rule goes to the latest
      // spline. Without a spline there is no target.
      case LastKind::none: return tile_.splines.empty() ? nullptr : &tile_.splines.back().rules;
    }
    return nullptr;
  }

  void rule(bool kill) {
    MapRule m;
    m.kill = kill;
    m.number = r_.i32();
    m.text = r_.word();
    m.value = r_.f64();
    // An optional fourth line: taken unless it is blank or the next keyword.
    const auto& lines = r_.file->lines;
    if (r_.pos < lines.size()) {
      const std::string_view e = ruvo_cfg::trim_end(lines[r_.pos]);
      if (!e.empty() && !ruvo_cfg::keyword_with(e, ruvo_cfg::KeywordMode::Plain)) {
        m.value_2 = ruvo_cfg::number::parse_f64(e);
        ++r_.pos;
      }
    }
    // By now the lines of the rule are taken, so a rule without a target is dropped without
    // leaving them to the keyword search.
    if (auto* rules = rules_of_last()) rules->push_back(std::move(m));
  }

  void var_parent() {
    if (!since(6)) {
      r_.raw_line();
      r_.raw_line();
      return;
    }
    const std::int64_t v = i64_line(r_);
    if (last_ == LastKind::object) tile_.objects.back().var_parent = v;
    else if (last_ == LastKind::attached_object) tile_.attached_objects.back().var_parent = v;
    else if (last_ == LastKind::spline_attachment) tile_.spline_attachments.back().var_parent = v;
  }

  bool modifier(std::string_view k) {
    // "typ", "relabel" and "delete" act on the latest chrono change even if other entries were
    // read since; they do not ask last_.
    ChronoChange* chrono = tile_.chrono_changes.empty() ? nullptr : &tile_.chrono_changes.back();
    if (k == "rule" || k == "kill_rule") rule(k == "kill_rule");
    else if (k == "varparent") var_parent();
    else if (k == "spline_terrain_align") {
      if (last_ == LastKind::spline) tile_.splines.back().terrain_align = true;
      if (last_ == LastKind::spline_attachment) tile_.spline_attachments.back().terrain_align = true;
    } else if (k == "spline_terrain_align_2") {
      const double v = r_.f64();
      if (last_ == LastKind::spline) tile_.splines.back().terrain_align_2 = v;
    } else if (k == "typ") {
      std::string typ = r_.str();
      if (chrono) chrono->typ = std::move(typ);
    } else if (k == "relabel") {
      // A stated count of 300 reads 256 labels, a negative one reads none.
      const std::int64_t n = std::clamp<std::int64_t>(i64_line(r_), 0, 256);
      std::vector<std::string> labels;
      for (std::int64_t i = 0; i < n; ++i) labels.push_back(r_.str());
      if (chrono) chrono->relabel = std::move(labels);
    } else if (k == "delete") {
      if (chrono) chrono->deleted = true;
    } else {
      return false;
    }
    return true;
  }

  void flag(std::string_view k) {
    if (k == "version") tile_.version = r_.i32();
    else if (k == "terrain") tile_.terrain = true;
    else if (k == "water") tile_.water = true;
    else if (k == "variable_terrain") tile_.variable_terrain = true;
    else if (k == "variable_terrainlightmap") tile_.variable_terrain_lightmap = true;
    else tile_.other_keywords.emplace_back(std::string(k), r_.pos);
  }

  // Attached objects that named a parent not yet known when they were read, and
  // whose parent did turn up later in the file, are left out.
  void drop_attached_with_later_parents() {
    std::vector<bool> dropped(tile_.attached_objects.size(), false);
    for (auto it = pending_parents_.rbegin(); it != pending_parents_.rend(); ++it) {
      // A parent that never turned up leaves its object in the tile.
      if (is_known(it->second)) dropped[it->first] = true;
    }
    // Counts along as erase_if tests one element after the other, so that each is matched with its
    // index from before the erasing.
    std::size_t i = 0;
    std::erase_if(tile_.attached_objects, [&](const MapObject&) { return dropped[i++]; });
  }

  CfgReader r_;
  Tile tile_;
  LastKind last_ = LastKind::none;
  std::int64_t made_up_ids_ = 0;
  std::vector<std::int64_t> known_ids_;  // objects, attached objects, attachments; in file order
  std::optional<std::unordered_set<std::int64_t>> known_set_;
  // The index in attached_objects and the parent id that was unknown at that point.
  std::vector<std::pair<std::size_t, std::int64_t>> pending_parents_;
};

}  // namespace

Tile Tile::parse(const ruvo_cfg::CfgFile& file) { return TileReader(file).run(); }

// Returns the count as the file states it, next to the labels kept. At most 4096 lines are read;
// blank ones at the end are dropped, blank ones in between stay. A count of 3 with "A", "" and ""
// gives 3 and a single label.
std::pair<std::int32_t, std::vector<std::string>> read_labels(CfgReader& r) {
  const std::int32_t count = r.i32();
  const auto n = static_cast<std::size_t>(std::clamp(count, 0, 4096));
  std::vector<std::string> labels;
  labels.reserve(n);
  for (std::size_t i = 0; i < n; ++i) labels.emplace_back(r.raw_line());
  while (!labels.empty() && ruvo_cfg::trim(labels.back()).empty()) labels.pop_back();
  return {count, std::move(labels)};
}

}  // namespace ruvo_map::tile
