// The vehicle listing of the command-line mode through the program, on a
// generated installation: what a second run opens is watched with inotify,
// so "no vehicle file read again" is counted.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_run.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using nlohmann::json;
using ruvo_testing::ScopedEnv;

// How often files with the extension were opened in the watched folders.
class VehicleFileWatch {
 public:
  // Non-blocking mode lets the read loop in opened_with stop when the queue is empty instead of
  // waiting for another event. An inotify watch covers one folder and not its subfolders, so only
  // files directly inside the given folders are seen.
  explicit VehicleFileWatch(const std::vector<fs::path>& folders) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const fs::path& f : folders) ::inotify_add_watch(fd_, f.c_str(), IN_OPEN | IN_CLOSE);
  }
  ~VehicleFileWatch() { ::close(fd_); }
  VehicleFileWatch(const VehicleFileWatch&) = delete;
  VehicleFileWatch& operator=(const VehicleFileWatch&) = delete;

  // Reading takes the events off the queue, so a later call counts only what came after this one.
  // It counts opens, not files: one file opened twice adds 2.
  std::size_t opened_with(std::string_view extension) {
    std::size_t n = 0;
    alignas(inotify_event) char buf[1 << 16];
    for (ssize_t got; (got = ::read(fd_, buf, sizeof buf)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        // An event about the watched folder itself carries no name and has len 0. The mask test
        // keeps the close events out, which would otherwise count the same file again.
        if (e->len > 0 && (e->mask & IN_OPEN) != 0 && std::string_view(e->name).ends_with(extension)) ++n;
        // Records vary in size: len covers the name with its padding, so a 16-byte header with a
        // len of 16 puts the next record 32 bytes on.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return n;
  }

 private:
  int fd_;
};

class CliVehicles : public ::testing::Test {
 protected:
  void SetUp() override { ruvo_testing::make_installation(game_); }

  json answer() {
    const auto run = app_test::run_app({"--cli", "vehicles"});
    EXPECT_EQ(run.code, 0) << run.err;
    // Output that is not JSON gives a discarded value instead of an exception, so the test's own
    // comparisons report it.
    return json::parse(run.out, nullptr, /*allow_exceptions=*/false);
  }
  std::size_t logged(const std::string& part) const {
    const fs::path log = home_.path() / ".kelvara" / "launcher.log";
    if (!fs::exists(log)) return 0;
    const std::string text = ruvo_testing::read_file(log);
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  // Members are built in this order: the folders come first because the paths and the environment
  // values below are made from them.
  ruvo_testing::TempDir home_;
  ruvo_testing::TempDir t_;
  fs::path game_ = t_ / "RUVO 2";
  fs::path content_ = t_ / "C";
  ScopedEnv env_home_{"HOME", home_.path().string()};
  ScopedEnv env_root_{"RUVO_ROOT", game_.string()};
  ScopedEnv env_content_{"RUVO_CONTENT", content_.string()};
  ScopedEnv env_bin_{"KELVARA_BIN", std::nullopt};
};

TEST_F(CliVehicles, ASecondRunReadsNoVehicleFile) {
  const auto generated = content::generate_bus_folders(
      game_, {.folders = 6, .folder_bytes = 30'000, .buses_per_folder = 2, .repaint_every = 3});
  const std::string before = ruvo_testing::tree_snapshot(game_);

  const json first = answer();
  // The generator gives the expected count, since 6 folders of 2 buses are not 12 vehicles: Bus
  // 0002, for one, has no .bus file.
  ASSERT_EQ(first.size(), generated.vehicles) << first.dump(1);
  const json& bus = first[0];
  EXPECT_EQ(bus["file"], "Vehicles/Bus 0000/city_0.bus");
  EXPECT_EQ(bus["paints"].size(), 5U);
  EXPECT_EQ(bus["variables"][0]["name"], "Ibis_Type");
  EXPECT_EQ(bus["numbers"].size(), 40U);
  EXPECT_EQ(bus["hofs"], json::array({"Depot 0000"}));
  EXPECT_EQ(bus["transport"], json::array({"bus"}));
  const std::string repaint = "vehicles: Vehicles/Bus 0002 has no .bus file (a repaint or textures for a bus that is "
                              "not installed?) - not listed";
  EXPECT_EQ(logged(repaint), 1U);

  // The watch starts after the first run, whose opens must not count.
  VehicleFileWatch watch(generated.folders);
  // An equal answer shows that the zero below does not come from an empty listing.
  EXPECT_EQ(answer(), first);
  EXPECT_EQ(watch.opened_with(".bus"), 0U);
  EXPECT_EQ(logged(repaint), 1U);
  EXPECT_EQ(ruvo_testing::tree_snapshot(game_), before) << "the installation was written";
}

}  // namespace
