/*
 * Carries graphics profiles between the launcher's own store and single JSON files. Both
 * directions pass through checked_graphics, which keeps only the known keys and tests each value
 * against the kind that the default settings have there. An export looks the profile up, checks it
 * and writes it by way of a temporary file. An import reads a limited amount, parses it, cleans
 * the name, checks the values and saves under a name not yet in use. A failed check returns before
 * anything is written.
 */
#include "ruvo_launcher_lib/settings/graphics_profile_transfer.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "ruvo_cfg/json_read.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/settings/graphics_profiles.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/settings/settings_file.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"

namespace ruvo_launcher_lib::graphics_profiles {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ruvo_cfg::ErrorKind;
using ruvo_cfg::fail;
using ruvo_cfg::Result;

namespace {

// Compared with std::string::size(), so it counts bytes of UTF-8, not characters.
constexpr std::size_t kLongestText = 128;

ruvo_cfg::Error invalid_file() { return ruvo_cfg::Error(tr("Invalid graphics profile file."), ErrorKind::InvalidData); }

ruvo_cfg::Error invalid_value(std::string_view key) {
  return ruvo_cfg::Error(trf("Invalid graphics profile value: {key}.", {{"key", key}}), ErrorKind::InvalidData);
}

// What the settings make of their own defaults once written and read back:
// the kind of each value there is the kind a profile may hold.
json reference_settings() {
  const json defaults = settings_from_text_on(std::nullopt, false);
  return settings_from_text_on(settings_to_text(defaults, std::nullopt), false);
}

bool holds_control(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    // Works on decoded characters because single bytes would mislead: "À" is stored as C3 80, and
    // 80 alone would fall in the control range. U8_NEXT moves i forward and gives a negative c for
    // malformed bytes, which are not counted as controls.
    U8_NEXT(s, i, length, c);
    if (c >= 0 && (c <= 0x1F || (c >= 0x7F && c <= 0x9F))) return true;
  }
  return false;
}

// A text that is exactly one JSON number, as that number.
std::optional<json> number_in_text(const std::string& text) {
  // JSON allows white space around a value, so it has to be ruled out before parsing: "1.5" gives
  // the number 1.5, while " 1.5" is refused.
  if (text.empty() || ruvo_cfg::white_space_at(text, 0) > 0 || ruvo_cfg::white_space_before(text, text.size()) > 0) {
    return std::nullopt;
  }
  auto value = ruvo_cfg::json_read::parse(text);
  if (!value || !value->is_number()) return std::nullopt;
  return value;
}

// The reference value's kind picks the rule and the profile's value must fit it. nullopt means
// refused; a reference of another kind, such as null, accepts nothing.
std::optional<json> accepted(std::string_view key, const json& reference, const json& value) {
  if (reference.is_string()) {
    if (value.is_string()) {
      const auto& text = value.get_ref<const std::string&>();
      if (text.size() > kLongestText || holds_control(text)) return std::nullopt;
      return value;
    }
    // These settings are texts by default but may also be given as numbers, which are kept as
    // numbers.
    const bool number_too = key == "render_scale" || key == "view_distance" || key == "max_obj_dist";
    if (number_too && value.is_number()) return value;
    return std::nullopt;
  }
  if (reference.is_number()) {
    if (value.is_number()) return value;
    // A number written as text is converted, so "80" is stored as 80.
    if (value.is_string()) return number_in_text(value.get_ref<const std::string&>());
    if (key == "reflections" && value.is_boolean()) return value;
    return std::nullopt;
  }
  if (reference.is_boolean() && value.is_boolean()) return value;
  return std::nullopt;
}

// Process id and time keep two exports into one folder apart; the file is
// still created exclusively, so a clash fails instead of sharing it.
std::optional<std::string> temporary_name() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // A clock before 1970 gives a negative count; the export then stops with an error instead of
  // using it in a name.
  if (nanos < 0) return std::nullopt;
  return fmt::format(".kelvara-graphics-{}-{}.tmp", ::getpid(), nanos);
}

