// The lexical side of `settings.cfg`: its lines, keys and key aliases, and the
// forms of values (flags, numbers, integers) in both directions. Numbers are read
// and written without the C locale, so a decimal comma never creeps in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/white_space.hpp"

namespace ruvo_launcher_lib {

inline constexpr std::int64_t kSettingsVersion = 4;
inline constexpr std::string_view kSettingsHeader = "# Kelvara settings (written by the launcher)";

// The lines of a text, split at line feeds; a carriage return before a line feed
// belongs to no line.
class SettingsLines {
 public:
  explicit SettingsLines(std::string_view text) : rest_(text) {}
  bool next(std::string_view& line);

 private:
  std::string_view rest_;
  bool done_ = false;
};

using ruvo_cfg::ascii_lower;

// The key's current name: trimmed, ASCII lower-cased, old names replaced.
std::string setting_key(std::string_view key);

// The current name of a key already trimmed and lower-cased.
std::string_view current_key(std::string_view lowered_key);

// One setting line: the key through `setting_key`, the value trimmed.
struct SettingLine {
  std::string key;
  std::string_view value;
};

// None for blank lines, comments ("#" or ";") and lines without "=".
std::optional<SettingLine> setting_line(std::string_view line);

// True for "1", "on", "yes" and "true" in any ASCII letter case.
bool read_flag(std::string_view value);

// A decimal number with optional sign, fraction and exponent, or inf, infinity
// or nan with an optional sign; nothing else (no blanks, commas or hex).
std::optional<double> read_number(std::string_view value);

// An optional sign and ASCII digits fitting 64 bits.
std::optional<std::int64_t> read_integer(std::string_view value);

// An optional "+" and ASCII digits with a value up to `max`.
std::optional<std::uint64_t> read_unsigned(std::string_view value, std::uint64_t max);

// Toward zero, held at the ends of the 64-bit range; NaN gives 0.
std::int64_t saturating_integer(double value);

// A whole number as decimal digits.
std::string decimal_text(std::int64_t value);

// The fewest digits that read back as the same double, never an exponent, no
// point for whole values; "-0", "NaN", "inf" and "-inf" for the special values.
std::string plain_number_text(double value);

// A JSON number as the JSON writer writes it: integers in plain digits, other
// numbers with the fewest digits, "1.0" for whole ones, and an exponent
// ("1e16", "1.5e-7") outside 0.00001 up to 16 digits before the point.
std::string json_number_text(const nlohmann::json& number);

}  // namespace ruvo_launcher_lib
