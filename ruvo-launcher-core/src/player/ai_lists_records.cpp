// The AI-lists editor's records: their JSON form, their strict reading and
// their conversion from and to the map's AI groups.
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/strict_json.hpp"
#include "ruvo_launcher_lib/player/ai_lists.hpp"

namespace ruvo_launcher_lib::ai_lists {

namespace {

using nlohmann::json;
using ruvo_cfg::Result;
namespace map = ruvo_map::ailists;

// Carries the editor's records between JSON, plain structs and the map's AI groups. Each reader
// takes a value and its path and either returns a whole record or fails with an error naming the
// spot, such as "[0].vehicles[1].weight". Record readers list their field names in a Fields object
// and fetch them by index through RUVO_FIELD, nesting through list_of. The to_json functions write
// the same field names the readers look up, so a renamed field has to change on both sides.
// from_group and to_group then link the structs to the map's own types.
json optional_json(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
json optional_json(const std::optional<std::int32_t>& v) { return v ? json(*v) : json(nullptr); }

// ---- strict reading

ruvo_cfg::Error wrong(const std::string& where, const json& v, std::string_view expected) {
  // The path goes in front only when there is one, as in "[0].name: invalid type: ..., expected a
  // string".
  std::string text = fmt::format("invalid type: {}, expected {}", strict_json::kind_and_value(v), expected);
  if (!where.empty()) text.insert(0, where + ": ");
  return ruvo_cfg::Error(std::move(text), ruvo_cfg::ErrorKind::InvalidInput);
}

// At the top level the bare key is used, so a single record reports "name" and not ".name".
std::string field_path(const std::string& where, std::string_view key) {
  return where.empty() ? std::string(key) : fmt::format("{}.{}", where, key);
}

Result<std::string> text_of(const json& v, const std::string& where) {
  if (!v.is_string()) return ruvo_cfg::fail(wrong(where, v, "a string"));
  return v.get<std::string>();
}

Result<bool> flag_of(const json& v, const std::string& where) {
  if (!v.is_boolean()) return ruvo_cfg::fail(wrong(where, v, "a boolean"));
  return v.get<bool>();
}

// Whole numbers are accepted as well as fractions. Narrowing to float may round, and no range is
// checked here; to_group deals with weights that are not finite.
Result<float> f32_of(const json& v, const std::string& where) {
  if (!v.is_number()) return ruvo_cfg::fail(wrong(where, v, "f32"));
  return static_cast<float>(v.get<double>());
}

// Accepts null or an integer that fits 32 bits. Only the range is tested, not the calendar, so
// 19891399 passes. A fraction such as 1.5 is an invalid type, whereas 2147483648 is an invalid
// value.
Result<std::optional<std::int32_t>> date_of(const json& v, const std::string& where) {
  if (v.is_null()) return std::optional<std::int32_t>();
  // The unsigned test has to come first, because is_number_integer is also true for unsigned
  // numbers. Each kind is compared in its own 64-bit type before the cast, so nothing is cut off
  // unnoticed.
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::optional<std::int32_t>(static_cast<std::int32_t>(n));
    }
  } else if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max()) {
      return std::optional<std::int32_t>(static_cast<std::int32_t>(n));
    }
  } else {
    return ruvo_cfg::fail(wrong(where, v, "i32 or null"));
  }
  // Reached only by integers outside the 32-bit range; the other kinds have returned by now.
  return ruvo_cfg::fail(fmt::format("{}: invalid value: {}, expected i32", where, strict_json::kind_and_value(v)),
                        ruvo_cfg::ErrorKind::InvalidInput);
}

Result<std::optional<std::string>> optional_text_of(const json& v, const std::string& where) {
  if (v.is_null()) return std::optional<std::string>();
  auto text = text_of(v, where);
  if (!text) return ruvo_cfg::fail(text.error());
  return std::optional<std::string>(std::move(*text));
}