std::string free_name(const fs::path& folder, const std::string& name) {
  const auto listed = graphics_profiles_in(folder);
  const auto taken = [&](const std::string& candidate) {
    // Both the list and the disk are asked, so an entry that exists but isn't listed also counts
    // as taken.
    return listed.contains(candidate) || entry_exists(graphics_profile_file(folder, candidate));
  };
  std::string candidate = name;
  for (unsigned number = 2; taken(candidate); ++number) {
    const std::string suffix = fmt::format(" ({})", number);
    // The name is shortened to make room for the suffix: " (2)" has 4 characters, leaving
    // kNameLength - 4 for the name. The inner min keeps the unsigned subtraction from wrapping.
    // Each round starts from the original name, so "Night" goes to "Night (2)" and then "Night
    // (3)", without suffixes piling up.
    const std::size_t room = kNameLength - std::min(kNameLength, character_count(suffix));
    candidate = first_characters(name, room) + suffix;
  }
  return candidate;
}

}  // namespace

Result<json> checked_graphics(const json& graphics) {
  auto kept = checked_graphics_values(graphics);
  if (!kept) return kept;
  // Adds one rule to checked_graphics_values, which itself lets an empty result through: a profile
  // must hold at least one supported setting.
  if (kept->empty()) return fail(tr("The file contains no supported graphics settings."), ErrorKind::InvalidData);
  return kept;
}

Result<json> checked_graphics_values(const json& graphics) {
  if (!graphics.is_object()) return fail(invalid_file());
  const json reference = reference_settings();
  json kept = json::object();
  // Walks the known keys rather than the input, so unknown keys are dropped silently. A known key
  // with a bad value fails the whole profile, and a missing one is simply left out.
  for (std::string_view key : kGraphicsKeys) {
    const auto value = graphics.find(key);
    if (value == graphics.end()) continue;
    const auto ref = reference.find(key);
    auto checked = ref == reference.end() ? std::nullopt : accepted(key, *ref, *value);
    if (!checked) return fail(invalid_value(key));
    kept[std::string(key)] = std::move(*checked);
  }
  return kept;
}

std::string clean_name(std::string_view text) { return std::string(ruvo_cfg::trim(profile_name(text))); }

Result<void> export_graphics_profile(std::string_view name, const fs::path& destination) {
  const auto profiles = graphics_profiles();
  const auto profile = profiles.find(std::string(name));
  if (profile == profiles.end()) return fail(tr("The graphics profile no longer exists."), ErrorKind::NotFound);
  // Stored values are checked again on the way out, by the same rules an import applies.
  auto checked = checked_graphics(profile->second);
  if (!checked) return fail(checked.error());
  const auto temporary = temporary_name();
  if (!temporary) return fail("the system clock is set before 1970", ErrorKind::Os);
  return write_through(destination.parent_path() / *temporary, destination, profile_text(name, *checked),
                   /*exclusive=*/true);
}

Result<std::string> import_graphics_profile_in(const fs::path& folder, const fs::path& source) {
  // Asking for one byte beyond the limit shows that a file is too large without reading all of it;
  // exactly kImportLimit bytes still pass.
  auto bytes = read_prefix(source, kImportLimit + 1);
  if (!bytes) return fail(bytes.error());
  if (bytes->size() > kImportLimit) {
    return fail(tr("Graphics profile files must not exceed 64 KiB."), ErrorKind::InvalidInput);
  }
  // A parse failure becomes a null value, so malformed JSON and JSON that isn't an object end in
  // the same error.
  const json document = ruvo_cfg::json_read::parse(*bytes).value_or(json());
  if (!document.is_object()) return fail(invalid_file());
  const auto name = document.find("name");
  if (name == document.end() || !name->is_string()) return fail(invalid_file());
  const std::string cleaned = clean_name(name->get_ref<const std::string&>());
  // Checked after cleaning, since a name made only of white space is empty by then.
  if (cleaned.empty()) return fail(tr("Give the profile a name."), ErrorKind::InvalidInput);
  const auto graphics = document.find("graphics");
  if (graphics == document.end()) return fail(invalid_file());
  auto checked = checked_graphics(*graphics);
  if (!checked) return fail(checked.error());
  // free_name is given the cleaned name, so an import whose name is already taken gets a numbered
  // one instead of that profile's name.
  return save_graphics_profile_in(folder, free_name(folder, cleaned), *checked);
}

Result<std::string> import_graphics_profile(const fs::path& source) {
  return import_graphics_profile_in(data_dir(), source);
}

}  // namespace ruvo_launcher_lib::graphics_profiles
