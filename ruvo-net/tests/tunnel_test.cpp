/*
 * Drives the search for cloudflared and its checked download against a local HTTP server and a
 * temporary home folder. The fixture writes an endpoints.json that names the server, the release
 * and the digest; ensure_cloudflared_for then either finds a usable copy or fetches, checks and
 * installs one. Settings read from that file outlive a call, so a test that rewrites or removes it
 * must call reset_for_tests before the next lookup. Results are judged by the returned path, the
 * files left behind, the captured log and the server's request count.
 */
#include "ruvo_net/tunnel.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_platform/proxy.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/http_server.hpp"
#include "ruvo_testing/log_capture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ruvo_net;
using ruvo_testing::ScopedEnv;
using ruvo_testing::write_file;

// Must equal the release used when endpoints.json is absent, because the last test expects that
// release in the log after deleting the file. Other expectations spell the tag out, so it cannot
// be changed here alone.
constexpr const char* kTag = "2026.9.3";

std::string release_path(std::string_view tag = kTag) {
  return fmt::format("/cloudflare/cloudflared/releases/download/{}/{}", tag, tunnel::kAsset);
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  // With the error code, a folder that does not exist yields an empty list instead of an
  // exception. Directory order is unspecified, hence the sort.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A home of its own, a PATH of one folder, no tunnel flags, no proxy, and the
// release served by a local server with its digest pinned in endpoints.json.
class Tunnel : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(path_folder());
    server_.route(release_path(), {.body = program_});
    pin(ruvo_testing::http::sha256_hex(program_));
  }
  void TearDown() override {
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_platform::proxy::reset_for_tests();
  }

  void pin(const std::string& digest, std::string_view tag = kTag) {
    write_file(home_ / ".kelvara" / "endpoints.json",
               fmt::format(R"({{"tunnel_host": "{}", "tunnel_release": "{}", "tunnel_sha256": "{}"}})",
                           server_.url(""), tag, digest));
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_platform::proxy::reset_for_tests();
  }

  fs::path own() const { return home_ / ".kelvara" / "bin"; }
  fs::path path_folder() const { return home_ / "path-bin"; }
  fs::path app() const { return home_ / "app" / "kelvara"; }
  std::size_t downloads() const { return server_.count(release_path()); }

  // Declared first because the initialisers below already need its path, and destroyed last, after
  // the environment has been put back.
  ruvo_testing::TempDir home_;
  ScopedEnv env_home_{"HOME", home_.path().string()};
  ScopedEnv env_profile_{"USERPROFILE", std::nullopt};
  ScopedEnv env_path_{"PATH", path_folder().string()};
  ScopedEnv env_named_{"RUVO_CLOUDFLARED", std::nullopt};
  ScopedEnv env_own_{"RUVO_CLOUDFLARED_OWN", std::nullopt};
  // Both spellings are cleared, since a proxy set on the machine could otherwise take the requests
  // meant for the local server.
  ScopedEnv p0_{"HTTPS_PROXY", std::nullopt}, p1_{"https_proxy", std::nullopt}, p2_{"ALL_PROXY", std::nullopt},
      p3_{"all_proxy", std::nullopt}, p4_{"HTTP_PROXY", std::nullopt}, p5_{"http_proxy", std::nullopt};
  // Must be longer than 1 MiB: a shorter body is refused for its size, and the cut-off case stops
  // the transfer after 1048576 bytes.
  const std::string program_ = ruvo_testing::http::stand_in_tunnel_program();
  ruvo_testing::http::Server server_;
};

