// The start-up record with every fallback, the translation cache, and the
// configuration of the first-run page.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "api_home.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_testing/installation.hpp"

using namespace ruvo_launcher_api;
using nlohmann::json;
using ruvo_testing::write_file;

// Each test writes or leaves out state files under the data folder, primes the fake host where it
// needs to, and then calls a command by name through `ok` or `error`. The JSON answer is compared
// with literal values, so a renamed key or a changed fallback shows up here. A broken or absent
// state file must still give a successful answer with a default in its field. The configuration
// test also reads the stored values back through the library, beside the command's own answer.
class Startup : public ApiHome {};

TEST_F(Startup, BootstrapAnswersItsRecordWithFallbacks) {
  const json record = ok("bootstrap");
  EXPECT_EQ(record["version"], "0.3.59");
  EXPECT_EQ(record["platform"], "linux");
  EXPECT_EQ(record["crash"], nullptr);
  EXPECT_EQ(record["selftest"], nullptr);
  EXPECT_EQ(record["versions"], true);
  EXPECT_EQ(record["updated"], nullptr);
  EXPECT_EQ(record["root"], nullptr);
  // A missing game folder does not fail the command: `root` stays null and the reason travels in a
  // field of its own.
  EXPECT_EQ(record["root_error"], "no RUVO 2 folder configured (set it under Setup)");
  EXPECT_EQ(record["game"], nullptr);
  EXPECT_EQ(record["data_dir"], data().string());
  EXPECT_EQ(record["choice"], json::object());
  EXPECT_EQ(record["favourites"], json::array());
  EXPECT_EQ(record["language"], "");
  EXPECT_EQ(record["settings"]["language"], "ENG");
  EXPECT_TRUE(record["settings"].contains("temporal_upscalers")) << "read by the settings service";
  // An assertion that stops the test, because indexing a const JSON array past its end, as entries
  // 14 and 29 below would on a shorter list, is undefined.
  ASSERT_EQ(record["languages"].size(), 30U);
  EXPECT_EQ(record["languages"][0], (json{{"code", "ENG"}, {"iso", "en"}, {"name", "English"}}));
  EXPECT_EQ(record["languages"][14], (json{{"code", "PTP"}, {"iso", "pt-pt"}, {"name", "Portugu\u00eas (Portugal)"}}));
  EXPECT_EQ(record["languages"][29]["code"], "KAT");
  ASSERT_TRUE(record["now"].is_object());
  EXPECT_TRUE(std::regex_match(record["now"]["date"].get<std::string>(), std::regex(R"(\d{4}-\d{2}-\d{2})")));
  EXPECT_LT(record["now"]["minutes"].get<int>(), 24 * 60);
  EXPECT_EQ(record["config"]["profile"], "Driver");
}

