// A fresh HOME (so a fresh data folder) for each test of the command API, a
// recording host, and every process-wide memory of the core forgotten before
// and after. Interface texts come from a small German test catalog.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>
#include <optional>
#include <string>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_launcher_api/api.hpp"
#include "ruvo_launcher_api/startup.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/test_state.hpp"
#include "ruvo_launcher_lib/content/game_lookup.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/content/index.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"
#include "ruvo_launcher_lib/settings/settings_file.hpp"
#include "ruvo_launcher_lib/settings/settings_store.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/test_platform.hpp"

// Base of the command tests. Its members set up the environment before SetUp runs, and a derived
// fixture that overrides SetUp or TearDown has to call the one here as well.
class ApiHome : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first, so that the program path and the texts below are set on a cleared state.
    forget_everything();
    ruvo_launcher_lib::set_launcher_program_for_tests(std::filesystem::path());
    ruvo_launcher_lib::set_text_source_for_tests(test_texts());
  }
  void TearDown() override {
    ruvo_launcher_lib::instances::reset_for_tests();
    forget_everything();
  }

  static void forget_everything() {
    ruvo_launcher_lib::reset_core_state_for_tests();
    ruvo_launcher_api::i18n::reset_for_tests();
  }

  // English and German texts for the tests' messages.
  static ruvo_launcher_lib::TextSource test_texts() {
    ruvo_launcher_lib::TextSource s;
    // A text is looked up by its English wording. The reference holds a single text; the others
    // below appear in the German catalog only.
    s.reference = R"t(_version: 2
"unknown command {}":
  en: "unknown command {}"
)t";
    s.catalogs = {{"de", R"t("unknown command {}": "unbekannter Befehl {}"
"The file is missing.": "Die Datei fehlt."
"texture": "Textur"
"Install it again": "Neu installieren"
"Check the path": "Pfad pruefen"
"ready": "bereit"
)t"}};
    return s;
  }

  // The player's language; texts are looked up again when settings.cfg changes.
  void speak(const std::string& code) {
    // Writing the language is not enough by itself: texts already loaded are dropped afterwards,
    // so the next lookup reads the new setting.
    ruvo_testing::write_file(ruvo_launcher_lib::settings_path(),
                             ruvo_launcher_lib::settings_to_text(nlohmann::json{{"language", code}}, std::nullopt));
    ruvo_launcher_lib::reset_texts_for_tests();
  }

  // Calls the command within the test process. An unexpected failure is recorded but does not stop
  // the test, and the caller then gets a null value.
  nlohmann::json ok(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    auto answer = ruvo_launcher_api::call(name, args, host_);
    EXPECT_TRUE(answer) << name << ": " << (answer ? "" : answer.error());
    return answer ? *answer : nlohmann::json();
  }
  // The counterpart of ok(): an unexpected success is recorded together with its answer, and an
  // empty string is returned.
  std::string error(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    auto answer = ruvo_launcher_api::call(name, args, host_);
    EXPECT_FALSE(answer) << name << " answered " << (answer ? answer->dump() : "");
    return answer ? std::string() : answer.error();
  }

  // Lies below the temporary HOME, so files written here before a command, such as endpoints.json,
  // are the ones it reads.
  std::filesystem::path data() const { return home_.path() / ".kelvara"; }

  // Must stay ahead of env_home_, which takes its path when it is constructed.
  ruvo_testing::TempDir home_;
  ruvo_testing::ScopedEnv env_home_{"HOME", home_.path().string()};
  // Cleared so that an installation set up on the machine running the tests cannot influence them.
  // A derived fixture may set its own values, as its members are constructed later.
  ruvo_testing::ScopedEnv env_root_{"RUVO_ROOT", std::nullopt};
  ruvo_testing::ScopedEnv env_content_{"RUVO_CONTENT", std::nullopt};
  ruvo_testing::ScopedEnv env_bin_{"KELVARA_BIN", std::nullopt};
  ruvo_testing::TestPlatform host_;
};
