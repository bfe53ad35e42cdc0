// The presence worker against the fake client. Its clocks and sleeps are a
// step clock, so its rules of seconds pass in milliseconds and every time
// below is the worker's own, counted from its start; one test runs on real time.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include <gtest/gtest.h>

#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_platform/discord.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fake_discord.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/log_capture.hpp"

namespace {

using namespace ruvo_platform::discord;
using namespace std::chrono_literals;
using nlohmann::json;
namespace fake = ruvo_testing::discord;
using fake::Nanos;

// The worker takes the activity's start time from the wall hook, so the expected activities are
// built with this value.
constexpr std::uint64_t kStart = 1767225600;  // the step clock's wall time at its start

// The label is a parameter so that a test can make a presence that differs in a single button text
// and see whether the worker notices.
Presence shown(std::string first_label = "Get Kelvara") {
  Presence p;
  p.details = "In launcher";
  p.state = "Preparing a drive";
  p.large_text = "Kelvara";
  p.buttons = {{std::move(first_label), "https://kelvara.app"}, {"Join the Discord", "https://discord.gg/kelvara"}};
  return p;
}

// A fake client in a folder of its own, and a worker whose time is a step clock.
struct Rig {
  // The order of the members matters: handle is last and so is destroyed first, while the clock,
  // the client and the counter that its hooks use still exist.
  ruvo_testing::TempDir dir;
  fake::StepClock clock;
  std::unique_ptr<fake::FakeDiscord> client;
  std::atomic<std::size_t> most_held{0};
  std::optional<Discord> handle;

  // Each connection takes the next script, and the last one serves the connections after it. A
  // second, default script therefore means that the client behaves from the second connection on.
  explicit Rig(std::vector<fake::Script> scripts = {fake::Script{}}, bool stepped = false) {
    fake::FakeDiscord::Options o;
    o.scripts = std::move(scripts);
    // The fake stamps what it receives with the worker's own clock, which lets the tests compare
    // times exactly.
    o.clock = [this] { return clock.elapsed(); };
    o.stepped = stepped;
    client = std::make_unique<fake::FakeDiscord>(dir.path(), o);
    // Before a sleep moves the time on, the fake finishes what it has been sent. Without this the
    // time of an answer would depend on how the threads happen to run.
    clock.on_sleep = [this] { client->settle(); };
  }
  ~Rig() { drop(); }

