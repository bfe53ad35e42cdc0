// The window's pieces that need no display: the page's file table and its
// address rules, the ruvo scheme's path rules, the invoke bridge over a fake
// command API, the self-test switch and report, and the event script.
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app.hpp"
#include "assets.hpp"
#include "bridge.hpp"
#include "drag_drop.hpp"
#include "protocol.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "shell_commands.hpp"
#include "window.hpp"

namespace {

namespace app = kelvara_launcher_app;
namespace api = ruvo_launcher_api;
using nlohmann::json;
using ruvo_testing::ScopedEnv;

// Lookup drops the leading slash and decodes escapes (%6A is j), then tries the file itself, the
// name with .html, and the folder's index.html. What matches none of these gets the start page, so
// a lookup here is expected to return a file even for /nothing or /.hidden.
TEST(PageFiles, AddressesFindTheirFileOrFallBackToThePage) {
  const struct {
    const char* address;
    const char* file;
  } cases[] = {
      {"", "index.html"},          {"/", "index.html"},           {"/js/a.js", "js/a.js"},
      {"/%6As/a.js", "js/a.js"},   {"/about", "about.html"},      {"/docs", "docs/index.html"},
      {"/nothing", "index.html"},  {"/js/", "index.html"},        {"/.hidden", "index.html"},
  };
  for (const auto& c : cases) {
    const auto asset = app::assets::find(c.address);
    // Fatal on failure, because the next line dereferences the result; it also covers the
    // unchecked lookups of / and /js/a.js after the loop.
    ASSERT_TRUE(asset.has_value()) << c.address;
    EXPECT_EQ(asset->path, c.file) << c.address;
  }
  const auto page = app::assets::find("/");
  EXPECT_TRUE(page->html);
  EXPECT_EQ(page->content_type, "text/html");
  EXPECT_EQ(page->bytes, "<!doctype html>\n<title>start</title>\n");
  EXPECT_EQ(app::assets::find("/js/a.js")->content_type, "text/javascript");
}

TEST(PageFiles, TheTableHoldsEveryFileByteForByteAndNothingHidden) {
  // Comparing whole vectors fixes the order as well as the content: one extra name, such as a
  // hidden file, or a different sorting fails here.
  EXPECT_EQ(app::assets::paths(),
            (std::vector<std::string>{"about.html", "docs/index.html", "index.html", "js/a.js", "js/bytes.bin"}));
  std::string all;
  // The expected file is 0 to 255 three times over, 768 bytes. The zero bytes in it show up a
  // table that treats content as C strings. The counter is an int because an 8-bit one could never
  // reach 256 and the loop would not end.
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(app::assets::read("js/bytes.bin"), all);
  // Unlike find, read takes an exact table name and has no fallback to the start page.
  EXPECT_EQ(app::assets::read("js/missing.js"), std::nullopt);
  EXPECT_TRUE(app::assets::has_start_page());
}

TEST(PageFiles, ThePolicyAllowsOnlyThePagesOwnScriptsAndContentPictures) {
  const std::string policy(app::assets::security_policy());
  // The punctuation matters: the semicolon after script-src 'self' proves that no further script
  // source follows, while the space at the end of the img-src part requires another source after
  // ruvo:.
  for (const char* part : {"default-src 'self'", "script-src 'self';", "style-src 'self' 'unsafe-inline'",
                           "font-src 'self'", "worker-src 'self' blob:", "img-src 'self' data: blob: ruvo: ",
                           "connect-src 'self' ruvo:"}) {
    EXPECT_NE(policy.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
}

// Leading slashes go, however many, and valid escapes are decoded, so %2F becomes a real
// separator. A broken escape stays as written (100% and %zz%4), and bytes that are not UTF-8
// become U+FFFD: %FF turns into EF BF BD.
TEST(RuvoScheme, PathsAreDecodedAsTheSchemeSays) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/content/Maps/A%20B/picture.jpg", "content/Maps/A B/picture.jpg"},
      {"/content/Maps%2FX/p.png", "content/Maps/X/p.png"},
      {"///content/x.png", "content/x.png"},
      {"/content/100%", "content/100%"},
      {"/content/%zz%4", "content/%zz%4"},
      {"/content/%C3%A4.png", "content/\xC3\xA4.png"},
      {"/content/%FF.png", "content/\xEF\xBF\xBD.png"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(app::protocol::decoded_path(c.in), c.out) << c.in;
}

// The last extension alone decides, in either letter case: a.JPG is a JPEG, but a.jpg.cfg is plain
// bytes, as is a name without an extension.
TEST(RuvoScheme, PictureTypesByExtension) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"a.jpg", "image/jpeg"}, {"a.JPG", "image/jpeg"}, {"a.jpeg", "image/jpeg"}, {"a.png", "image/png"},
      {"a.bmp", "image/bmp"},  {"a.gif", "image/gif"},  {"a.webp", "image/webp"}, {"a.txt", "application/octet-stream"},
      {"noext", "application/octet-stream"},           {"a.jpg.cfg", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::protocol::picture_type(c.path), c.type) << c.path;
}

TEST(RuvoScheme, OnlyContentAddressesAreLookedUp) {
  // The first path part must be exactly content: another case (/Content) or a longer name that
  // merely begins with it (/contentx.png) is not enough.
  for (const char* path : {"/Content/x.png", "/other/x.png", "/", "", "/contentx.png"}) {
    const auto r = app::protocol::answer(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_TRUE(r.bytes.empty());
  }
}

// Collects the one answer of an invocation.
class Recorder final : public app::commands::Responder {
 public:
  void json(nlohmann::json value) override { set("json", std::move(value)); }
  // Bytes are kept as a JSON array of numbers, so one pair type can hold and compare the three
  // kinds of answer.
  void bytes(app::commands::Bytes value) override { set("bytes", nlohmann::json(value)); }
  void error(std::string text) override { set("error", std::move(text)); }

  // Also returns when an answer came before the call. After 30 s without one it gives an empty
  // kind and null, so the comparison in the test fails instead of hanging.
  std::pair<std::string, nlohmann::json> wait() {
    std::unique_lock l(lock_);
    done_.wait_for(l, std::chrono::seconds(30), [&] { return answers_ > 0; });
    return {kind_, value_};
  }
  int answers() {
    std::lock_guard l(lock_);
    return answers_;
  }

 private:
  // Called from the thread that answers, hence the lock. A second answer replaces the first but
  // still raises the count, which is how invoke notices it.
  void set(std::string kind, nlohmann::json value) {
    std::lock_guard l(lock_);
    ++answers_;
    kind_ = std::move(kind);
    value_ = std::move(value);
    done_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable done_;
  int answers_ = 0;
  std::string kind_;
  nlohmann::json value_;
};

// A command API that echoes, fails, throws, or waits for a gate.
std::shared_future<void> gate_open;

api::Answer<json> fake_call(std::string_view name, const json& args, api::Platform&) {
  if (name == "echo") return json{{"args", args}};
  if (name == "throw") throw std::runtime_error("boom");
  if (name == "slow") {
    // The gate must be assigned before a slow command is sent; waiting on a shared_future without
    // a state is undefined.
    gate_open.wait();
    return json("slow done");
  }
  return tl::unexpected("unknown command " + std::string(name));
}

// Knows no echo, so an echo sent through call_bytes that comes back as unknown proves that the two
// commands reach different functions.
api::Answer<api::Bytes> fake_call_bytes(std::string_view name, const json&, api::Platform&) {
  if (name == "three") return api::Bytes{1, 2, 3};
  return tl::unexpected("unknown command " + std::string(name));
}

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override { app::commands::set_api({fake_call, fake_call_bytes}); }
  // The API is set through a free function and outlives the fixture object, so the fakes are taken
  // out again after every case.
  void TearDown() override { app::commands::set_api({}); }

  static std::pair<std::string, json> invoke(std::string_view name, const json& args) {
    auto r = std::make_shared<Recorder>();
    // False means the name was not accepted and no answer will come; waiting would cost the full
    // 30 s. The kind "refused" exists only in this helper.
    if (!app::commands::handler(name, args, r)) return {"refused", app::commands::not_found(name)};
    auto answer = r->wait();
    EXPECT_EQ(r->answers(), 1);
    return answer;
  }
};

// Arguments pass through unchanged whatever their type (5 stays 5), and extra keys are ignored.
// With both keys absent, cmd is the one reported. Names match exactly: "call" with a space at its
// end is refused, and the space shows in the text.
TEST_F(Bridge, AnswersEachInvocationOnceOrRefusesTheName) {
  using A = std::pair<std::string, json>;
  const struct {
    const char* name;
    json args;
    A answer;
  } cases[] = {
      {"call", {{"cmd", "echo"}, {"args", json::object()}}, {"json", {{"args", json::object()}}}},
      {"call", {{"cmd", "echo"}, {"args", 5}, {"extra", 1}}, {"json", {{"args", 5}}}},
      {"call", {{"cmd", "nope"}, {"args", json::object()}}, {"error", "unknown command nope"}},
      {"call", {{"cmd", "throw"}, {"args", json::object()}}, {"error", "the command ended abnormally: boom"}},
      {"call", {{"cmd", "echo"}}, {"error", "command call missing required key args"}},
      {"call", {{"args", json::object()}}, {"error", "command call missing required key cmd"}},
      {"call", json::array(), {"error", "command call missing required key cmd"}},
      {"call", {{"cmd", 5}, {"args", json::object()}},
       {"error", "invalid args `cmd` for command `call`: invalid type: integer `5`, expected a string"}},
      {"call", {{"cmd", nullptr}, {"args", json::object()}},
       {"error", "invalid args `cmd` for command `call`: invalid type: null, expected a string"}},
      {"call_bytes", {{"cmd", "three"}, {"args", json::object()}}, {"bytes", json::array({1, 2, 3})}},
      {"call_bytes", {{"cmd", "echo"}, {"args", json::object()}}, {"error", "unknown command echo"}},
      {"selftest_done", json::object(), {"error", "command selftest_done missing required key report"}},
      {"Call", {{"cmd", "echo"}, {"args", json::object()}}, {"refused", "Command Call not found"}},
      {"call ", {{"cmd", "echo"}, {"args", json::object()}}, {"refused", "Command call  not found"}},
      {"", json::object(), {"refused", "Command  not found"}},
  };
  for (const auto& c : cases) EXPECT_EQ(invoke(c.name, c.args), c.answer) << c.name << " " << c.args.dump();
}

// A command that waits (as preview requests do for up to two minutes) holds
// only its own worker: the next call is answered meanwhile.
TEST_F(Bridge, ASlowCommandDoesNotHoldTheNextOne) {
  std::promise<void> open;
  // Set before the handler runs, since the worker reads this global without a lock.
  gate_open = open.get_future().share();
  auto slow = std::make_shared<Recorder>();
  ASSERT_TRUE(app::commands::handler("call", {{"cmd", "slow"}, {"args", json::object()}}, slow));
  // If both calls shared one worker, this would time out after 30 s with an empty kind, as the
  // gate is still shut. The zero count below then proves that the slow call was really pending.
  EXPECT_EQ(invoke("call", {{"cmd", "echo"}, {"args", 1}}), (std::pair<std::string, json>{"json", {{"args", 1}}}));
  EXPECT_EQ(slow->answers(), 0);
  open.set_value();
  EXPECT_EQ(slow->wait(), (std::pair<std::string, json>{"json", "slow done"}));
}

// Only unset, empty and exactly "0" mean off; "00" and "false" switch it on. A value that is not
// UTF-8 also switches it on, with an empty name.
TEST(SelfTest, TheSwitchAndTheNameFollowTheVariableAtEveryQuery) {
  const struct {
    std::optional<std::string> value;
    std::optional<std::string> name;
  } cases[] = {
      {std::nullopt, std::nullopt}, {"", std::nullopt},   {"0", std::nullopt},   {"00", "00"},
      {"false", "false"},           {"full", "full"},     {"\xFF\xFE", ""},
  };
  for (const auto& c : cases) {
    // The variable changes within one process: a result remembered from the first, unset case
    // would fail at "00".
    ScopedEnv v("KELVARA_LAUNCHER_SELFTEST", c.value);
    EXPECT_EQ(app::selftest(), c.name.has_value()) << c.value.value_or("(unset)");
    EXPECT_EQ(app::selftest_name(), c.name) << c.value.value_or("(unset)");
  }
}

// Zero needs a "failed" key holding an empty array. A report without the key, with text in it, or
// that is no object at all counts as a failure.
TEST(SelfTest, OnlyAnEmptyFailedListEndsWithZero) {
  const struct {
    json report;
    int code;
  } cases[] = {
      {{{"failed", json::array()}, {"passed", {"a"}}}, 0},
      {{{"failed", {"bootstrap"}}}, 1},
      {{{"passed", json::array()}}, 1},
      {{{"failed", "nothing"}}, 1},
      {json::array(), 1},
      {nullptr, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(app::commands::selftest_exit_code(c.report), c.code) << c.report.dump();
}

// A given name wins; without one the flag chooses between 'main' and 'unnamed'. The place is
// inserted as it is, so it must bring its own leading space.
TEST(Shell, FatalErrorLineNamesTheThread) {
  EXPECT_EQ(app::panic_line(std::nullopt, true, "", "boom"), "the launcher panicked on thread 'main': boom");
  EXPECT_EQ(app::panic_line(std::nullopt, false, " at a.cpp:3", ""), "the launcher panicked on thread 'unnamed' at a.cpp:3: ");
  EXPECT_EQ(app::panic_line("blocking worker", false, "", "x"), "the launcher panicked on thread 'blocking worker': x");
}

// A thread named only by the system call (the watcher, the service reader) is
// named in the fatal-error line; one nobody named stays unnamed.
TEST(Shell, FatalErrorLineNamesThreadsTheSystemNamed) {
  ruvo_testing::TempDir home;
  // The log is written under HOME, so this must be in force before the child process dies.
  ScopedEnv h("HOME", home.path().string());
  // The fast style forks right here, so the child keeps this HOME and the installed handler. The
  // threadsafe style would run the test again from its start, with another temporary folder, and
  // the log read below would not be there.
  GTEST_FLAG_SET(death_test_style, "fast");
  app::install_fatal_handler();
  const auto named_in = [](const char* name) {
    std::optional<std::string> seen;
    std::thread([&] {
      // Linux allows 15 characters plus the terminator, and this name has 14. A thread that sets
      // none inherits its creator's name, which must still be reported as no name.
      if (name != nullptr) ::pthread_setname_np(::pthread_self(), name);
      seen = app::current_thread_name();
    }).join();
    return seen;
  };
  EXPECT_EQ(named_in("launcher watch"), "launcher watch");
  EXPECT_EQ(named_in(nullptr), std::nullopt);
  EXPECT_EQ(app::current_thread_name(), std::nullopt) << "the main thread";

  EXPECT_DEATH(std::thread([] {
                 ::pthread_setname_np(::pthread_self(), "launcher watch");
                 // An exception leaving a thread's function calls std::terminate, which brings in
                 // the fatal handler. The empty pattern accepts whatever is on standard error; the
                 // text is checked in the log the child leaves behind.
                 throw std::runtime_error("boom");
               }).join(),
               "");
  const std::string log = ruvo_testing::read_file(home / ".kelvara" / "launcher.log");
  EXPECT_NE(log.find("the launcher panicked on thread 'launcher watch': boom\n"), std::string::npos) << log;
}

// Events reach the page as JSON data only, whatever the texts hold.
TEST(Shell, EventScriptCarriesJsonDataOnly) {
  // The double quote in the path arrives escaped and so cannot end its string. The check in front
  // of the call makes an event do nothing while the page has no bridge object.
  EXPECT_EQ(app::window::dispatch_script("drag-drop", {{"paths", {"/a'b\"</script>"}}, {"type", "drop"}}),
            "window.__KELVARA__ && window.__KELVARA__.__dispatch(\"drag-drop\", "
            "{\"paths\":[\"/a'b\\\"</script>\"],\"type\":\"drop\"});");
  // The event's name is encoded like the data: its quote is escaped, so the rest stays text inside
  // the first argument. Null data becomes the literal null.
  EXPECT_EQ(app::window::dispatch_script("x\");alert(1);//", nullptr),
            "window.__KELVARA__ && window.__KELVARA__.__dispatch(\"x\\\");alert(1);//\", null);");
}

TEST(Shell, DroppedFilesBecomeLocalPaths) {
  // Three addresses give two paths: the https one is dropped, %20 becomes a space, and the invalid
  // byte %FF becomes U+FFFD, as in the ruvo scheme.
  EXPECT_EQ(app::drag_drop::paths_of({"file:///home/p/My%20Mod.zip", "https://example.org/x.zip", "file:///tmp/%FF"}),
            (std::vector<std::string>{"/home/p/My Mod.zip", "/tmp/\xEF\xBF\xBD"}));
}

}  // namespace
