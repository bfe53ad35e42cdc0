// Installing, updating and removing catalogue plugins with a scripted
// download: the staging and old folders, the player's saved data, cut-off
// updates and planted links.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ruvo_launcher_lib/plugins/plugin_catalog.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
namespace catalog = ruvo_launcher_lib::plugin_catalog;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

std::string hex_sha256(std::string_view bytes) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, d, sizeof d);
  return hex;
}

// The paths are built from tmp_, which therefore has to be declared first. The staging and old
// folders lie beside plugins, not in it, so that a half-finished install is not found among the
// plugins.
class CatalogInstall : public ::testing::Test {
 protected:
  // An entry whose files the scripted download serves as given.
  catalog::Entry entry(const std::string& version, const std::map<std::string, std::string>& files) {
    catalog::Entry e;
    e.id = "clock";
    e.name = "Clock";
    e.author = "Ana";
    e.version = version;
    e.description = "Shows the time.";
    e.license = "MIT";
    for (const auto& [path, bytes] : files) {
      e.files.push_back({path, bytes.size(), hex_sha256(bytes)});
      // The address has no version in it, so building an entry for a newer version replaces what
      // an older entry's address serves. Files the new version lacks stay served.
      served_["https://files/clock/" + path] = bytes;
    }
    return e;
  }
  // The returned function holds this, so it must not outlive the fixture. It counts each request
  // before looking it up, failed ones included, which lets a test prove that a refusal came before
  // any download.
  catalog::Fetch fetch() {
    return [this](const std::string& address) -> ruvo_cfg::Result<std::string> {
      ++asked_;
      const auto it = served_.find(address);
      if (it == served_.end()) return ruvo_cfg::fail("HTTP 404");
      return it->second;
    };
  }
  ruvo_cfg::Result<void> install(const catalog::Entry& e) { return catalog::install(plugins_, e, fetch(), "https://files"); }

  ruvo_testing::TempDir tmp_;
  fs::path plugins_ = tmp_ / "content" / "plugins";
  fs::path target_ = plugins_ / "clock";
  fs::path staging_ = tmp_ / "content" / ".plugin-install-clock";
  fs::path old_ = tmp_ / "content" / ".plugin-old-clock";
  std::map<std::string, std::string> served_;
  int asked_ = 0;
};

TEST_F(CatalogInstall, AFreshInstallLeavesTheFilesAndTheMarker) {
  ASSERT_TRUE(install(entry("1.0.0", {{"main.lua", "print(1)"}, {"lib/util.lua", "return {}"}})));
  EXPECT_EQ(read_file(target_ / "main.lua"), "print(1)");
  EXPECT_EQ(read_file(target_ / "lib" / "util.lua"), "return {}");
  // Compared byte for byte: two-space indentation, id before version, no newline at the end.
  EXPECT_EQ(read_file(target_ / ".catalog.json"), "{\n  \"id\": \"clock\",\n  \"version\": \"1.0.0\"\n}");
  EXPECT_EQ(catalog::installed(plugins_, "clock"), "1.0.0");
  EXPECT_FALSE(fs::exists(staging_));
  EXPECT_FALSE(fs::exists(old_));
}

TEST_F(CatalogInstall, AnUpdateKeepsTheSavedDataUnchanged) {
  ASSERT_TRUE(install(entry("1.0.0", {{"main.lua", "v1"}, {"old.lua", "gone later"}})));
  // Written after the install, as a running plugin would do it. The entry names neither file, so
  // they survive only because of their names; old.lua, which the new version no longer ships,
  // goes.
  write_file(target_ / "data" / "state.json", "{\"km\": 12}");
  write_file(target_ / "data.save.lua", "return 7");
  ASSERT_TRUE(install(entry("1.1.0", {{"main.lua", "v2"}})));
  EXPECT_EQ(read_file(target_ / "main.lua"), "v2");
  EXPECT_FALSE(fs::exists(target_ / "old.lua"));
  EXPECT_EQ(read_file(target_ / "data" / "state.json"), "{\"km\": 12}");
  EXPECT_EQ(read_file(target_ / "data.save.lua"), "return 7");
  EXPECT_EQ(catalog::installed(plugins_, "clock"), "1.1.0");
  EXPECT_FALSE(fs::exists(old_));
  EXPECT_FALSE(fs::exists(staging_));
}

