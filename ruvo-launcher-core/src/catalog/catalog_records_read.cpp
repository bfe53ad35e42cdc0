// Reading the six records that come back: from the content index and from the
// page. A record is an object (keys matched exactly, unknown ones ignored) or
// an array of its values in field order; required fields must be there, the
// others take their defaults; a present value must have its field's type.
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "ruvo_launcher_lib/catalog/catalog_records.hpp"

namespace ruvo_launcher_lib {

namespace {

using nlohmann::json;

// One row of a record's table. The reader is a plain function pointer, which a lambda without
// captures converts to, so the tables can be constexpr.
template <class R>
struct Field {
  std::string_view key;
  bool required;
  bool (*read)(const json& value, R& into);
};

// Fills a record from either form by walking its table. The order of the rows is the order of the
// array form, so a row put in the middle shifts the meaning of every later position; new optional
// fields belong at the end. The first failure drops the whole record.
template <class R, std::size_t N>
std::optional<R> read_fields(const json& j, const std::array<Field<R>, N>& fields) {
  // Optional fields that are absent keep what this default construction gives them.
  R record;
  if (j.is_object()) {
    for (const Field<R>& f : fields) {
      const auto it = j.find(f.key);
      if (it == j.end()) {
        if (f.required) return std::nullopt;
        continue;
      }
      // A key that is present is read even when its value is null: "installed": null refuses the
      // record, while "year_span": null passes because its reader accepts null.
      if (!f.read(*it, record)) return std::nullopt;
    }
    return record;
  }
  if (j.is_array()) {
    if (j.size() > N) return std::nullopt;
    // Runs over the table rather than the input, so that a required field missing at the end is
    // noticed. A map given as six values passes, with the last three fields at their defaults;
    // five values are refused because hof is required.
    for (std::size_t i = 0; i < N; ++i) {
      if (i < j.size()) {
        if (!fields[i].read(j[i], record)) return std::nullopt;
      } else if (fields[i].required) {
        return std::nullopt;
      }
    }
    return record;
  }
  return std::nullopt;
}

bool text(const json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get_ref<const std::string&>();
  return true;
}

// Only true and false count; 0, 1 and "true" are refused.
bool boolean(const json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

// Any JSON number, narrowed to a float.
bool f32(const json& v, float& out) {
  // Integers pass as well, so 5 is read as 5.0.
  if (!v.is_number()) return false;
  out = narrow_to_f32(v.get<double>());
  return true;
}

// Only an integer that fits 32 bits.
bool i32(const json& v, std::int32_t& out) {
  // Asked first because is_number_integer() is also true for unsigned values, and a large one read
  // as signed could turn negative. The parser stores integers without a minus sign as unsigned:
  // 3000000000 is refused here, and 1.0 further down since it is a float.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
    out = static_cast<std::int32_t>(u);
    return true;
  }
  if (!v.is_number_integer()) return false;
  const auto s = v.get<std::int64_t>();
  if (s < std::numeric_limits<std::int32_t>::min() || s > std::numeric_limits<std::int32_t>::max()) return false;
  out = static_cast<std::int32_t>(s);
  return true;
}

bool texts(const json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return false;
  // The reader may leave a partly filled list on failure; that is harmless because read_fields
  // then discards the record.
  out.clear();
  out.reserve(v.size());
  for (const json& e : v) {
    if (!e.is_string()) return false;
    out.push_back(e.get_ref<const std::string&>());
  }
  return true;
}

bool text_pairs(const json& v, std::vector<std::pair<std::string, std::string>>& out) {
  if (!v.is_array()) return false;
  out.clear();
  for (const json& e : v) {
    // Each element must be an array of exactly two strings; a single bad pair refuses the whole
    // list.
    if (!e.is_array() || e.size() != 2 || !e[0].is_string() || !e[1].is_string()) return false;
    out.emplace_back(e[0].get_ref<const std::string&>(), e[1].get_ref<const std::string&>());
  }
  return true;
}

bool span_of_years(const json& v, std::optional<std::pair<std::int32_t, std::int32_t>>& out) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  // Both years are read into locals first, so out changes only when the pair is complete. Their
  // order is not checked.
  std::int32_t a = 0, b = 0;
  if (!v.is_array() || v.size() != 2 || !i32(v[0], a) || !i32(v[1], b)) return false;
  out = std::pair(a, b);
  return true;
}

// Reads a nested list through the element type's own read(), so elements may use the object or the
// array form too. One bad element refuses the list and with it the enclosing record.
template <class R>
bool records(const json& v, std::vector<R>& out) {
  if (!v.is_array()) return false;
  out.clear();
  out.reserve(v.size());
  for (const json& e : v) {
    auto one = R::read(e);
    if (!one) return false;
    out.push_back(std::move(*one));
  }
  return true;
}

// Shorthands for the tables: a field that reads into member M with reader F.
#define RUVO_FIELD(R, key, required, reader, member) \
  Field<R> { key, required, [](const json& v, R& r) { return reader(v, r.member); } }

}  // namespace

