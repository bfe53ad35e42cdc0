// MINIMAL STAND-IN: see seams/player_data.hpp.
#include "ruvo_launcher_lib/seams/player_data.hpp"

#include "seams/unavailable.hpp"

namespace ruvo_launcher_lib::ai_lists {

// Like save and reset below, this fails with an Unsupported error and ignores its arguments, so
// callers need an error path for each of them.
ruvo_cfg::Result<nlohmann::json> view(std::string_view, std::string_view) {
  return ruvo_cfg::fail(detail::unavailable("the AI-lists editor"));
}
ruvo_cfg::Result<nlohmann::json> save(std::string_view, std::string_view, const nlohmann::json&,
                                      const nlohmann::json&) {
  return ruvo_cfg::fail(detail::unavailable("the AI-lists editor"));
}
ruvo_cfg::Result<void> reset(std::string_view) { return ruvo_cfg::fail(detail::unavailable("the AI-lists editor")); }
// Succeeds with an empty list, unlike its neighbours: callers see no vehicles rather than an
// error.
ruvo_cfg::Result<std::vector<nlohmann::json>> vehicles(bool) { return std::vector<nlohmann::json>{}; }

}  // namespace ruvo_launcher_lib::ai_lists