template <class T, class Read>
Result<std::vector<T>> list_of(const json& v, const std::string& where, Read&& read) {
  // An empty array is valid and gives an empty list; null is refused.
  if (!v.is_array()) return ruvo_cfg::fail(wrong(where, v, "a sequence"));
  std::vector<T> out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    // The index becomes part of the path, and the first failing element ends the reading, so no
    // partial list is returned.
    auto element = read(v[i], fmt::format("{}[{}]", where, i));
    if (!element) return ruvo_cfg::fail(element.error());
    out.push_back(std::move(*element));
  }
  return out;
}

// The fields of a record given as an object or as an array of its values in
// order. Each field is found once; a required one that is absent fails.
class Fields {
 public:
  // The value is held by reference and must outlive this object. The order of names sets both the
  // indexes passed to find and the positions in the array form.
  Fields(const json& value, std::string where, std::initializer_list<std::string_view> names)
      : value_(value), where_(std::move(where)), names_(names) {}

  // Whether the value is an object or an array of at most as many values as fields.
  Result<void> check(std::string_view record) const {
    // Keys are not examined here: an unknown one is ignored, and a missing one shows up when its
    // field is read.
    if (value_.is_object()) return {};
    if (!value_.is_array()) return ruvo_cfg::fail(wrong(where_, value_, fmt::format("struct {}", record)));
    // Only too many values fail here. A shorter array passes, and its missing tail counts as
    // absent fields: ["a.bus"] as a vehicle then fails for lack of `weight`.
    if (value_.size() > names_.size()) {
      return ruvo_cfg::fail(fmt::format("{}: invalid length {}, expected struct {} with {} elements", label(),
                                        value_.size(), record, names_.size()),
                            ruvo_cfg::ErrorKind::InvalidInput);
    }
    return {};
  }

  // The field's value, or null when the record does not give it.
  const json* find(std::size_t field) const {
    // The pointer refers into the caller's JSON. A field given as null is still found, so null
    // reaches the reader and fails for a plain text field, while leaving that field out of an
    // object keeps the default.
    if (value_.is_object()) {
      const auto it = value_.find(names_[field]);
      return it == value_.end() ? nullptr : &*it;
    }
    return field < value_.size() ? &value_[field] : nullptr;
  }

  ruvo_cfg::Error missing(std::size_t field) const {
    return ruvo_cfg::Error(fmt::format("{}: missing field `{}`", label(), names_[field]),
                           ruvo_cfg::ErrorKind::InvalidInput);
  }

  std::string path(std::size_t field) const { return field_path(where_, names_[field]); }

 private:
  // Stands in for the empty path of a top-level record, as in "the record: missing field `name`".
  std::string label() const { return where_.empty() ? std::string("the record") : where_; }

  const json& value_;
  std::string where_;
  std::vector<std::string_view> names_;  // a copy: the caller's list ends with its expression
};

// Reads field `i` into `out` with `read`; a required field must be given.
#define RUVO_FIELD(fields, i, out, read, required)                      \
  if (const json* given = (fields).find(i)) {                            \
    auto got = read(*given, (fields).path(i));                          \
    if (!got) return ruvo_cfg::fail(got.error());                       \
    out = std::move(*got);                                              \
  } else if (required) {                                                \
    return ruvo_cfg::fail((fields).missing(i));                         \
  }

Result<VehicleJson> vehicle_of(const json& v, const std::string& where) {
  const Fields f(v, where, {"file", "weight"});
  if (auto ok = f.check("VehicleJson"); !ok) return ruvo_cfg::fail(ok.error());
  VehicleJson out;
  // RUVO_FIELD returns from the enclosing function on failure, so fields are checked in order and
  // the first problem is the one reported.
  RUVO_FIELD(f, 0, out.file, text_of, true)
  RUVO_FIELD(f, 1, out.weight, f32_of, true)
  return out;
}