float narrow_to_f32(double d) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Converting a finite double beyond the float range is undefined in C++, so such values are
  // settled by hand; infinities and NaN go straight to the cast. For example 3.4028235e38 lies
  // just past the largest float and gives that float, while -3.5e38 gives minus infinity.
  if (std::isfinite(d) && std::fabs(d) > kMax) {
    // Half a step past the largest float rounds to infinity, as IEEE rounding does.
    const float edge = std::fabs(d) < kMax + std::ldexp(1.0, 103) ? std::numeric_limits<float>::max()
                                                                    : std::numeric_limits<float>::infinity();
    return d < 0 ? -edge : edge;
  }
  return static_cast<float>(d);
}

// Both {"index":3,"name":"A"} and [3,"A"] give the same entry.
std::optional<EntryInfo> EntryInfo::read(const json& j) {
  static constexpr std::array<Field<EntryInfo>, 2> kFields{
      RUVO_FIELD(EntryInfo, "index", true, i32, index),
      RUVO_FIELD(EntryInfo, "name", true, text, name),
  };
  return read_fields(j, kFields);
}

std::optional<MapInfo> MapInfo::read(const json& j) {
  static constexpr std::array<Field<MapInfo>, 9> kFields{
      RUVO_FIELD(MapInfo, "name", true, text, name),
      RUVO_FIELD(MapInfo, "friendly", true, text, friendly),
      RUVO_FIELD(MapInfo, "file", true, text, file),
      RUVO_FIELD(MapInfo, "description", true, text, description),
      RUVO_FIELD(MapInfo, "entry_points", true, records<EntryInfo>, entry_points),
      RUVO_FIELD(MapInfo, "hof", true, text, hof),
      RUVO_FIELD(MapInfo, "installed", false, boolean, installed),
      RUVO_FIELD(MapInfo, "year_span", false, span_of_years, year_span),
      RUVO_FIELD(MapInfo, "transport", false, texts, transport),
  };
  return read_fields(j, kFields);
}

std::optional<VehicleVariableValue> VehicleVariableValue::read(const json& j) {
  static constexpr std::array<Field<VehicleVariableValue>, 2> kFields{
      RUVO_FIELD(VehicleVariableValue, "value", true, text, value),
      RUVO_FIELD(VehicleVariableValue, "paints", true, texts, paints),
  };
  return read_fields(j, kFields);
}

std::optional<VehicleVariable> VehicleVariable::read(const json& j) {
  static constexpr std::array<Field<VehicleVariable>, 3> kFields{
      RUVO_FIELD(VehicleVariable, "name", true, text, name),
      RUVO_FIELD(VehicleVariable, "onboard_computer", true, boolean, onboard_computer),
      RUVO_FIELD(VehicleVariable, "values", true, records<VehicleVariableValue>, values),
  };
  return read_fields(j, kFields);
}

// In the array form at least nine values are needed, since the required paints and hofs stand
// after the optional default_paint, which therefore cannot be left out there.
std::optional<VehicleInfo> VehicleInfo::read(const json& j) {
  static constexpr std::array<Field<VehicleInfo>, 14> kFields{
      RUVO_FIELD(VehicleInfo, "name", true, text, name),
      RUVO_FIELD(VehicleInfo, "manufacturer", true, text, manufacturer),
      RUVO_FIELD(VehicleInfo, "type_name", true, text, type_name),
      RUVO_FIELD(VehicleInfo, "file", true, text, file),
      RUVO_FIELD(VehicleInfo, "folder", true, text, folder),
      RUVO_FIELD(VehicleInfo, "description", true, text, description),
      RUVO_FIELD(VehicleInfo, "default_paint", false, text, default_paint),
      RUVO_FIELD(VehicleInfo, "paints", true, texts, paints),
      RUVO_FIELD(VehicleInfo, "hofs", true, texts, hofs),
      RUVO_FIELD(VehicleInfo, "installed", false, boolean, installed),
      RUVO_FIELD(VehicleInfo, "missing_packs", false, texts, missing_packs),
      RUVO_FIELD(VehicleInfo, "numbers", false, text_pairs, numbers),
      RUVO_FIELD(VehicleInfo, "transport", false, texts, transport),
      RUVO_FIELD(VehicleInfo, "variables", false, records<VehicleVariable>, variables),
  };
  return read_fields(j, kFields);
}

// Only installed may be missing, so the array form has eight or nine values.
std::optional<WeatherInfo> WeatherInfo::read(const json& j) {
  static constexpr std::array<Field<WeatherInfo>, 9> kFields{
      RUVO_FIELD(WeatherInfo, "name", true, text, name),
      RUVO_FIELD(WeatherInfo, "file", true, text, file),
      RUVO_FIELD(WeatherInfo, "description", true, text, description),
      RUVO_FIELD(WeatherInfo, "fog_m", true, f32, fog_m),
      RUVO_FIELD(WeatherInfo, "temp", true, f32, temp),
      RUVO_FIELD(WeatherInfo, "clouds", true, text, clouds),
      RUVO_FIELD(WeatherInfo, "precip", true, text, precip),
      RUVO_FIELD(WeatherInfo, "snow", true, boolean, snow),
      RUVO_FIELD(WeatherInfo, "installed", false, boolean, installed),
  };
  return read_fields(j, kFields);
}

#undef RUVO_FIELD

}  // namespace ruvo_launcher_lib
