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

constexpr const char* kStandIn = "#!/bin/sh\nexit 1\n";

// An install folder holding a stand-in program, and the release archive's place.
struct Installed {
  ruvo_testing::TempDir root;
  fs::path install = root.path() / "app";
  fs::path release = root.path() / "release.zip";
  Installed() {
    ruvo_platform::services::install({[d = root.path() / "data"] { return d; }, "0.3.59", {}});
    fs::create_directories(install);
    std::ofstream(install / "kelvara") << kStandIn;
  }
  ~Installed() { ruvo_platform::services::install({}); }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;

  auto update() const {
    const up::Place place{install, install / "kelvara", std::nullopt};
    return up::install_archive_with(release, place, up::Hooks{}, "0.3.59");
  }
};

TEST(UpdateOfTheBuiltLauncher, PassesItsSelfTestAndIsSwappedIn) {
  Installed at;
  const std::string built = bytes_of(KELVARA_LAUNCHER_APP);
  const std::string window = bytes_of(KELVARA_WINDOW_MODULE);
  ASSERT_FALSE(built.empty());
  ASSERT_FALSE(window.empty());
  ruvo_testing::ZipWriter()
      .add(ruvo_testing::ZipMember("kelvara", built).with_unix_mode(0100755))
      .add(ruvo_testing::ZipMember("kelvara-window.so", window).with_unix_mode(0100755))
      .write(at.release);
  auto r = at.update();
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(bytes_of(at.install / "kelvara") == built);
  EXPECT_TRUE(bytes_of(at.install / "kelvara-window.so") == window);
  EXPECT_EQ(bytes_of(at.install / "kelvara.old-update"), kStandIn);
}

// A release whose program answers on the command line but whose window could
// not open here fails the self-test, and nothing is put in place.
TEST(UpdateOfTheBuiltLauncher, WithoutItsWindowModuleFailsTheSelfTest) {
  Installed at;
  ruvo_testing::ZipWriter()
      .add(ruvo_testing::ZipMember("kelvara", bytes_of(KELVARA_LAUNCHER_APP)).with_unix_mode(0100755))
      .write(at.release);
  auto r = at.update();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().self_test_failed) << r.error().text;
  EXPECT_EQ(bytes_of(at.install / "kelvara"), kStandIn);
  EXPECT_FALSE(fs::exists(at.install / "kelvara-window.so"));
}

}  // namespace