// Only the number is required. In the array form a skipped date can be null but a skipped text
// must be an empty string: ["101", "", "", null, 19901231].
Result<EntryJson> entry_of(const json& v, const std::string& where) {
  const Fields f(v, where, {"number", "registration", "paint", "from", "to"});
  if (auto ok = f.check("EntryJson"); !ok) return ruvo_cfg::fail(ok.error());
  EntryJson out;
  RUVO_FIELD(f, 0, out.number, text_of, true)
  RUVO_FIELD(f, 1, out.registration, text_of, false)
  RUVO_FIELD(f, 2, out.paint, text_of, false)
  RUVO_FIELD(f, 3, out.from, date_of, false)
  RUVO_FIELD(f, 4, out.to, date_of, false)
  return out;
}

// Both fields are required, though entries may be an empty array. The lambda ties entry_of to
// list_of, since the macro calls a reader with just a value and a path.
Result<TypGroupJson> typgroup_of(const json& v, const std::string& where) {
  const Fields f(v, where, {"file", "entries"});
  if (auto ok = f.check("TypGroupJson"); !ok) return ruvo_cfg::fail(ok.error());
  TypGroupJson out;
  RUVO_FIELD(f, 0, out.file, text_of, true)
  RUVO_FIELD(f, 1, out.entries, ([](const json& e, const std::string& w) { return list_of<EntryJson>(e, w, entry_of); }),
             true)
  return out;
}

// Only the name is required; other absent fields keep the defaults of GroupJson. A null hof reads
// as no HOF, but null for depot or for either list is an error.
Result<GroupJson> group_of(const json& v, const std::string& where) {
  const Fields f(v, where, {"name", "depot", "hof", "vehicles", "typgroups"});
  if (auto ok = f.check("GroupJson"); !ok) return ruvo_cfg::fail(ok.error());
  GroupJson out;
  RUVO_FIELD(f, 0, out.name, text_of, true)
  RUVO_FIELD(f, 1, out.depot, flag_of, false)
  RUVO_FIELD(f, 2, out.hof, optional_text_of, false)
  RUVO_FIELD(f, 3, out.vehicles,
             ([](const json& e, const std::string& w) { return list_of<VehicleJson>(e, w, vehicle_of); }), false)
  RUVO_FIELD(f, 4, out.typgroups,
             ([](const json& e, const std::string& w) { return list_of<TypGroupJson>(e, w, typgroup_of); }), false)
  return out;
}

// The mode is taken as any text, without a check against known modes. An object may leave out the
// factor, but an array needs a number there because the types follow it: ["12", "only", 1,
// ["a.bus"]].
Result<RuleJson> rule_of(const json& v, const std::string& where) {
  const Fields f(v, where, {"line", "mode", "factor", "types"});
  if (auto ok = f.check("RuleJson"); !ok) return ruvo_cfg::fail(ok.error());
  RuleJson out;
  RUVO_FIELD(f, 0, out.line, text_of, true)
  RUVO_FIELD(f, 1, out.mode, text_of, true)
  RUVO_FIELD(f, 2, out.factor, f32_of, false)
  RUVO_FIELD(f, 3, out.types,
             ([](const json& e, const std::string& w) { return list_of<std::string>(e, w, text_of); }), true)
  return out;
}

#undef RUVO_FIELD

}  // namespace

// ---- JSON form

// A float as the exact double it stands for, so that it reads back equal.
void to_json(json& out, const VehicleJson& v) {
  out = json{{"file", v.file}, {"weight", static_cast<double>(v.weight)}};
}

// An absent date is written as null, which date_of reads back as absent, so the record survives
// the round trip.
void to_json(json& out, const EntryJson& e) {
  out = json{{"number", e.number},
             {"registration", e.registration},
             {"paint", e.paint},
             {"from", optional_json(e.from)},
             {"to", optional_json(e.to)}};
}

