// A generated installation for the timetable editor's tests: the map
// Haselmark in the game folder with a base TTData (a sub-folder inside) and a
// scenario "chrono/Summer" active in summer 2024 that adds the event stop 99;
// the map Eigen installed in the content folder itself.
#pragma once

#include <filesystem>
#include <string>

#include "api_home.hpp"
#include "api_shell.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/timetable_content.hpp"

namespace timetable_fixture {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;

inline constexpr const char* kHaselmark = "maps\\Haselmark\\global.cfg";
inline constexpr const char* kEigen = "maps/Eigen/global.cfg";
inline constexpr const char* kSummer = "2024-07-01";

inline content::TimetableSpec base_timetable() {
  content::TimetableSpec t;
  t.stops = {{" Ten ", 10}, {"Eleven", 11}, {"Twelve", 12}, {"Far", 20}, {"Near", 21}};
  t.links = {{10, 11, 650}, {11, 12, 1300}, {12, 10, 400}, {20, 21, 30}, {21, 20, 120.5},
             {11, 10, 120.4}};
  t.trips = {{"t1", "Zoo", "5", {10, 11, 12}, {}, {{"std", 10}}}, {"bare", "", "", {20, 21}, {}, {}}};
  // "k" lower-cases like the summer's line "\u212A" (the Kelvin sign).
  t.lines = {{"b", true, 0, {}},
             {"k", true, 0, {}},
             {"5", true, 2, {{"1", "G", "1023", {{"t1", 0, 480}}}}},
             {"X12", false, 0, {{"1", "G", "1023", {{"t1", 0, 300}}}}}};
  return t;
}

}  // namespace timetable_fixture

class TimetableHome : public ApiHome {
 protected:
  void SetUp() override {
    ApiHome::SetUp();
    namespace content = timetable_fixture::content;
    ruvo_testing::make_installation(game_);
    content::MapFolder m;
    m.folder = "Haselmark";
    m.global.name = "Haselmark";
    const std::filesystem::path map = content::write_map(game_, m);
    content::write_timetable(map / "TTData", timetable_fixture::base_timetable());
    // A second entry of stop 10 (another platform number): the first one is shown.
    ruvo_testing::write_file(map / "TTData" / "Busstops.cfg",
                             ruvo_testing::read_file(map / "TTData" / "Busstops.cfg") +
                                 content::crlf({"[busstop]", "Again", "1", "10", "0", "0", "0"}));
    ruvo_testing::write_file(map / "TTData" / "sub" / "inner.ttp", "not copied");
    content::TimetableSpec summer;
    summer.stops = {{"Fest", 99}};
    summer.links = {{12, 99, 200}};
    summer.lines = {{"S1", true, 0, {{"1", "G", "1023", {{"t1", 0, 600}}}}}, {"\u212A", true, 0, {}}};
    content::write_timetable(map / "chrono" / "Summer" / "TTData", summer);
    ruvo_testing::write_file(map / "chrono" / "Summer" / "Chrono.cfg", content::chrono_text({"20240601", "20240831", {}}));

    content::MapFolder own;
    own.folder = "Eigen";
    own.global.name = "Eigen";
    const std::filesystem::path eigen = content::write_map(content_, own);
    content::TimetableSpec t;
    t.stops = {{"One", 1}, {"Two", 2}};
    t.links = {{1, 2, 500}};
    t.lines = {{"L1", true, 0, {}}, {"L2", true, 0, {}}};
    content::write_timetable(eigen / "TTData", t);
  }

  // One command's status (0 done, 1 failed) and answer: through the driver
  // program when `driver_` is set, else in this process with the listing
  // cache forgotten first, as a fresh process would start.
  ShellAnswer api(const std::string& name, const nlohmann::json& args) {
    if (driver_) return shell_call(home_.path(), name, args);
    ruvo_cfg::content_changed();
    auto answer = ruvo_launcher_api::call(name, args, host_);
    if (!answer) return ShellAnswer{1, "", "error: " + answer.error() + "\n"};
    return ShellAnswer{0, answer->dump(), ""};
  }
  // The answer of a command that must succeed.
  nlohmann::json done(const std::string& name, const nlohmann::json& args) {
    const ShellAnswer a = api(name, args);
    EXPECT_EQ(a.status, 0) << name << " " << args.dump() << ": " << a.err;
    return a.json();
  }
  // The error text of a command that must fail.
  std::string failed(const std::string& name, const nlohmann::json& args) {
    const ShellAnswer a = api(name, args);
    EXPECT_EQ(a.status, 1) << name << " " << args.dump() << ": " << a.out;
    std::string text = a.err;
    if (text.starts_with("error: ")) text.erase(0, 7);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  std::filesystem::path haselmark() const { return game_ / "maps" / "Haselmark"; }
  std::filesystem::path copy() const { return content_ / "maps" / "Haselmark"; }
  std::filesystem::path eigen() const { return content_ / "maps" / "Eigen" / "TTData"; }

  bool driver_ = false;
  ruvo_testing::TempDir t_;
  std::filesystem::path game_ = t_.path() / "RUVO 2";
  std::filesystem::path content_ = t_.path() / "content";
  ruvo_testing::ScopedEnv root_{"RUVO_ROOT", game_.string()};
  ruvo_testing::ScopedEnv content_env_{"RUVO_CONTENT", content_.string()};
};
