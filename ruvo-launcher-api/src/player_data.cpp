/*
 * Serves player profiles and saved situations as JSON. Most functions make one library call and
 * pass its result through player_answer; profile_select instead changes the stored launcher
 * config.
 */
#include "ruvo_launcher_api/player_data.hpp"

#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_launcher_lib/player/profiles.hpp"
#include "ruvo_launcher_lib/player/situations.hpp"

namespace ruvo_launcher_api {

namespace {

namespace lib = ruvo_launcher_lib;
using nlohmann::json;

// Covers calls that return a value and calls that only succeed or fail. A void result has nothing
// to convert, so its success is answered with true; the compile-time branch keeps to_json from
// being built for it.
template <class T>
Answer<json> player_answer(const ruvo_cfg::Result<T>& result) {
  if (!result) return tl::unexpected(err(result.error()));
  if constexpr (std::is_void_v<T>) {
    return json(true);
  } else {
    return to_json(*result);
  }
}

}  // namespace

Answer<json> profile(const std::string& name) { return player_answer(lib::get_profile(name)); }

Answer<json> profiles() { return player_answer(lib::list_profiles()); }

Answer<json> profile_create(const std::string& name, const std::string& sex) {
  return player_answer(lib::create_profile(name, sex));
}

Answer<json> profile_delete(const std::string& name) { return player_answer(lib::delete_profile(name)); }

Answer<json> profile_select(const std::string& name) {
  // The whole config is loaded and written back so that the other settings survive; the answer
  // shows it only after the save has worked.
  lib::Config config = lib::load_config();
  config.profile = name;
  if (auto saved = lib::save_config(config); !saved) return tl::unexpected(err(saved.error()));
  return json(lib::config_json(config));
}

Answer<json> delete_situation(const std::string& map, const std::string& file) {
  return player_answer(lib::situations::delete_situation(map, file));
}

Answer<json> rename_situation(const std::string& map, const std::string& file, const std::string& name) {
  return player_answer(lib::situations::rename_situation(map, file, name));
}

}  // namespace ruvo_launcher_api