TEST_F(Tunnel, TheSearchTakesTheFirstUsableCopy) {
  const fs::path named = home_ / "named" / "cloudflared";
  const fs::path in_app = app().parent_path() / "cloudflared";
  const fs::path in_tools = app().parent_path() / "tools" / "cloudflared";
  const fs::path on_path = path_folder() / "cloudflared";
  const fs::path own_copy = own() / "cloudflared";
  const fs::path marker = own() / "cloudflared.verified";
  struct Case {
    const char* what;
    std::vector<fs::path> files;
    std::optional<std::string> named_flag;
    std::optional<std::string> own_flag;
    std::optional<fs::path> found;
  };
  // {} leaves a flag unset, whereas "" sets it to nothing, and for RUVO_CLOUDFLARED_OWN being set
  // is what counts. A named file still wins over that flag.
  const Case cases[] = {
      {"nothing anywhere", {}, {}, {}, std::nullopt},
      {"a named file that is missing is ignored", {on_path}, named.string(), {}, on_path},
      {"a named file wins", {named, on_path, own_copy, marker}, named.string(), "1", named},
      {"PATH before the own copy", {on_path, own_copy, marker}, {}, {}, on_path},
      {"the launcher's folder before PATH", {in_app, on_path}, {}, {}, in_app},
      {"its tools before PATH", {in_tools, on_path}, {}, {}, in_tools},
      {"the own copy last", {own_copy, marker}, {}, {}, own_copy},
      {"an own copy without its marker is not used", {own_copy}, {}, {}, std::nullopt},
      {"only the own copy: PATH is not searched", {on_path}, {}, "", std::nullopt},
      {"only the own copy: found", {on_path, own_copy, marker}, {}, "", own_copy},
  };
  for (const Case& c : cases) {
    for (const fs::path& f : c.files) write_file(f, "#!/bin/sh\n");
    ScopedEnv named_flag("RUVO_CLOUDFLARED", c.named_flag);
    ScopedEnv own_flag("RUVO_CLOUDFLARED_OWN", c.own_flag);
    EXPECT_EQ(tunnel::find_cloudflared_for(app()), c.found) << c.what;
    // Each case has to start without any copy, otherwise one left by the previous case could be
    // found.
    for (const fs::path& f : c.files) fs::remove(f);
  }

  // A folder of that name is no program; a link to a program is one. Empty and
  // relative PATH entries (the working folder) are never searched.
  fs::create_directories(on_path);
  const fs::path work = home_ / "work";
  write_file(work / "cloudflared", "#!/bin/sh\n");
  const fs::path before = fs::current_path();
  fs::current_path(work);
  {
    // The first entry is empty and the second is a dot. Both would lead to the program in the
    // working folder, so the empty result also shows that neither was followed.
    ScopedEnv path("PATH", ":.:" + path_folder().string());
    EXPECT_EQ(tunnel::find_cloudflared_for(std::nullopt), std::nullopt);
    fs::remove(on_path);
    fs::create_symlink(work / "cloudflared", on_path);
    EXPECT_EQ(tunnel::find_cloudflared_for(std::nullopt), on_path);
  }
  // The working folder belongs to the whole process, and this one is deleted with the fixture.
  fs::current_path(before);
}

TEST_F(Tunnel, ADownloadIsCheckedAndInstalledWithItsMarker) {
  write_file(path_folder() / "cloudflared", "#!/bin/sh\n");
  // Neither copy may end the search: the one on PATH is skipped because of the flag below, and the
  // own one lacks its marker. Only a download can succeed.
  write_file(own() / "cloudflared", "an old copy without its marker");
  ScopedEnv own_only("RUVO_CLOUDFLARED_OWN", "1");
  ruvo_testing::LogCapture log;

  const auto installed = tunnel::ensure_cloudflared_for(app());
  ASSERT_EQ(installed, own() / "cloudflared") << testing::PrintToString(log.texts());
  EXPECT_EQ(ruvo_testing::read_file(*installed), program_);
  struct stat st{};
  ASSERT_EQ(::stat(installed->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  const std::string digest = ruvo_testing::http::sha256_hex(program_);
  EXPECT_EQ(ruvo_testing::read_file(own() / "cloudflared.verified"),
            "2026.9.3 cloudflared-linux-amd64 " + digest + "\n");
  EXPECT_EQ(names_in(own()), (std::vector<std::string>{"cloudflared", "cloudflared.verified"}));
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"tunnel: downloading cloudflared 2026.9.3",
                                                   "tunnel: cloudflared 2026.9.3 downloaded, checked and installed"}));
  ASSERT_EQ(downloads(), 1u);
  EXPECT_TRUE(server_.requests()[0].header("user-agent").starts_with("Kelvara/"));

  EXPECT_EQ(tunnel::ensure_cloudflared_for(app()), installed);
  EXPECT_EQ(downloads(), 1u) << "found, not fetched again";
  EXPECT_EQ(tunnel::marker_line("t", "d"), "t cloudflared-linux-amd64 d\n");
}