TEST_F(Startup, BootstrapReadsTheLanguageChoiceAndFavourites) {
  struct Case {
    const char* what;
    std::optional<std::string> settings;  // settings.cfg text; none: a folder in its place
    std::optional<std::string> duty;      // launcher-duty.json; none: no file
    const char* language;
    json choice;
  };
  // "DEU" comes back as "de" and "fr" as itself, while "ENG" and unreadable settings both give an
  // empty language. The duty file is passed on as whatever JSON it holds, so `[1,2]` stays an
  // array; text that does not parse, or nests too deep, becomes an empty object.
  const Case cases[] = {
      {"German", "language=DEU\n", R"({"map": "x"})", "de", {{"map", "x"}}},
      {"settings unreadable", std::nullopt, "[1,2]", "", {1, 2}},
      {"duty not JSON", "language=ENG\n", "{broken", "", json::object()},
      {"no duty", "language=fr\n", std::nullopt, "fr", json::object()},
      {"duty nested past the limit", "language=ENG\n", std::string(100000, '[') + std::string(100000, ']'), "",
       json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // `remove_all` rather than `remove`, since an earlier case may have left settings.cfg as a
    // folder with something in it.
    std::filesystem::remove_all(data() / "settings.cfg");
    std::filesystem::remove_all(data() / "launcher-duty.json");
    if (c.settings) {
      write_file(data() / "settings.cfg", *c.settings);
    } else {
      std::filesystem::create_directories(data() / "settings.cfg" / "inside");
    }
    if (c.duty) write_file(data() / "launcher-duty.json", *c.duty);
    const json record = ok("bootstrap");
    EXPECT_EQ(record["language"], c.language);
    EXPECT_EQ(record["choice"], c.choice);
    if (!c.settings) EXPECT_EQ(record["settings"], ruvo_launcher_lib::settings_from_text_on(std::nullopt, false));
  }

  write_file(data() / "favourite-buses.txt",
             "  Vehicles\\MAN\\Bus.BUS \r\n\n   \nvehicles/a.bus\nvehicles/a.bus\n\xC3\x9C" "BER.bus");
  // Lines are trimmed, blank ones dropped, backslashes turned round and letters lower-cased beyond
  // ASCII too (C3 9C becomes C3 BC). Order and duplicates stay. The literals are split before
  // "BER" and "ber" because B and E would be read as further digits of the hex escape.
  EXPECT_EQ(ok("bootstrap")["favourites"],
            (json{"vehicles/man/bus.bus", "vehicles/a.bus", "vehicles/a.bus", "\xC3\xBC" "ber.bus"}));
}

TEST_F(Startup, BootstrapAsksTheHost) {
  host_.answer_selftest("page");
  host_.answer_previous_crash(ruvo_launcher_api::CrashRecord{"the game closed without a word", "a\n...\nb"});
  const json record = ok("bootstrap");
  EXPECT_EQ(record["selftest"], "page");
  EXPECT_EQ(record["crash"]["silent"], true);
  EXPECT_EQ(record["crash"]["tail"], "a\n...\nb");
  EXPECT_EQ(record["crash"]["version"], "0.3.59");
}

TEST_F(Startup, TranslationsBuildEachTableOnce) {
  // Both pointers are held until the comparison, so one table cannot be freed and its address
  // reused by the other. Each thread writes its own variable, and the joins make both readable
  // here.
  std::shared_ptr<const ruvo_launcher_lib::LanguageTable> a, b;
  std::thread first([&] { a = i18n::table("de"); });
  std::thread second([&] { b = i18n::table("de"); });
  first.join();
  second.join();
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(ok("translations", {{"lang", "de"}})["ready"], "bereit");
  // An argument left out is reported as a null of the wrong type, not as a missing one.
  EXPECT_EQ(error("translations"), "lang: invalid type: null, expected a string");
}

TEST_F(Startup, ConfigSaveChecksTheFolderAndStoresTrimmed) {
  ruvo_testing::TempDir games;
  const auto game = ruvo_testing::make_installation(games / "RUVO 2");
  const auto broken = ruvo_testing::make_installation(games / "broken", ruvo_testing::InstallationSpec{}.without("envir.cfg"));
  const auto before = ruvo_launcher_lib::load_config_raw();

  const json refused = ok("config_save", {{"root", "  " + broken.string() + " "}, {"game", ""}});
  EXPECT_EQ(refused["saved"], false);
  // The refused folder comes back trimmed, with the files it lacks, so a page can show both.
  EXPECT_EQ(refused["chosen"], broken.string());
  EXPECT_EQ(refused["missing"], json::array({"envir.cfg"}));
  EXPECT_EQ(ruvo_launcher_lib::load_config_raw(), before) << "nothing stored";

  const json saved = ok("config_save", {{"root", " " + game.string() + "/"}, {"game", " /no/kelvara "}});
  EXPECT_EQ(saved["saved"], true);
  // Trimming takes the outer blanks but leaves the trailing slash as typed.
  EXPECT_EQ(saved["config"]["root"], game.string() + "/");
  EXPECT_EQ(saved["config"]["game"], "/no/kelvara");
  EXPECT_EQ(saved["used_other"], nullptr);
  EXPECT_EQ(saved["root_error"], nullptr);
  // The path is stored as given in `config`, while the top-level `game` is null for it.
  EXPECT_EQ(saved["game"], nullptr);

  // An empty root skips the check for missing files and clears the stored one.
  const json empty = ok("config_save", {{"root", ""}, {"game", ""}});
  EXPECT_EQ(empty["saved"], true);
  EXPECT_EQ(empty["used_other"], nullptr);
  EXPECT_EQ(ruvo_launcher_lib::load_config_raw().root, "");
}

// State files nested deeper than the shared reader takes fall back as files
// that are not JSON: the optimisation's state and a graphics profile.
TEST_F(Startup, StateFilesNestedPastTheLimitFallBack) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The readable `target` beside the deep value shows that the whole file is given up, not just
  // the field that nests too far.
  const std::string deep_object = "{\"target\": 3, \"x\": " + deep + "}";
  write_file(data() / "optimise.json", deep);
  write_file(data() / "optimise-next-drive.json", deep_object);
  write_file(data() / "settings-before-optimise.json", deep_object);
  // Within an import's 64 KiB, so that the listing reads it.
  write_file(data() / "graphics_profiles" / "Deep-00000000.json",
             "{\"name\": \"Deep\", \"graphics\": {\"x\": " + deep.substr(99970, 30000 + 30) + "}}");
  EXPECT_EQ(ok("optimise_status"), (json{{"armed", nullptr}, {"backup", false}, {"last", nullptr}}));
  EXPECT_EQ(ok("graphics_profiles"), json::object());
  EXPECT_EQ(ok("bootstrap")["version"], "0.3.59");
}