  // Returns false when the id is refused, and then there is no worker. The hooks hold this, so the
  // rig has to stay where it is; its atomic member already rules out copying and moving.
  bool start(std::string_view id) {
    Hooks h;
    h.now = [this] { return clock.now(); };
    h.wall = [this] { return clock.wall(); };
    h.sleep = [this](std::chrono::milliseconds d) { clock.sleep(d); };
    // A short read time-out keeps the idle passes quick in real time.
    h.connect = [this] { return connect_in({dir.path()}, 1ms); };
    h.buffered = [this](std::size_t n) {
      // Raises most_held to n and never lowers it. A failed exchange loads the current value into
      // seen, so the loop ends once n is stored or something at least as large is there.
      std::size_t seen = most_held.load();
      while (n > seen && !most_held.compare_exchange_weak(seen, n)) {
      }
    };
    handle = Discord::start(id, std::move(h));
    return handle.has_value();
  }
  // A failed ASSERT leaves only this function; the test that called it goes on to its next line.
  void until(Nanos t) { ASSERT_TRUE(clock.run_until(t)) << "the worker did not reach " << t.count() << " ns"; }
  void drop() {
    // The worker may be held in a step-clock sleep, so the clock lets go of it before the handle
    // is dropped. The destructor comes through here too, and a second call finds the handle
    // already empty.
    clock.release();
    handle.reset();
  }
  fake::Record record() const { return client->record(); }
  std::vector<fake::Received> requests() const { return record().of(kFrame); }
};

std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

TEST(DiscordWorker, ShowsThePresenceAtOnceAfterReadyAndThenOnlyItsChanges) {
  Rig r;
  // The blanks round the id are trimmed: the handshake below carries 123 without them.
  ASSERT_TRUE(r.start(" 123 "));
  r.handle->set(shown());
  r.until(1s);
  auto rec = r.record();
  ASSERT_FALSE(rec.received.empty());
  EXPECT_EQ(rec.received[0].opcode, kHandshake);
  EXPECT_EQ(rec.received[0].payload, R"({"client_id":"123","v":1})");
  auto sent = r.requests();
  ASSERT_EQ(sent.size(), 1u);
  // The connection opens at 0 s and the worker looks again every 100 ms, so READY is read at 0.1 s
  // and the request leaves in that same pass.
  EXPECT_EQ(sent[0].at, 100ms) << "the pass that reads READY";
  // The whole payload is compared, with sorted keys, the pid of this process and the nonce as
  // text. Nonces count the requests, starting from 1.
  EXPECT_EQ(sent[0].payload, R"({"args":{"activity":)" + compact(activity(shown(), kStart, Form::full)) +
                                 R"(,"pid":)" + std::to_string(::getpid()) + R"(},"cmd":"SET_ACTIVITY","nonce":"1"})");

  r.handle->set(shown());  // the same again
  r.until(3s);
  EXPECT_EQ(r.requests().size(), 1u);

  // Set at 3 s, while the previous request went out at 0.1 s, so the change is held back until 5.1
  // s.
  r.handle->set(shown("Get Kelvara now"));  // one label changed
  r.until(12s);
  sent = r.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].at, sent[0].at + 5s) << "not before 5 s after the previous request";
  EXPECT_EQ(sent[1].json()["args"]["activity"]["buttons"][0]["label"], "Get Kelvara now");
  EXPECT_EQ(sent[1].json()["nonce"], "2");

  // Clearing is a change like any other and becomes one request with a null activity. The second
  // call changes nothing, so the count stays at three.
  r.handle->set(std::nullopt);
  r.until(20s);
  r.handle->set(std::nullopt);
  r.until(30s);
  sent = r.requests();
  ASSERT_EQ(sent.size(), 3u) << "none is sent once";
  EXPECT_NE(sent[2].payload.find(R"("activity":null)"), std::string::npos) << sent[2].payload;
  EXPECT_EQ(sent[2].json()["nonce"], "3");
  EXPECT_EQ(r.record().connections.size(), 1u);
}

TEST(DiscordWorker, WithoutReadyTheConnectionGoesAfterFiveSecondsAndAttemptsStayTwentySecondsApart) {
  Rig r({fake::Script{.ready = false}});
  ASSERT_TRUE(r.start("123"));
  r.handle->set(shown());
  r.until(45s);
  const auto rec = r.record();
  ASSERT_EQ(rec.connections.size(), 3u);
  EXPECT_EQ(rec.connections[0].opened, 0s);
  // The passes are 100 ms apart and the limit must be exceeded, not just reached: at 5.0 s the
  // connection is still kept, at 5.1 s it goes.
  EXPECT_EQ(rec.connections[0].closed, std::optional<Nanos>(5100ms)) << "the first pass more than 5 s after";
  EXPECT_FALSE(rec.connections[0].hung_up);
  // The twenty seconds run from the start of the previous attempt. Counted from the close at 5.1 s
  // the next one would open at 25.1 s.
  EXPECT_EQ(rec.connections[1].opened, 20s);
  EXPECT_EQ(rec.connections[2].opened, 40s);
  EXPECT_EQ(rec.of(kHandshake).size(), 3u);
  EXPECT_TRUE(rec.of(kFrame).empty());
}

