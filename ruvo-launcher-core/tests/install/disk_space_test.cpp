/*
 * Checks how an install measures disk space and stages its files. Free space comes from the real
 * disk or from a probe that a test puts in its place; the probe stays set for the whole process,
 * so a test that sets one first creates a ProbeReset to take it out again. Tree sizes are taken
 * from real files and links in a temporary folder. The last test lets two threads make and remove
 * folders in one staging area, as two launchers would.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
namespace install = ruvo_launcher_lib::install;

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kGiB = 1073741824;

// The destructor also runs when a failed ASSERT returns early. The probes capture locals of their
// test by reference, so none may stay set after it.
struct ProbeReset {
  ~ProbeReset() { install::set_free_space_probe_for_tests(std::nullopt); }
};

TEST(InstallSizes, ShortSizeTexts) {
  // KB figures round up: 1 byte gives 1 KB, 1536 bytes (1.5 KB) give 2 KB, and one byte less than
  // a MiB gives 1024 KB, not 1 MB. Only GB texts show a decimal.
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0 KB"},           {1, "1 KB"},         {1536, "2 KB"},           {kMiB - 1, "1024 KB"},
      {5 * kMiB, "5 MB"},    {900 * kMiB, "900 MB"}, {kGiB, "1.0 GB"},     {kGiB + kGiB / 2, "1.5 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(install::gb(bytes), text) << bytes;
}

TEST(InstallSizes, FreeSpaceOfTheNearestExistingFolder) {
  ruvo_testing::TempDir dir;
  const auto here = install::free_space(dir.path());
  ASSERT_TRUE(here.has_value());
  const auto below = install::free_space(dir / "not" / "yet");
  ASSERT_TRUE(below.has_value());
  // The same disk: the figures differ by whatever others wrote meanwhile.
  EXPECT_LT(*below > *here ? *below - *here : *here - *below, 64 * kMiB);
  // The length of 3 keeps the NUL byte in the path. System calls would stop at it and see "a", so
  // the answer must be none.
  EXPECT_FALSE(install::free_space(std::string("a\0b", 3)).has_value());

  ProbeReset reset;
  fs::path asked;
  install::set_free_space_probe_for_tests([&](const fs::path& p) {
    asked = p;
    return std::optional<std::uint64_t>(7);
  });
  EXPECT_EQ(install::free_space(dir / "not" / "yet"), 7U);
  EXPECT_EQ(asked, dir.path());
}

TEST(InstallSizes, RunningCheckStopsBelowOneGiB) {
  ProbeReset reset;
  // The probe reads this variable by reference, so assigning to it changes the next answer.
  std::optional<std::uint64_t> free = 900 * kMiB;
  install::set_free_space_probe_for_tests([&](const fs::path&) { return free; });
  const auto full = install::check_space("/");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message,
            "the disk is almost full (900 MB free) - stopped unpacking and removed the partial files");
  // Exactly 1 GiB still passes; only less stops the install.
  free = kGiB;
  EXPECT_TRUE(install::check_space("/"));
  // An unknown figure does not stop an install either.
  free = std::nullopt;
  EXPECT_TRUE(install::check_space("/"));
}

TEST(InstallSizes, TreeSizeCountsLinksThemselves) {
  ruvo_testing::TempDir dir;
  ruvo_testing::write_file(dir / "tree" / "a.bin", std::string(10, 'x'));
  ruvo_testing::write_file(dir / "tree" / "sub" / "b.bin", std::string(5, 'y'));
  // A huge file stands sparse outside; only the link to it is inside.
  {
    ruvo_testing::write_file(dir / "big", "");
    fs::resize_file(dir / "big", kGiB);
  }
  fs::create_symlink(dir / "big", dir / "tree" / "to-big");
  fs::create_directories(dir / "large");
  fs::create_directory_symlink(dir / "large", dir / "tree" / "to-folder");
  // A link counts with the length of its target text. The files add 10 + 5 = 15 bytes; following
  // to-big would add a whole GiB.
  const std::uint64_t links = fs::read_symlink(dir / "tree" / "to-big").native().size() +
                              fs::read_symlink(dir / "tree" / "to-folder").native().size();
  EXPECT_EQ(install::tree_size(dir / "tree"), 15 + links);
  EXPECT_EQ(install::tree_size(dir / "tree" / "a.bin"), 10U);
  EXPECT_EQ(install::tree_size(dir / "missing"), 0U);
}

TEST(InstallSizes, StagingFolderPerProcessAndJob) {
  // The pid keeps two launchers apart, the job number two jobs of one launcher.
  EXPECT_EQ(install::staging_dir("/c", 12), fs::path("/c/.install-staging/" + std::to_string(::getpid()) + "-12"));
}

// Installs in two launchers at once: each makes its folder in the staging
// area and, when it ends, takes the folder and the area away if it is empty,
// which can fall between the other one making the area and its folder.
TEST(InstallSizes, StagingFoldersOfTwoLaunchersAtOnce) {
  const ruvo_testing::TempDir dir;
  const fs::path area = dir / ".install-staging";
  std::atomic<int> failed{0};
  const auto installs = [&](const std::string& launcher) {
    // The counter is shared, so both threads stop after about three failures instead of reporting
    // up to 2000.
    for (int job = 0; job < 1000 && failed.load() < 3; ++job) {
      const fs::path folder = area / (launcher + "-" + std::to_string(job));
      if (const std::error_code ec = install::make_staging(folder)) {
        ADD_FAILURE() << folder << ": " << ec.message();
        ++failed;
      }
      std::error_code ignored;
      // Errors are expected: the area cannot be removed while the other thread's folder is in it.
      fs::remove(folder, ignored);
      fs::remove(area, ignored);
    }
  };
  std::thread other(installs, "other");
  installs("this");
  other.join();
}

}  // namespace
