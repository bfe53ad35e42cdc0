/*
 * Tests the recovery side of the platform: the list of bad versions kept on disk, the list fetched
 * from a health address, atomic file replacement, the search for a staged program and its
 * self-test. The Guard cases install services that point at a temporary data folder, so marking a
 * version and reading it back meet in guard/bad-versions below it. The remote cases set
 * RUVO_HEALTH_URL to a file or a local server and compare what comes out of the JSON. The
 * self-test cases write small launchers that answer, fail or hang, and compare the error texts
 * word for word.
 */
#include "ruvo_platform/recovery.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ruvo_cfg/flags.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/http_server.hpp"
#include "ruvo_testing/stand_in_launcher.hpp"

namespace {

namespace fs = std::filesystem;
namespace recovery = ruvo_platform::recovery;
using ruvo_testing::StandInLauncher;
using ruvo_testing::write_stand_in_launcher;
using Strings = std::vector<std::string>;

// The services are process-wide, so TearDown puts an empty set back while data_ still exists; the
// folder goes only when the fixture is destroyed. The version given here turns up again in the
// user agent that the server test checks.
class Guard : public ::testing::Test {
 protected:
  void SetUp() override {
    ruvo_platform::services::install({[d = data_.path()] { return d; }, "0.3.59", {}});
  }
  void TearDown() override { ruvo_platform::services::install({}); }
  ruvo_testing::TempDir data_;
};

// RUVO_HEALTH_URL as a test sets it, read afresh.
class HealthAddress {
 public:
  // The variable has to be set before the flags are reset, so that the next read of the flag meets
  // the new value.
  explicit HealthAddress(const std::optional<std::string>& value) {
    env_.emplace("RUVO_HEALTH_URL", value);
    ruvo_cfg::flags::reset_for_tests();
  }
  // The optional lets the variable be restored before the flags are reset. Left to the member's
  // own destructor, it would be restored only after this body, and the reset would come too early.
  ~HealthAddress() {
    env_.reset();
    ruvo_cfg::flags::reset_for_tests();
  }

 private:
  std::optional<ruvo_testing::ScopedEnv> env_;
};

TEST_F(Guard, TheLocalListKeepsPlainVersionsNewestTwenty) {
  // Blanks around the text and a leading v of either case are taken off, so these three calls name
  // one version and leave one entry.
  recovery::mark_bad("  v0.3.60 \t");
  recovery::mark_bad("0.3.60");
  recovery::mark_bad("V0.3.60");
  recovery::mark_bad("");
  // After the blanks and the letters v nothing is left, so this is treated like the empty text and
  // not recorded.
  recovery::mark_bad("  vV ");
  EXPECT_EQ(recovery::bad_versions(), Strings{"0.3.60"});
  EXPECT_EQ(ruvo_testing::read_file(data_ / "guard" / "bad-versions"), "0.3.60\n");
  // More than one leading v is dropped. The next line shows that the whole text must match: 0.3.6
  // is only the beginning of the listed 0.3.60.
  EXPECT_TRUE(recovery::is_bad("vv0.3.60"));
  EXPECT_FALSE(recovery::is_bad("0.3.6"));
  EXPECT_FALSE(recovery::is_bad(""));

  // With 0.3.60 already listed this makes 21 entries for 20 places, so the oldest goes and 1.0.1
  // becomes the first.
  for (int i = 1; i <= 20; ++i) recovery::mark_bad("1.0." + std::to_string(i));
  const Strings list = recovery::bad_versions();
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front(), "1.0.1") << "the 21st entry drops the first";
  EXPECT_EQ(list.back(), "1.0.20");
  EXPECT_FALSE(recovery::is_bad("0.3.60"));
  EXPECT_EQ(std::distance(fs::directory_iterator(data_ / "guard"), fs::directory_iterator()), 1)
      << "no temporary file is left";
}

TEST_F(Guard, ReadingToleratesCarriageReturnsBlanksAndNoFile) {
  EXPECT_TRUE(recovery::bad_versions().empty());
  // One file mixes a CRLF ending, an empty line, blanks around a version and a last line without a
  // newline; each version must still come out bare.
  ruvo_testing::write_file(data_ / "guard" / "bad-versions", "0.1\r\n\n  0.2  \r\n0.3");
  EXPECT_EQ(recovery::bad_versions(), (Strings{"0.1", "0.2", "0.3"}));
  // A folder where the list belongs cannot be read: an empty list, and marking gives up quietly.
  fs::remove(data_ / "guard" / "bad-versions");
  fs::create_directories(data_ / "guard" / "bad-versions");
  recovery::mark_bad("0.4");
  EXPECT_TRUE(recovery::bad_versions().empty());
}