TEST(DiscordWorker, AFullFormRefusedIsSentOnceInPlainFormAndASecondRefusalCloses) {
  for (const bool refuse_plain_too : {false, true}) {
    ruvo_testing::LogCapture log;
    // In the first round only the full form is refused, in the second the plain one as well. The
    // default script behind it serves the connection that follows the second refusal.
    Rig r({fake::Script{.refuse_full = true, .refuse_all = refuse_plain_too}, fake::Script{}});
    ASSERT_TRUE(r.start("123"));
    r.handle->set(shown());
    r.until(30s);
    const auto rec = r.record();
    std::vector<fake::Received> first;
    // In the second round the new connection sends a request too, so only those of the first
    // connection are compared here.
    for (const auto& q : rec.of(kFrame)) {
      if (q.connection == 0) first.push_back(q);
    }
    ASSERT_EQ(first.size(), 2u) << refuse_plain_too;
    EXPECT_EQ(first[0].json()["args"]["activity"], activity(shown(), kStart, Form::full));
    EXPECT_EQ(first[1].json()["args"]["activity"], activity(shown(), kStart, Form::plain));
    EXPECT_EQ(compact(first[1].json()["args"]["activity"]),
              R"({"details":"In launcher","state":"Preparing a drive","timestamps":{"start":1767225600}})");
    // The plain form is a request of its own with the next nonce, not a repeat under the old one.
    EXPECT_EQ(first[1].json()["nonce"], "2");
    EXPECT_TRUE(log.contains(R"(Discord: IPC request failed: {"code":4000,)"));
    if (refuse_plain_too) {
      ASSERT_EQ(rec.connections.size(), 2u);
      EXPECT_TRUE(rec.connections[0].closed && !rec.connections[0].hung_up) << "the worker closed it";
      EXPECT_EQ(rec.connections[1].opened, 20s);
      const auto again = rec.of(kFrame).back();
      EXPECT_EQ(again.connection, 1u);
      EXPECT_TRUE(again.json()["args"]["activity"].contains("assets")) << "a new connection starts in full form";
    } else {
      EXPECT_EQ(rec.connections.size(), 1u);
      EXPECT_FALSE(rec.connections[0].closed) << "the plain form was taken";
    }
  }
}

TEST(DiscordWorker, DroppingTheHandleWhileReadyClearsTheActivityAndSaysGoodbye) {
  Rig r;
  ASSERT_TRUE(r.start("123"));
  r.handle->set(shown());
  r.until(1s);
  r.drop();
  // The fake reads on its own thread and may still have the goodbye in its socket, so the test
  // waits for the close before it looks at the record.
  ASSERT_TRUE(r.client->wait_until([](const fake::Record& rec) { return rec.connections.at(0).closed.has_value(); }));
  const auto rec = r.record();
  // At least the handshake, the presence, the clearing request and the close frame. The last two
  // are then found by counting from the end.
  ASSERT_GE(rec.received.size(), 4u);
  const auto& last = rec.received.back();
  const auto& before = rec.received[rec.received.size() - 2];
  EXPECT_EQ(before.opcode, kFrame);
  EXPECT_TRUE(before.json()["args"]["activity"].is_null()) << before.payload;
  EXPECT_EQ(before.json()["nonce"], "2");
  EXPECT_EQ(last.opcode, kClose);
  EXPECT_EQ(last.payload, "");
}

TEST(DiscordWorker, ApplicationIds) {
  // Anything but the digits 0 to 9 gives no presence, and nothing connects.
  for (const char* id : {"12a", "1 2", "-5", "+5", "\xEF\xBC\x91\xEF\xBC\x92" /* full-width digits */, "0x1"}) {
    Rig r;
    EXPECT_FALSE(r.start(id)) << id;
    r.client->settle();
    EXPECT_TRUE(r.record().connections.empty()) << id;
  }
  // An empty id is the table's: the build's own, or the one endpoints.json gives.
  EXPECT_EQ(Discord::start(" ").has_value(), !ruvo_cfg::endpoints::builtin().discord_app_id.empty());
  const auto file = ruvo_cfg::endpoints::file_path();
  ASSERT_TRUE(file);
  // The file has to be there before the reset: the table has already been read above, and only
  // after the reset does the id from the file count.
  ruvo_testing::write_file(*file, R"({"discord_app_id":"4567"})");
  ruvo_cfg::endpoints::reset_for_tests();
  for (const char* id : {"", " \t"}) {
    Rig r;
    ASSERT_TRUE(r.start(id));
    r.until(1s);
    const auto rec = r.record();
    ASSERT_FALSE(rec.received.empty());
    EXPECT_EQ(rec.received[0].payload, R"({"client_id":"4567","v":1})");
  }
  // Removed before the reset, so that later tests do not get the id 4567.
  std::filesystem::remove(*file);
  ruvo_cfg::endpoints::reset_for_tests();
}

