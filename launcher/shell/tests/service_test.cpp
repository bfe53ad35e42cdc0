/*
 * Drives the preview service with a fake child program that logs its requests and behaves as their
 * fields or its environment tell it: late, silent, crashing or deaf. A call to service::renderer
 * numbers the request, starts a child if one is needed, writes the line and waits for the answer
 * with that id or for its time limit. A new child is first sent the last "look" again. The service
 * is shared by the whole process, so tests that depend on an open request wait until
 * waiting_for_tests() counts it before they go on.
 */
#include <signal.h>

#include <chrono>
#include <future>
#include <fstream>
#include <thread>
#include <vector>

#include "shell_home.hpp"

using namespace kelvara_launcher_app;
using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::seconds;
namespace fs = std::filesystem;

namespace {

// The request log of the fake service: its start lines and every request, as received.
std::vector<std::string> logged(const fs::path& home) {
  std::vector<std::string> out;
  // Before a child has started there is no file; the result is then an empty list, which the
  // polling loops rely on.
  std::ifstream in(home / "requests.log");
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<json> requests(const fs::path& home) {
  std::vector<json> out;
  for (const std::string& line : logged(home)) {
    // Start lines are not JSON and must be left out before parsing.
    if (!line.starts_with("start ")) out.push_back(json::parse(line));
  }
  return out;
}

// Signal 0 sends nothing and only asks whether the process exists. A zombie still exists, so this
// turns true only once the child has been reaped too.
bool gone(pid_t pid) { return ::kill(pid, 0) != 0; }

ruvo_launcher_api::Bytes as_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The bytes the fake child sends when a request gives a number for "bytes". They repeat every 251
// and include line feeds (10).
ruvo_launcher_api::Bytes pattern(std::size_t n) {
  ruvo_launcher_api::Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i % 251);
  return out;
}

}  // namespace

class PreviewService : public ShellHome {};

TEST_F(PreviewService, IdsStartAtOneAndOutOfOrderAnswersReachTheirCallers) {
  std::vector<std::future<ruvo_launcher_api::Answer<ruvo_launcher_api::RendererAnswer>>> calls;
  // Earlier requests answer later, so the answers arrive in reverse order.
  for (int i = 0; i < 4; ++i) {
    // The delays are 1000, 800, 600 and 400 ms, so the last request is answered first.
    calls.push_back(std::async(std::launch::async, [i] {
      return service::renderer(json{{"cmd", "tag"}, {"delay_ms", 1000 - 200 * i}, {"reply", {{"tag", i}}}},
                               seconds(30));
    }));
    // One at a time on the wire, so that the i-th call carries id i + 1.
    while (requests(home_.path()).size() < static_cast<std::size_t>(i + 1)) std::this_thread::sleep_for(milliseconds(2));
  }
  for (int i = 0; i < 4; ++i) {
    auto answer = calls[i].get();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->value["tag"], i);
    EXPECT_EQ(answer->value["id"], i + 1);
  }
  const auto sent = requests(home_.path());
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0]["id"], 1);
  // The search from position 6 skips "start " and finds the blank after the next word; what
  // follows is the environment the child reports.
  EXPECT_EQ(logged(home_.path())[0].substr(logged(home_.path())[0].find(' ', 6)), " RUST_LOG=info");
  EXPECT_NE(ruvo_testing::read_file(data() / "launcher.log").find("launcher service started: " + ruvo_testing::fake_kelvara().string()),
            std::string::npos);
  EXPECT_EQ(ruvo_testing::read_file(data() / "launcher-service.log"), "fake service: started\n");
}

