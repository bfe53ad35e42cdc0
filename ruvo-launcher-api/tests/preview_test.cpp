// The requests sent to the engine's preview service, the answers made from its
// replies, and content pictures.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "api_home.hpp"
#include "ruvo_launcher_api/page_log.hpp"
#include "ruvo_launcher_api/preview.hpp"
#include "ruvo_testing/installation.hpp"

using namespace ruvo_launcher_api;
using nlohmann::json;
using ruvo_testing::ScopedEnv;

namespace {

// The renderer is replaced by a script in host_: answer() fixes the reply, a command runs through
// call or call_bytes, and last_request and last_limit show what was sent and how many seconds it
// was given. call yields JSON, call_bytes the raw bytes.
class Preview : public ApiHome {
 protected:
  // Every request answered with this JSON and these bytes.
  void answer(json value, std::string bytes = {}) {
    // The reply is captured by value because the script runs after answer() has returned. It
    // serves every later request until another script replaces it.
    host_.script([value, bytes](const json&, std::chrono::seconds) -> Answer<RendererAnswer> {
      return RendererAnswer{value, Bytes(bytes.begin(), bytes.end())};
    });
  }
  // Valid only after at least one request has been sent, since back() on an empty list is
  // undefined; the same holds for last_limit.
  json last_request() const { return host_.renderer_calls().back().request; }
  long last_limit() const { return static_cast<long>(host_.renderer_calls().back().limit.count()); }
  Answer<Bytes> bytes(std::string_view name, const json& args) { return call_bytes(name, args, host_); }
};

}  // namespace

TEST_F(Preview, FrameRequestAndBytes) {
  answer({{"ok", true}, {"id", 4}, {"len", 3}}, "PIC");
  // The size is brought into range instead of being refused: 10 is raised to 64 and 5000 lowered
  // to 4096. Fields left out are sent with their defaults.
  auto frame = bytes("preview_frame", {{"w", 10}, {"h", 5000}});
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(last_request(), (json{{"cmd", "frame"}, {"w", 64}, {"h", 4096}, {"force", false}, {"dx", 0.0},
                                  {"dy", 0.0}, {"zoom", 1.0}, {"quality", 90}, {"view", nullptr}}));
  EXPECT_EQ(last_limit(), 30);
  const std::string head = R"({"id":4,"len":3,"ok":true})";
  // The answer is a length in four bytes, lowest first, then the JSON head, then the picture: here
  // 4 + 26 + 3 bytes. The top byte is widened before the shift because a value of 128 or more
  // would not fit a signed int when shifted by 24.
  const std::uint32_t n = (*frame)[0] | ((*frame)[1] << 8) | ((*frame)[2] << 16) | (std::uint32_t{(*frame)[3]} << 24);
  ASSERT_EQ(n, head.size());
  EXPECT_EQ(std::string(frame->begin() + 4, frame->end()), head + "PIC");

  answer(json::object());
  // Both sizes sit exactly on their limits and must pass unchanged.
  frame = bytes("preview_frame", {{"w", 64}, {"h", 4096}, {"dx", 0.1}, {"force", true}, {"view", "rear"}, {"quality", 5}});
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->size(), 4U + 2U) << "no picture bytes: the length and {}";
  EXPECT_EQ(last_request()["w"], 64);
  EXPECT_EQ(last_request()["h"], 4096);
  // The page's numbers reach the engine as written: the shortest text that reads back the same.
  EXPECT_EQ(last_request()["dx"].get<double>(), 0.1);
  // Passing through a float would turn 0.1 into 0.10000000149011612. The comma in the searched
  // text excludes such a longer number; it is there because keys are written in sorted order and
  // "dy" follows.
  EXPECT_NE(last_request().dump().find(R"("dx":0.1,)"), std::string::npos) << last_request().dump();
  EXPECT_EQ(last_request()["force"], true);
  EXPECT_EQ(last_request()["view"], "rear");
  // Unlike the sizes, a quality beyond 255 is an error and is not brought into range.
  EXPECT_EQ(bytes("preview_frame", {{"w", 64}, {"h", 64}, {"quality", 300}}).error(),
            "quality: invalid value: integer `300`, expected u8");
}