// A client that misbehaves right after READY: the worker lets the connection
// go at once, holds no more than a frame, and comes back 20 s after its attempt.
TEST(DiscordWorker, AMisbehavingClientIsLeftAndTriedAgainTwentySecondsLater) {
  struct Case {
    const char* name;
    fake::Script script;
    const char* logged;  // none: no line needed
    bool client_hangs_up;
  };
  // The garbage has a correct header and fails only as JSON; opcode 9 and the handshake carry good
  // JSON and fail by their opcode. Both oversized cases send a bare header, so a worker that
  // waited for the payload would not close in time. Only in the last case does the client end the
  // connection.
  const Case cases[] = {
      {"garbage JSON", {.after_ready = {fake::frame(kFrame, R"({"evt":)")}}, nullptr, false},
      {"unknown opcode", {.after_ready = {fake::frame(9, "{}")}}, nullptr, false},
      {"handshake from the client", {.after_ready = {fake::frame(kHandshake, "{}")}}, nullptr, false},
      {"4 GiB announced", {.after_ready = {fake::header(kFrame, 0xFFFFFFFF)}}, "Discord frame too large", false},
      {"65537 announced, no payload", {.after_ready = {fake::header(kFrame, 65537)}}, "Discord frame too large",
       false},
      {"closed by the client", {.close_after_ack = true}, "Discord IPC closed", true},
  };
  for (const Case& c : cases) {
    ruvo_testing::LogCapture log;
    Rig r({c.script, fake::Script{}});
    ASSERT_TRUE(r.start("123"));
    r.handle->set(shown());
    r.until(25s);
    const auto rec = r.record();
    ASSERT_EQ(rec.connections.size(), 2u) << c.name;
    ASSERT_TRUE(rec.connections[0].closed) << c.name;
    // READY is read at 0.1 s, so the connection has to be gone about two passes later, not after
    // the five seconds that a silent client gets.
    EXPECT_LE(*rec.connections[0].closed, 300ms) << c.name;
    EXPECT_EQ(rec.connections[0].hung_up, c.client_hangs_up) << c.name;
    EXPECT_EQ(rec.connections[1].opened, 20s) << c.name;
    EXPECT_EQ(rec.of(kFrame).back().connection, 1u) << c.name << ": the next connection shows the presence";
    // Far below the 65537 bytes announced: an oversized frame is refused by its header and nothing
    // is gathered for it.
    EXPECT_LE(r.most_held.load(), 600u) << c.name;
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.contains(std::string("Discord: IPC disconnected: ") + c.logged)) << c.name;
    }
  }
}

// A frame begun on a connection that then ends unanswered must not be
// finished with the next connection's bytes.
TEST(DiscordWorker, BytesHeldFromAConnectionThatEndedAreForgotten) {
  // The header promises 50 bytes and 10 come, so 18 bytes are held when the connection ends. Were
  // they kept, the first 40 bytes of the next connection would be taken as the rest of this frame
  // and its READY would be lost.
  Rig r({fake::Script{.acknowledge = false, .after_ready = {fake::header(kFrame, 50) + "0123456789"}}, fake::Script{}});
  ASSERT_TRUE(r.start("123"));
  r.handle->set(shown());
  r.until(30s);
  const auto rec = r.record();
  ASSERT_EQ(rec.connections.size(), 2u);
  // The request left at 0.1 s. At 5.1 s exactly five seconds have passed, which is not yet too
  // long, so the pass at 5.2 s closes.
  EXPECT_EQ(rec.connections[0].closed, std::optional<Nanos>(5200ms)) << "the request went unanswered";
  EXPECT_EQ(rec.connections[1].opened, 20s);
  EXPECT_FALSE(rec.connections[1].closed) << "READY of the new connection was read as such";
  const auto sent = r.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].connection, 1u);
}

