// The saved servers, a host's status as the page sees it, and the public list
// through the commands. The join check answers what a typed target means.
// Getting the tunnel program ready: the command answers at once, runs once for
// two quick calls, and leaves its outcome in launcher.log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "api_home.hpp"
#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_api/servers.hpp"
#include "ruvo_platform/proxy.hpp"
#include "ruvo_serverlist/moderation.hpp"
#include "ruvo_testing/http_server.hpp"
#include "ruvo_testing/server_list.hpp"

// start() hands this to posix_spawn, so a child sees the variables the fixtures have set or
// removed by then.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ruvo_testing::ScopedEnv;

std::string release_path() { return "/cloudflare/cloudflared/releases/download/2026.9.3/cloudflared-linux-amd64"; }

// Text for data()/endpoints.json, which turns the tunnel download towards a local server. The
// digest decides how a finished download ends: the hash of the served bytes lets it be installed,
// while a different one has it refused after the transfer.
std::string endpoints_json(const std::string& host, const std::string& digest) {
  return json{{"tunnel_host", host}, {"tunnel_release", "2026.9.3"}, {"tunnel_sha256", digest}}.dump();
}

// The address is an alias, not a host name with a port. The entry is left out of an answer when a
// saved object already has this alias as its address.
const json kOfficial = {{"name", "Kelvara | Official Server"}, {"address", "kelvara"}};

using SavedServers = ApiHome;

// Reading has no side effect: the default entry exists in the answer alone, so a first start
// leaves no servers.json behind.
TEST_F(SavedServers, NoFileGivesTheOfficialEntryAloneAndWritesNothing) {
  EXPECT_EQ(ok("servers_get"), json::array({kOfficial}));
  EXPECT_FALSE(fs::exists(data() / "servers.json"));
}

// The alias is compared without regard to case or surrounding blanks, so "  KELVARA " counts and
// the list comes back untouched. A bare string "kelvara", a numeric address or an object with only
// a name does not count. Such elements are passed through in their order, behind the official
// entry. Content that is no array, cut off or empty gives the official entry alone.
TEST_F(SavedServers, TheOfficialEntryGoesInFrontOnlyWhenNoObjectNamesTheAlias) {
  const json mine = {{"name", "Mine"}, {"address", "10.0.0.2"}, {"note", "kept"}};
  struct Case {
    std::string file;
    json want;
  };
  const Case cases[] = {
      {json::array({mine, {{"name", "Ours"}, {"address", "  KELVARA "}}}).dump(),
       json::array({mine, {{"name", "Ours"}, {"address", "  KELVARA "}}})},
      {json::array({mine}).dump(), json::array({kOfficial, mine})},
      {json::array({"kelvara", 5, {{"address", 5}}, {{"name", "kelvara"}}}).dump(),
       json::array({kOfficial, "kelvara", 5, {{"address", 5}}, {{"name", "kelvara"}}})},
      {json{{"address", "kelvara"}}.dump(), json::array({kOfficial})},
      {"[{\"address\": ", json::array({kOfficial})},
      {"", json::array({kOfficial})},
  };
  for (const Case& c : cases) {
    ruvo_testing::write_file(data() / "servers.json", c.file);
    EXPECT_EQ(ok("servers_get"), c.want) << c.file;
    // Bad content stays on disk as it was, byte for byte. Only a save changes the file.
    EXPECT_EQ(ruvo_testing::read_file(data() / "servers.json"), c.file) << "the file is not repaired";
  }
}

