// The selectable variables of a vehicle's paints, the onboard-computer words
// and the display form of a vehicle file name.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/catalog/vehicle_folder.hpp"

namespace ruvo_launcher_lib {

namespace {

// One value of a variable with the paints that set it; paint_keys holds the lower-case names and
// serves only to keep duplicates out of paints.
struct VariableValue {
  float value = 0;
  std::vector<std::string> paints;
  std::unordered_set<std::string> paint_keys;
};

// by_value maps a value's key to its index in values, so it holds only until values is sorted.
struct Variable {
  std::string name;
  std::vector<VariableValue> values;
  std::unordered_map<std::uint32_t, std::size_t> by_value;
};

// Equal floats give equal keys (-0 and 0 are one value).
std::uint32_t value_key(float v) { return std::bit_cast<std::uint32_t>(v == 0.0F ? 0.0F : v); }

// The IEEE total order as an unsigned key.
std::uint32_t total_order_key(float v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  // Negative floats grow in magnitude as their bits grow, so inverting the bits turns their order
  // round, while the top bit lifts the others above them. -1 (0xBF800000) becomes 0x407FFFFF, 0
  // becomes 0x80000000 and 1 (0x3F800000) becomes 0xBF800000. NaN gets a fixed place too, which a
  // plain < could not give the sort.
  return (bits & 0x80000000U) != 0 ? ~bits : bits | 0x80000000U;
}

// The shortest decimal that reads back as the same float, never with an exponent.
std::string value_text(float v) {
  // Enough for any finite float in fixed notation: the largest has 39 digits before the point, and
  // the smallest stay under 50 characters.
  std::array<char, 64> buf{};
  const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf.data(), end);
}

}  // namespace

// Turns the settings of each paint round into variables, their values and the paints behind each
// value. If Red and Blue set Ibis to 1 and Green sets ibis to 2, one variable comes out, with 1
// for Blue and Red and 2 for Green.
std::vector<VehicleVariable> vehicle_variables(const decltype(PaintSchemes::paint_settings)& paint_settings) {
  std::vector<Variable> table;
  std::unordered_map<std::string, std::size_t> by_key;
  for (const auto& [paint, pairs] : paint_settings) {
    for (const auto& [name, value] : pairs) {
      const auto [at, fresh] = by_key.try_emplace(ruvo_cfg::ascii_lower(name), table.size());
      if (fresh) table.push_back({std::string(ruvo_cfg::trim(name)), {}, {}});
      // Taken after the push, since a growing table may move its elements and would leave an
      // earlier reference dangling.
      Variable& var = table[at->second];
      const auto [v, new_value] = var.by_value.try_emplace(value_key(value), var.values.size());
      if (new_value) var.values.push_back({value, {}, {}});
      VariableValue& entry = var.values[v->second];
      if (entry.paint_keys.insert(ruvo_cfg::ascii_lower(paint)).second) entry.paints.push_back(paint);
    }
  }

  std::vector<VehicleVariable> out;
  out.reserve(table.size());
  for (Variable& var : table) {
    // This ends the use of by_value, whose indices no longer fit the sorted values.
    std::stable_sort(var.values.begin(), var.values.end(), [](const VariableValue& a, const VariableValue& b) {
      return total_order_key(a.value) < total_order_key(b.value);
    });
    VehicleVariable v;
    v.onboard_computer = is_onboard_computer(var.name);
    for (VariableValue& value : var.values) {
      std::sort(value.paints.begin(), value.paints.end());
      v.values.push_back({value_text(value.value), std::move(value.paints)});
    }
    v.name = std::move(var.name);
    out.push_back(std::move(v));
  }
  // Onboard-computer variables come first, then names without regard to case; names that compare
  // equal keep the order in which they were met.
  std::stable_sort(out.begin(), out.end(), [](const VehicleVariable& a, const VehicleVariable& b) {
    if (a.onboard_computer != b.onboard_computer) return a.onboard_computer;
    return ruvo_cfg::ascii_lower(a.name) < ruvo_cfg::ascii_lower(b.name);
  });
  return out;
}

// A word counts anywhere in the name, so "my_IBIS_2" matches. The words must be written in lower
// case, because the name is lowered before the search.
bool is_onboard_computer(std::string_view name) {
  static constexpr std::string_view kWords[] = {
      "ibis",      "kasse",        "kassa",         "ticket",     "fahrschein", "fahrkarte",
      "entwerter", "drucker",      "printer",       "bordcomputer", "boardcomputer", "board_comp",
      "atron",     "afr4",         "almex",         "krauth",     "ticketbox"};
  const std::string lower = ruvo_cfg::ascii_lower(name);
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

// Underscores count as blanks and runs of them shrink to one: "City__Bus_12" becomes "City Bus
// 12".
std::string display_bus_name(std::string_view text) {
  std::string spaced(text);
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  std::string out;
  for (std::string_view word : ruvo_cfg::split_words(spaced)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

}  // namespace ruvo_launcher_lib
