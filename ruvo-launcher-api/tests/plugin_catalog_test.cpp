// The plugin catalogue's commands against a local server that endpoints.json
// names: the listing with installed versions, updates and removed plugins,
// installs and removals, and the bounds of every download.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include "api_home.hpp"
#include "api_shell.hpp"
#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_launcher_api/plugin_catalog.hpp"
#include "ruvo_platform/proxy.hpp"
#include "ruvo_testing/http_server.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/log_capture.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ruvo_testing::http::sha256_hex;

// Runs the plugin catalogue's listing, install and removal against a local HTTP server, and checks
// the rules for the addresses they use. The fixture writes an endpoints.json that points at the
// server, publish serves a catalogue with its plugin files, and the tests call the commands in
// this process or through the driver program, then look at the answers, the plugin folders and the
// request counts. A test picks its content folder before the first command that needs one. The
// last two tests use no server and check how endpoints.json is parsed and logged.
json catalog_entry(const std::string& id, const std::string& version, const std::string& main_lua) {
  return {{"id", id},
          {"name", "Plugin " + id},
          {"author", "Ana"},
          {"version", version},
          {"description", "Does " + id},
          {"license", "MIT"},
          {"tags", {"hud"}},
          {"files", {{{"path", "main.lua"}, {"size", main_lua.size()}, {"sha256", sha256_hex(main_lua)}}}}};
}

// The server, the temporary folders and the variables live as long as one test, so no test sees
// another's routes or plugins.
class CatalogCommands : public ApiHome {
 protected:
  void SetUp() override {
    ApiHome::SetUp();
    // Addresses and proxy settings are held process-wide, so they are reset before the test's own
    // endpoints.json is written and again in TearDown. Without that, a test could go on using the
    // address of a server that has already stopped.
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_platform::proxy::reset_for_tests();
    ruvo_testing::write_file(data() / "endpoints.json",
                             json{{"plugin_catalog", server_.url("/catalog.json")},
                                  {"plugin_files", server_.url("/plugins")},
                                  {"plugin_source", "https://example.org/src"}}
                                 .dump());
  }
  void TearDown() override {
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_platform::proxy::reset_for_tests();
    ApiHome::TearDown();
  }
  // The catalogue document, and each entry's main.lua served under its id.
  void publish(const std::vector<std::tuple<std::string, std::string, std::string>>& plugins) {
    // Starts as an explicit array, so that an empty list of plugins is served as [] and not as
    // null.
    json list = json::array();
    for (const auto& [id, version, body] : plugins) {
      list.push_back(catalog_entry(id, version, body));
      server_.route("/plugins/" + id + "/main.lua", {.body = body});
    }
    server_.route("/catalog.json", {.body = json{{"version", 1}, {"plugins", list}}.dump()});
  }
  // Kept out of SetUp because some tests need no content folder at all, or the original
  // installation in its place.
  void use_content() {
    content_env_.emplace("RUVO_CONTENT", content_.string());
    root_env_.emplace("RUVO_ROOT", game_.string());
  }
  // The content layout names the folder so; the lookup ignores letter case.
  fs::path plugins() const { return content_ / "Plugins"; }

  ruvo_testing::http::Server server_;
  // A proxy set in the developer's environment would take the requests meant for the local server,
  // so both spellings of each variable are unset.
  ruvo_testing::ScopedEnv p0_{"HTTPS_PROXY", std::nullopt}, p1_{"https_proxy", std::nullopt},
      p2_{"ALL_PROXY", std::nullopt}, p3_{"all_proxy", std::nullopt}, p4_{"HTTP_PROXY", std::nullopt},
      p5_{"http_proxy", std::nullopt};
  ruvo_testing::TempDir tmp_;
  fs::path content_ = tmp_ / "content";
  fs::path game_ = ruvo_testing::make_installation(tmp_ / "RUVO 2");
  // Empty until a test fills them; then they hold the variables to the end of the test.
  std::optional<ruvo_testing::ScopedEnv> content_env_, root_env_;
};