TEST_F(PreviewService, AnswersCarryExactlyTheirBytesAndGarbageLinesAreSkipped) {
  struct Case {
    const char* name;
    json request;
    ruvo_launcher_api::Bytes bytes;
  };
  // The announced length, not a line feed, ends a payload: the first case is 7 bytes with three
  // line feeds in them. In the last case the id is the text "2", so that answer belongs to no
  // caller and its length must not reach the real one.
  const std::vector<Case> cases = {
      {"line feeds inside", {{"cmd", "frame"}, {"bytes", "ab\ncd\n\n"}}, as_bytes("ab\ncd\n\n")},
      {"a whole frame", {{"cmd", "frame"}, {"bytes", 300'000}}, pattern(300'000)},
      {"len 0", {{"cmd", "frame"}, {"bytes", 0}}, {}},
      {"no len", {{"cmd", "look"}}, {}},
      {"garbage before", {{"cmd", "look"}, {"garbage", "not json {"}, {"bytes", "xy"}}, as_bytes("xy")},
      {"an id that is no number", {{"cmd", "odd"}, {"garbage", R"({"id":"2","len":3})" "\nabc"}}, {}},
  };
  for (const Case& c : cases) {
    auto answer = service::renderer(c.request, seconds(30));
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    EXPECT_EQ(answer->bytes, c.bytes) << c.name;
    EXPECT_TRUE(answer->value["ok"].get<bool>()) << c.name;
  }
}

// The payload "a\nb" has to be dropped together with its answer line. Left in the stream, it would
// be read as further lines.
TEST_F(PreviewService, ALateAnswerIsDroppedWholeAndATimedOutCallerLeavesNoEntry) {
  // Its answer names an id nobody waits for; the caller gives up.
  auto late = service::renderer(json{{"cmd", "slow"}, {"reply", {{"id", 999}}}, {"bytes", "a\nb"}}, milliseconds(300));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "the preview helper did not answer");
  EXPECT_EQ(service::waiting_for_tests(), 0u);

  auto silent = service::renderer(json{{"cmd", "slow"}, {"silent", true}}, milliseconds(100));
  ASSERT_FALSE(silent);
  EXPECT_EQ(service::waiting_for_tests(), 0u);

  auto next = service::renderer(json{{"cmd", "frame"}, {"bytes", "zz"}}, seconds(30));
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next->bytes, as_bytes("zz"));
}

TEST_F(PreviewService, AFailedAnswerGivesItsOwnText) {
  // Only the boolean false is a failure: the text "false" passes, and an error that is not text is
  // replaced by the general message.
  const std::vector<std::pair<json, std::optional<std::string>>> cases = {
      {{{"ok", false}, {"error", "no such bus"}}, "no such bus"},
      {{{"ok", false}}, "the preview helper failed"},
      {{{"ok", false}, {"error", 5}}, "the preview helper failed"},
      {{{"ok", "false"}, {"error", "ignored"}}, std::nullopt},
  };
  for (const auto& [reply, text] : cases) {
    auto answer = service::renderer(json{{"cmd", "look"}, {"reply", reply}}, seconds(30));
    if (text) {
      ASSERT_FALSE(answer) << reply.dump();
      EXPECT_EQ(answer.error(), *text);
    } else {
      EXPECT_TRUE(answer) << reply.dump();
    }
  }
}

TEST_F(PreviewService, ACrashFailsEveryWaiterAtOnceAndTheNextChildSeesTheLookFirst) {
  // This look is the one the service keeps and sends to the next child.
  ASSERT_TRUE(service::renderer(json{{"cmd", "look"}, {"bus", "Citaro"}}, seconds(30)));
  const pid_t first = *service::child_for_tests();

  const auto began = std::chrono::steady_clock::now();
  std::vector<std::future<ruvo_launcher_api::Answer<ruvo_launcher_api::RendererAnswer>>> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(std::async(std::launch::async,
                                 [] { return service::renderer(json{{"cmd", "warm"}, {"silent", true}}, seconds(60)); }));
  }
  while (service::waiting_for_tests() < 3) std::this_thread::sleep_for(milliseconds(5));
  // Three silent requests are open by now, so the crash has to fail four callers in all.
  auto crashed = service::renderer(json{{"cmd", "route"}, {"crash", true}}, seconds(60));
  ASSERT_FALSE(crashed);
  EXPECT_EQ(crashed.error(), "the preview helper did not answer");
  for (auto& w : waiting) {
    auto answer = w.get();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "the preview helper did not answer");
  }
  // Not their time limit: the end of the child's output woke them.
  EXPECT_LT(std::chrono::steady_clock::now() - began, seconds(30));

  auto again = service::renderer(json{{"cmd", "keyboard"}}, seconds(30));
  ASSERT_TRUE(again) << again.error();
  EXPECT_NE(*service::child_for_tests(), first);
  EXPECT_TRUE(gone(first));
  const auto sent = requests(home_.path());
  ASSERT_GE(sent.size(), 2u);
  // The last two lines of the log belong to the new child: the repeated look, then the request
  // that started it.
  EXPECT_EQ(sent[sent.size() - 2]["cmd"], "look");
  EXPECT_EQ(sent[sent.size() - 2]["bus"], "Citaro");
  EXPECT_EQ(sent.back()["cmd"], "keyboard");
}

