/*
 * Answers settings commands by calling the launcher library and turning its results into JSON,
 * with a failure carried back as text. Save and patch both hand the store a callback that edits
 * the stored JSON in place, so they share one read-change-write path and differ just in how they
 * change the value.
 */
#include "ruvo_launcher_api/settings_commands.hpp"

#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_lib/settings/graphics_profiles.hpp"
#include "ruvo_launcher_lib/settings/optimise.hpp"
#include "ruvo_launcher_lib/settings/presets.hpp"
#include "ruvo_launcher_lib/settings/settings.hpp"
#include "ruvo_launcher_lib/settings/settings_store.hpp"

namespace ruvo_launcher_api {

namespace {

using nlohmann::json;
namespace lib = ruvo_launcher_lib;

template <class T>
Answer<json> answer_of(ruvo_cfg::Result<T> result) {
  // The failure is turned into text here, since an Answer carries its error as a string.
  if (!result) return tl::unexpected(err(result.error()));
  // Parentheses matter when T is already json: braces could wrap the value in a one-element array.
  return json(std::move(*result));
}

json presets_json(const std::vector<lib::Preset>& presets) {
  json out = json::array();
  for (const lib::Preset& p : presets) out.push_back({{"name", p.name}, {"settings", p.settings}});
  return out;
}

}  // namespace

// A reference to the library's own mutex, not a second one, so holding it here also holds off the
// library. It is not recursive: a thread that has it must not take it again.
std::mutex& SETTINGS_WRITE = lib::settings_write_lock();

Answer<json> settings_get() { return answer_of(lib::get_settings()); }

// The store holds SETTINGS_WRITE from its read to its read-back. Anything but
// an object would replace every setting by its default: refused, nothing written.
Answer<json> settings_save(const json& settings) {
  if (!settings.is_object()) return tl::unexpected(std::string("the settings to save must be an object"));
  return answer_of(lib::update_settings([&](json& stored) -> ruvo_cfg::Result<void> {
    stored = settings;
    return {};
  }));
}

// Merges top-level keys: stored {"a":1,"b":2} with patch {"b":3,"c":4} gives {"a":1,"b":3,"c":4}.
// A nested object is replaced whole, and a null value is stored as null, not taken as a deletion.
Answer<json> settings_patch(const json& patch) {
  return answer_of(lib::update_settings([&](json& stored) -> ruvo_cfg::Result<void> {
    if (stored.is_object() && patch.is_object()) {
      for (auto it = patch.begin(); it != patch.end(); ++it) stored[it.key()] = it.value();
    }
    return {};
  }));
}

json graphics_presets() { return presets_json(lib::graphics_presets()); }

json option_presets() { return presets_json(lib::option_presets()); }

Answer<json> graphics_profiles() { return to_json(lib::graphics_profiles::graphics_profiles()); }

Answer<json> graphics_profile_save(std::string_view name, const json& settings) {
  return answer_of(lib::graphics_profiles::save_graphics_profile(name, settings));
}

Answer<json> graphics_profile_delete(std::string_view name) {
  if (auto deleted = lib::graphics_profiles::delete_graphics_profile(name); !deleted) {
    return tl::unexpected(err(deleted.error()));
  }
  return json(true);
}

// The status is read after arming succeeds, so the answer shows the state the arming left.
Answer<json> optimise_arm(std::uint32_t target) {
  if (auto armed = lib::optimise::arm(target); !armed) return tl::unexpected(err(armed.error()));
  return lib::optimise::status();
}

// The restore rewrites settings.cfg through the store, under SETTINGS_WRITE.
Answer<json> optimise_restore() { return answer_of(lib::optimise::restore()); }

}  // namespace ruvo_launcher_api
