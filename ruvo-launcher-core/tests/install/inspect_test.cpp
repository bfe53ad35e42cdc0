// The look at a mod before its install, and the installs a page asks for.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_launcher_lib/install/in_place.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_testing/archive_writers.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace install = ruvo_launcher_lib::install;
using install::InstallMode;

// One GiB in bytes. The archive rows below expect the needed space to be the unpacked size plus
// exactly this much, so 2 GiB unpacked needs 3 GiB.
constexpr std::uint64_t kLookGiB = 1073741824ULL;

}  // namespace

// Gives each test its own content folder, source folder and installation under one temporary
// folder, and a disk whose free space is whatever free_ says.
class InspectMod : public CoreHome {
 protected:
  void SetUp() override {
    CoreHome::SetUp();
    install::reset_for_tests();
    fs::create_directories(src_);
    // The probe ignores the path and reads free_ at each call, so a test changes the size of the
    // disk by assigning the member, with no need to set the probe again.
    install::set_free_space_probe_for_tests([this](const fs::path&) { return std::optional<std::uint64_t>(free_); });
  }
  void TearDown() override {
    install::reset_for_tests();
    // The probe holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    install::set_free_space_probe_for_tests(std::nullopt);
    CoreHome::TearDown();
  }

  // Declared before the paths built from it, because members are initialised in the order of their
  // declaration.
  ruvo_testing::TempDir tmp_;
  // Only a path: SetUp creates src_ but not this folder, and the first test relies on that.
  fs::path content_ = tmp_ / "content";
  fs::path src_ = tmp_ / "src";
  fs::path game_ = ruvo_testing::make_installation(tmp_ / "RUVO 2");
  std::uint64_t free_ = 100 * kLookGiB;
};

TEST_F(InspectMod, SizesReasonsAndSuggestions) {
  ruvo_testing::ZipWriter().stored("Vehicles/Metroliner/m.bus", std::string(1000, 'm')).write(src_ / "Laid.zip");
  ruvo_testing::ZipWriter().stored("Pack/Vehicles/Metroliner/m.bus", "m").write(src_ / "Wrapped.zip");
  ruvo_testing::ZipWriter().stored("Metroliner/m.bus", "m").write(src_ / "Top.zip");
  ruvo_testing::ZipWriter().stored("m.bus", "m").write(src_ / "Itself.zip");
  ruvo_testing::ZipWriter().stored("readme.txt", "r").write(src_ / "Nothing.zip");
  ruvo_testing::write_7z_declaring(src_ / "Big.7z", "Vehicles/B/b.bus", 2 * kLookGiB);
  fs::create_directories(src_ / "Folder");
  // One inspection and its expected answer. in_place is the reason why the archive cannot be used
  // in place; an empty one means that it can.
  struct Case {
    std::string name;
    std::uint64_t free;
    bool is_zip;
    std::uint64_t unpacked;
    std::uint64_t needed;
    bool fits;
    std::string in_place;
    InstallMode suggested;
  };
  // Laid.zip appears twice to show free space alone changing the suggestion: with 100 GiB it is
  // extracted, but with exactly 1 GiB it falls 1000 bytes short and is used in place. Itself.zip
  // does not fit either, yet stays with Extract because its layout rules out use in place. A
  // folder needs 0 bytes, while an archive with nothing usable still needs the full GiB. The free_
  // values are copied as the list is built, so the loop's assignments do not alter later rows.
  const std::vector<Case> cases = {
      {"Folder", free_, false, 0, 0, true, "only a .zip archive can be used in place", InstallMode::Extract},
      {"Laid.zip", free_, true, 1000, 1000 + kLookGiB, true, "", InstallMode::Extract},
      {"Laid.zip", kLookGiB, true, 1000, 1000 + kLookGiB, false, "", InstallMode::InPlace},
      {"Wrapped.zip", free_, true, 1, 1 + kLookGiB, true, "", InstallMode::Extract},
      {"Top.zip", free_, true, 1, 1 + kLookGiB, true,
       "the archive is not laid out like an RUVO 2 folder, so it has to be unpacked: Metroliner (the game would look "
       "for it at vehicles/metroliner)",
       InstallMode::Extract},
      {"Itself.zip", 10, true, 1, 1 + kLookGiB, false,
       "the archive is not laid out like an RUVO 2 folder, so it has to be unpacked: the archive itself (the game "
       "would look for it at vehicles/itself)",
       InstallMode::Extract},
      {"Nothing.zip", free_, true, 0, kLookGiB, true, "nothing in it the game would use", InstallMode::Extract},
      {"Big.7z", free_, false, 2 * kLookGiB, 3 * kLookGiB, true, "7z and RAR archives must be unpacked",
       InstallMode::Extract},
  };
  for (const Case& c : cases) {
    // Must come before the inspection, which gets its free space from the probe.
    free_ = c.free;
    const auto info = install::inspect(content_, game_, src_ / c.name);
    ASSERT_TRUE(info) << c.name << ": " << info.error().text();
    EXPECT_EQ(info->is_zip, c.is_zip) << c.name;
    EXPECT_EQ(info->is_archive, c.name != "Folder") << c.name;
    EXPECT_EQ(info->unpacked_bytes, c.unpacked) << c.name;
    EXPECT_EQ(info->needed_bytes, c.needed) << c.name;
    EXPECT_EQ(info->free_bytes, c.free) << c.name;
    EXPECT_EQ(info->fits, c.fits) << c.name;
    EXPECT_EQ(info->in_place, c.in_place) << c.name;
    // The flag and the reason have to agree: in place is allowed exactly when no reason is given.
    EXPECT_EQ(info->in_place_ok, c.in_place.empty()) << c.name;
    EXPECT_EQ(info->suggested, c.suggested) << c.name;
  }
  // An archive that cannot be read gives an error that begins with its path, not an answer with
  // zero sizes.
  ruvo_testing::write_file(src_ / "Broken.zip", "not a zip");
  const auto broken = install::inspect(content_, game_, src_ / "Broken.zip");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().text().starts_with((src_ / "Broken.zip").string() + " is not a readable zip archive"));
  EXPECT_FALSE(fs::exists(content_)) << "an inspection writes nothing";
}