TEST_F(PreviewService, AChildThatDiedBetweenRequestsIsReplaced) {
  // The count is kept per child: the first answers two requests and crashes on the third, while
  // its replacement sees just two.
  ruvo_testing::ScopedEnv crash("FAKE_SERVICE_CRASH_AFTER", "3");
  ASSERT_TRUE(service::renderer(json{{"cmd", "look"}}, seconds(30)));
  ASSERT_TRUE(service::renderer(json{{"cmd", "frame"}}, seconds(30)));
  // The caller gets the failure and the request is not sent again. The next call is what starts a
  // new child.
  EXPECT_FALSE(service::renderer(json{{"cmd", "frame"}}, seconds(30)));
  // The new child's first request is the replayed look, its second this frame.
  auto frame = service::renderer(json{{"cmd", "frame"}, {"bytes", "ok"}}, seconds(30));
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(frame->bytes, as_bytes("ok"));
  int starts = 0;
  for (const std::string& line : logged(home_.path())) starts += line.starts_with("start ") ? 1 : 0;
  EXPECT_EQ(starts, 2);
}

TEST_F(PreviewService, WhileADriveRunsLookWarmAndFrameGetTheShortAnswer) {
  // Releasing without a child still marks the drive as running, which is what the short answers
  // depend on.
  service::release();
  EXPECT_TRUE(service::playing());
  for (const char* cmd : {"look", "warm", "frame"}) {
    auto answer = service::renderer(json{{"cmd", cmd}, {"bus", cmd}}, seconds(30));
    ASSERT_TRUE(answer) << cmd;
    EXPECT_EQ(answer->value, json::parse(R"({"busy":false,"failed":false,"moving":false,"ok":true,"picture":true})"));
    EXPECT_TRUE(answer->bytes.empty());
  }
  // The short answers come from the service itself: no child was started, and so there is no
  // request log.
  EXPECT_FALSE(service::child_for_tests());
  EXPECT_FALSE(fs::exists(home_.path() / "requests.log"));

  // Other requests wake a child, which first sees the look asked for during the drive.
  auto keyboard = service::renderer(json{{"cmd", "keyboard"}}, seconds(30));
  ASSERT_TRUE(keyboard) << keyboard.error();
  const auto sent = requests(home_.path());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (json{{"cmd", "look"}, {"bus", "look"}, {"id", 1}}));
  // The three requests answered during the drive used up ids 1 to 3. The look keeps its id 1 when
  // it is sent later, and this request gets 4.
  EXPECT_EQ(sent[1]["id"], 4);

  // The release lies before the given moment, so the mark is cleared and frames go to the child
  // again.
  service::clear_playing_if_released_before(std::chrono::steady_clock::now());
  EXPECT_FALSE(service::playing());
  auto frame = service::renderer(json{{"cmd", "frame"}, {"bytes", "f"}}, seconds(30));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->bytes, as_bytes("f"));
}