TEST_F(CatalogCommands, TheListingShowsInstalledVersionsUpdatesSourcesAndRemovedPlugins) {
  use_content();
  publish({{"clock", "1.10.0", "v110"}, {"meter", "2.0.0", "m2"}, {"odd", "1.0.0", "o"}});
  // Writes the small file that marks a plugin folder as installed from the catalogue. No plugin
  // code is needed, as the listing takes id and version from here.
  auto marker = [&](const std::string& folder, const std::string& id, const std::string& version) {
    ruvo_testing::write_file(plugins() / folder / ".catalog.json", json{{"id", id}, {"version", version}}.dump());
  };
  // Versions compare number by number: 1.10.0 is newer than 1.2.3 because 10 is more than 2,
  // though as text it would sort first.
  marker("clock", "clock", "1.2.3");
  marker("meter", "meter", "2.0.0");
  // A version that cannot be parsed is shown as it is and offers no update, even though the
  // catalogue has 1.0.0.
  marker("odd", "odd", "not a version");
  // Neither zeta nor alpha is in the catalogue. Such plugins follow the catalogue's own entries,
  // sorted by id, so alpha comes out before zeta although it is written later.
  marker("zeta", "zeta", "0.1.0");
  marker("alpha", "alpha", "3.0.0");
  marker("foreign", "other", "1.0.0");  // not the catalogue's: neither listed nor removable

  const ShellAnswer answer = shell_call(home_.path(), "plugin_catalog");
  ASSERT_EQ(answer.status, 0) << answer.err;
  const json list = answer.json()["plugins"];
  ASSERT_EQ(list.size(), 5u) << list.dump();
  EXPECT_EQ(list[0]["id"], "clock");
  EXPECT_EQ(list[0]["installed"], "1.2.3");
  EXPECT_EQ(list[0]["update"], true);
  EXPECT_EQ(list[0]["source"], "https://example.org/src/clock");
  EXPECT_EQ(list[0]["tags"], json::array({"hud"}));
  EXPECT_EQ(list[1]["installed"], "2.0.0");
  EXPECT_EQ(list[1]["update"], false);
  EXPECT_EQ(list[2]["installed"], "not a version");
  EXPECT_EQ(list[2]["update"], false);
  // The whole object is compared, so an extra field fails too. With no catalogue entry left, the
  // id serves as the name, the tags are empty and there is no source.
  EXPECT_EQ(list[3], (json{{"id", "alpha"}, {"name", "alpha"}, {"installed", "3.0.0"}, {"removed", true},
                           {"update", false}, {"tags", json::array()}}));
  EXPECT_EQ(list[4]["id"], "zeta");

  // The folder is foreign but its marker says other; a marker counts only when its id equals the
  // folder's name.
  const ShellAnswer refused = shell_call(home_.path(), "plugin_remove", {{"id", "foreign"}});
  EXPECT_EQ(refused.err, "error: plugins/foreign did not come from the catalog\n");
  // The id has to match in letter case as well: a clock from the catalogue is installed, yet Clock
  // is refused.
  const ShellAnswer upper = shell_call(home_.path(), "plugin_remove", {{"id", "Clock"}});
  EXPECT_EQ(upper.err, "error: plugins/Clock did not come from the catalog\n");
}

TEST_F(CatalogCommands, WithoutAContentFolderNothingIsInstalledAndChangesFail) {
  publish({{"clock", "1.0.0", "v1"}});
  // Browsing works without a content folder: installed is null and no update is offered. Only the
  // two commands that change files fail.
  const json list = ok("plugin_catalog")["plugins"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["installed"], nullptr);
  EXPECT_EQ(list[0]["update"], false);
  const std::string text = "no game binary configured, so no content folder";
  EXPECT_EQ(error("plugin_install", {{"id", "clock"}}), text);
  EXPECT_EQ(error("plugin_remove", {{"id", "clock"}}), text);
}

TEST_F(CatalogCommands, TheOriginalInstallationAsContentFolderIsNeverChanged) {
  // Both variables name the same folder, which makes the writable target the original installation
  // itself.
  content_env_.emplace("RUVO_CONTENT", game_.string());
  root_env_.emplace("RUVO_ROOT", game_.string());
  publish({{"clock", "1.0.0", "v1"}});
  const std::string text = "the writable content folder is the original RUVO folder; nothing was installed";
  EXPECT_EQ(error("plugin_install", {{"id", "clock"}}), text);
  EXPECT_EQ(error("plugin_remove", {{"id", "clock"}}), text);
  EXPECT_FALSE(fs::exists(game_ / "plugins" / "clock"));
  // No request for the plugin's file reached the server, so the refusal comes before the download
  // and not after it.
  EXPECT_EQ(server_.count("/plugins/clock/main.lua"), 0u);
}