TEST_F(InspectMod, StartingAnInstallFromTheConfiguration) {
  // Neither variable is set yet, so there is no content folder to install into and the call is
  // refused before any job exists.
  const auto none = install::start_install(src_, "");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "no game binary configured, so no content folder");

  const ruvo_testing::ScopedEnv content("RUVO_CONTENT", content_.string());
  const ruvo_testing::ScopedEnv root("RUVO_ROOT", game_.string());
  // The call above ran without the two variables, so the core state is reset before the next one
  // has to find them.
  ruvo_launcher_lib::reset_core_state_for_tests();
  const auto missing = install::start_install(src_ / "gone", "");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), (src_ / "gone").string() + " does not exist");
  // A refused start leaves no job behind in the list.
  EXPECT_TRUE(install::jobs().empty());

  // Only entries directly in Mods and folders of Mods/waiting are inbox items.
  struct Case {
    fs::path path;
    bool inbox;
  };
  // Mods/installed is itself directly in Mods and still does not count as an inbox item, nor does
  // anything inside installed or disabled.
  const std::vector<Case> cases = {{content_ / "Mods" / "Pack", true},
                                   {content_ / "Mods" / "waiting" / "Paints", true},
                                   {content_ / "Mods" / "installed" / "Old", false},
                                   {content_ / "Mods" / "disabled" / "x", false},
                                   {content_ / "Mods" / "installed", false},
                                   {src_, false}};
  // Held, so that every job is still queued when it is answered.
  std::unique_lock running(install::RUNNING);
  for (const Case& c : cases) {
    // A source that does not exist is refused, as shown above, so each folder is made first; empty
    // is enough to be queued.
    fs::create_directories(c.path);
    const auto started = install::start_install(c.path, "");
    ASSERT_TRUE(started) << c.path;
    EXPECT_EQ(started->state, "queued");
    EXPECT_EQ(started->mode, InstallMode::Auto);
    // The caller passes no inbox flag: it is worked out from the path alone.
    EXPECT_EQ(started->from_inbox, c.inbox) << c.path;
  }
  running.unlock();
  install::reset_for_tests();
  // This folder was itself the source of one of the jobs, started with from_inbox false, so it has
  // to be where it was.
  EXPECT_TRUE(fs::is_directory(content_ / "Mods" / "installed" / "Old")) << "an installed item is never moved";
}