TEST_F(PreviewService, AReleaseLetsOpenRequestsFinishThenTheChildQuits) {
  ASSERT_TRUE(service::renderer(json{{"cmd", "look"}}, seconds(30)));
  const pid_t child = *service::child_for_tests();
  auto pending = std::async(std::launch::async,
                            [] { return service::renderer(json{{"cmd", "route"}, {"delay_ms", 300}}, seconds(30)); });
  while (service::waiting_for_tests() < 1) std::this_thread::sleep_for(milliseconds(5));
  service::release();
  // The service lets go of the child at once, but the open call below still gets its answer from
  // it.
  EXPECT_FALSE(service::child_for_tests());
  auto answer = pending.get();
  EXPECT_TRUE(answer) << answer.error();
  ASSERT_TRUE(service::wait_background_for_tests(seconds(30)));
  EXPECT_TRUE(gone(child));
  // The quit is the last line logged, after the route request that was open at the release.
  EXPECT_EQ(requests(home_.path()).back(), (json{{"cmd", "quit"}}));
  // It quit by itself: its placement file is its own business.
  EXPECT_TRUE(fs::exists(data() / "showroom-placing-0.3.59.txt"));
}

TEST_F(PreviewService, AReleasedChildThatIgnoresQuitIsKilled) {
  ruvo_testing::ScopedEnv ignore("FAKE_SERVICE_IGNORE_QUIT", "1");
  // The kill limit is far below the 30 s waited for next, so a child that ignores the quit is gone
  // well within that wait.
  service::set_limits_for_tests(service::Limits{.drain = milliseconds(200), .kill_after = milliseconds(600)});
  ASSERT_TRUE(service::renderer(json{{"cmd", "look"}}, seconds(30)));
  const pid_t child = *service::child_for_tests();
  service::release();
  ASSERT_TRUE(service::wait_background_for_tests(seconds(30)));
  EXPECT_TRUE(gone(child));
  // After a kill the placement file must be gone, unlike after an orderly quit.
  EXPECT_FALSE(fs::exists(data() / "showroom-placing-0.3.59.txt"));
}

TEST_F(PreviewService, ATimedOutRequestDoesNotHoldUpARelease) {
  // Long drain and kill limits: only an empty table lets the quit go out early.
  service::set_limits_for_tests(service::Limits{.drain = seconds(60), .kill_after = seconds(60)});
  // The child answers a later request meanwhile, so it is kept (it has not
  // stopped answering) with the timed-out request gone from its table. It is
  // started first: a child that has said nothing yet when a request runs out
  // counts as hung.
  ASSERT_TRUE(service::renderer(json{{"cmd", "look"}}, seconds(30)));
  auto timed_out = std::async(std::launch::async, [] {
    return service::renderer(json{{"cmd", "route"}, {"silent", true}}, milliseconds(500));
  });
  while (service::waiting_for_tests() < 1) std::this_thread::sleep_for(milliseconds(2));
  ASSERT_TRUE(service::renderer(json{{"cmd", "look"}}, seconds(30)));
  // Waits until the request has run out of time, so the release below finds its entry gone.
  EXPECT_FALSE(timed_out.get());
  ASSERT_TRUE(service::child_for_tests());
  const pid_t child = *service::child_for_tests();
  service::release();
  // These 20 s have to stay below the 60 s limits set above, or the wait would no longer show that
  // the quit went out early.
  ASSERT_TRUE(service::wait_background_for_tests(seconds(20)));
  EXPECT_TRUE(gone(child));
}

