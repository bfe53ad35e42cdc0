// The join check answers what a typed target means. Getting the tunnel program
// ready: the command answers at once, runs once for two quick calls, and leaves
// its outcome in launcher.log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "api_home.hpp"
#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_launcher_api/servers.hpp"
#include "ruvo_platform/proxy.hpp"
#include "ruvo_testing/http_server.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ruvo_testing::ScopedEnv;

std::string release_path() { return "/cloudflare/cloudflared/releases/download/2026.9.3/cloudflared-linux-amd64"; }

std::string endpoints_json(const std::string& host, const std::string& digest) {
  return json{{"tunnel_host", host}, {"tunnel_release", "2026.9.3"}, {"tunnel_sha256", digest}}.dump();
}

using CheckJoin = ApiHome;

TEST_F(CheckJoin, AnswersTheCoresObjectAndNeverFailsForABadTarget) {
  EXPECT_EQ(ok("check_join", {{"text", " 27015 "}}),
            (json{{"local", json::array()}, {"ok", true}, {"text", "a session hosted on this computer, port 27015"}}));
  const json refused = ok("check_join", {{"text", "65536"}});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["text"], "the number 65536 is not a port (1 to 65535)");
  EXPECT_EQ(error("check_join", {{"text", 5}}).substr(0, 6), "text: ");
}

class PrepareTunnel : public ApiHome {
 protected:
  void SetUp() override {
    ApiHome::SetUp();
    fs::create_directories(home_ / "empty-path");
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_platform::proxy::reset_for_tests();
  }
  void TearDown() override {
    ruvo_launcher_api::wait_tunnel_threads_for_tests();
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_platform::proxy::reset_for_tests();
    ApiHome::TearDown();
  }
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
  ASSERT_TRUE(server.wait_for(release_path(), 1, std::chrono::seconds(60)));
  EXPECT_EQ(ok("prepare_tunnel", {{"ignored", true}}), json(nullptr));
  server.release_stalls();
  ruvo_launcher_api::wait_tunnel_threads_for_tests();

  EXPECT_EQ(server.count(release_path()), 1u);
  EXPECT_EQ(ruvo_testing::read_file(data() / "bin" / "cloudflared"), program_);
  const std::string log = launcher_log();
  EXPECT_NE(log.find("tunnel: cloudflared 2026.9.3 downloaded, checked and installed"), std::string::npos) << log;
  const auto ready = log.find("tunnel: the tunnel program is ready for hosting");
  ASSERT_NE(ready, std::string::npos) << log;
  EXPECT_NE(log.find("tunnel: the tunnel program is ready for hosting", ready + 1), std::string::npos)
      << "both calls end in the log: " << log;
}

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

Child start(const std::vector<std::string>& argv, bool pipes) {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipes) {
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Child c;
  EXPECT_EQ(posix_spawn(&c.pid, args[0], &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  if (pipes) {
    ::close(in[0]);
    ::close(out[1]);
    c.in = in[1];
    c.out = out[0];
  }
  return c;
}

std::string read_line(int fd) {
  std::string line;
  char ch = 0;
  while (::read(fd, &ch, 1) == 1 && ch != '\n') line.push_back(ch);
  return line;
}

int wait_exit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PrepareTunnel, TheDriverAnswersNullBeforeTheSlowServerHasFinished) {
  // The server program holds the download after its first bytes until its
  // standard input ends, which happens only after the driver has answered.
  const fs::path routes = home_ / "routes.json";
  ruvo_testing::write_file(routes, json{{release_path(), {{"generated", 2 << 20}, {"stall_after", 1024}}}}.dump());
  Child server = start({RUVO_TEST_HTTP_SERVER, routes.string()}, true);
  const std::string port = read_line(server.out);
  ASSERT_FALSE(port.empty());
  ruvo_testing::write_file(data() / "endpoints.json",
                           endpoints_json("http://127.0.0.1:" + port, std::string(64, 'a')));

  const fs::path answer = home_ / "answer.txt";
  const std::string command = std::string(RUVO_API_CALL) + " prepare_tunnel >" + answer.string();
  Child driver = start({"/bin/sh", "-c", command}, false);
  EXPECT_EQ(wait_exit(driver.pid), 0);
  EXPECT_EQ(ruvo_testing::read_file(answer), "null\n");

  ::close(server.in);
  std::string served;
  char buf[512];
  for (ssize_t n; (n = ::read(server.out, buf, sizeof buf)) > 0;) served.append(buf, static_cast<std::size_t>(n));
  ::close(server.out);
  EXPECT_EQ(wait_exit(server.pid), 0);
  // Whether the driver's thread got as far as asking is its own affair; it
  // never asks for anything else.
  EXPECT_TRUE(served.empty() || served == "GET " + release_path() + "\n") << served;
}

}  // namespace