void to_json(json& out, const TypGroupJson& t) { out = json{{"file", t.file}, {"entries", t.entries}}; }

// The nested vectors are converted element by element through the to_json overloads of their
// record types.
void to_json(json& out, const GroupJson& g) {
  out = json{{"name", g.name},
             {"depot", g.depot},
             {"hof", optional_json(g.hof)},
             {"vehicles", g.vehicles},
             {"typgroups", g.typgroups}};
}

// The factor is widened like a vehicle's weight: 0.1F is written as about 0.10000000149, which
// narrows back to the same float.
void to_json(json& out, const RuleJson& r) {
  out = json{{"line", r.line}, {"mode", r.mode}, {"factor", static_cast<double>(r.factor)}, {"types", r.types}};
}

void to_json(json& out, const AiVehicle& v) {
  out = json{{"file", v.file}, {"name", v.name}, {"folder", v.folder}, {"kind", v.kind}};
}

// The empty path marks the top level, so errors start with the field, as in "name: invalid type".
Result<GroupJson> read_group(const json& value) { return group_of(value, ""); }
Result<RuleJson> read_rule(const json& value) { return rule_of(value, ""); }
// Paths begin with the element's index here, as in "[2].depot".
Result<std::vector<GroupJson>> read_groups(const json& list) { return list_of<GroupJson>(list, "", group_of); }
Result<std::vector<RuleJson>> read_rules(const json& list) { return list_of<RuleJson>(list, "", rule_of); }

// ---- conversions

GroupJson GroupJson::from_group(const map::AiGroup& group) {
  GroupJson out;
  out.name = group.name;
  out.depot = group.depot;
  // A depot group's file always has a HOF line; an empty one is no HOF.
  if (group.hof && !ruvo_cfg::trim(*group.hof).empty()) out.hof = group.hof;
  out.vehicles.reserve(group.vehicles.size());
  // Only file and weight are carried over; to_group leaves the other two members of AiVehicleEntry
  // empty.
  for (const map::AiVehicleEntry& v : group.vehicles) out.vehicles.push_back(VehicleJson{v.file, v.weight});
  out.typgroups.reserve(group.typgroups.size());
  for (const map::AiTypGroup& t : group.typgroups) {
    TypGroupJson type{t.file, {}};
    type.entries.reserve(t.entries.size());
    for (const map::DepotEntry& e : t.entries) type.entries.push_back(EntryJson{e.number, e.registration, e.paint, e.from, e.to});
    out.typgroups.push_back(std::move(type));
  }
  return out;
}

// The reverse of from_group, with two clean-ups: a blank hof becomes none, and a weight that is
// negative, NaN or infinite becomes 0. NaN is caught by the comparison, which is false for it. So
// -2 gives 0, while 1.5 stays 1.5.
map::AiGroup GroupJson::to_group() const {
  map::AiGroup out;
  out.name = name;
  out.depot = depot;
  if (hof && !ruvo_cfg::trim(*hof).empty()) out.hof = *hof;
  out.vehicles.reserve(vehicles.size());
  for (const VehicleJson& v : vehicles) {
    // An infinite weight would be written as a word the game cannot read.
    const float weight = v.weight > 0 && std::isfinite(v.weight) ? v.weight : 0.0F;
    out.vehicles.push_back(map::AiVehicleEntry{v.file, weight, {}, {}});
  }
  out.typgroups.reserve(typgroups.size());
  for (const TypGroupJson& t : typgroups) {
    map::AiTypGroup type{t.file, {}};
    type.entries.reserve(t.entries.size());
    // Entries are copied field by field in the order of DepotEntry's members; absent dates stay
    // absent.
    for (const EntryJson& e : t.entries) type.entries.push_back(map::DepotEntry{e.number, e.registration, e.paint, e.from, e.to});
    out.typgroups.push_back(std::move(type));
  }
  return out;
}

}  // namespace ruvo_launcher_lib::ai_lists
