// The launcher as built, packed as a release (the program and its window's
// module): the updater's self-test starts it and the swap puts it in place of
// a stand-in program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ruvo_platform/services.hpp"
#include "ruvo_platform/updater/install.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = ruvo_platform::updater;

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(UpdateOfTheBuiltLauncher, PassesItsSelfTestAndIsSwappedIn) {
  ruvo_testing::TempDir root;
  ruvo_platform::services::install({[d = root.path() / "data"] { return d; }, "0.3.59", {}});
  const fs::path install = root.path() / "app";
  fs::create_directories(install);
  std::ofstream(install / "kelvara") << "#!/bin/sh\nexit 1\n";
  const std::string built = bytes_of(KELVARA_LAUNCHER_APP);
  const std::string window = bytes_of(KELVARA_WINDOW_MODULE);
  ASSERT_FALSE(built.empty());
  ASSERT_FALSE(window.empty());
  ruvo_testing::ZipWriter()
      .add(ruvo_testing::ZipMember("kelvara", built).with_unix_mode(0100755))
      .add(ruvo_testing::ZipMember("kelvara-window.so", window).with_unix_mode(0100755))
      .write(root.path() / "release.zip");
  const up::Place place{install, install / "kelvara", std::nullopt};
  auto r = up::install_archive_with(root.path() / "release.zip", place, up::Hooks{}, "0.3.59");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(bytes_of(install / "kelvara") == built);
  EXPECT_TRUE(bytes_of(install / "kelvara-window.so") == window);
  EXPECT_EQ(bytes_of(install / "kelvara.old-update"), "#!/bin/sh\nexit 1\n");
  ruvo_platform::services::install({});
}

// A release whose program answers on the command line but whose window could
// not open here fails the self-test, and nothing is put in place.
TEST(UpdateOfTheBuiltLauncher, WithoutItsWindowModuleFailsTheSelfTest) {
  ruvo_testing::TempDir root;
  ruvo_platform::services::install({[d = root.path() / "data"] { return d; }, "0.3.59", {}});
  const fs::path install = root.path() / "app";
  fs::create_directories(install);
  std::ofstream(install / "kelvara") << "#!/bin/sh\nexit 1\n";
  ruvo_testing::ZipWriter()
      .add(ruvo_testing::ZipMember("kelvara", bytes_of(KELVARA_LAUNCHER_APP)).with_unix_mode(0100755))
      .write(root.path() / "release.zip");
  const up::Place place{install, install / "kelvara", std::nullopt};
  auto r = up::install_archive_with(root.path() / "release.zip", place, up::Hooks{}, "0.3.59");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().self_test_failed) << r.error().text;
  EXPECT_EQ(bytes_of(install / "kelvara"), "#!/bin/sh\nexit 1\n");
  EXPECT_FALSE(fs::exists(install / "kelvara-window.so"));
  ruvo_platform::services::install({});
}

}  // namespace