TEST_F(CatalogCommands, InstallUpdateAndRemove) {
  use_content();
  publish({{"clock", "1.0.0", "v1"}});
  const ShellAnswer a = shell_call(home_.path(), "plugin_install", {{"id", "clock"}});
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.json(), "1.0.0");
  EXPECT_EQ(ruvo_testing::read_file(plugins() / "clock" / "main.lua"), "v1");
  // Stands for data the plugin wrote itself. The catalogue does not list it, so an update has to
  // carry it over to the new version.
  ruvo_testing::write_file(plugins() / "clock" / "data" / "km.txt", "12");

  publish({{"clock", "1.1.0", "v2"}});
  EXPECT_EQ(ok("plugin_install", {{"id", "clock"}}), "1.1.0");
  EXPECT_EQ(ruvo_testing::read_file(plugins() / "clock" / "main.lua"), "v2");
  EXPECT_EQ(ruvo_testing::read_file(plugins() / "clock" / "data" / "km.txt"), "12");

  EXPECT_EQ(error("plugin_install", {{"id", "nothere"}}), "nothere is not in the plugin catalog");
  // Removal takes the whole folder, the data file kept by the update included.
  EXPECT_EQ(ok("plugin_remove", {{"id", "clock"}}), true);
  EXPECT_FALSE(fs::exists(plugins() / "clock"));
}

// A plugin shipping a folder named like the player's backups, updated again
// and again: one copy of it, the new one, and the player's data as it was.
TEST_F(CatalogCommands, RepeatedUpdatesLeaveOneShippedCopy) {
  use_content();
  for (const char* version : {"1.0.0", "1.1.0", "1.2.0", "1.3.0"}) {
    const std::string defaults = std::string("return '") + version + "'";
    json entry = catalog_entry("clock", version, "v");
    // The shipped file sits in data.before-update and its content changes with each version, so a
    // stale copy can be told from the new one.
    entry["files"].push_back({{"path", "data.before-update/defaults.lua"}, {"size", defaults.size()}, {"sha256", sha256_hex(defaults)}});
    server_.route("/catalog.json", {.body = json{{"version", 1}, {"plugins", {entry}}}.dump()});
    server_.route("/plugins/clock/main.lua", {.body = "v"});
    server_.route("/plugins/clock/data.before-update/defaults.lua", {.body = defaults});
    EXPECT_EQ(ok("plugin_install", {{"id", "clock"}}), version);
    // Written once, after the first install, so the same file has to survive three updates in a
    // row.
    if (std::string_view(version) == "1.0.0") ruvo_testing::write_file(plugins() / "clock" / "data" / "km.txt", "12");
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(plugins() / "clock")) names.push_back(e.path().filename().string());
  // A directory is iterated in no particular order, so the names are sorted before the comparison.
  // The full list also catches backup folders piling up under further names.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".catalog.json", "data", "data.before-update", "main.lua"}));
  EXPECT_EQ(ruvo_testing::read_file(plugins() / "clock" / "data.before-update" / "defaults.lua"), "return '1.3.0'");
  EXPECT_EQ(ruvo_testing::read_file(plugins() / "clock" / "data" / "km.txt"), "12");
}

TEST_F(CatalogCommands, DownloadsAreBoundedInBytes) {
  use_content();
  // One byte over 2 MiB: 2 * 1024 * 1024 is 2097152.
  const std::string big(2097153, 'x');
  json entry = catalog_entry("clock", "1.0.0", "v1");
  entry["files"][0]["size"] = 2097152;  // the catalogue's rule passes; the server sends one byte more
  server_.route("/catalog.json", {.body = json{{"version", 1}, {"plugins", {entry}}}.dump()});
  server_.route("/plugins/clock/main.lua", {.body = big});
  EXPECT_EQ(error("plugin_install", {{"id", "clock"}}),
            "clock: main.lua: " + server_.url("/plugins/clock/main.lua") + ": larger than expected");
  // A failed download leaves no half-filled staging folder behind in the content folder.
  EXPECT_FALSE(fs::exists(content_ / ".plugin-install-clock"));

  // 5 << 20 is 5242880 bytes, more than the catalogue's own bound, which applies to the listing as
  // the declared size does to a plugin file.
  server_.route("/catalog.json", {.generated = 5u << 20});
  EXPECT_EQ(error("plugin_catalog"), server_.url("/catalog.json") + ": larger than expected");
  // The same without a length announced: the body is cut at the bound.
  server_.route("/catalog.json", {.generated = 5u << 20, .no_length = true});
  EXPECT_EQ(error("plugin_catalog"), server_.url("/catalog.json") + ": larger than expected");
}

