/*
 * Checks what can be learned from a game log after the game has ended: whether it crashed and with
 * which message, why a LAN session was cut, and whether it died compiling on Vulkan. The CrashLog
 * tests write small logs to a temporary file and hand its path to crash_of or disconnect_of, which
 * look at the last session only. A crash yields a short message and a longer tail, both redacted.
 * The FakeEngine tests then run a real child process and feed the log it writes to the same
 * functions, so the scripted endings and the analysis must agree on their phrases.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <thread>

#include "ruvo_launcher_lib/drives/crash.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fake_kelvara.hpp"
#include "ruvo_testing/fixtures.hpp"

using namespace ruvo_launcher_lib::crash;
using ruvo_testing::ScopedEnv;
using ruvo_testing::TempDir;
using Lines = std::vector<std::string>;

namespace {

std::string text_of(const Lines& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Log analysis with the redaction of a fixed home folder, so that only the
// fixture decides what is replaced.
class CrashLog : public ::testing::Test {
 protected:
  ScopedEnv profile_{"USERPROFILE", std::nullopt};
  ScopedEnv home_{"HOME", "/home/tester"};
  TempDir dir_;

  // Each call replaces the same game.log, so a test can analyse several logs one after the other.
  std::filesystem::path write(const std::string& bytes) {
    const auto path = dir_ / "game.log";
    ruvo_testing::write_file(path, bytes);
    return path;
  }
  std::optional<Crash> crash(const Lines& lines) { return crash_of(write(text_of(lines))); }
};

// Filler lines of exactly 100 bytes with the LF.
std::string filler(std::size_t count, const char* tag) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    std::string line = std::string("[00:00:00 INFO kelvara] ") + tag + " " + std::to_string(i) + " ";
    // Pads with dots to 99 bytes, and the LF makes 100, so a count of lines converts directly into
    // a distance in the file.
    line.resize(99, '.');
    out += line + "\n";
  }
  return out;
}

}  // namespace

// The order of precedence matters here: a restart with safer graphics cancels everything, a lost
// device counts even if the game then ends in order, and an orderly end outweighs a plain ERROR
// line. Only lines after the last "starting the game" are weighed.
TEST_F(CrashLog, PhrasesDecideWhetherAndWhereItCrashed) {
  struct Case {
    const char* what;
    Lines lines;
    std::optional<std::string> message;
  };
  const std::string start = "[t INFO k] starting the game: M";
  // The message is the crash line without its head, joined by single blanks with the trimmed lines
  // that follow. A blank line, a stack frame, a new headed line or the limit of six ends it. So
  // "12:00:01 [render] ERROR device failed" and "  at step 2" become "ERROR device failed at step
  // 2", and "more" after the blank line is dropped.
  const Case cases[] = {
      {"safer graphics is never a crash",
       {start, "[t ERROR k] x ERROR y", "[t WARN k] starting again with safer graphics"}, std::nullopt},
      {"lost device beats an orderly end",
       {start, "[t ERROR r] the graphics device was lost", "[t INFO k] game ends"},
       "the graphics device was lost"},
      {"orderly end with a harmless error", {start, "[t INFO k] x ERROR the game goes on", "[t INFO k] game ends"},
       std::nullopt},
      {"orderly end outweighs a plain error", {start, "[t ERROR k] bad ERROR thing", "[t INFO k] game ends"},
       std::nullopt},
      {"errors that do not stop the game are skipped",
       {start, "[t] a ERROR first", "[t] b ERROR could not be recorded", "[t] c ERROR left out"}, "a ERROR first"},
      {"last crash line wins",
       {start, "[t] x ERROR one", "[t] the game stopped on an error: two"}, "the game stopped on an error: two"},
      {"an earlier session's crash does not count",
       {start, "[t] the game stopped on an error: old", start, "[t INFO k] loading"}, std::nullopt},
      {"no session line: the whole window is the session", {"[t] x ERROR y"}, "x ERROR y"},
      {"continuation lines join the message",
       {start, "12:00:01 [render] ERROR device failed", "  at step 2", "", "more"}, "ERROR device failed at step 2"},
      {"a stack frame ends the message", {start, "[t] the game stopped on an error: boom", "  why", "   0: some frame"},
       "the game stopped on an error: boom why"},
      {"a new message line ends it", {start, "[t] the game stopped on an error: boom", "[t] next"},
       "the game stopped on an error: boom"},
      {"at most six continuation lines",
       {start, "[t] the game stopped on an error", "1", "2", "3", "4", "5", "6", "7"},
       "the game stopped on an error 1 2 3 4 5 6"},
      {"a line without a head is taken whole", {"  the game stopped on an error somewhere  "},
       "the game stopped on an error somewhere"},
      {"nothing wrong", {start, "[t INFO k] driving"}, std::nullopt},
      {"empty log", {}, std::nullopt},
      {"CR LF line ends", {start + "\r", "[t] the game stopped on an error\r", "  here\r"},
       "the game stopped on an error here"},
  };
  for (const Case& c : cases) {
    auto got = crash(c.lines);
    // Stops the test on a mismatch, so that both optionals are known to hold a value when they are
    // read below.
    ASSERT_EQ(got.has_value(), c.message.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(got->what, *c.message) << c.what;
    }
  }
}

// The tail starts with the system, adapter and command line entries in that fixed order, whatever
// their order in the log, and the last one of a kind wins ("Linux x", not "old"). The gap line and
// the end of the log follow. Without such entries the gap is left out too.
TEST_F(CrashLog, TailHoldsContextGapAndEndOfLog) {
  auto got = crash({"[t] command line: --map M", "[t] system: old", "[t] graphics adapter: GPU",
                    "[t] system: Linux x", "[t] starting the game: M", "[t] the game stopped on an error"});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->tail,
            "[t] system: Linux x\n[t] graphics adapter: GPU\n[t] command line: --map M\n...\n"
            "[t] command line: --map M\n[t] system: old\n[t] graphics adapter: GPU\n[t] system: Linux x\n"
            "[t] starting the game: M\n[t] the game stopped on an error");

  auto bare = crash({"[t] the game stopped on an error"});
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->tail, "[t] the game stopped on an error");
}

TEST_F(CrashLog, OnlyTheLast64KiBAreSearchedButContextComesFromTheWholeFile) {
  // 200,000 bytes: a system line at the very start, a crash far before the
  // window, then a crash near the end.
  std::string log = "[t] system: very first line\n";
  log += "[t] starting the game: M\n[t] the game stopped on an error: too early\n";
  // 1,995 lines of 100 bytes put the first crash far outside the 64 KiB window, while the 20 lines
  // after the late crash keep that one inside.
  log += filler(1995, "a");
  log += "[t] the game stopped on an error: late\n";
  log += filler(20, "b");
  const auto path = write(log);
  auto got = crash_of(path);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->what, "the game stopped on an error: late");
  const std::string gap = std::string("\n") + std::string(kGap) + "\n";
  ASSERT_NE(got->tail.find(gap), std::string::npos);
  EXPECT_EQ(got->tail.substr(0, got->tail.find(gap)), "[t] system: very first line");
  const std::string end = got->tail.substr(got->tail.find(gap) + gap.size());
  // 149 line feeds separate 150 lines, as the final one is dropped: 20 of filler b, the crash line
  // and 129 of filler a.
  EXPECT_EQ(std::count(end.begin(), end.end(), '\n'), 149);
  std::string last_line = "[00:00:00 INFO kelvara] b 19 ";
  last_line.resize(99, '.');
  EXPECT_EQ(end.substr(end.rfind('\n') + 1), last_line);

  // The crash line outside the window is not seen.
  std::string old = "[t] starting the game: M\n[t] the game stopped on an error: too early\n" + filler(700, "c");
  // 700 filler lines are 70,000 bytes, more than the 65,536 of the window. What is left holds
  // neither a session line nor a crash phrase.
  EXPECT_FALSE(crash_of(write(old)));
}

TEST_F(CrashLog, ContextLinesAreFoundAcrossReadBoundariesAndKeptBounded) {
  // Larger than one read of the whole-file scan, with the phrase placed just
  // before, across and after the first boundary.
  constexpr std::size_t kBoundary = 1 << 20;
  for (std::size_t before : {1, 2, 5, 10, 26, 27, 28, 40}) {
    // The word "system" starts at kBoundary - before + 2. With 2 it begins exactly on the
    // boundary, with 5 it is split after three letters, with 10 the blank after its colon is the
    // last byte of the first read, and from 26 on the whole line lies in front.
    std::string log(kBoundary - before - 3, 'x');
    log += "\n[t] system: straddling\n";
    // The long run of y pushes the system line out of the end window, so it can only be found by
    // the scan of the whole file.
    log += std::string(kBoundary, 'y') + "\n[t] starting the game: M\n[t] the game stopped on an error\n";
    auto got = crash_of(write(log));
    ASSERT_TRUE(got) << before;
    EXPECT_TRUE(got->tail.starts_with("[t] system: straddling\n...\n")) << before;
  }
  // A context line longer than the window is kept up to the window's size.
  std::string huge = "[t] command line: " + std::string(200000, 'a');
  auto got = crash({huge, "[t] the game stopped on an error"});
  ASSERT_TRUE(got);
  // The first line feed sits right after the kept part, so its position is the length of the
  // shortened command line.
  EXPECT_EQ(got->tail.find('\n'), kWindowBytes);
}

// The message and the tail are both redacted: names given on the command line, in chat and in
// connection lines, addresses, driver files and home folders. The tester's own home becomes "~",
// another user's keeps its path with the name replaced.
TEST_F(CrashLog, ReportIsRedactedAndCut) {
  auto got = crash({"[t] command line: --map M --lan-name Ann --lan-join 10.0.0.9", "[t] starting the game: M",
                    "[t] 12:00 LAN chat Ann: meet me at home", "[t] connected to 'Ann' at 10.0.0.9",
                    "[t] the game stopped on an error in /home/tester/Drivers/Max.rdr",
                    "  while reading /home/someone/file"});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->what, "the game stopped on an error in ~/Drivers/<driver>.rdr while reading /home/<user>/file");
  EXPECT_EQ(got->tail.find("Ann"), std::string::npos) << got->tail;
  EXPECT_NE(got->tail.find("[t] 12:00 LAN chat (left out of the report)\n"), std::string::npos);
  EXPECT_NE(got->tail.find("--lan-name <player> --lan-join <address>\n...\n"), std::string::npos);

  std::string long_line = "[t] the game stopped on an error ";
  for (int i = 0; i < 700; ++i) long_line += "\xC3\xA9";  // é, two bytes each
  long_line += "\xFF";
  auto cut = crash({long_line});
  ASSERT_TRUE(cut);
  const std::string expected = "the game stopped on an error ";
  std::string want = expected;
  // The limit is 600 characters, not bytes: 29 of plain text and 571 of the 700 é, which makes
  // 1,171 bytes. Cutting by bytes would lose more and could split an é.
  for (std::size_t i = expected.size(); i < 600; ++i) want += "\xC3\xA9";
  EXPECT_EQ(cut->what, want);
  // The bad byte comes after all 700 é, so finding its replacement also shows that the tail is not
  // cut at 600 characters.
  EXPECT_NE(cut->tail.find("\xEF\xBF\xBD"), std::string::npos);  // invalid bytes read as U+FFFD
}

TEST_F(CrashLog, UnreadableLogGivesNothing) {
  EXPECT_FALSE(crash_of(dir_ / "missing.log"));
  EXPECT_FALSE(disconnect_of(dir_ / "missing.log"));
  // A folder exists but cannot be read as a log, which must give the same empty answer as a
  // missing file.
  std::filesystem::create_directories(dir_ / "folder.log");
  EXPECT_FALSE(crash_of(dir_ / "folder.log"));
  EXPECT_FALSE(disconnect_of(dir_ / "folder.log"));
}

// Unlike a plain error, a disconnect still counts when the game ends in order afterwards. The
// reason is trimmed and cut to 300 characters, and a blank one gets a fixed text.
TEST_F(CrashLog, DisconnectReasonOfTheLastSession) {
  const std::string start = "[t] starting the game: M";
  const std::string lan = "[t WARN net] LAN: disconnected from the server: ";
  struct Case {
    const char* what;
    Lines lines;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {"reason trimmed", {start, lan + " kicked: Bob's rules  ", "[t] game ends"}, "kicked: Bob's rules"},
      {"blank reason", {start, lan + "   "}, "sent away by the host"},
      {"long reason cut", {start, lan + std::string(500, 'r')}, std::string(300, 'r')},
      {"last line of the session wins", {start, lan + "first", lan + "second"}, "second"},
      {"earlier session only", {start, lan + "old", start, "[t] game ends"}, std::nullopt},
      {"none", {start, "[t] game ends"}, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(disconnect_of(write(text_of(c.lines))), c.reason) << c.what;
  }
}

// The last line that is not blank must be about compiling or cloud noise, so "bus loaded" after it
// gives false. Vulkan must be named as the renderer or backend in use; an adapter that merely
// mentions it does not count.
TEST(VulkanDeath, NeedsBothCompilingAtTheEndAndVulkan) {
  struct Case {
    const char* tail;
    bool expected;
  };
  const Case cases[] = {
      {"[t] renderer: ready (Vulkan 1.3)\n[t] renderer: compiling pipelines\n\n  \n", true},
      {"[t] graphics: backend vulkan\n[t] cloud noise made", true},
      {"[t] opening graphics device (Vulkan)\n...\n[t] compiling renderer pipelines 3/9", true},
      {"[t] renderer: ready (Vulkan 1.3)\n[t] renderer: compiling\n[t] bus loaded", false},
      {"[t] renderer: ready (OpenGL)\n[t] renderer: compiling pipelines", false},
      {"[t] graphics adapter: Vulkan-capable\n[t] renderer: compiling", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(died_compiling_on_vulkan(c.tail), c.expected) << c.tail;
}

TEST(FakeEngine, EndingsAreAnalysedAsTheirPhrasesSay) {
  TempDir dir;
  ScopedEnv home("HOME", "/home/tester");
  const auto log = dir / "game.log";
  struct Case {
    const char* end;
    bool crashed;
    std::optional<std::string> disconnected;
  };
  const Case cases[] = {
      {"normal", false, std::nullopt},       {"error", true, std::nullopt},
      {"lost-device", true, std::nullopt},   {"disconnect", false, "kicked for testing"},
      {"safer-graphics", false, std::nullopt}, {"silent", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto code = ruvo_testing::run_fake_kelvara(
        {"--map", "M", "--lan-name", "Ann Lee"},
        {{"FAKE_KELVARA_END", c.end}, {"FAKE_KELVARA_REASON", "kicked for testing"}, {"FAKE_KELVARA_EXIT", "3"},
         {"RUVO_INSTANCE", "1-2-3"}},
        log);
    // The exit code is 3 for every ending, even "normal", so the verdicts below can only come from
    // the log.
    EXPECT_EQ(code, 3) << c.end;
    const auto crash = crash_of(log);
    EXPECT_EQ(crash.has_value(), c.crashed) << c.end;
    EXPECT_EQ(disconnect_of(log), c.disconnected) << c.end;
    if (crash && std::string_view(c.end) == "error") {
      EXPECT_EQ(crash->what, "the game stopped on an error: scripted failure at fake step 1");
      EXPECT_NE(crash->tail.find("] system: fake-kelvara test engine\n"), std::string::npos);
      // The whole name "Ann Lee" is replaced, including the part after the blank.
      EXPECT_NE(crash->tail.find("] command line: --map M --lan-name <player>\n...\n"), std::string::npos);

    }
  }
  const std::string text = ruvo_testing::read_file(log);
  // The log itself keeps the name as given; redaction happens only when the log is analysed.
  EXPECT_NE(text.find("] arguments: [\"--map\",\"M\",\"--lan-name\",\"Ann Lee\"]\n"), std::string::npos);
  EXPECT_NE(text.find("] instance: 1-2-3\n"), std::string::npos);
}

TEST(FakeEngine, WritesLanStatusAndEndsOrIgnoresSigterm) {
  TempDir dir;
  const auto log = dir / "game.log";
  const auto lan = dir / "lan";
  // The sleep of ten minutes keeps the process alive until a signal arrives, and @PID@ is filled
  // in by the fake with its own process id.
  const ruvo_testing::EnvVars base = {{"RUVO_INSTANCE", "9-9-0"},
                                      {"FAKE_KELVARA_LAN_DIR", lan.string()},
                                      {"FAKE_KELVARA_LAN_STATUS", R"({"pid":@PID@,"role":"host"})"},
                                      {"FAKE_KELVARA_SLEEP_MS", "600000"},
                                      {"FAKE_KELVARA_EXIT", "4"}};
  // The status file is the sign that the fake is up, so no signal is sent before it exists.
  const auto wait_started = [&] {
    while (!std::filesystem::exists(lan / "9-9-0.json")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };

  const pid_t polite = ruvo_testing::spawn_fake_kelvara({}, base, log);
  wait_started();
  EXPECT_EQ(ruvo_testing::read_file(lan / "9-9-0.json"), "{\"pid\":" + std::to_string(polite) + ",\"role\":\"host\"}");
  ::kill(polite, SIGTERM);
  // 0 instead of the scripted 4 shows that the signal led to an orderly end of its own.
  EXPECT_EQ(ruvo_testing::wait_fake_kelvara(polite), 0);
  EXPECT_TRUE(ruvo_testing::read_file(log).ends_with("] game ends\n"));

  // Without this the next wait would be satisfied at once by the first process's file.
  std::filesystem::remove(lan / "9-9-0.json");
  auto stubborn_env = base;
  stubborn_env.emplace_back("FAKE_KELVARA_SIGTERM", "ignore");
  const pid_t stubborn = ruvo_testing::spawn_fake_kelvara({}, stubborn_env, log);
  wait_started();
  ::kill(stubborn, SIGTERM);
  // Gives a process that did react to the signal time to end before it is looked at.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int status = 0;
  // With WNOHANG, waitpid returns 0 for a child that has not ended and leaves it to be collected
  // by the wait below.
  EXPECT_EQ(::waitpid(stubborn, &status, WNOHANG), 0);  // still running
  ::kill(stubborn, SIGKILL);
  // A process killed by a signal has no exit code, hence the empty result.
  EXPECT_EQ(ruvo_testing::wait_fake_kelvara(stubborn), std::nullopt);
}
