// The launcher as built, packed as a release: the updater's self-test starts
// it and the swap puts it in place of a stand-in program.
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
  ASSERT_FALSE(built.empty());
  ruvo_testing::ZipWriter()
      .add(ruvo_testing::ZipMember("kelvara", built).with_unix_mode(0100755))
      .write(root.path() / "release.zip");
  const up::Place place{install, install / "kelvara", std::nullopt};
  auto r = up::install_archive_with(root.path() / "release.zip", place, up::Hooks{}, "0.3.59");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(bytes_of(install / "kelvara") == built);
  EXPECT_EQ(bytes_of(install / "kelvara.old-update"), "#!/bin/sh\nexit 1\n");
  ruvo_platform::services::install({});
}

}  // namespace
