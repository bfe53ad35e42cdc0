// What every reader of a game file does with a path it cannot read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>

#include "ruvo_content/driver.hpp"
#include "ruvo_content/input.hpp"
#include "ruvo_content/weather.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;

// Brings the load functions of different record types to one signature, so that they fit into one
// table. An empty result means that the load succeeded.
template <class Record>
std::optional<ruvo_cfg::Error> load_error(const fs::path& path) {
  auto loaded = Record::load(path);
  if (loaded) return std::nullopt;
  return loaded.error();
}

}  // namespace

TEST(GameFiles, UnreadablePathsAreErrorsThatNameThem) {
  ruvo_testing::TempDir dir;
  // Opening a pipe for reading normally waits for a writer, and there is none here. A loader that
  // simply opened the path would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "pipe.cfg").c_str(), 0600), 0);
  fs::create_directories(dir / "folder.cfg");
  // The link's target is never created, so the link exists but leads nowhere.
  fs::create_symlink(dir / "nowhere", dir / "dangling.cfg");

  const std::pair<const char*, std::function<std::optional<ruvo_cfg::Error>(const fs::path&)>> loaders[] = {
      {"driver", load_error<ruvo_content::driver::Driver>},
      {"keyboard", load_error<ruvo_content::input::KeyboardCfg>},
      {"weather", load_error<ruvo_content::weather::Weather>},
  };
  for (const auto& [what, load] : loaders) {
    for (const char* name : {"missing.cfg", "pipe.cfg", "folder.cfg", "dangling.cfg"}) {
      const auto error = load(dir / name);
      ASSERT_TRUE(error) << what << " " << name;
      // The message must start with the path as it was asked for. For the link that is its own
      // name, not that of its target.
      EXPECT_TRUE(ruvo_cfg::err(*error).starts_with((dir / name).string() + ": ")) << ruvo_cfg::err(*error);
    }
  }

  // Writers refuse the pipe without opening it.
  ruvo_content::driver::Driver d;
  const auto driver = d.save(dir / "pipe.cfg");
  ASSERT_FALSE(driver);
  EXPECT_EQ(ruvo_cfg::err(driver.error()), (dir / "pipe.cfg").string() + ": not a regular file");
  EXPECT_FALSE(ruvo_content::input::KeyboardCfg{}.save(dir / "pipe.cfg"));
}