// A plugin may ship a folder named like the player's backups: each version's
// copy replaces the one before, and only the player's own backups stay.
TEST_F(CatalogInstall, UpdatesKeepThePlayersDataAndNotTheShippedCopies) {
  ASSERT_TRUE(install(entry("1.0.0", {{"main.lua", "v1"}, {"data.before-update/defaults.lua", "d1"}})));
  write_file(target_ / "data.before-update-2" / "state.json", "the player's backup");
  write_file(target_ / "data" / "state.json", "now");
  // Three rounds, because a shipped copy mistaken for the player's backup would leave one more
  // numbered folder with each update.
  for (const char* version : {"1.1.0", "1.2.0", "1.3.0"}) {
    ASSERT_TRUE(install(entry(version, {{"main.lua", version}, {"data.before-update/defaults.lua", version}}))) << version;
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(target_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".catalog.json", "data", "data.before-update", "data.before-update-2", "main.lua"}));
  EXPECT_EQ(read_file(target_ / "data.before-update" / "defaults.lua"), "1.3.0");
  EXPECT_EQ(read_file(target_ / "data.before-update-2" / "state.json"), "the player's backup");
  EXPECT_EQ(read_file(target_ / "data" / "state.json"), "now");

  // Cut off between the renames of an update: the old folder's shipped copy goes as well.
  fs::rename(target_, old_);
  // With the rename above, this gives the state of a cut-off update: the old folder holds 1.3.0
  // and all the player's data, the new one only the files of 1.4.0.
  write_file(target_ / "main.lua", "1.4.0");
  write_file(target_ / ".catalog.json", R"({"id": "clock", "version": "1.4.0"})");
  write_file(target_ / "data.before-update" / "defaults.lua", "1.4.0");
  ASSERT_TRUE(install(entry("1.5.0", {{"main.lua", "1.5.0"}, {"data.before-update/defaults.lua", "1.5.0"}})));
  // The name -3 would be the next free one, with the plain name and -2 both taken, so it would
  // appear if the old shipped copy were rescued as player data.
  EXPECT_FALSE(fs::exists(target_ / "data.before-update-3"));
  EXPECT_EQ(read_file(target_ / "data.before-update" / "defaults.lua"), "1.5.0");
  EXPECT_EQ(read_file(target_ / "data.before-update-2" / "state.json"), "the player's backup");
  // The half-updated plugin had no data folder, so the one from the old folder returns under its
  // own name.
  EXPECT_EQ(read_file(target_ / "data" / "state.json"), "now");
}

TEST_F(CatalogInstall, AFileThatIsNotTheNamedOneFailsAndLeavesThePluginAsItWas) {
  ASSERT_TRUE(install(entry("1.0.0", {{"main.lua", "v1"}})));
  write_file(target_ / "data" / "x", "kept");
  catalog::Entry next = entry("2.0.0", {{"main.lua", "v2"}, {"more.lua", "more"}});
  // Changed after the entry was built, so the entry still has the digest of "more". With 4 bytes
  // in both, the size tells nothing and the digest has to.
  served_["https://files/clock/more.lua"] = "mora";  // same size, other bytes
  auto done = install(next);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(), "clock: more.lua is not the file the catalog names (changed meanwhile? try again)");
  EXPECT_FALSE(fs::exists(staging_));
  EXPECT_EQ(read_file(target_ / "main.lua"), "v1");
  EXPECT_EQ(read_file(target_ / "data" / "x"), "kept");
  EXPECT_EQ(catalog::installed(plugins_, "clock"), "1.0.0");

  // Now the download itself fails: the message keeps the plugin, the file and the reason the fetch
  // gave.
  served_.erase("https://files/clock/more.lua");
  done = install(next);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(), "clock: more.lua: HTTP 404");
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(CatalogInstall, AFolderThatDidNotComeFromTheCatalogIsRefused) {
  // No marker here, as with a plugin the player wrote by hand; it must survive both install and
  // remove.
  write_file(target_ / "main.lua", "mine");
  const std::string refused =
      "plugins/clock is there already and did not come from the catalog: rename or remove it first";
  auto done = install(entry("1.0.0", {{"main.lua", "v1"}}));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(), refused);
  // A marker naming another id is not the catalogue's either.
  write_file(target_ / ".catalog.json", R"({"id": "other", "version": "1.0.0"})");
  done = install(entry("1.0.0", {{"main.lua", "v1"}}));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(), refused);
  EXPECT_EQ(read_file(target_ / "main.lua"), "mine");
  // The folder is checked before anything is downloaded.
  EXPECT_EQ(asked_, 0);

  auto removed = catalog::remove(plugins_, "clock");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().text(), "plugins/clock did not come from the catalog");
  EXPECT_TRUE(fs::exists(target_ / "main.lua"));
}