TEST_F(SavedServers, ASaveReplacesTheFileWholeWithWhateverValueItGets) {
  const json list = json::array({{{"name", "Mine"}, {"address", "10.0.0.2"}}});
  ruvo_testing::write_file(data() / "servers.json", "[]");
  // A second name for the old file keeps the old text: the save put a new file in its place.
  fs::create_hard_link(data() / "servers.json", home_.path() / "old-servers.json");
  EXPECT_EQ(ok("servers_save", {{"list", list}}), json(true));
  EXPECT_EQ(ruvo_testing::read_file(data() / "servers.json"), list.dump(2));
  EXPECT_EQ(ruvo_testing::read_file(home_.path() / "old-servers.json"), "[]");
  EXPECT_EQ(ok("servers_get"), json::array({kOfficial, list[0]}));

  // The inner braces make an object, not an array. The save stores it without looking at its
  // shape; the reading side then treats it like other content that is no list.
  EXPECT_EQ(ok("servers_save", {{"list", {{"not", "a list"}}}}), json(true));
  EXPECT_EQ(ruvo_testing::read_file(data() / "servers.json"), "{\n  \"not\": \"a list\"\n}");
  EXPECT_EQ(ok("servers_get"), json::array({kOfficial}));

  // Something that cannot be replaced (a folder of that name): an error, and it stays.
  fs::remove(data() / "servers.json");
  // The folder has to hold something: an empty one would be a weaker obstacle to a replacement
  // than one with content.
  fs::create_directories(data() / "servers.json" / "inside");
  EXPECT_FALSE(error("servers_save", {{"list", json::array()}}).empty());
  EXPECT_TRUE(fs::exists(data() / "servers.json" / "inside"));
  // The failed save must also clear up after itself. The pattern ends in a dot, so a leftover such
  // as "servers.json.x" is found while the folder "servers.json" itself is not.
  for (const auto& item : fs::directory_iterator(data())) {
    EXPECT_EQ(item.path().filename().string().find("servers.json."), std::string::npos) << item.path();
  }
}

// Host tests talk to a real HTTP server on the loopback address. Endpoint settings are state
// shared by the whole process, so they are reset on both sides of a test; otherwise the server
// list address from one test could reach the next.
class HostStatus : public ApiHome {
 protected:
  void SetUp() override {
    ApiHome::SetUp();
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_platform::proxy::reset_for_tests();
  }
  void TearDown() override {
    // Takes out the classifier that the public list test installs, even when that test stops
    // early. It is process-wide too.
    ruvo_serverlist::moderation::install_classifier(nullptr);
    ruvo_cfg::endpoints::reset_for_tests();
    ApiHome::TearDown();
  }
  std::string address() const { return fmt::format("127.0.0.1:{}", host_server_.port()); }

  ruvo_testing::http::Server host_server_;
  ruvo_testing::ScopedEnv no_bridge_{"RUVO_NO_BRIDGE", "1"};
};

