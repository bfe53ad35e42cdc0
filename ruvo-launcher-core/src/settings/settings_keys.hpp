// The key tables of the settings: for every key its default, how the reader
// converts a line's value, and how the writer makes the object's member canonical.
// One table per group of keys; the index finds any key by name.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ruvo_launcher_lib::settings_keys {

using json = nlohmann::json;
using WordFn = std::string_view (*)(std::string_view);
using Words = std::span<const std::string_view>;
using IntegerLimit = std::int64_t (*)(std::int64_t);

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr std::int64_t kMinInt = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t kMaxInt = std::numeric_limits<std::int64_t>::max();

// What a key holds before any line names it; None keys appear only when named.
struct Default {
  enum class Kind : std::uint8_t { None, Flag, Integer, Number, Text };
  Kind kind = Kind::None;
  bool flag = false;
  std::int64_t integer = 0;
  double number = 0;
  std::string_view text;
};

constexpr Default def(bool v) {
  Default d;
  d.kind = Default::Kind::Flag;
  d.flag = v;
  return d;
}
constexpr Default def(int v) {
  Default d;
  d.kind = Default::Kind::Integer;
  d.integer = v;
  return d;
}
constexpr Default def(double v) {
  Default d;
  d.kind = Default::Kind::Number;
  d.number = v;
  return d;
}
constexpr Default def(const char* v) {
  Default d;
  d.kind = Default::Kind::Text;
  d.text = v;
  return d;
}
constexpr Default no_default() { return {}; }

json default_value(const Default& d);

// The parameters of one rule; each rule uses the few it needs.
struct Params {
  double lo = -kInf, hi = kInf, d = 0;               // number range and fallback
  std::int64_t ilo = kMinInt, ihi = kMaxInt, n = 0;  // integer range and fallback
  bool flag = false;                                 // flag fallback
  Words words;                                       // fixed words
  std::string_view text;                             // fallback word or text, or the key itself
  WordFn mapper = nullptr;
  IntegerLimit limit = nullptr;                      // applied after the range
};

constexpr Params number_range(double lo, double hi, double d) {
  Params p;
  p.lo = lo;
  p.hi = hi;
  p.d = d;
  return p;
}
constexpr Params integer_range(std::int64_t lo, std::int64_t hi, std::int64_t n, IntegerLimit limit = nullptr) {
  Params p;
  p.ilo = lo;
  p.ihi = hi;
  p.n = n;
  p.limit = limit;
  return p;
}
// A whole number taken from a number range, with an integer fallback.
constexpr Params whole_range(double lo, double hi, std::int64_t n) {
  Params p = number_range(lo, hi, 0);
  p.n = n;
  return p;
}
constexpr Params flag_param(bool f) {
  Params p;
  p.flag = f;
  return p;
}
constexpr Params text_param(std::string_view text) {
  Params p;
  p.text = text;
  return p;
}
constexpr Params words_param(Words words, std::string_view fallback) {
  Params p = text_param(fallback);
  p.words = words;
  return p;
}
constexpr Params mapper_param(WordFn mapper, std::string_view fallback) {
  Params p = text_param(fallback);
  p.mapper = mapper;
  return p;
}

// A line's value to the stored JSON value; none stores nothing.
using ReadFn = std::optional<json> (*)(const Params&, std::string_view value);
// The member (null when missing) to the value's text on the file's line.
using WriteFn = void (*)(const Params&, const json* member, const json& settings, std::string& out);

struct LineRule {
  ReadFn read = nullptr;  // null: not read line by line
  Params p;
};

struct FileRule {
  WriteFn write = nullptr;  // null: not written
  Params p;
};

struct KeySpec {
  std::string_view name;
  Default fallback;
  LineRule line;
  FileRule file;
};

// Shared helpers of the rules.
json float_json(double v);  // null for infinities and NaN
double clamp_to(double v, double lo, double hi);  // NaN stays NaN
std::int64_t clamp_to(std::int64_t v, std::int64_t lo, std::int64_t hi);
std::int64_t whole_number(double v, double floor);  // NaN and values below a finite floor give the floor
std::optional<std::int64_t> member_integer(const json* member);
std::string line_text(std::string_view text);  // line breaks to blanks, then trimmed
std::string_view member_text(const json* member, std::string_view fallback);  // a JSON string, else the fallback
void append_integer(std::string& out, std::int64_t v);

