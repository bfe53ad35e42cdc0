// Content checks and support packages with the fake engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "api_home.hpp"
#include "ruvo_testing/fake_kelvara.hpp"
#include "ruvo_testing/installation.hpp"

using namespace ruvo_launcher_api;
using nlohmann::json;
using ruvo_testing::ScopedEnv;

namespace {

// The members are built in the order they are declared: the temporary folder, the game folder
// inside it, then the two variables that point the commands at that game folder and at the fake
// engine. Changing the order would let a member use one that does not exist yet. A test overrides
// a variable with a ScopedEnv of its own in an inner scope.
class Checks : public ApiHome {
 protected:
  ruvo_testing::TempDir tmp_;
  std::filesystem::path game_ = ruvo_testing::make_installation(tmp_.path() / "RUVO 2");
  ScopedEnv root_{"RUVO_ROOT", game_.string()};
  ScopedEnv bin_{"KELVARA_BIN", ruvo_testing::fake_kelvara().string()};
};

// Processes whose command line holds `marker` (a path of this test's own).
int processes_naming(const std::string& marker) {
  int found = 0;
  std::error_code ec;
  // With the error code a /proc that cannot be opened gives an empty loop and a count of 0 instead
  // of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::error_code bad;
    const auto cmdline = entry.path() / "cmdline";
    // Entries of /proc without a cmdline file, such as meminfo, are not processes. The error code
    // also covers a process that ends while it is being looked at.
    if (!std::filesystem::is_regular_file(cmdline, bad)) continue;
    std::string text;
    // A process can end between the check above and this read; it is then skipped, since a process
    // that is gone does not count.
    try {
      text = ruvo_testing::read_file(cmdline);
    } catch (...) {
      continue;
    }
    // The command line holds its arguments separated by zero bytes. The search runs over those,
    // but the marker has to lie within one argument to be found.
    if (text.find(marker) != std::string::npos) ++found;
  }
  return found;
}

}  // namespace

TEST_F(Checks, PassesTheCleanedPathsAndTranslatesTheFindings) {
  // The language is set before the call because the findings are translated while the answer is
  // made; the German texts below depend on it.
  speak("DEU");
  // The text holds one path per line. The carriage return, the blank line and the outer spaces go,
  // while the space inside "Vehicles/B b.bus" stays, so two paths come out of three lines.
  const json answer = ok("content_check", {{"path", "Maps/A\r\n\n   Vehicles/B b.bus  \n"}, {"deep", true}});
  // The fake engine reports the arguments it was started with. Each path is an argument of its
  // own, directly after --check and before --root, and --deep comes last.
  EXPECT_EQ(answer["arguments"],
            (json{"--check", "Maps/A", "Vehicles/B b.bus", "--root", game_.string(), "--deep"}));
  EXPECT_EQ(answer["no_guard"], "1");
  // This stops the test before the index below could reach into a shorter list.
  ASSERT_EQ(answer["findings"].size(), 2U);
  EXPECT_EQ(answer["findings"][0],
            (json{{"level", "warning"}, {"part", "Maps/A"}, {"text", "Die Datei fehlt."}, {"what", "Textur"},
                  {"hint", "Neu installieren; Pfad pruefen"}}));

  // A text of blank lines leaves no path at all, so --root follows --check directly. Without
  // "deep" in the arguments no --deep is passed.
  EXPECT_EQ(ok("content_check", {{"path", "  \n \n"}})["arguments"], (json{"--check", "--root", game_.string()}));
  EXPECT_EQ(ok("model_check", {{"bus", "Vehicles/B.bus"}})["arguments"],
            (json{"--check", "Vehicles/B.bus", "--root", game_.string()}))
      << "never --deep";
}

TEST_F(Checks, APathLineThatLooksLikeAnOptionIsRefused) {
  // The second text begins with a good path and hides the option on its second line behind two
  // spaces. It is refused too, so the rule holds for each line after trimming, and one bad line
  // refuses the whole call.
  for (const char* path : {"-x", "Maps/A\n  --root /elsewhere", "--deep"}) {
    // The expected start ends with the first dash of the refused path, which the three cases
    // share; what follows differs from case to case.
    EXPECT_TRUE(error("content_check", {{"path", path}}).starts_with("a path to check cannot begin with \"-\": -"))
        << path;
  }
  EXPECT_TRUE(error("model_check", {{"bus", "--export-diagnostics"}}).starts_with("a path to check cannot begin"));
}