// A hung engine: it starts, reads its input and answers nothing. Its oldest
// request running out of time ends it, and every other caller fails with it at
// once instead of at its own (much longer) limit; the next request starts a
// fresh child.
TEST_F(PreviewService, AChildThatNeverAnswersIsEndedAtTheFirstTimeOut) {
  // The variable names a file, and the fake child is silent while that file exists. Removing it
  // lets the next child answer although the variable stays set.
  const fs::path flag = home_.path() / "silent";
  ruvo_testing::write_file(flag, "");
  ruvo_testing::ScopedEnv silent("FAKE_SERVICE_SILENT", flag.string());
  const auto began = std::chrono::steady_clock::now();
  // Has to be waiting before the longer requests are sent: as the oldest one, its time-out is what
  // ends the child.
  auto look_call = std::async(std::launch::async, [] {
    return service::renderer(json{{"cmd", "look"}, {"bus", "Citaro"}}, milliseconds(1500));
  });
  while (service::waiting_for_tests() < 1) std::this_thread::sleep_for(milliseconds(2));
  const pid_t child = *service::child_for_tests();
  std::vector<std::future<ruvo_launcher_api::Answer<ruvo_launcher_api::RendererAnswer>>> long_ones;
  for (const char* cmd : {"warm", "map"}) {
    long_ones.push_back(std::async(std::launch::async, [cmd] { return service::renderer(json{{"cmd", cmd}}, seconds(60)); }));
  }
  auto look = look_call.get();
  ASSERT_FALSE(look);
  EXPECT_EQ(look.error(), "the preview helper did not answer");
  for (auto& w : long_ones) {
    auto answer = w.get();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "the preview helper did not answer");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - began, seconds(30));
  EXPECT_FALSE(service::child_for_tests());
  EXPECT_TRUE(gone(child));
  EXPECT_FALSE(fs::exists(data() / "showroom-placing-0.3.59.txt"));
  EXPECT_NE(ruvo_testing::read_file(data() / "launcher.log").find("launcher service: no answer to \"look\" in 1500 ms; the helper is ended"),
            std::string::npos);

  fs::remove(flag);
  auto again = service::renderer(json{{"cmd", "frame"}, {"bytes", "ok"}}, seconds(30));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->bytes, as_bytes("ok"));
  // The fresh child saw the look first.
  const auto sent = requests(home_.path());
  ASSERT_GE(sent.size(), 2u);
  // The look ran out of time without an answer, yet it is still the last one asked for and is sent
  // to the new child.
  EXPECT_EQ(sent[sent.size() - 2]["bus"], "Citaro");
}

// An engine that works through its requests one by one may be busy with an
// earlier, longer one: a later request's time-out does not end it. Once the
// child is quiet with nothing older waiting, a time-out does.
TEST_F(PreviewService, AChildBusyWithAnEarlierRequestIsKeptUntilItIsQuietAlone) {
  ASSERT_TRUE(service::renderer(json{{"cmd", "look"}}, seconds(30)));
  const pid_t child = *service::child_for_tests();
  auto map = std::async(std::launch::async,
                        [] { return service::renderer(json{{"cmd", "map"}, {"delay_ms", 1500}}, seconds(30)); });
  while (service::waiting_for_tests() < 1) std::this_thread::sleep_for(milliseconds(2));
  // The map request is older and takes 1.5 s, so a time-out after 200 ms leaves the child running.
  EXPECT_FALSE(service::renderer(json{{"cmd", "frame"}, {"silent", true}}, milliseconds(200)));
  EXPECT_EQ(service::child_for_tests(), std::optional<pid_t>(child));
  auto answered = map.get();
  EXPECT_TRUE(answered) << answered.error();

  // The same request again, but the map has been answered and nothing older is open, so now the
  // time-out ends the child.
  EXPECT_FALSE(service::renderer(json{{"cmd", "frame"}, {"silent", true}}, milliseconds(200)));
  EXPECT_FALSE(service::child_for_tests());
  EXPECT_TRUE(gone(child));
}

// A hung engine that does not even read: a request line that does not fit
// into the pipe gives up within the write's own limit, and the child is ended.
TEST_F(PreviewService, AChildThatReadsNothingCannotHoldUpTheCaller) {
  const fs::path flag = home_.path() / "silent";
  ruvo_testing::write_file(flag, "deaf");
  ruvo_testing::ScopedEnv silent("FAKE_SERVICE_SILENT", flag.string());
  service::set_limits_for_tests(service::Limits{.write = milliseconds(300)});
  const auto began = std::chrono::steady_clock::now();
  // The padding is 4 MiB, far more than a Linux pipe holds by default (64 KiB), so the write
  // blocks while the child does not read.
  auto big = service::renderer(json{{"cmd", "map_ground"}, {"pad", std::string(4 << 20, 'x')}}, seconds(60));
  ASSERT_FALSE(big);
  // A different text from that of a time-out: the request could not be handed over in full.
  EXPECT_EQ(big.error(), "the preview helper ended");
  EXPECT_LT(std::chrono::steady_clock::now() - began, seconds(30));
  EXPECT_FALSE(service::child_for_tests());
}

