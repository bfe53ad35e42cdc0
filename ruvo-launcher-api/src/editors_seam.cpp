#include "ruvo_launcher_api/seams/editors.hpp"

namespace ruvo_launcher_api {

namespace {
tl::unexpected<std::string> not_built(std::string_view what) {
  return tl::unexpected(std::string(what) + " is not part of this build");
}
constexpr std::string_view kTimetables = "the timetable editor";
}  // namespace

Answer<nlohmann::json> timetable::load(std::string_view /*map*/, const std::optional<std::string>& /*date*/) {
  return not_built(kTimetables);
}
Answer<nlohmann::json> timetable::reset(std::string_view /*map*/) { return not_built(kTimetables); }

}  // namespace ruvo_launcher_api