TEST_F(Checks, AnswersTheLastJsonLineOrSaysWhyThereIsNone) {
  // A row expects either an answer or an error: where the answer is set the error text stays empty
  // and is not looked at. The variables belong to their row alone.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    std::optional<json> answer;
    std::string error;
  };
  // A JSON object counts as the answer even with exit code 3, and findings of an unexpected shape
  // pass through unchanged. A list such as [1] is valid JSON but no answer. Without an answer the
  // trimmed error stream stands in the parentheses, so "  no content  " becomes (no content). The
  // 40000 brackets must end in an error at 256 levels and not in a stack that runs out.
  const Case cases[] = {
      {"findings not a list", {{"FAKE_KELVARA_CHECK_JSON", R"({"findings": 3, "text": "The file is missing."})"}},
       json{{"findings", 3}, {"text", "The file is missing."}}, ""},
      {"other findings kept", {{"FAKE_KELVARA_CHECK_JSON", R"({"findings": [5, {"text": 7}]})"}},
       json{{"findings", {5, {{"text", 7}}}}}, ""},
      {"failing exit with an answer", {{"FAKE_KELVARA_CHECK_JSON", " \t{\"a\": 1} "}, {"FAKE_KELVARA_EXIT", "3"}},
       json{{"a", 1}}, ""},
      {"a list is no answer", {{"FAKE_KELVARA_CHECK_JSON", "[1]"}}, std::nullopt, "the game gave no answer ()"},
      {"stderr only", {{"FAKE_KELVARA_CHECK", "stderr"}, {"FAKE_KELVARA_CHECK_STDERR", "  no content  "}},
       std::nullopt, "the game gave no answer (no content)"},
      {"empty stderr", {{"FAKE_KELVARA_CHECK", "stderr"}, {"FAKE_KELVARA_CHECK_STDERR", ""}}, std::nullopt,
       "the game gave no answer ()"},
      {"not JSON", {{"FAKE_KELVARA_CHECK_JSON", "{broken"}}, std::nullopt, "[json.exception.parse_error"},
      {"nested past the limit",
       {{"FAKE_KELVARA_CHECK_JSON", "{\"a\": " + std::string(40000, '[') + std::string(40000, ']') + "}"}},
       std::nullopt, "the JSON text nests deeper than 256 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The variables have to stay set until the call is over and must be gone before the next row.
    // The pointers let the vector grow without moving a ScopedEnv.
    std::vector<std::unique_ptr<ScopedEnv>> env;
    for (const auto& [name, value] : c.env) env.push_back(std::make_unique<ScopedEnv>(name, value));
    // The plain call is used here because the row decides whether success or failure is expected.
    auto answer = call("content_check", {{"path", "Maps/A"}}, host_);
    if (c.answer) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(*answer, *c.answer);
    } else {
      ASSERT_FALSE(answer);
      // Only the start is compared, since the parser adds its own details after it.
      EXPECT_TRUE(answer.error().starts_with(c.error)) << answer.error();
    }
  }
}

TEST_F(Checks, WithoutEngineOrGameFolder) {
  {
    const std::filesystem::path bad = home_.path() / "bad" / "kelvara";
    // The literal is split because E is a hexadecimal digit and would otherwise become part of the
    // \x7f escape. The five bytes are the ELF mark and a question mark, so the file looks like a
    // program but cannot be run.
    ruvo_testing::write_file(bad, std::string("\x7f" "ELF?", 5));
    // With the right to execute it, the start fails because of the content and not because of a
    // missing permission.
    std::filesystem::permissions(bad, std::filesystem::perms::owner_all);
    ScopedEnv not_a_program("KELVARA_BIN", bad.string());
    EXPECT_TRUE(error("content_check", {{"path", "x"}}).starts_with("the game " + bad.string() + " cannot start: "));
  }
  {
    // No value means the variable is unset for this block. The two commands word the same lack
    // differently: the check adds where to set the program, the package does not.
    ScopedEnv no_engine("KELVARA_BIN", std::nullopt);
    EXPECT_EQ(error("content_check", {{"path", "x"}}), "the game program was not found: set it under Setup");
    EXPECT_EQ(error("support_package"), "the game program was not found");
  }
  ScopedEnv no_root("RUVO_ROOT", std::nullopt);
  // Unsetting the variable is not enough: the file in the home folder and the folder remembered
  // from earlier calls could still supply a game folder.
  std::filesystem::remove(home_.path() / ".kelvara-root");
  ruvo_launcher_lib::forget_found_root();
  EXPECT_EQ(error("content_check", {{"path", "x"}}), "no RUVO 2 folder configured (set it under Setup)");
}