TEST(DiscordWorker, PingsAreAnsweredWithTheSameBytesUpToTheLargestPayload) {
  // The length is given because the text holds a zero byte, at which a string made from the bare
  // literal would end. The payload is no JSON and no valid UTF-8 either, so the answer has to be
  // made from the raw bytes.
  const std::string odd = std::string("not json \x00\x01\xFF", 13);
  const std::string largest(kMaxPayload, 'p');
  Rig r({fake::Script{.after_ready = {fake::frame(kPing, odd), fake::frame(kPing, largest)}}});
  ASSERT_TRUE(r.start("123"));
  r.handle->set(shown());
  r.until(10s);
  const auto rec = r.record();
  const auto pongs = rec.of(kPong);
  ASSERT_EQ(pongs.size(), 2u);
  EXPECT_EQ(pongs[0].payload, odd);
  EXPECT_EQ(pongs[1].payload, largest);
  EXPECT_EQ(rec.connections.size(), 1u);
  EXPECT_FALSE(rec.connections[0].closed);
  EXPECT_EQ(r.requests().size(), 1u);
  // 8 + 65536 = 65544 bytes, reached exactly by the largest ping. Anything above it would mean
  // that the worker reads ahead into the next frame.
  EXPECT_EQ(r.most_held.load(), kHeaderSize + kMaxPayload) << "one frame at most";
}

TEST(DiscordWorker, FramesArrivingAByteAtATimeAreWaitedFor) {
  Presence small;
  small.details = "a";
  // Pass after pass finds only part of a frame. The worker has to keep what it holds and go on
  // reading, without taking a short read for an error or for the end.
  Rig r({fake::Script{.byte_by_byte = true}}, /*stepped=*/true);
  ASSERT_TRUE(r.start("123"));
  r.handle->set(small);
  r.until(30s);
  const auto rec = r.record();
  ASSERT_EQ(rec.connections.size(), 1u);
  EXPECT_FALSE(rec.connections[0].closed) << "READY and the acknowledgement each came within 5 s";
  EXPECT_EQ(r.requests().size(), 1u) << "the acknowledgement was read: nothing is sent again";
  EXPECT_LE(r.most_held.load(), 200u);
}

TEST(DiscordWorker, AClientThatNeverReadsIsLeftAfterFiveSecondsWithoutAnAnswer) {
  // The client says READY but leaves the request in the socket. The write itself succeeds, since
  // the buffer has room, so it is the missing answer that ends the connection.
  Rig r({fake::Script{.never_read = true}, fake::Script{}});
  ASSERT_TRUE(r.start("123"));
  r.handle->set(shown());
  r.until(25s);
  const auto rec = r.record();
  ASSERT_EQ(rec.connections.size(), 2u);
  EXPECT_EQ(rec.connections[0].closed, std::optional<Nanos>(5200ms)) << "sent at 0.1 s, unanswered";
  EXPECT_EQ(rec.connections[1].opened, 20s);
  // The record holds only what the fake has read, so the request sent on the first connection does
  // not appear in it.
  EXPECT_EQ(r.requests().size(), 1u);
  EXPECT_EQ(r.requests()[0].connection, 1u);
}

TEST(DiscordWorker, OnRealTimeThroughTheRuntimeFolder) {
  ruvo_testing::TempDir runtime;
  ruvo_testing::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
  fake::FakeDiscord client(runtime.path());
  // No hooks are given, so the worker uses its real clock, its real sleep and the search through
  // the environment's folders. The handle is declared after the client and would go first if a
  // check ended the test early.
  std::optional<Discord> handle = Discord::start("123");
  ASSERT_TRUE(handle);
  handle->set(shown());
  const auto shows = [](const fake::Record& rec) {
    return std::any_of(rec.received.begin(), rec.received.end(), [](const fake::Received& q) {
      return q.opcode == kFrame && q.json()["args"]["activity"]["details"] == "In launcher";
    });
  };
  // Waits until the presence has arrived, because the goodbye checked below belongs to a worker
  // that is already connected and ready.
  EXPECT_TRUE(client.wait_until(shows));
  handle.reset();
  EXPECT_TRUE(client.wait_until([](const fake::Record& rec) { return !rec.of(kClose).empty(); }));
  EXPECT_EQ(client.record().received.front().payload, R"({"client_id":"123","v":1})");
}

}  // namespace