// The status goes through the same steps as a list entry: a name with a web address is replaced
// whole, runs of blanks and control characters become one space, the ends are trimmed and long
// texts are cut. The vehicles string is split at its semicolons into an array.
TEST_F(HostStatus, WhatAHostSaysOfItselfIsModeratedAndCleanedLikeTheList) {
  const json status = {
      {"name", "Visit https://spam.example"},
      {"motd", "  Welcome \t aboard  "},
      {"map", "Grund\u0001dorf " + std::string(150, 'm')},
      {"version", std::string(50, 'v')},
      {"players", 3},
      {"max_players", 16},
      {"date", "2024-5-17"},
      {"time", "08:15"},
      {"weather", "Rain\u2028 shower"},
      {"password", true},
      {"vehicles", "Bus  A;Bus B"},
      {"fleet_version", 1},
      {"icon", true},
  };
  // Hosts write raw control characters too: the status reader takes them as they stand.
  std::string body = status.dump();
  for (const auto& [escaped, raw] : {std::pair<std::string, std::string>{"\\t", "\t"}, {"\\u0001", "\x01"}}) {
    // dump() has written the control characters as escapes, and this puts the raw bytes back. The
    // search goes on from the same position after a replacement. That ends, because the raw byte
    // does not contain the escape it replaced.
    for (std::size_t at = body.find(escaped); at != std::string::npos; at = body.find(escaped, at)) {
      body.replace(at, escaped.size(), raw);
    }
  }
  host_server_.route("/status", {.body = body});
  host_server_.route("/icon.png", {.body = ruvo_testing::net::png_icon(16, 16)});
  const json got = ok("server_query", {{"address", address()}});
  EXPECT_EQ(got["name"], "[hidden]");
  EXPECT_EQ(got["motd"], "Welcome aboard");
  // The limit is 120 characters after cleaning: "Grund dorf " takes 11, which leaves 109 of the
  // 150 letters.
  EXPECT_EQ(got["map"], "Grund dorf " + std::string(109, 'm'));
  EXPECT_EQ(got["version"], std::string(40, 'v'));
  EXPECT_EQ(got["weather"], "Rain shower");
  EXPECT_EQ(got["vehicles"], json::array({"Bus A", "Bus B"}));
  EXPECT_EQ(got["players"], 3);
  EXPECT_EQ(got["max_players"], 16);
  EXPECT_EQ(got["date"], "2024-5-17");
  EXPECT_EQ(got["time"], "08:15");
  EXPECT_EQ(got["password"], true);
  EXPECT_EQ(got["fleet_version"], 1);
  EXPECT_EQ(got["reached_at"], "http://" + address());
  const std::string png = ruvo_testing::net::png_icon(16, 16);
  EXPECT_EQ(got["icon"], "data:image/png;base64," +
                             ruvo_launcher_api::base64(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
  // The names are taken from the first answer, before the route changes, and compared at the end.
  // They come out sorted, since the JSON object keeps its keys in order. The list pins the whole
  // set of fields: "fleet" is there even though the first status sent only a fleet_version.
  std::vector<std::string> keys;
  for (const auto& [key, value] : got.items()) keys.push_back(key);
  // The fleet is read from strict JSON only, so its control characters come escaped.
  host_server_.route("/status", {.body = json{{"name", "Depot"},
                                              {"fleet_version", 1},
                                              {"fleet", {{{"bus", "Bus\u0001A"},
                                                          {"content", "Vehicles/A " + std::string(130, 'c')},
                                                          {"paints", {"Red  Line"}}}}}}
                                             .dump()});
  // Content paths have the same limit of 120: "Vehicles/A " is 11 characters, so 109 of the 130
  // letters stay. Names inside the fleet are cleaned like the other texts.
  EXPECT_EQ(ok("server_query", {{"address", address()}})["fleet"],
            json::array({{{"bus", "Bus A"}, {"content", "Vehicles/A " + std::string(109, 'c')}, {"paints", {"Red Line"}}}}));
  EXPECT_EQ(keys, (std::vector<std::string>{"date", "fleet", "fleet_version", "icon", "map", "max_players", "motd",
                                            "name", "password", "players", "reached_at", "time", "vehicles",
                                            "version", "weather"}));
}

TEST_F(HostStatus, AnIconIsShownOnlyAsASmallPng) {
  // A proper small picture, padded with zero bytes to one byte over the limit, so its dimensions
  // give no cause to refuse it and only the byte count does.
  std::string large = ruvo_testing::net::png_icon(64, 64);
  large.resize(ruvo_serverlist::moderation::kIconBytes + 1, '\0');
  // A side of 128 pixels is still shown and 129 is not, even when the other side is only 16. The
  // third case is a header that claims huge dimensions, and the last does not begin like a PNG at
  // all.
  const std::pair<std::string, bool> cases[] = {
      {ruvo_testing::net::png_icon(128, 128), true},
      {ruvo_testing::net::png_icon(129, 16), false},
      {ruvo_testing::net::png_header(65535, 65535), false},
      {large, false},
      {std::string("\xff\xd8\xff\xe0", 4) + std::string(100, 'j'), false},
  };
  host_server_.route("/status", {.body = R"({"name":"Depot","icon":true})"});
  // A refused icon costs the host only its picture: server_query still has to succeed, or ok()
  // would have no status to look at.
  for (const auto& [icon, shown] : cases) {
    host_server_.route("/icon.png", {.body = icon});
    const json got = ok("server_query", {{"address", address()}});
    EXPECT_EQ(got["icon"].is_string(), shown) << icon.size();
  }
  host_server_.route("/status", {.body = R"({"name":"Depot"})"});
  EXPECT_EQ(ok("server_query", {{"address", address()}})["icon"], json(nullptr));
  // A host that does not answer is an error of the command, not a status with empty fields. This
  // counts on nothing listening on port 9 of the test machine.
  EXPECT_FALSE(error("server_query", {{"address", "127.0.0.1:9"}}).empty());
}

// The whole answer is compared, so an added or missing field fails the test too. Entries keep the
// list's order, and one whose name is hidden stays in the answer, marked as covered, instead of
// being dropped.
TEST_F(HostStatus, ThePublicListComesModeratedWithIconsAsDataAddresses) {
  ruvo_testing::http::Server list;
  // Has to be written before the first public_servers call, which takes the address of the list
  // from it.
  ruvo_testing::write_file(data() / "endpoints.json", json{{"server_list", list.url("/")}}.dump());
  ruvo_serverlist::moderation::install_classifier(std::make_shared<ruvo_testing::net::StandInClassifier>(0.1F));
  json hidden = ruvo_testing::net::listed_server(2);
  hidden["name"] = "www.spam.example";
  list.route("/v1/servers",
             {.body = json{{"servers", {ruvo_testing::net::listed_server(1, true), hidden}}}.dump()});
  const std::string png = ruvo_testing::net::png_icon(8, 8);
  list.route("/v1/servers/srv-1/icon.png", {.body = png});
  const json got = ok("public_servers");
  const json want = json::array({
      {{"id", "srv-1"},
       {"address", "https://srv-1.example.org"},
       {"name", "Depot 1"},
       {"motd", "Welcome aboard"},
       {"map", "Grundorf"},
       {"players", 1},
       {"max_players", 16},
       {"version", "0.9.1"},
       {"covered", false},
       {"icon", "data:image/png;base64," +
                    ruvo_launcher_api::base64(reinterpret_cast<const std::uint8_t*>(png.data()), png.size())}},
      {{"id", "srv-2"},
       {"address", "https://srv-2.example.org"},
       {"name", "[hidden]"},
       {"motd", "Welcome aboard"},
       {"map", "Grundorf"},
       {"players", 2},
       {"max_players", 16},
       {"version", "0.9.1"},
       {"covered", true},
       {"icon", nullptr}},
  });
  EXPECT_EQ(got, want);

  // Setting the route again replaces the good answer. The error passes the HTTP status on, and the
  // list fetched before is not served in its place.
  list.route("/v1/servers", {.status = 500});
  EXPECT_EQ(error("public_servers"), "the server list could not be reached (HTTP 500)");
}

// The same commands from a shell, through the command API's driver program.
TEST_F(HostStatus, TheDriverProgramAnswersTheSavedListAndAHostsStatus) {
  const fs::path out = home_.path() / "out.txt";
  // Standard output and errors go into one file, so a failure message shows what the program
  // complained about. The parse does not throw: text that is no JSON gives a discarded value,
  // which then fails the caller's comparison.
  const auto run = [&](const std::string& args) {
    const std::string command = std::string(RUVO_API_CALL) + " " + args + " >" + out.string() + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args << ": " << ruvo_testing::read_file(out);
    return json::parse(ruvo_testing::read_file(out), nullptr, false);
  };
  EXPECT_EQ(run("servers_get"), json::array({kOfficial}));
  EXPECT_FALSE(fs::exists(data() / "servers.json"));

  const json ours = json::array({{{"name", "Ours"}, {"address", "  KELVARA "}}});
  ruvo_testing::write_file(data() / "servers.json", ours.dump());
  EXPECT_EQ(run("servers_get"), ours);

  host_server_.route("/status", {.body = R"({"name":"Join us at www.spam.example","players":2})"});
  const json got = run(fmt::format("server_query '{{\"address\": \"{}\"}}'", address()));
  EXPECT_EQ(got["name"], "[hidden]");
  EXPECT_EQ(got["players"], 2);
}

using CheckJoin = ApiHome;

// Two kinds of bad input are kept apart. Text that names no valid target is a normal answer with
// "ok" false and a reason to show, as for 65536, one above the highest port. An argument of the
// wrong type is an error of the command, whose message starts with the argument's name.
TEST_F(CheckJoin, AnswersTheCoresObjectAndNeverFailsForABadTarget) {
  EXPECT_EQ(ok("check_join", {{"text", " 27015 "}}),
            (json{{"local", json::array()}, {"ok", true}, {"text", "a session hosted on this computer, port 27015"}}));
  const json refused = ok("check_join", {{"text", "65536"}});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["text"], "the number 65536 is not a port (1 to 65535)");
  EXPECT_EQ(error("check_join", {{"text", 5}}).substr(0, 6), "text: ");
}

// The members are built before SetUp and destroyed after TearDown, so the environment holds for
// the whole test. PATH names an empty folder, which keeps an installed cloudflared from being
// found, and without proxy variables the requests go straight to the local server.
class PrepareTunnel : public ApiHome {
 protected:
  void SetUp() override {
    ApiHome::SetUp();
    fs::create_directories(home_ / "empty-path");
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_platform::proxy::reset_for_tests();
  }
  void TearDown() override {
    // Must come first. A download thread can outlive the command that started it, and would
    // otherwise still read the endpoints or write into the home folder while they are being taken
    // away.
    ruvo_launcher_api::wait_tunnel_threads_for_tests();
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_platform::proxy::reset_for_tests();
    ApiHome::TearDown();
  }
  // Complete only after wait_tunnel_threads_for_tests(), because the threads write their outcome
  // after the command has answered.
  std::string launcher_log() const { return ruvo_testing::read_file(data() / "launcher.log"); }

  const std::string program_ = ruvo_testing::http::stand_in_tunnel_program();
  ScopedEnv env_path_{"PATH", (home_ / "empty-path").string()};
  ScopedEnv env_own_{"RUVO_CLOUDFLARED_OWN", "1"};
  ScopedEnv env_named_{"RUVO_CLOUDFLARED", std::nullopt};
  ScopedEnv p0_{"HTTPS_PROXY", std::nullopt}, p1_{"https_proxy", std::nullopt}, p2_{"ALL_PROXY", std::nullopt},
      p3_{"all_proxy", std::nullopt}, p4_{"HTTP_PROXY", std::nullopt}, p5_{"http_proxy", std::nullopt};
};

TEST_F(PrepareTunnel, TwoCallsInARowDownloadOnce) {
  ruvo_testing::http::Server server;
  // The first download waits half-way until the second call is in, so both overlap.
  server.route(release_path(), {.body = program_, .stall_after = 4096});
  ruvo_testing::write_file(data() / "endpoints.json",
                           endpoints_json(server.url(""), ruvo_testing::http::sha256_hex(program_)));

  EXPECT_EQ(ok("prepare_tunnel"), json(nullptr));
  // Makes sure that the first download is really under way. Without this wait the second call
  // could come before the first had sent its request, and the overlap would be left to chance.
  ASSERT_TRUE(server.wait_for(release_path(), 1, std::chrono::seconds(60)));
  // An argument the command does not know is no error.
  EXPECT_EQ(ok("prepare_tunnel", {{"ignored", true}}), json(nullptr));
  // Only now can the transfer finish. Waiting for the threads before this would wait for a
  // download that is still held.
  server.release_stalls();
  ruvo_launcher_api::wait_tunnel_threads_for_tests();

  EXPECT_EQ(server.count(release_path()), 1u);
  EXPECT_EQ(ruvo_testing::read_file(data() / "bin" / "cloudflared"), program_);
  const std::string log = launcher_log();
  EXPECT_NE(log.find("tunnel: cloudflared 2026.9.3 downloaded, checked and installed"), std::string::npos) << log;
  const auto ready = log.find("tunnel: the tunnel program is ready for hosting");
  ASSERT_NE(ready, std::string::npos) << log;
  // The search starts one character after the first hit, so it needs a second line of the same
  // text: the call that did not download reports its outcome as well.
  EXPECT_NE(log.find("tunnel: the tunnel program is ready for hosting", ready + 1), std::string::npos)
      << "both calls end in the log: " << log;
}

// The server delivers the program without trouble, but the pinned digest belongs to other bytes.
// The caller cannot tell from the null answer; only the log says what went wrong. Nothing is
// installed, and not even the bin folder is left.
TEST_F(PrepareTunnel, AFailureAnswersNullAndIsLogged) {
  ruvo_testing::http::Server server;
  server.route(release_path(), {.body = program_});
  ruvo_testing::write_file(data() / "endpoints.json", endpoints_json(server.url(""), std::string(64, '0')));

  EXPECT_EQ(ok("prepare_tunnel"), json(nullptr));
  ruvo_launcher_api::wait_tunnel_threads_for_tests();
  EXPECT_FALSE(fs::exists(data() / "bin"));
  const std::string log = launcher_log();
  EXPECT_NE(log.find("tunnel: the downloaded cloudflared 2026.9.3 does not match its pinned digest"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("tunnel: the tunnel program is not available"), std::string::npos) << log;
}

// Runs a program with the environment as it is now; its standard input and
// output are pipes when asked for.
struct Child {
  pid_t pid = -1;
  int in = -1;   // write end of the child's standard input
  int out = -1;  // read end of its standard output
};

// The caller owns what comes back: it closes both descriptors and collects the process with
// wait_exit(). Without pipes the child shares the test's own input and output, and the two
// descriptors stay -1.
Child start(const std::vector<std::string>& argv, bool pipes) {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipes) {
    // Close-on-exec keeps the child from holding the parent's ends. If it kept the write end of
    // its own input, closing that end here would never show it an end of file. The copies made by
    // adddup2 do not have the flag, so descriptors 0 and 1 survive.
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  }
  std::vector<char*> args;
  // The pointers lead into the strings of argv, which must live until the spawn has returned.
  // posix_spawn does not write to them, so the const_cast does no harm.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Child c;
  // No search along PATH takes place, so the first argument must be a path. The result is an error
  // number, not -1 with errno.
  EXPECT_EQ(posix_spawn(&c.pid, args[0], &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up the child's ends. With its own copy of the output's write end still open,
  // reading until the end of the output would never finish.
  if (pipes) {
    ::close(in[0]);
    ::close(out[1]);
    c.in = in[1];
    c.out = out[0];
  }
  return c;
}

// Reads byte by byte so that nothing after the line break is taken; the rest stays in the pipe for
// a later reader. An end of file or an error also ends the line, so a child that died early gives
// an empty text.
std::string read_line(int fd) {
  std::string line;
  char ch = 0;
  while (::read(fd, &ch, 1) == 1 && ch != '\n') line.push_back(ch);
  return line;
}

// Gives -1 for a child ended by a signal, which no exit code can be mistaken for.
int wait_exit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PrepareTunnel, TheDriverAnswersNullBeforeTheSlowServerHasFinished) {
  // The server program holds the download after its first bytes until its
  // standard input ends, which happens only after the driver has answered.
  const fs::path routes = home_ / "routes.json";
  // The body is 2 MiB, but the server stops after 1024 bytes, so the download cannot be complete
  // while the server's input is open.
  ruvo_testing::write_file(routes, json{{release_path(), {{"generated", 2 << 20}, {"stall_after", 1024}}}}.dump());
  Child server = start({RUVO_TEST_HTTP_SERVER, routes.string()}, true);
  // The server program prints its port as its first line. Reading it also waits until the program
  // is up.
  const std::string port = read_line(server.out);
  ASSERT_FALSE(port.empty());
  ruvo_testing::write_file(data() / "endpoints.json",
                           endpoints_json("http://127.0.0.1:" + port, std::string(64, 'a')));

  const fs::path answer = home_ / "answer.txt";
  const std::string command = std::string(RUVO_API_CALL) + " prepare_tunnel >" + answer.string();
  Child driver = start({"/bin/sh", "-c", command}, false);
  // This order is the proof: the server is still holding the download here, so a driver that
  // waited for it would be stuck instead of exiting.
  EXPECT_EQ(wait_exit(driver.pid), 0);
  EXPECT_EQ(ruvo_testing::read_file(answer), "null\n");

  ::close(server.in);
  std::string served;
  char buf[512];
  // Reads until the server has closed its output by exiting. After the port, what it prints are
  // the requests it received, one per line.
  for (ssize_t n; (n = ::read(server.out, buf, sizeof buf)) > 0;) served.append(buf, static_cast<std::size_t>(n));
  ::close(server.out);
  EXPECT_EQ(wait_exit(server.pid), 0);
  // Whether the driver's thread got as far as asking is its own affair; it
  // never asks for anything else.
  EXPECT_TRUE(served.empty() || served == "GET " + release_path() + "\n") << served;
}

}  // namespace
