/*
 * Holds the shared rules that turn the text of a setting into JSON and back, and an index of the
 * keys of all five groups. Readers take the text and a set of parameters with default, bounds and
 * words; writers take the JSON member, or null when it is missing, and append to the output. Bad
 * input mostly ends in a default or at a bound instead of an error. The index is built on first
 * use and gives each key a position in name order.
 */
#include "settings/settings_keys.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/settings/settings_syntax.hpp"

namespace ruvo_launcher_lib::settings_keys {

json default_value(const Default& d) {
  switch (d.kind) {
    case Default::Kind::Flag: return d.flag;
    case Default::Kind::Integer: return d.integer;
    case Default::Kind::Number: return d.number;
    case Default::Kind::Text: return std::string(d.text);
    case Default::Kind::None: break;
  }
  return nullptr;
}

// JSON has no infinity or NaN, so these are stored as null.
json float_json(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// NaN fails both comparisons and comes back unchanged; read_clamped relies on float_json to turn
// it into null.
double clamp_to(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

std::int64_t clamp_to(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

std::int64_t whole_number(double v, double floor) {
  // A floor of minus infinity means there is none, and v passes as it is. With a real floor, NaN
  // is raised to it as well.
  if (floor > -kInf && (std::isnan(v) || v < floor)) v = floor;
  return saturating_integer(v);
}

std::optional<std::int64_t> member_integer(const json* m) {
  if (m == nullptr) return std::nullopt;
  // Must come before the next test, which is also true for unsigned numbers. A value above kMaxInt
  // is held there, as the cast would otherwise make it negative.
  if (m->is_number_unsigned()) return static_cast<std::int64_t>(std::min<std::uint64_t>(m->get<std::uint64_t>(), kMaxInt));
  if (m->is_number_integer()) return m->get<std::int64_t>();
  if (m->is_number_float()) return saturating_integer(m->get<double>());
  if (m->is_string()) {
    // Numbers kept as text count too: " 60 " gives 60. Booleans, null and other types give no
    // value.
    if (const auto n = read_number(ruvo_cfg::trim(m->get_ref<const std::string&>()))) return saturating_integer(*n);
  }
  return std::nullopt;
}

// A setting takes one line, so a break inside the text would start another one. Each break
// character becomes a blank: "a\r\nb" keeps two blanks between the letters.
std::string line_text(std::string_view text) {
  std::string s(text);
  std::replace_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return std::string(ruvo_cfg::trim(s));
}

// The view points into the JSON member or the fallback; neither may go away while it is in use.
std::string_view member_text(const json* m, std::string_view fallback) {
  return m != nullptr && m->is_string() ? std::string_view(m->get_ref<const std::string&>()) : fallback;
}

void append_integer(std::string& out, std::int64_t v) {
  // The longest value, -9223372036854775808, has 20 characters, so 24 always suffice and the
  // conversion can't fail.
  std::array<char, 24> buf{};
  out.append(buf.data(), std::to_chars(buf.data(), buf.data() + buf.size(), v).ptr);
}

// Reading rules.

std::optional<json> read_flag_value(const Params&, std::string_view v) { return read_flag(v); }

// Text that is no number becomes 0.0, not the default.
std::optional<json> read_free_number(const Params&, std::string_view v) {
  return float_json(read_number(v).value_or(0.0));
}

// Infinity counts as unreadable here and gives the default. read_clamped instead takes it to the
// nearest bound.
std::optional<json> read_bounded(const Params& p, std::string_view v) {
  const auto n = read_number(v);
  if (!n || !std::isfinite(*n)) return p.d;
  return clamp_to(*n, p.lo, p.hi);
}

std::optional<json> read_clamped(const Params& p, std::string_view v) {
  const auto n = read_number(v);
  if (!n) return p.d;
  return float_json(clamp_to(*n, p.lo, p.hi));
}

std::optional<json> read_whole(const Params& p, std::string_view v) {
  // Has a lower bound but no upper one. The default takes the same way, so it is raised to the
  // floor too.
  return whole_number(read_number(v).value_or(static_cast<double>(p.n)), p.lo);
}

std::optional<json> read_percent_whole(const Params& p, std::string_view v) {
  while (!v.empty() && v.back() == '%') v.remove_suffix(1);
  // With the sign removed, "75%" is read just like "75".
  return read_whole(p, v);
}

std::optional<json> read_rounded(const Params& p, std::string_view v) {
  const auto n = read_number(v);
  if (!n || !std::isfinite(*n)) return p.n;
  // Clamped before rounding: with bounds 0 and 10, 2.6 gives 3 and 12.7 gives 10. read_cut does
  // the same without the rounding step.
  return saturating_integer(std::round(clamp_to(*n, p.lo, p.hi)));
}

std::optional<json> read_cut(const Params& p, std::string_view v) {
  const auto n = read_number(v);
  if (!n || !std::isfinite(*n)) return p.n;
  return saturating_integer(clamp_to(*n, p.lo, p.hi));
}

std::optional<json> read_integer_value(const Params& p, std::string_view v) {
  std::int64_t n = clamp_to(read_integer(v).value_or(p.n), p.ilo, p.ihi);
  // The extra limit sees a value already in range, and the default passes through both steps as
  // well.
  return p.limit != nullptr ? p.limit(n) : n;
}

std::optional<json> read_word(const Params& p, std::string_view v) {
  for (std::string_view w : p.words) {
    // Returns the spelling from the list, not the one in the file. This matters because
    // write_exact compares with regard to case.
    if (ruvo_cfg::equals_ascii_nocase(v, w)) return std::string(w);
  }
  return std::string(p.text);
}

std::optional<json> read_mapped(const Params& p, std::string_view v) { return std::string(p.mapper(v)); }

std::optional<json> read_text(const Params&, std::string_view v) { return std::string(v); }

// Writing rules.

void write_flag(const Params& p, const json* m, const json&, std::string& out) {
  // Just a real boolean is taken; a number such as 1 gives the default.
  out += (m != nullptr && m->is_boolean() ? m->get<bool>() : p.flag) ? '1' : '0';
}

void write_number(const Params& p, const json* m, const json&, std::string& out) {
  // A null, as float_json stores for infinity and NaN, is no number and is written as the default.
  const double v = m != nullptr && m->is_number() ? m->get<double>() : p.d;
  out += plain_number_text(clamp_to(v, p.lo, p.hi));
}

void write_integer(const Params& p, const json* m, const json&, std::string& out) {
  // Applies the same range and limit as read_integer_value, so a value changed elsewhere in the
  // program is brought into range before it is written.
  std::int64_t v = clamp_to(member_integer(m).value_or(p.n), p.ilo, p.ihi);
  append_integer(out, p.limit != nullptr ? p.limit(v) : v);
}

void write_line_text(const Params& p, const json* m, const json&, std::string& out) {
  out += m != nullptr && m->is_string() ? line_text(m->get_ref<const std::string&>()) : std::string(p.text);
}

void write_mapped(const Params& p, const json* m, const json&, std::string& out) {
  out += p.mapper(member_text(m, p.text));
}

void write_exact(const Params& p, const json* m, const json&, std::string& out) {
  const std::string_view v = member_text(m, p.text);
  // An unknown word is replaced by the default, and so is a known one in different case.
  out += std::find(p.words.begin(), p.words.end(), v) != p.words.end() ? v : p.text;
}

// The index.

namespace {

// Keeps pointers to the key specs and views of their names, so the groups' storage must last as
// long as the index, which is until the program ends.
struct Index {
  std::vector<const KeySpec*> keys;
  std::unordered_map<std::string_view, std::size_t> ordinal;

  Index() {
    for (auto group : {graphics_keys(), driving_keys(), camera_keys(), sound_keys(), interface_keys()}) {
      for (const KeySpec& k : group) keys.push_back(&k);
    }
    // Sorting comes before numbering, because the ordinal is the position in this sorted list.
    std::sort(keys.begin(), keys.end(), [](const KeySpec* a, const KeySpec* b) { return a->name < b->name; });
    // If a name occurred twice, the lookup would keep the first position and the list both
    // entries.
    for (std::size_t i = 0; i < keys.size(); ++i) ordinal.emplace(keys[i]->name, i);
  }
};

const Index& index() {
  // A local static is built once, on the first call, even with several threads, and doesn't depend
  // on the order in which other globals are set up.
  static const Index i;
  return i;
}

}  // namespace

std::span<const KeySpec* const> all_keys() { return index().keys; }

// The number is the key's place in all_keys. Adding or renaming a key can shift it, so it holds
// for the running program and not for storage.
std::optional<std::size_t> key_ordinal(std::string_view name) {
  const auto& m = index().ordinal;
  const auto it = m.find(name);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

const KeySpec* find_key(std::string_view name) {
  const auto i = key_ordinal(name);
  return i ? index().keys[*i] : nullptr;
}

}  // namespace ruvo_launcher_lib::settings_keys