// With no answer prepared in the test host the engine writes the package; once one is prepared,
// that answer decides, whether it is a path or an error.
TEST_F(Checks, SupportPackageByTheHostOrByTheEngine) {
  const std::string prefix = (data() / "support-").string();
  const json written = ok("support_package");
  ASSERT_TRUE(written.is_string());
  const std::string path = written.get<std::string>();
  EXPECT_TRUE(path.starts_with(prefix) && path.ends_with(".zip")) << path;
  // What is left between the prefix and the four characters of ".zip" must be digits:
  // "support-12.zip" leaves "12".
  const std::string secs = path.substr(prefix.size(), path.size() - prefix.size() - 4);
  EXPECT_TRUE(!secs.empty() && secs.find_first_not_of("0123456789") == std::string::npos) << secs;
  EXPECT_TRUE(std::filesystem::exists(path));
  // The host was asked once, although the engine wrote the file in the end.
  ASSERT_EQ(host_.support_package_paths().size(), 1U);
  EXPECT_EQ(host_.support_package_paths()[0].string().substr(0, prefix.size()), prefix);

  for (const char* mode : {"none", "fail"}) {
    ScopedEnv diag("FAKE_KELVARA_DIAG", mode);
    // An older package must not pass for a new one if the digits in the name come out the same. In
    // the second round there is nothing to remove, which is no error.
    std::filesystem::remove(path);
    EXPECT_EQ(error("support_package"), "the game could not write the support package") << mode;
  }

  // The host's path is answered as it stands; no file of that name is made here.
  host_.answer_support_package(Answer<std::filesystem::path>(home_.path() / "by-host.zip"));
  EXPECT_EQ(ok("support_package"), (home_.path() / "by-host.zip").string());
  host_.answer_support_package(Answer<std::filesystem::path>(tl::unexpected(std::string("the disk is full"))));
  EXPECT_EQ(error("support_package"), "the disk is full");
}

// An engine that never ends is ended at the command's limit (shortened here),
// the command answers that it did not finish, and no engine is left running.
TEST_F(Checks, AStuckEngineIsEndedAtItsLimit) {
  // Half a second keeps the test short; the messages below state this limit as 1 seconds.
  ScopedEnv limit("KELVARA_ENGINE_TIME_LIMIT", "0.5");
  ScopedEnv stuck("FAKE_KELVARA_SLEEP_MS", "600000");
  // An engine that ignores SIGTERM does not end when asked politely, so ending it takes a signal
  // that cannot be ignored.
  ScopedEnv deaf("FAKE_KELVARA_SIGTERM", "ignore");
  EXPECT_EQ(error("content_check", {{"path", "Maps/A"}}), "the game did not finish the check within 1 seconds and was ended");
  EXPECT_EQ(error("model_check", {{"bus", "Vehicles/B.bus"}}),
            "the game did not finish the check within 1 seconds and was ended");
  EXPECT_EQ(error("support_package"), "the game did not finish the support package within 1 seconds and was ended");
  // The check engines carry the game folder in --root and the package engine carries its output
  // path, hence two markers. The count follows the answers at once, so an engine must be gone by
  // the time its command answers.
  EXPECT_EQ(processes_naming(game_.string()), 0) << "a check engine is still running";
  EXPECT_EQ(processes_naming(data().string() + "/support-"), 0) << "a package engine is still running";
}