TEST_F(Tunnel, ARefusedDownloadWritesNothing) {
  // Its own correct digest is pinned in the case below, so only the size of 524288 bytes can be
  // the reason for the refusal.
  const std::string small(512 * 1024, 'x');
  server_.route("/small" + release_path(), {.body = small});
  server_.route("/huge" + release_path(), {.generated = 300ull << 20});
  // Without an announced length the excess shows only while reading, so the transfer has to be
  // stopped by counting, at 200 * 1024 * 1024 = 209715200 bytes.
  server_.route("/endless" + release_path(), {.generated = 300ull << 20, .no_length = true});
  server_.route("/cut" + release_path(), {.body = program_, .cut_after = 1 << 20});
  const std::string right = ruvo_testing::http::sha256_hex(program_);
  const struct {
    const char* what;
    std::string prefix;  // of the path the release is served under
    std::string digest;
    const char* said;
  } cases[] = {
      {"a wrong digest", "", std::string(64, 'a'), "does not match its pinned digest"},
      {"a body under 1 MiB", "/small", ruvo_testing::http::sha256_hex(small), "has only 524288 bytes"},
      {"300 MiB announced", "/huge", right, "answer too large"},
      {"300 MiB streamed, cut at 200 MiB", "/endless", right, "answer too large (more than 209715200 bytes)"},
      {"a body cut off", "/cut", right, "connection broke off"},
      {"not there", "/gone", right, "HTTP 404"},
  };
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  for (const auto& c : cases) {
    // pin() has no place for a path prefix, so the file is written here; the prefix becomes part
    // of tunnel_host and selects the route.
    write_file(home_ / ".kelvara" / "endpoints.json",
               fmt::format(R"({{"tunnel_host": "{}", "tunnel_release": "{}", "tunnel_sha256": "{}"}})",
                           server_.url(c.prefix), kTag, c.digest));
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_testing::LogCapture log;
    EXPECT_EQ(tunnel::ensure_cloudflared_for(app()), std::nullopt) << c.what;
    EXPECT_FALSE(fs::exists(own())) << c.what << ": " << testing::PrintToString(names_in(own()));
    EXPECT_TRUE(log.contains(c.said)) << c.what << ": " << testing::PrintToString(log.texts());
  }
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  // ru_maxrss is the peak in KiB on Linux, so the limit is 100 MiB, half of what the endless body
  // delivers before it is refused.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "KiB: the body is streamed, never held whole";
}

TEST_F(Tunnel, WithoutAHomeOrAPinNothingIsFetched) {
  {
    ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(tunnel::own_dir(), std::nullopt);
    ruvo_testing::LogCapture log;
    EXPECT_EQ(tunnel::ensure_cloudflared_for(app()), std::nullopt);
    EXPECT_TRUE(log.contains("tunnel: cloudflared is not downloaded: there is no home folder"));
    // Set only after the refusal above, because USERPROFILE takes the place of a missing HOME.
    ScopedEnv profile("USERPROFILE", home_.path().string());
    EXPECT_EQ(tunnel::own_dir(), own());
  }
  {
    ScopedEnv empty_home("HOME", "");
    EXPECT_EQ(tunnel::own_dir(), std::nullopt) << "an empty home would mean the working folder";
  }
  fs::remove(home_ / ".kelvara" / "endpoints.json");
  ruvo_cfg::endpoints::reset_for_tests();
  ruvo_testing::LogCapture log;
  EXPECT_EQ(tunnel::ensure_cloudflared_for(app()), std::nullopt);
  EXPECT_TRUE(log.contains("tunnel: cloudflared is not downloaded: no digest is pinned for release 2026.9.3"));
  // Counts the requests of the whole test, so the attempt without a home is covered too.
  EXPECT_EQ(server_.requests().size(), 0u);
}

}  // namespace