TEST_F(PreviewService, StopQuitsTheChildOrKillsIt) {
  for (bool ignores_quit : {false, true}) {
    // In the first round the variable has no value and the child obeys the quit; in the second it
    // ignores it.
    ruvo_testing::ScopedEnv ignore("FAKE_SERVICE_IGNORE_QUIT", ignores_quit ? std::optional<std::string>("1") : std::nullopt);
    ASSERT_TRUE(service::renderer(json{{"cmd", "look"}}, seconds(30)));
    const pid_t child = *service::child_for_tests();
    // Unlike release(), this returns only when the child has ended and been reaped, so no wait for
    // background work is needed.
    service::stop();
    EXPECT_FALSE(service::child_for_tests());
    EXPECT_TRUE(gone(child)) << ignores_quit;
    EXPECT_EQ(requests(home_.path()).back(), (json{{"cmd", "quit"}}));
    // The file stays after an orderly quit and is gone after a kill.
    EXPECT_EQ(fs::exists(data() / "showroom-placing-0.3.59.txt"), !ignores_quit);
  }
  service::stop();  // nothing left to stop
}

TEST_F(PreviewService, AChildThatTakesNoMoreInputIsEndedAndReplaced) {
  // The child answers this request and then takes no more input, so the next write fails long
  // before the 30 s limit.
  ASSERT_TRUE(service::renderer(json{{"cmd", "route"}, {"hang_up", true}}, seconds(30)));
  const pid_t child = *service::child_for_tests();
  auto failed = service::renderer(json{{"cmd", "frame"}}, seconds(30));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the preview helper ended");
  EXPECT_FALSE(service::child_for_tests());
  EXPECT_TRUE(gone(child));
  EXPECT_TRUE(service::renderer(json{{"cmd", "frame"}}, seconds(30)));
}

TEST_F(PreviewService, AnAnswerAnnouncingMoreThanTheCapEndsTheChild) {
  ASSERT_TRUE(service::renderer(json{{"cmd", "look"}}, seconds(30)));
  const pid_t child = *service::child_for_tests();
  // One byte above the cap: kMaxPayload is 536870912 bytes (512 MiB), which the log line below
  // shows plus one. Without reading that payload the start of the next answer cannot be found, so
  // the child has to go.
  auto huge = service::renderer(json{{"cmd", "frame"}, {"reply", {{"len", service::kMaxPayload + 1}}}}, seconds(60));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "the preview helper did not answer");
  EXPECT_TRUE(gone(child));
  EXPECT_FALSE(fs::exists(data() / "showroom-placing-0.3.59.txt"));
  EXPECT_NE(ruvo_testing::read_file(data() / "launcher.log").find("announced 536870913 bytes"), std::string::npos);
  auto next = service::renderer(json{{"cmd", "frame"}, {"bytes", "n"}}, seconds(30));
  ASSERT_TRUE(next) << next.error();
  EXPECT_NE(*service::child_for_tests(), child);
}

TEST_F(PreviewService, AChildThatCannotStartGivesTheReason) {
  ruvo_testing::TempDir dir;
  ruvo_testing::write_file(dir / "not-a-program", "plain text");
  struct Case {
    const char* name;
    std::optional<fs::path> program;
    bool log_is_folder;
    std::string error;
  };
  // One obstacle per case: no program, a file without the execute bit, and a program that can
  // start but whose log cannot be opened.
  const std::vector<Case> cases = {
      {"no engine program", std::nullopt, false, "the game program was not found"},
      {"not executable", dir / "not-a-program", false, "starting " + (dir / "not-a-program").string() + ": Permission denied"},
      {"the log is a folder", ruvo_testing::fake_kelvara(), true, "Is a directory"},
  };
  for (const Case& c : cases) {
    // The program is copied into the callback, so the look-up does not depend on the table once
    // the test is over.
    ruvo_launcher_lib::set_game_lookup({.game_folder = {}, .engine_program = [p = c.program] { return p; }});
    if (c.log_is_folder) {
      // A log file from an earlier case may be in the way, and a folder cannot be created over it.
      fs::remove(data() / "launcher-service.log");
      fs::create_directories(data() / "launcher-service.log");
    }
    auto answer = service::renderer(json{{"cmd", "look"}}, seconds(30));
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), c.error) << c.name;
  }
}
