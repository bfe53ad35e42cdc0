/*
 * Reads one suspension block into a Suspension, using pairs to split the lines. Defaults that
 * depend on the kind are filled in after the last line, so the order of the lines does not matter
 * to them.
 */
#include <charconv>
#include <system_error>

#include "block_numbers.hpp"
#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_vehicle/vehicle.hpp"

namespace ruvo_vehicle {

namespace {

// Digits only, with an optional leading "+"; none for anything else or beyond the range.
std::optional<std::size_t> axle_index(std::string_view text) {
  // Only one "+" is taken off: "+2" gives 2, while "+" alone and "++2" fail the check that
  // follows.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::size_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// A suspension value's number is its first word alone; later words are never tried.
std::optional<float> first_number(std::string_view value) {
  return ruvo_cfg::number::strict_f32(ruvo_cfg::first_word(value), /*comma_is_point=*/true);
}

float default_progression(SuspensionKind kind) {
  switch (kind) {
    case SuspensionKind::Leaf: return 0.8F;
    case SuspensionKind::Air: return 0.35F;
    case SuspensionKind::Progressive: return 0.5F;
    case SuspensionKind::Coil: break;
  }
  return 0.0F;
}

}  // namespace

std::optional<SuspensionKind> SuspensionKind::from_name(std::string_view text) {
  const std::string word = ruvo_cfg::ascii_lower(ruvo_cfg::trim(text));
  if (word == "coil" || word == "steel" || word == "spring") return Coil;
  if (word == "leaf" || word == "leaf_spring" || word == "ressort") return Leaf;
  if (word == "air" || word == "airbag" || word == "bellows" || word == "pneumatic") return Air;
  if (word == "progressive") return Progressive;
  return std::nullopt;
}

Suspension Suspension::parse(std::span<const std::string> lines) {
  Suspension s;
  bool has_progression = false;
  for (const auto& [key, value] : pairs(lines)) {
    if (key == "axle") {
      // Text that is no valid index clears the axle, even if an earlier line had set one.
      s.axle = axle_index(value);
    } else if (key == "type" || key == "kind") {
      s.kind = SuspensionKind::from_name(value).value_or(SuspensionKind::Coil);
    } else if (key == "level_time") {
      // An unreadable value counts as 4.0 and does not keep what an earlier line set.
      s.level_time = detail::clamped(first_number(value).value_or(4.0F), 0.2F, 120.0F);
    } else if (key == "friction") {
      s.friction = detail::at_least(first_number(value).value_or(0.0F), 0.0F);
    } else if (key == "progression") {
      s.progression = detail::at_least(first_number(value).value_or(0.0F), 0.0F);
      // Set even if the number was unreadable: the 0 stored then counts as given and keeps the
      // kind's default out.
      has_progression = true;
    }
  }
  if (!has_progression) s.progression = default_progression(s.kind);
  // Runs after the kind is final. A friction of 0 counts as not given for leaf springs, so
  // "friction 0" also ends up as 1500.
  if (s.kind == SuspensionKind::Leaf && s.friction == 0.0F) s.friction = 1500.0F;
  return s;
}

}  // namespace ruvo_vehicle