TEST_F(CatalogCommands, UnreadableOrNewerCataloguesFailTheListing) {
  // 100000 brackets that never close: the parser has to answer with an error here, not run out of
  // stack. The rfind from position 0 tests only the start of the text, since the rest is the
  // parser's own wording.
  server_.route("/catalog.json", {.body = R"({"version": 1, "plugins": )" + std::string(100000, '[')});
  EXPECT_EQ(error("plugin_catalog").rfind("the plugin catalog cannot be read: ", 0), 0u);
  // A well-formed document with a higher version gets its own message, so the player learns to
  // update and does not take the catalogue for broken.
  server_.route("/catalog.json", {.body = R"({"version": 2, "plugins": []})"});
  EXPECT_EQ(error("plugin_catalog"), "the plugin catalog is newer than this launcher: update Kelvara to see it");
  server_.route("/catalog.json", {.status = 500, .body = "x"});
  EXPECT_EQ(error("plugin_catalog").find("500") != std::string::npos, true);
}

TEST_F(CatalogCommands, ATricklingServerEndsAtTheOverallLimit) {
  server_.route("/slow", {.generated = 1000, .trickle = std::chrono::milliseconds(40)});
  // The 4096 bytes allowed are more than the 1000 on offer, so only the 300 ms can end this. Data
  // keeps arriving every 40 ms, which a limit on silence alone would never catch.
  const auto body = ruvo_launcher_api::plugin_catalog::fetch(server_.url("/slow"), 4096, std::chrono::milliseconds(300));
  ASSERT_FALSE(body);
  EXPECT_NE(body.error().message.find("timed out"), std::string::npos) << body.error().message;
  // Whole when the limit allows it.
  server_.route("/quick", {.generated = 3, .trickle = std::chrono::milliseconds(10)});
  // The bound is inclusive: 3 bytes pass a limit of 3. The fallback "failed" has six characters,
  // so an error cannot pass for a body of the right size.
  EXPECT_EQ(ruvo_launcher_api::plugin_catalog::fetch(server_.url("/quick"), 3).value_or("failed").size(), 3u);
}

// Plain http is accepted for the loopback hosts only, here ::1 and localhost; http to another host
// and file: are refused. A refused entry keeps its built-in value and adds one complaint, while
// the others still take effect. A slash at the end is dropped, so paths can be appended with their
// own.
TEST(CatalogEndpoints, AddressesMustBeSafeForDownloadedCode) {
  std::vector<std::string> complaints;
  const auto table = ruvo_cfg::endpoints::parse(json{{"plugin_catalog", "http://example.org/catalog.json"},
                                                     {"plugin_files", "file:///tmp/plugins"},
                                                     {"addons", "http://[::1]:8080/addons.json"},
                                                     {"addon_pictures", "http://localhost:1/addons"},
                                                     {"plugin_source", "https://example.org/src/"}}
                                                    .dump(),
                                                complaints);
  EXPECT_EQ(table.plugin_catalog, ruvo_cfg::endpoints::builtin().plugin_catalog);
  EXPECT_EQ(table.plugin_files, ruvo_cfg::endpoints::builtin().plugin_files);
  EXPECT_EQ(table.addons, "http://[::1]:8080/addons.json");
  EXPECT_EQ(table.addon_pictures, "http://localhost:1/addons");
  EXPECT_EQ(table.plugin_source, "https://example.org/src");
  EXPECT_EQ(complaints, (std::vector<std::string>{"plugin_catalog refused; the built-in value stays",
                                                  "plugin_files refused; the built-in value stays"}));
}

TEST(CatalogEndpoints, AnAddressRefusedInTheFileIsLoggedAndTheDefaultStays) {
  ruvo_testing::TempDir home;
  ruvo_testing::ScopedEnv env_home{"HOME", home.path().string()};
  // Forgets any table read earlier, so that current() below has to read the file under the new
  // HOME.
  ruvo_cfg::endpoints::reset_for_tests();
  ruvo_testing::write_file(home / ".kelvara" / "endpoints.json",
                           R"({"plugin_catalog": "http://10.0.0.1/catalog.json"})");
  // Has to exist before current() is called, because reading the file is what logs the refusal.
  ruvo_testing::LogCapture log;
  EXPECT_EQ(ruvo_cfg::endpoints::current()->plugin_catalog, ruvo_cfg::endpoints::builtin().plugin_catalog);
  EXPECT_TRUE(log.contains("network: endpoints.json: plugin_catalog refused; the built-in value stays"));
  // The log names the refused key but does not repeat the address from the file.
  EXPECT_FALSE(log.contains("10.0.0.1"));
  // The table came from a home folder that is about to vanish, so it must not outlast this test.
  ruvo_cfg::endpoints::reset_for_tests();
}

}  // namespace