TEST_F(Preview, RequestsTheirFieldsAndTimeLimits) {
  // One reply serves every command in the table. The id, ok and len members belong to the exchange
  // with the service, so the controller commands must answer with pads alone.
  answer({{"id", 7}, {"ok", true}, {"len", 0}, {"pads", json::array()}});
  struct Case {
    const char* name;
    json args;
    json request;
    long limit;
  };
  // Optional fields the caller left out are still sent, mostly as null; "off" becomes an empty
  // list. The last figure of a row is the time limit in seconds.
  const Case cases[] = {
      {"preview_look",
       {{"bus", "b"}, {"paint", "p"}, {"map", "m"}, {"weather", "w"}, {"time", -5}, {"date", "d"}},
       {{"cmd", "look"}, {"bus", "b"}, {"paint", "p"}, {"map", "m"}, {"weather", "w"}, {"time", -5}, {"date", "d"}},
       10},
      {"preview_warm", json::object(), {{"cmd", "warm"}}, 60},
      {"keyboard_actions", {{"scan", true}},
       {{"cmd", "key_actions"}, {"lang", nullptr}, {"actions", nullptr}, {"vehicles", nullptr}, {"catalog", nullptr},
        {"scan", true}, {"have", nullptr}},
       30},
      {"controllers_load", json::object(), {{"cmd", "pads"}, {"op", "load"}}, 20},
      {"controllers_save", json::object(), {{"cmd", "pads"}, {"op", "save"}, {"devices", nullptr}}, 20},
      {"controllers_state", json::object(), {{"cmd", "pads"}, {"op", "state"}, {"off", json::array()}}, 5},
      {"controllers_release", json::object(), {{"cmd", "pads"}, {"op", "release"}}, 5},
      {"controllers_ffb_test", {{"name", "wheel"}, {"axis", 2}},
       {{"cmd", "pads"}, {"op", "ffb_test"}, {"name", "wheel"}, {"axis", 2}, {"strength", nullptr}, {"token", nullptr}},
       20},
      {"controllers_ffb_stop", json::object(), {{"cmd", "pads"}, {"op", "ffb_stop"}, {"token", nullptr}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answered = call(c.name, c.args, host_);
    // This command reads its answer from the reply's bytes, and the script sends none, so it
    // fails. Its request has gone out by then and is compared below like the others.
    if (std::string_view(c.name) == "keyboard_actions") {
      EXPECT_FALSE(answered) << "no bytes: not JSON";
    } else {
      ASSERT_TRUE(answered) << answered.error();
    }
    EXPECT_EQ(last_request(), c.request);
    EXPECT_EQ(last_limit(), c.limit);
    if (std::string_view(c.name).starts_with("controllers")) EXPECT_EQ(*answered, (json{{"pads", json::array()}}));
    // The preview commands reduce the reply to a plain true.
    if (std::string_view(c.name).starts_with("preview")) EXPECT_EQ(*answered, true);
  }
}

TEST_F(Preview, TheForceFeedbackTestsStrengthReachesTheEngineAsWritten) {
  answer({{"id", 7}, {"ok", true}, {"len", 0}, {"invert", false}});
  // The text is the shortest one that reads back as the same number. 0.2 and 0.35 would show a
  // detour through a float, while 0.5 is exact either way; 1e-7 covers the exponent form.
  const struct {
    double strength;
    const char* text;
  } cases[] = {{0.2, "0.2"}, {0.35, "0.35"}, {0.5, "0.5"}, {1e-7, "1e-07"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(call("controllers_ffb_test", {{"name", "wheel"}, {"axis", 0}, {"strength", c.strength}}, host_));
    EXPECT_EQ(last_request()["strength"].get<double>(), c.strength);
    EXPECT_NE(last_request().dump().find(std::string(R"("strength":)") + c.text + ","), std::string::npos)
        << last_request().dump();
  }
  // A number written as a string is refused, not converted.
  EXPECT_EQ(error("controllers_ffb_test", {{"name", "wheel"}, {"axis", 0}, {"strength", "0.2"}}),
            "strength: invalid type: string \"0.2\", expected f64");
}

TEST_F(Preview, RouteMapAndMapGround) {
  // The route map travels in the reply's bytes, not in its JSON value, which is why the value
  // stays empty here.
  answer(json::object(), R"({"lines": []})");
  const json args = {{"map", "m"}, {"date", "d"}, {"trip", "t"}};
  EXPECT_EQ(ok("route_map", args), (json{{"lines", json::array()}}));
  EXPECT_EQ(last_request(), (json{{"cmd", "map"}, {"map", "m"}, {"date", "d"}, {"trip", "t"}, {"surface", true},
                                  {"editor", false}, {"route_only", false}}));
  EXPECT_EQ(last_limit(), 120);
  // call_bytes hands the bytes on unparsed: the space after the colon survives, which writing the
  // JSON anew would remove.
  auto raw = bytes("route_map", {{"map", "m"}, {"date", "d"}, {"trip", "t"}, {"surface", false}, {"editor", true}});
  ASSERT_TRUE(raw);
  EXPECT_EQ(std::string(raw->begin(), raw->end()), R"({"lines": []})");
  EXPECT_EQ(last_request()["surface"], false);
  EXPECT_EQ(last_request()["editor"], true);

  // With no bytes at all the two ways differ: call has nothing to parse and fails, call_bytes
  // succeeds with an empty result.
  answer(json::object());
  EXPECT_TRUE(error("route_map", args).starts_with("[json.exception.parse_error")) << "no bytes";
  EXPECT_TRUE(bytes("route_map", args)->empty());

  // The caller's other arguments are passed along, but its "cmd" is replaced, so it cannot choose
  // another engine command.
  ASSERT_TRUE(bytes("map_ground", {{"cmd", "x"}, {"map", "m"}}));
  EXPECT_EQ(last_request(), (json{{"cmd", "map_ground"}, {"map", "m"}}));
  EXPECT_EQ(last_limit(), 120);
  // Null arguments count as an empty object; an array is an error.
  ASSERT_TRUE(bytes("map_ground", nullptr));
  EXPECT_EQ(last_request(), (json{{"cmd", "map_ground"}}));
  EXPECT_FALSE(bytes("map_ground", json::array()));
}

TEST_F(Preview, ServiceErrorsPassUnchanged) {
  speak("DEU");
  // The script fails with a text that has a German translation, so the two ways out can be told
  // apart.
  host_.script([](const json&, std::chrono::seconds) -> Answer<RendererAnswer> {
    return tl::unexpected(std::string("ready"));
  });
  EXPECT_EQ(error("preview_look", {{"bus", "b"}, {"paint", "p"}, {"map", "m"}, {"weather", "w"}, {"time", 0},
                                   {"date", "d"}}),
            "bereit")
      << "translated by call";
  EXPECT_EQ(bytes("preview_frame", {{"w", 1}, {"h", 1}}).error(), "ready") << "not by call_bytes";
}

// A command that waits on the service holds up nothing else: the door keeps
// no lock, so poll, other requests and the start-up record answer meanwhile.
TEST_F(Preview, AWaitingCommandHoldsUpNoOther) {
  // The script and the thread use these by reference, so the thread must be joined before the test
  // leaves this scope.
  std::mutex lock;
  std::condition_variable changed;
  bool release = false;
  host_.script([&](const json& request, std::chrono::seconds) -> Answer<RendererAnswer> {
    // Only the route map waits; any other request is answered at once.
    if (request["cmd"] == "map") {
      std::unique_lock<std::mutex> wait(lock);
      // The condition is checked before sleeping and after each wake-up, so a release that comes
      // early or a spurious wake-up does no harm.
      changed.wait(wait, [&] { return release; });
    }
    // The bytes hold an empty object because route_map, called through call, has to parse them.
    return RendererAnswer{json::object(), Bytes{'{', '}'}};
  });
  std::atomic<bool> done{false};
  std::thread slow([&] {
    auto answered = call("route_map", {{"map", "m"}, {"date", "d"}, {"trip", "t"}}, host_);
    EXPECT_TRUE(answered);
    done = true;
  });
  while (host_.renderer_calls().empty()) std::this_thread::yield();
  // Poll is expected to fail with some text here; what matters is that it returns while the map
  // request is still held.
  EXPECT_TRUE(call("poll", json::object(), host_).error().size() > 0);
  EXPECT_EQ(ok("preview_warm"), true);
  EXPECT_EQ(ok("bootstrap")["version"], "0.3.59");
  // No timing is involved: done cannot be set before release is, and that happens only below.
  EXPECT_FALSE(done.load()) << "the route map still waits";
  {
    std::lock_guard<std::mutex> guard(lock);
    // Changing the flag under the mutex keeps the wake-up from falling between the waiting
    // thread's check and its sleep, where it would be lost.
    release = true;
  }
  changed.notify_all();
  slow.join();
  EXPECT_TRUE(done.load());
}

TEST_F(Preview, ContentPicturesArePlainPathsOfPictures) {
  ruvo_testing::TempDir content;
  ScopedEnv env("RUVO_CONTENT", content.path().string());
  ScopedEnv root("RUVO_ROOT", ruvo_testing::make_installation(content / "RUVO 2").string());
  ruvo_testing::write_file(content / "Vehicles/Bus/Pic.PNG", "png bytes");
  ruvo_testing::write_file(content / "Vehicles/Bus/notes.txt", "text");
  ruvo_testing::write_file(content / "Vehicles/Bus/a.png.txt", "text");
  struct Case {
    const char* path;
    bool found;
  };
  // Backslashes count as separators, case is ignored, and doubled slashes or a "." inside the path
  // are skipped. A leading slash, a leading "./" and any ".." are refused even where the path
  // would lead to the picture. The ending must be the last one, so a.png.txt is no picture.
  const Case cases[] = {
      {"Vehicles\\Bus\\Pic.PNG", true},
      {"vehicles/bus/pic.png", true},
      {"Vehicles//Bus/./Pic.png", true},
      {"/Vehicles/Bus/Pic.png", false},
      {"./Vehicles/Bus/Pic.png", false},
      {"Vehicles/../Vehicles/Bus/Pic.png", false},
      {"Vehicles/Bus/notes.txt", false},
      {"Vehicles/Bus/a.png.txt", false},
      {"Vehicles/Bus/missing.png", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const auto picture = content_picture(c.path);
    EXPECT_EQ(picture.has_value(), c.found) << c.path;
    if (picture) EXPECT_EQ(std::string(picture->begin(), picture->end()), "png bytes");
  }
  EXPECT_EQ(bytes("content_picture", {{"path", "Vehicles/Bus/missing.png"}}).error(), "not found");

  // The file system ends a path at its first NUL: the text after it must not
  // turn any file of the roots into a picture.
  for (const std::string& path : {std::string("Vehicles/Bus/notes.txt\0.png", 27), std::string("Vehicles/Bus/Pic.PNG\0", 21)}) {
    // The lengths are given since a C string would stop at the NUL: 22 + 1 + 4 = 27 and 20 + 1 =
    // 21. The first path ends in .png but would open notes.txt; the second is the real picture's
    // path plus a NUL and is refused too.
    EXPECT_FALSE(content_picture(path));
    EXPECT_EQ(bytes("content_picture", {{"path", path}}).error(), "not found");
  }
}

// What the page could not show, and why, as one line of launcher.log each.
TEST_F(Preview, ThePageLogsOneLineEachWhateverItSends) {
  const std::string two_bytes = "\xC3\xA4";  // one character
  // One byte short of the limit, so the two-byte character after it would straddle the end. It is
  // dropped whole, and the line ends one byte early instead of with half a character.
  const std::string cut(ruvo_launcher_api::kPageLogMax - 1, 'a');
  struct Case {
    std::string text, line;
  };
  // Each control character becomes one space: the \r and the escape give two before "[31m", and
  // \x7f gives the last one.
  const std::vector<Case> cases = {
      {"the route map: the answer was empty", "page: the route map: the answer was empty"},
      {"two\nlines\r\x1b[31m and \x7f", "page: two lines  [31m and  "},
      {cut + two_bytes + "rest", "page: " + cut},
  };
  for (const Case& c : cases) {
    auto answer = call("page_log", {{"text", c.text}}, host_);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json(nullptr));
    EXPECT_EQ(ruvo_launcher_api::page_log_line(c.text), c.line);
  }
  const std::string log = ruvo_testing::read_file(ruvo_launcher_lib::data_dir() / "launcher.log");
  EXPECT_NE(log.find(" page: two lines  [31m and  \n"), std::string::npos) << log;
  // Three calls, three line ends: the breaks inside the second text added none. The call without a
  // text comes after the log was read.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
  EXPECT_FALSE(call("page_log", json::object(), host_));
}