// Reading rules.
std::optional<json> read_flag_value(const Params&, std::string_view v);
std::optional<json> read_free_number(const Params&, std::string_view v);
std::optional<json> read_bounded(const Params& p, std::string_view v);
std::optional<json> read_clamped(const Params& p, std::string_view v);
std::optional<json> read_whole(const Params& p, std::string_view v);
std::optional<json> read_percent_whole(const Params& p, std::string_view v);
std::optional<json> read_rounded(const Params& p, std::string_view v);
std::optional<json> read_cut(const Params& p, std::string_view v);
std::optional<json> read_integer_value(const Params& p, std::string_view v);
std::optional<json> read_word(const Params& p, std::string_view v);
std::optional<json> read_mapped(const Params& p, std::string_view v);
std::optional<json> read_text(const Params& p, std::string_view v);

constexpr LineRule not_read() { return {}; }
constexpr LineRule flag() { return {read_flag_value, {}}; }
constexpr LineRule free_number() { return {read_free_number, {}}; }
constexpr LineRule bounded(double lo, double hi, double d) { return {read_bounded, number_range(lo, hi, d)}; }
constexpr LineRule clamped(double lo, double hi, double d) { return {read_clamped, number_range(lo, hi, d)}; }
constexpr LineRule whole(std::int64_t fallback, double floor = -kInf) {
  return {read_whole, whole_range(floor, kInf, fallback)};
}
constexpr LineRule percent_whole() { return {read_percent_whole, whole_range(0, kInf, 0)}; }
constexpr LineRule rounded(double lo, double hi, std::int64_t d) { return {read_rounded, whole_range(lo, hi, d)}; }
constexpr LineRule cut(double lo, double hi, std::int64_t d) { return {read_cut, whole_range(lo, hi, d)}; }
constexpr LineRule integer(std::int64_t d, std::int64_t lo = kMinInt, std::int64_t hi = kMaxInt,
                           IntegerLimit limit = nullptr) {
  return {read_integer_value, integer_range(lo, hi, d, limit)};
}
constexpr LineRule word(Words words, std::string_view fallback) {
  return {read_word, words_param(words, fallback)};
}
constexpr LineRule mapped(WordFn mapper) { return {read_mapped, mapper_param(mapper, "")}; }
constexpr LineRule text() { return {read_text, {}}; }
constexpr LineRule custom(ReadFn fn, Params p = Params()) { return {fn, p}; }

// Writing rules.
void write_flag(const Params& p, const json* m, const json& s, std::string& out);
void write_number(const Params& p, const json* m, const json& s, std::string& out);
void write_integer(const Params& p, const json* m, const json& s, std::string& out);
void write_line_text(const Params& p, const json* m, const json& s, std::string& out);
void write_mapped(const Params& p, const json* m, const json& s, std::string& out);
void write_exact(const Params& p, const json* m, const json& s, std::string& out);

constexpr FileRule not_written() { return {}; }
constexpr FileRule w_flag(bool f) { return {write_flag, flag_param(f)}; }
constexpr FileRule w_number(double d, double lo = -kInf, double hi = kInf) {
  return {write_number, number_range(lo, hi, d)};
}
constexpr FileRule w_integer(std::int64_t n, std::int64_t lo = kMinInt, std::int64_t hi = kMaxInt,
                             IntegerLimit limit = nullptr) {
  return {write_integer, integer_range(lo, hi, n, limit)};
}
constexpr FileRule w_line_text(std::string_view fallback) { return {write_line_text, text_param(fallback)}; }
constexpr FileRule w_mapped(WordFn mapper, std::string_view fallback) {
  return {write_mapped, mapper_param(mapper, fallback)};
}
constexpr FileRule w_exact(Words words, std::string_view fallback) {
  return {write_exact, words_param(words, fallback)};
}
constexpr FileRule w_custom(WriteFn fn, Params p = Params()) { return {fn, p}; }

// A flag key whose default is also the writer's fallback.
constexpr KeySpec flag_key(std::string_view name, bool fallback) {
  return {name, def(fallback), flag(), w_flag(fallback)};
}

// The groups of keys.
std::span<const KeySpec> graphics_keys();
std::span<const KeySpec> driving_keys();
std::span<const KeySpec> camera_keys();
std::span<const KeySpec> sound_keys();
std::span<const KeySpec> interface_keys();

// Every key of the groups in ascending byte order of their names, and a key's
// place in that order, found by its current name.
std::span<const KeySpec* const> all_keys();
std::optional<std::size_t> key_ordinal(std::string_view name);
const KeySpec* find_key(std::string_view name);  // null for any other name

}  // namespace ruvo_launcher_lib::settings_keys