TEST_F(CatalogInstall, RemoveTakesTheFolderWithItsDataAndRefusesOtherIds) {
  ASSERT_TRUE(install(entry("1.0.0", {{"main.lua", "v1"}})));
  write_file(target_ / "data" / "x", "saved");
  ASSERT_TRUE(catalog::remove(plugins_, "clock"));
  EXPECT_FALSE(fs::exists(target_));
  // The plugin is gone by now, and ids that differ in case, climb out of the folder or were never
  // installed get the same answer as a folder without a marker.
  for (const std::string id : {"Clock", "../clock", "x"}) {
    auto removed = catalog::remove(plugins_, id);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().text(), "plugins/" + id + " did not come from the catalog");
  }
}

TEST_F(CatalogInstall, AnOldFolderWithoutThePluginBecomesThePluginAgainFirst) {
  // Killed between the two renames of an update: the plugin sits in the old folder.
  write_file(old_ / "main.lua", "v1");
  write_file(old_ / ".catalog.json", R"({"id": "clock", "version": "1.0.0"})");
  write_file(old_ / "data" / "x", "saved");
  // Left from the broken-off run; it must not mix with the new download.
  write_file(staging_ / "main.lua", "half");
  ASSERT_TRUE(install(entry("2.0.0", {{"main.lua", "v2"}})));
  EXPECT_EQ(read_file(target_ / "main.lua"), "v2");
  // The data travels twice: with the old folder back to the plugin's place, then through the
  // update to 2.0.0.
  EXPECT_EQ(read_file(target_ / "data" / "x"), "saved");
  EXPECT_FALSE(fs::exists(old_));
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(CatalogInstall, AnOldFolderBesideThePluginGivesItsDataUnderABackupName) {
  ASSERT_TRUE(install(entry("1.0.0", {{"main.lua", "v1"}})));
  write_file(target_ / "data" / "x", "current");
  // Only data clashes with the plugin's own, so it becomes data.before-update. The plugin has no
  // data.save.lua, so that file keeps its name. The old main.lua is no saved data and is dropped.
  write_file(old_ / "data" / "x", "older");
  write_file(old_ / "data.save.lua", "older lua");
  write_file(old_ / "main.lua", "v0");
  ASSERT_TRUE(install(entry("1.0.1", {{"main.lua", "v1b"}})));
  EXPECT_EQ(read_file(target_ / "data" / "x"), "current");
  EXPECT_EQ(read_file(target_ / "data.before-update" / "x"), "older");
  EXPECT_EQ(read_file(target_ / "data.save.lua"), "older lua");
  EXPECT_FALSE(fs::exists(old_));
}

TEST_F(CatalogInstall, PlantedLinksAreRemovedAsLinks) {
  const fs::path outside = tmp_ / "outside";
  write_file(outside / "keep.txt", "mine");
  // Also creates the content folder, where the link for staging_ is placed next.
  fs::create_directories(plugins_);
  // Staging through this link would put main.lua into the outside folder, and clearing it through
  // the link would delete keep.txt. Only the link itself may go.
  fs::create_directory_symlink(outside, staging_);
  ASSERT_TRUE(install(entry("1.0.0", {{"main.lua", "v1"}})));
  EXPECT_EQ(read_file(target_ / "main.lua"), "v1");
  EXPECT_FALSE(fs::is_symlink(target_));
  EXPECT_EQ(read_file(outside / "keep.txt"), "mine");
  EXPECT_FALSE(fs::exists(outside / "main.lua"));

  fs::create_directory_symlink(outside, old_);
  ASSERT_TRUE(install(entry("1.0.1", {{"main.lua", "v2"}})));
  // symlink_status looks at the link itself, whereas a plain exists would follow it to the outside
  // folder.
  EXPECT_FALSE(fs::exists(fs::symlink_status(old_)));
  EXPECT_EQ(read_file(outside / "keep.txt"), "mine");
  EXPECT_EQ(read_file(target_ / "main.lua"), "v2");
}

TEST_F(CatalogInstall, AnEntryThatFailsTheRulesIsRefusedWithItsWord) {
  // Two numbers are no version; the word in brackets is the one catalog::problem gives for the
  // broken rule.
  catalog::Entry e = entry("1.0", {{"main.lua", "v1"}});
  auto done = install(e);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(), "clock is not a plugin of the catalog (text)");
  EXPECT_EQ(asked_, 0);
}

}  // namespace
