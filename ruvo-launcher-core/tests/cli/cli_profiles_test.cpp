// The command-line mode's driver profiles come from the real services: the
// drive history and the driver files of a generated installation.
#include "base/core_home.hpp"
#include "ruvo_launcher_lib/cli/cli.hpp"
#include "ruvo_testing/installation.hpp"

// The members depend on their order: tmp_ comes first because the others take their paths from it,
// and it is destroyed last, after the variables are restored.
class CliProfiles : public CoreHome {
 protected:
  ruvo_testing::TempDir tmp_;
  std::filesystem::path game_ = ruvo_testing::make_installation(tmp_.path() / "RUVO 2");
  ruvo_testing::ScopedEnv root_{"RUVO_ROOT", game_.string()};
  ruvo_testing::ScopedEnv content_env_{"RUVO_CONTENT", (tmp_.path() / "content").string()};
};

TEST_F(CliProfiles, ProfileAndProfilesAnswerFromTheDriveHistoryAndTheDriverFiles) {
  // Max has a driver file but no drives. His 40 under [hektom] are hectometres, which the profile
  // reports as 4.0 km.
  ruvo_testing::write_file(game_ / "Drivers" / "Max.rdr", "[ident]\r\nMax\r\nM\r\n0\r\n0\r\n[hektom]\r\n40\r\n");
  ruvo_testing::write_file(
      data() / "sessions" / "one.json",
      R"({"time":7,"driver":"eva","map":"maps\\g\\g.map","bus":"b.bus","seconds":1830,"metres":12345,"stops":20,)"
      R"("early":2,"late":3,"tickets":15,"cash":0,"crashes":1,"hurt":0,"jolts":4,"driving":1,"comfort":2,"ticketing":3})");

  std::string out, err;
  // "Eva" finds the drive recorded for "eva", so case is ignored. exists is false because no
  // driver file bears that name, though the history alone is enough for a profile.
  ASSERT_EQ(ruvo_launcher_lib::run_cli("profile", R"({"name":"Eva"})", out, err), 0) << err;
  const nlohmann::json eva = nlohmann::json::parse(out);
  EXPECT_EQ(eva["xp"], 234);
  EXPECT_EQ(eva["exists"], false);
  EXPECT_EQ(eva["sessions"].size(), 1U);

  out.clear();
  ASSERT_EQ(ruvo_launcher_lib::run_cli("profile", R"({"name":"Max"})", out, err), 0) << err;
  EXPECT_EQ(nlohmann::json::parse(out)["km"], 4.0);

  out.clear();
  ASSERT_EQ(ruvo_launcher_lib::run_cli("profiles", "{}", out, err), 0) << err;
  // Two plain strings in braces make a JSON array here, not an object. The list joins Max from the
  // driver files with eva from the history.
  EXPECT_EQ(nlohmann::json::parse(out), nlohmann::json({"Max", "eva"}));

  out.clear();
  err.clear();
  // A name that would lead out of the drivers' folder is refused with code 1 before any profile is
  // answered.
  EXPECT_EQ(ruvo_launcher_lib::run_cli("profile", R"({"name":"../x"})", out, err), 1);
  EXPECT_EQ(err, "error: the name must be a plain file name\n");
}
