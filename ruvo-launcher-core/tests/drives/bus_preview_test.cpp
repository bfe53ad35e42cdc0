/*
 * Checks how a bus and its paint become a glTF model in the cache folder, with a fake engine
 * program doing the export. The fixture points the environment at a temporary engine, game folder
 * and content folder. The fake engine logs each run as one JSON line, so the tests count those
 * lines to tell a cached answer from a fresh export. File times are moved by hand to make the bus,
 * its archive or the engine look newer than the model. Two plain tests cover the model's file name
 * and the answer to a join text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/drives/bus_preview.hpp"
#include "ruvo_launcher_lib/drives/join_check.hpp"
#include "ruvo_testing/fake_kelvara.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ruvo_launcher_lib::bus_preview;
using ruvo_launcher_lib::preview_file_name;

namespace {

TEST(PreviewFileName, IsThePairMadeSafeWithAHashOfTheExactPair) {
  struct Case {
    std::string bus, paint, readable;
  };
  // The readable part is bus, an underscore, then paint, with one underscore for each replaced
  // character. "B.bus" with two blanks gives "B_bus" plus three underscores, and ü counts as one
  // character although it takes two bytes in UTF-8.
  const Case cases[] = {
      {"Vehicles/Brakel_DX4/DX4.bus", "Red Line", "Vehicles_Brakel_DX4_DX4_bus_Red_Line"},
      {"B.bus", "  ", "B_bus___"},
      {"Vehicles\\Bü\\b.bus", "", "Vehicles_B__b_bus_"},
  };
  for (const Case& c : cases) {
    const std::string name = preview_file_name(c.bus, c.paint);
    ASSERT_EQ(name.size(), c.readable.size() + 1 + 8 + 4) << name;
    EXPECT_EQ(name.substr(0, c.readable.size() + 1), c.readable + "-") << name;
    // The first character that is not a lowercase hex digit must be the dot of ".glb", which fixes
    // the hash at exactly eight digits.
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", c.readable.size() + 1), c.readable.size() + 9) << name;
    EXPECT_TRUE(name.ends_with(".glb"));
    EXPECT_EQ(preview_file_name(c.bus, c.paint), name) << "stable";
  }
  // Pairs that read alike once made safe still get files of their own.
  EXPECT_NE(preview_file_name("a b.bus", "x"), preview_file_name("a_b.bus", "x"));
  // Both pairs read "a_bus_x_y" and would also be equal if simply joined with "|", so the hash has
  // to keep the border between bus and paint.
  EXPECT_NE(preview_file_name("a.bus", "x|y"), preview_file_name("a.bus|x", "y"));
}

TEST(JoinCheck, AnswersWhatTheTextMeansAndTheLocalSessions) {
  // Comparing the dumped text also pins the key order ok, text, local, which a plain
  // nlohmann::json would sort alphabetically.
  EXPECT_EQ(ruvo_launcher_lib::check_join("").dump(),
            R"({"ok":true,"text":"search the local network for a hosted session","local":[]})");
  const auto refused = ruvo_launcher_lib::check_join(
      "x", [](std::string_view) -> ruvo_cfg::Result<std::string> { return ruvo_cfg::fail("no such session"); });
  EXPECT_EQ(refused.dump(), R"({"ok":false,"text":"no such session","local":[]})");
}

class BusPreview : public CoreHome {
 protected:
  void SetUp() override {
    CoreHome::SetUp();
    ruvo_launcher_lib::set_launcher_program_for_tests(fs::path());
    // A copy of its own, so that the test can change the program's time.
    fs::create_directories(engine_.parent_path());
    fs::copy_file(ruvo_testing::fake_kelvara(), engine_);
    ruvo_testing::make_installation(game_, ruvo_testing::InstallationSpec().with_file("Vehicles/Bus/bus.bus", "bus"));
    ruvo_testing::ZipWriter().stored("Vehicles/Zip/z.bus", "zipped bus").write(t_ / "C" / "Archives" / "pack.zip");
  }

  // Gives the argument list of each engine run, oldest first. No file means no run, and text after
  // the last LF is not parsed.
  std::vector<nlohmann::json> runs() const {
    std::vector<nlohmann::json> out;
    if (!fs::exists(runs_)) return out;
    std::string text = ruvo_testing::read_file(runs_);
    for (std::size_t at = 0, lf; (lf = text.find('\n', at)) != std::string::npos; at = lf + 1) {
      out.push_back(nlohmann::json::parse(text.substr(at, lf - at)));
    }
    return out;
  }

  // Leftovers of exports in the cache folder.
  std::vector<fs::path> parts() const {
    std::vector<fs::path> out;
    // With the error code, a cache folder that does not exist yields an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data() / "cache", ec)) {
      if (e.path().native().ends_with(".part.glb")) out.push_back(e.path());
    }
    return out;
  }

  // A positive value puts the time in the future, so the file is newer than a model written just
  // now and no test has to sleep.
  static void age(const fs::path& p, std::chrono::seconds by) {
    fs::last_write_time(p, fs::file_time_type::clock::now() + by);
  }

  // Must stay the first member: the paths below are built from it, and the variables are restored
  // before the folder is destroyed.
  ruvo_testing::TempDir t_;
  fs::path engine_ = t_ / "engine" / "kelvara";
  fs::path game_ = t_ / "RUVO 2";
  fs::path runs_ = t_ / "runs.txt";
  ruvo_testing::ScopedEnv env_bin_{"KELVARA_BIN", engine_.string()};
  ruvo_testing::ScopedEnv env_root_{"RUVO_ROOT", game_.string()};
  ruvo_testing::ScopedEnv env_content_{"RUVO_CONTENT", (t_ / "C").string()};
  ruvo_testing::ScopedEnv env_runs_{"FAKE_KELVARA_RUNS", runs_.string()};
};

TEST_F(BusPreview, ExportsOnceAndAgainOnlyWhenTheBusOrTheEngineChanged) {
  const std::string bus = "Vehicles/Bus/bus.bus";
  auto path = bus_preview(bus, " Red Line ");
  ASSERT_TRUE(path) << ruvo_cfg::err(path.error());
  // The file name is made from the paint as given, blanks included, while the engine receives it
  // trimmed (args[7] below).
  const fs::path model = data() / "cache" / preview_file_name(bus, " Red Line ");
  EXPECT_EQ(*path, model.string());
  EXPECT_EQ(ruvo_testing::read_file(model).substr(0, 4), "glTF");
  ASSERT_EQ(runs().size(), 1u);
  const auto args = runs()[0];
  ASSERT_EQ(args.size(), 8u) << args;
  EXPECT_EQ(args[0], "--root");
  EXPECT_EQ(args[1], game_.string());
  EXPECT_EQ(args[2], "--bus");
  EXPECT_EQ(args[3], bus);
  EXPECT_EQ(args[4], "--export-glb");
  EXPECT_EQ(args[6], "--paint");
  EXPECT_EQ(args[7], "Red Line");
  EXPECT_TRUE(parts().empty());

  EXPECT_TRUE(bus_preview(bus, " Red Line "));
  EXPECT_EQ(runs().size(), 1u) << "the model is newer than the bus and the engine";
  age(engine_, 10s);
  EXPECT_TRUE(bus_preview(bus, " Red Line "));
  EXPECT_EQ(runs().size(), 2u) << "a newer engine program";
  age(game_ / "Vehicles" / "Bus" / "bus.bus", 20s);
  EXPECT_TRUE(bus_preview(bus, " Red Line "));
  EXPECT_EQ(runs().size(), 3u) << "a newer bus";

  ASSERT_TRUE(bus_preview(bus, "   "));
  EXPECT_EQ(runs().back().size(), 6u) << "a blank paint gives no --paint: " << runs().back();
}

// A zipped bus has no file time of its own on disk, so a newer pack.zip alone must cause the
// second export.
TEST_F(BusPreview, ABusInAMountedArchiveCountsTheArchivesTime) {
  ASSERT_TRUE(bus_preview("Vehicles/Zip/z.bus", ""));
  ASSERT_TRUE(bus_preview("Vehicles/Zip/z.bus", ""));
  EXPECT_EQ(runs().size(), 1u);
  age(t_ / "C" / "Archives" / "pack.zip", 10s);
  ASSERT_TRUE(bus_preview("Vehicles/Zip/z.bus", ""));
  EXPECT_EQ(runs().size(), 2u);
}

// A run that fails, or ends well without a file, is an error, and the model
// made earlier stays as it was (never answered in place of this run's).
TEST_F(BusPreview, AFailedExportKeepsTheOlderModelAndReportsTheFailure) {
  const std::string bus = "Vehicles/Bus/bus.bus";
  ASSERT_TRUE(bus_preview(bus, "Red"));
  const fs::path model = data() / "cache" / preview_file_name(bus, "Red");
  // This text differs from anything the fake exports, so an overwritten model would show. Writing
  // it also renews the model's time, hence the newer engine on the next line.
  ruvo_testing::write_file(model, "older model");
  age(engine_, 10s);
  struct Case {
    const char* glb;
    const char* exit;
  };
  // In turn: a good exit without a file, a file with a bad exit, and neither. Only a good exit
  // together with a file may count as success.
  for (const Case c : {Case{"none", "0"}, Case{"write", "3"}, Case{"none", "1"}}) {
    ruvo_testing::ScopedEnv glb("FAKE_KELVARA_GLB", c.glb);
    ruvo_testing::ScopedEnv code("FAKE_KELVARA_EXIT", c.exit);
    auto answer = bus_preview(bus, "Red");
    ASSERT_FALSE(answer) << c.glb << " " << c.exit;
    EXPECT_EQ(ruvo_cfg::err(answer.error()), "the game could not export Vehicles/Bus/bus.bus");
    EXPECT_EQ(ruvo_testing::read_file(model), "older model");
    EXPECT_TRUE(parts().empty());
  }
  // One run made the first model and three failed, so a failure is not remembered.
  EXPECT_EQ(runs().size(), 4u) << "every failed call tries again";
}

TEST_F(BusPreview, WithoutAnEngineProgramNothingRuns) {
  ruvo_testing::ScopedEnv no_bin("KELVARA_BIN", std::nullopt);
  auto answer = bus_preview("Vehicles/Bus/bus.bus", "");
  ASSERT_FALSE(answer);
  EXPECT_EQ(ruvo_cfg::err(answer.error()), "the game binary was not found (set it under Setup)");
  EXPECT_TRUE(runs().empty());
}

}  // namespace
