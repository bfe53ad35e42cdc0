/*
 * Reads a Duty from JSON, given either as an object with named fields or as an array in a fixed
 * order. The table kFields drives both forms: a row holds the key, the rule for leaving the field
 * out, and a function that checks a value and stores it in the Duty. read_duty picks the form, and
 * the first failure ends the reading, so the caller gets a complete Duty or one error.
 */
#include "ruvo_launcher_lib/drives/duty.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>

namespace ruvo_launcher_lib::duty {

namespace {

using json = nlohmann::json;
using ruvo_cfg::ErrorKind;
using ruvo_cfg::fail;
using ruvo_cfg::Result;

// Puts a value in words for error messages: the number 5 becomes "integer `5`", while arrays and
// objects are named only by their kind.
std::string kind_of(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
    case json::value_t::string: return fmt::format("string \"{}\"", v.get_ref<const std::string&>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

// For the number 5 where text is needed, the message reads "invalid type: integer `5`, expected a
// string".
tl::unexpected<ruvo_cfg::Error> wrong_type(const json& v, std::string_view expected) {
  return fail(fmt::format("invalid type: {}, expected {}", kind_of(v), expected), ErrorKind::InvalidInput);
}

Result<std::string> text(const json& v) {
  if (!v.is_string()) return wrong_type(v, "a string");
  return v.get<std::string>();
}

Result<bool> boolean(const json& v) {
  if (!v.is_boolean()) return wrong_type(v, "a boolean");
  return v.get<bool>();
}

// An integer of type T; fractions, other kinds and values out of T's range fail.
template <class T>
Result<T> integer(const json& v, std::string_view expected) {
  // This test has to come first: is_number_integer is true for unsigned numbers as well, and one
  // above the signed 64-bit range would be misread in the other branch.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(u);
  } else if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    const bool fits = std::numeric_limits<T>::is_signed
                          ? i >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                                i <= static_cast<std::int64_t>(std::numeric_limits<T>::max())
                          : i >= 0 && static_cast<std::uint64_t>(i) <= std::numeric_limits<T>::max();
    if (fits) return static_cast<T>(i);
  } else {
    return wrong_type(v, expected);
  }
  // Reached by whole numbers that do not fit T. 3000000000 read as i32 is an invalid value, while
  // 1.5 has already failed as a wrong type.
  return fail(fmt::format("invalid value: {}, expected {}", kind_of(v), expected), ErrorKind::InvalidInput);
}

// One value that is not a string fails the whole map; numbers are not converted.
Result<std::map<std::string, std::string>> text_map(const json& v) {
  if (!v.is_object()) return wrong_type(v, "a map");
  std::map<std::string, std::string> out;
  for (auto it = v.begin(); it != v.end(); ++it) {
    auto value = text(it.value());
    if (!value) return fail(value.error());
    out[it.key()] = *value;
  }
  return out;
}

// The field is assigned only after the read succeeded, so a failure leaves it as it was.
template <class T, class Read>
Result<void> put(T& field, const json& v, Read read) {
  auto r = read(v);
  if (!r) return fail(r.error());
  field = std::move(*r);
  return {};
}

// Null empties the field, and any other value has to pass the reader. emplace creates the value
// before it is read, so after a failure the field holds a default one; from_object and from_array
// drop the whole Duty in that case.
template <class T, class Read>
Result<void> put_optional(std::optional<T>& field, const json& v, Read read) {
  if (v.is_null()) {
    field.reset();
    return {};
  }
  return put(field.emplace(), v, read);
}

// Where a field may be left out: nowhere, only as a missing key of an object,
// or also at the end of an array (those get none or false).
enum class Absent : std::uint8_t { Required, InObject, Anywhere };

// The reader is a plain function pointer, so the table can hold fields of different types side by
// side.
struct Field {
  std::string_view key;
  Absent absent;
  Result<void> (*read)(Duty&, const json&);
};

// The member and its reader are template arguments, so each instance carries no state and fits the
// pointer in Field. Null is not accepted here: whole_tour may be left out, but a null for it fails
// as a wrong type.
template <auto Member, auto Read>
Result<void> required(Duty& d, const json& v) {
  return put(d.*Member, v, Read);
}

// Differs from required in that null is accepted and means no value.
template <auto Member, auto Read>
Result<void> optional(Duty& d, const json& v) {
  return put_optional(d.*Member, v, Read);
}

Result<std::int32_t> i32(const json& v) { return integer<std::int32_t>(v, "i32"); }
Result<std::uint32_t> u32(const json& v) { return integer<std::uint32_t>(v, "u32"); }
Result<std::uint64_t> usize(const json& v) { return integer<std::uint64_t>(v, "usize"); }

// In declaration order, which is also the order of the array form.
const std::array<Field, 31> kFields = {{
    {"map", Absent::Required, required<&Duty::map, text>},
    {"bus", Absent::Required, required<&Duty::bus, text>},
    {"paint", Absent::InObject, optional<&Duty::paint, text>},
    {"plate", Absent::Anywhere, optional<&Duty::plate, text>},
    {"number", Absent::Anywhere, optional<&Duty::number, text>},
    {"setvars", Absent::Anywhere, optional<&Duty::setvars, text_map>},
    {"hof", Absent::InObject, optional<&Duty::hof, text>},
    {"entry", Absent::InObject, optional<&Duty::entry, i32>},
    {"line", Absent::InObject, optional<&Duty::line, text>},
    {"tour", Absent::InObject, optional<&Duty::tour, text>},
    {"trip", Absent::Anywhere, optional<&Duty::trip, text>},
    {"whole_tour", Absent::Anywhere, required<&Duty::whole_tour, boolean>},
    {"time", Absent::Required, required<&Duty::time, text>},
    {"date", Absent::InObject, optional<&Duty::date, text>},
    {"weather", Absent::InObject, optional<&Duty::weather, text>},
    {"traffic", Absent::InObject, optional<&Duty::traffic, u32>},
    {"passengers", Absent::InObject, optional<&Duty::passengers, boolean>},
    {"schedule", Absent::InObject, optional<&Duty::schedule, boolean>},
    {"autostart", Absent::InObject, optional<&Duty::autostart, boolean>},
    {"comfortable_cabin_on_start", Absent::InObject, optional<&Duty::comfortable_cabin_on_start, boolean>},
    {"on_foot", Absent::Anywhere, optional<&Duty::on_foot, boolean>},
    {"profile", Absent::InObject, optional<&Duty::profile, text>},
    {"lan", Absent::InObject, optional<&Duty::lan, text>},
    {"lan_name", Absent::InObject, optional<&Duty::lan_name, text>},
    {"lan_ws_fallback", Absent::InObject, optional<&Duty::lan_ws_fallback, text>},
    {"allow_server_fleet", Absent::Anywhere, required<&Duty::allow_server_fleet, boolean>},
    {"session_buses", Absent::Anywhere, optional<&Duty::session_buses, text>},
    {"season", Absent::InObject, optional<&Duty::season, text>},
    {"tutorial", Absent::Anywhere, optional<&Duty::tutorial, usize>},
    {"situation", Absent::Anywhere, optional<&Duty::situation, text>},
    {"depot", Absent::Anywhere, optional<&Duty::depot, text>},
}};

// Adds the key to the reader's error, so the message tells which field was wrong.
tl::unexpected<ruvo_cfg::Error> in_field(const Field& f, const ruvo_cfg::Error& e) {
  return fail(e.context(fmt::format("field `{}`", f.key)));
}

Result<Duty> from_object(const json& object) {
  Duty d;
  std::array<bool, kFields.size()> seen{};
  for (auto it = object.begin(); it != object.end(); ++it) {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      // A key that matches no row falls through the loop and is ignored.
      if (kFields[i].key != it.key()) continue;
      if (auto r = kFields[i].read(d, it.value()); !r) return in_field(kFields[i], r.error());
      seen[i] = true;
      break;
    }
  }
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    // Other fields missing from the object keep the value that a new Duty has.
    if (kFields[i].absent == Absent::Required && !seen[i]) {
      return fail(fmt::format("missing field `{}`", kFields[i].key), ErrorKind::InvalidInput);
    }
  }
  return d;
}

// The position alone decides which field an element belongs to, so a field left out in the middle
// needs a null, where its reader takes one. The shortest array that passes has 28 elements, up to
// season, because the three fields after it may be absent anywhere.
Result<Duty> from_array(const json& array) {
  if (array.size() > kFields.size()) {
    return fail(fmt::format("invalid length {}, expected fewer elements in array", array.size()),
                ErrorKind::InvalidInput);
  }
  Duty d;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (i < array.size()) {
      if (auto r = kFields[i].read(d, array[i]); !r) return in_field(kFields[i], r.error());
    } else if (kFields[i].absent != Absent::Anywhere) {
      // The length in the message is the position of the first field that may not be absent. An
      // array of 10 valid elements passes over trip and whole_tour and fails at time, which gives
      // 12.
      return fail(fmt::format("invalid length {}, expected struct Duty with 31 elements", i), ErrorKind::InvalidInput);
    }
  }
  return d;
}

}  // namespace

// Any other kind of JSON value, null included, is a wrong type.
Result<Duty> read_duty(const json& value) {
  if (value.is_object()) return from_object(value);
  if (value.is_array()) return from_array(value);
  return wrong_type(value, "struct Duty");
}

}  // namespace ruvo_launcher_lib::duty