TEST_F(Guard, WriteAtomicReplacesTheFileThroughATemporaryOfThisProcess) {
  const fs::path target = data_ / "state.json";
  ruvo_testing::write_file(target, "old and longer");
  ASSERT_TRUE(recovery::write_atomic(target, "new"));
  EXPECT_EQ(ruvo_testing::read_file(target), "new");
  // The folder held only state.json before, so a count of one shows that the temporary file was
  // renamed and not left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(data_.path()), fs::directory_iterator()), 1);
  // A link where the temporary file goes is never written through.
  const fs::path victim = data_ / "victim";
  ruvo_testing::write_file(victim, "untouched");
  // The temporary name is the target's with its extension replaced by .tmp and the process id, so
  // the test can work out the name and occupy it first. The write must then fail instead of
  // following the link.
  fs::create_symlink(victim, data_ / ("state.tmp" + std::to_string(::getpid())));
  EXPECT_FALSE(recovery::write_atomic(target, "through a link"));
  EXPECT_EQ(ruvo_testing::read_file(victim), "untouched");
}

// A wrong shape gives an empty list and no error. Inside the array, entries that are blank or no
// text are skipped and the others are cleaned as in the local list: "v1.2" becomes 1.2 and "1.3 "
// becomes 1.3, while the number 3 is dropped.
TEST(GuardRemoteList, VersionsAreTextsOfTheBadArray) {
  const struct {
    const char* text;
    Strings versions;
  } cases[] = {
      {R"({"bad": ["v1.2", " ", 3, "1.3 "]})", {"1.2", "1.3"}},
      {R"({"bad": ["0.3.57", "v0.3.58"], "other": 1})", {"0.3.57", "0.3.58"}},
      {R"({"bad": "1.2"})", {}},
      {R"({"good": ["1.2"]})", {}},
      {R"(["1.2"])", {}},
      {"not JSON", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(recovery::broken_in(c.text), c.versions) << c.text;
}

TEST_F(Guard, TheRemoteListIsReadFromAFileOrAServer) {
  ruvo_testing::write_file(data_ / "health.json", R"({"bad": ["v2.0"]})");
  {
    HealthAddress address("file://" + (data_ / "health.json").string());
    EXPECT_EQ(recovery::listed_broken(), Strings{"2.0"});
  }
  {
    HealthAddress address("file://" + (data_ / "missing.json").string());
    EXPECT_EQ(recovery::health(), std::nullopt);
    EXPECT_TRUE(recovery::listed_broken().empty());
  }
  {
    HealthAddress address("");
    EXPECT_EQ(recovery::health(), std::nullopt) << "set to nothing: nothing to fetch";
  }
  ruvo_testing::http::Server server;
  server.route("/health.json", {.body = R"({"bad": ["1.5"]})"});
  // The redirect has to be followed, since only /health.json carries the list; its request count
  // below therefore counts whole fetches.
  server.route("/moved", {.location = "/health.json"});
  server.route("/gone", {.status = 404, .body = R"({"bad": ["1.6"]})"});
  server.route("/binary", {.body = "\xff\xfe{}"});
  {
    HealthAddress address(server.url("/moved"));
    EXPECT_EQ(recovery::listed_broken(), Strings{"1.5"});
    EXPECT_EQ(recovery::listed_broken(), Strings{"1.5"});
    EXPECT_EQ(server.count("/health.json"), 2u) << "fetched afresh by every call";
    const auto logged = server.requests();
    EXPECT_EQ(logged.back().header("user-agent"), "Kelvara/0.3.59 (guard)");
  }
  // A 404 gives no text even though its body is a well-formed list, and neither does a body that
  // is not valid UTF-8.
  for (const char* path : {"/gone", "/binary"}) {
    HealthAddress address(server.url(path));
    EXPECT_EQ(recovery::health(), std::nullopt) << path;
  }
}

// Its own suite: it waits for the guard's read time-out, beside the others.
TEST(GuardSilentServer, GivesAnEmptyListAfterTheReadTimeOut) {
  ruvo_testing::http::SilentHost silent;
  HealthAddress address("http://127.0.0.1:" + std::to_string(silent.port()) + "/health.json");
  const auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(recovery::listed_broken().empty());
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  // The time is recorded but not checked, so a slow machine cannot fail the test. What is checked
  // is that the call returns at all, and that it tried a single connection.
  RecordProperty("waited_ms", std::to_string(waited.count()));
  EXPECT_EQ(silent.connections(), 1u);
}

// The stage is changed step by step to show the order of preference: a plain file named kelvara
// wins over a bundle, a folder of that name is passed over, and the bundle's extension is matched
// in any case, as .APP shows.
TEST(StagedProgram, IsKelvaraOrTheFirstBundlesProgram) {
  ruvo_testing::TempDir stage;
  EXPECT_EQ(recovery::staged_program(stage / "missing"), std::nullopt);
  fs::create_directories(stage / "kelvara");
  EXPECT_EQ(recovery::staged_program(stage.path()), std::nullopt) << "a folder named kelvara is no program";
  ruvo_testing::write_file(stage / "Kelvara.APP" / "Contents" / "MacOS" / "kelvara", "#!");
  EXPECT_EQ(recovery::staged_program(stage.path()), stage / "Kelvara.APP" / "Contents" / "MacOS" / "kelvara");
  // The folder has to go first, because the launcher is written under the same name.
  fs::remove(stage / "kelvara");
  write_stand_in_launcher(stage.path(), StandInLauncher::silent);
  EXPECT_EQ(recovery::staged_program(stage.path()), stage / "kelvara");
}

class SelfTest : public ::testing::Test {
 protected:
  // The answer files go below a temporary folder of the test's own, so that
  // it can see none is left.
  ruvo_testing::TempDir temp_;
  // Declared after temp_, whose path it reads. Destruction runs the other way round, so TMPDIR is
  // restored before the folder it names is deleted.
  ruvo_testing::ScopedEnv tmpdir_{"TMPDIR", temp_.path().string()};
  ruvo_testing::TempDir stage_;
};

// An answer alone is not enough, and neither is a clean exit: the second launcher answers but ends
// with status 1, and the third gives no answer.
TEST_F(SelfTest, PassesOnlyWithTheAnswerAndSuccess) {
  const struct {
    StandInLauncher kind;
    std::optional<std::string> failure;
  } cases[] = {
      {StandInLauncher::answers, std::nullopt},
      {StandInLauncher::answers_then_fails, "it ended with exit status: 1"},
      {StandInLauncher::silent, "it did not answer its self-test"},
      {StandInLauncher::hangs, "no answer within 1 s"},
      {StandInLauncher::not_executable, "it could not be started: Permission denied"},
  };
  for (const auto& c : cases) {
    const fs::path program = write_stand_in_launcher(stage_.path(), c.kind);
    auto result = recovery::self_test(program, std::chrono::seconds(1));
    if (c.failure) {
      ASSERT_FALSE(result) << *c.failure;
      EXPECT_EQ(result.error().text(), "the new version does not start on this computer (" + *c.failure + ")");
    } else {
      EXPECT_TRUE(result) << result.error().text();
    }
    // Checked after every kind of ending, including the program that had to be stopped at the
    // limit.
    EXPECT_TRUE(fs::is_empty(temp_.path())) << "an answer file was left behind";
  }
}

TEST_F(SelfTest, TheProgramIsStartedFromAnotherFolderByARelativePath) {
  write_stand_in_launcher(stage_ / "bin", StandInLauncher::answers);
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process, so it is put back right after the call,
  // before the result is looked at and before stage_ is removed.
  fs::current_path(stage_.path());
  auto result = recovery::self_test("bin/kelvara", std::chrono::seconds(5));
  fs::current_path(before);
  EXPECT_TRUE(result) << result.error().text();
}

TEST_F(SelfTest, WithoutATemporaryFolderThereIsNoFileForTheAnswer) {
  const fs::path program = write_stand_in_launcher(stage_.path(), StandInLauncher::answers);
  // Overrides the fixture's TMPDIR for this test only and is undone first, as a local. The
  // launcher itself would answer, so the failure can only come from the missing folder.
  ruvo_testing::ScopedEnv nowhere("TMPDIR", (temp_ / "missing").string());
  auto result = recovery::self_test(program, std::chrono::seconds(1));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().reason.starts_with("no file for its answer: ")) << result.error().reason;
}

// The one case at the install step's own limit; its own suite, so it runs beside the others.
TEST(SelfTestAtThirtySeconds, AHangingProgramIsKilledAtTheLimit) {
  ruvo_testing::TempDir stage;
  const fs::path program = write_stand_in_launcher(stage.path(), StandInLauncher::hangs);
  auto result = recovery::self_test(program, std::chrono::seconds(30));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "the new version does not start on this computer (no answer within 30 s)");
}

}  // namespace
