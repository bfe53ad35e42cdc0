// Installs from sources and content folders made to do harm: names that would
// add lines to the install record, inbox entries that lead elsewhere, devices
// and pipes, files that change while they are copied, top folders linked out
// of the content folder, another launcher changing the mods, and a launcher
// killed half-way through putting an inbox item away.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "install/other_launcher.hpp"
#include "install/pipeline_fixture.hpp"
#include "ruvo_launcher_lib/install/content_lock.hpp"
#include "ruvo_launcher_lib/install/housekeeping.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/mods_page.hpp"
#include "ruvo_launcher_lib/install/pipeline.hpp"
#include "ruvo_testing/archive_writers.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace install = ruvo_launcher_lib::install;
using ruvo_launcher_test::has_line;
using ruvo_launcher_test::OtherLauncher;
using ruvo_launcher_test::record_paths;
using ruvo_testing::read_file;
using ruvo_testing::tree_snapshot;
using ruvo_testing::write_file;

// A socket file at `path`, as a program listening there would leave it.
void make_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.native().size(), sizeof addr.sun_path);
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
  ::close(fd);
}

bool is_plain_file(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

class HostileInstall : public InstallPipeline {
 protected:
  void TearDown() override {
    install::set_change_waits_for_tests(std::nullopt);
    InstallPipeline::TearDown();
  }
};

// A line feed in a member name would add "Vehicles" to the install record, and
// deleting the item would then move the player's whole Vehicles folder away.
// The name is refused: a zip is refused whole (as for a climbing name), a 7z
// installs the rest, and the record names only what came in.
TEST_F(HostileInstall, ANameWithALineFeedNeverReachesTheRecord) {
  const std::string injected = "Sceneryobjects/foo\nVehicles/a.sco";
  write_file(content_ / "Vehicles" / "Keep" / "keep.bus", "the player's");
  fs::create_directories(content_ / "Mods");
  ruvo_testing::ZipWriter().stored(injected, "x").stored("Sceneryobjects/bar/b.sco", "b").write(content_ / "Mods" / "Inj.zip");
  ruvo_testing::write_7z(content_ / "Mods" / "Inj.7z", {{injected, "x", ruvo_testing::MemberKind::File, ""},
                                                        {"Sceneryobjects/bar/b.sco", "b", ruvo_testing::MemberKind::File, ""}});

  const Progress zip = install(content_ / "Mods" / "Inj.zip", InstallMode::Auto, true);
  EXPECT_EQ(zip.state, "failed");
  EXPECT_EQ(zip.message, (content_ / "Mods" / "Inj.zip").string() + ": file names refused because they point outside the archive: 1");

  const Progress sevenz = install(content_ / "Mods" / "Inj.7z", InstallMode::Auto, true);
  ASSERT_EQ(sevenz.state, "done") << sevenz.message;
  EXPECT_TRUE(has_line(sevenz.warnings, "unsafe 7z path refused: " + injected));
  EXPECT_EQ(read_file(content_ / "Mods" / ".installed-records" / "Inj.7z.txt"), "Sceneryobjects/bar\n");
  EXPECT_EQ(record_paths(content_, "Inj"), std::vector<std::string>{"Sceneryobjects/bar"});

  // The player deletes the item: only what it brought goes.
  fs::remove(content_ / "Mods" / "installed" / "Inj.7z");
  EXPECT_EQ(install::uninstall_removed(content_), std::vector<std::string>{"Inj.7z"});
  EXPECT_EQ(read_file(content_ / "Vehicles" / "Keep" / "keep.bus"), "the player's");
  EXPECT_FALSE(fs::exists(content_ / "Sceneryobjects" / "bar"));
  EXPECT_TRUE(fs::exists(content_ / "Mods" / "uninstalled" / "Inj.7z" / "Sceneryobjects" / "bar" / "b.sco"));
  EXPECT_FALSE(fs::exists(content_ / "Mods" / "uninstalled" / "Inj.7z" / "Vehicles"));
}

// An inbox entry that is a link to a folder or an archive elsewhere is copied
// (or linked) from where it points and left there: nothing outside the content
// folder is ever unlinked, and Archives gets a file of its own, not a link.
TEST_F(HostileInstall, AnInboxEntryThatIsALinkIsCopiedAndItsTargetStays) {
  const fs::path outside = tmp_ / "outside";
  write_file(outside / "Linked" / "Vehicles" / "Bus" / "bus.bus", "bus");
  write_file(outside / "Linked" / "Vehicles" / "Bus" / "model" / "m.cfg", "model");
  ruvo_testing::ZipWriter().deflated("Vehicles/Zipped/z.bus", "zipped").write(outside / "Zipped.zip");
  const std::string before = tree_snapshot(outside);
  fs::create_directories(content_ / "Mods");
  fs::create_directory_symlink(outside / "Linked", content_ / "Mods" / "Linked");
  fs::create_symlink(outside / "Zipped.zip", content_ / "Mods" / "Zipped.zip");

  const Progress folder = install(content_ / "Mods" / "Linked", InstallMode::Auto, true);
  ASSERT_EQ(folder.state, "done") << folder.message;
  EXPECT_EQ(read_file(content_ / "Vehicles" / "Bus" / "model" / "m.cfg"), "model");
  const Progress zip = install(content_ / "Mods" / "Zipped.zip", InstallMode::InPlace, true);
  ASSERT_EQ(zip.state, "done") << zip.message;
  EXPECT_TRUE(is_plain_file(content_ / "Archives" / "Zipped.zip"));

  EXPECT_EQ(tree_snapshot(outside), before);
  // The links themselves are put away as installed items.
  EXPECT_TRUE(fs::is_symlink(content_ / "Mods" / "installed" / "Linked"));
  EXPECT_TRUE(fs::is_symlink(content_ / "Mods" / "installed" / "Zipped.zip"));
}

// Devices, pipes and sockets have no bytes of a mod: they are left out with a
// warning, whether the folder is copied or comes from the inbox (and would be
// linked). A file that turns into one, or grows, while it waits to be copied
// stops the install: a copy never writes more than the listing saw.
TEST_F(HostileInstall, OnlyPlainFilesArePlaced) {
  for (const bool inbox : {false, true}) {
    SCOPED_TRACE(inbox ? "from the inbox" : "copied");
    const fs::path source = (inbox ? content_ / "Mods" : src_) / "Odd";
    write_file(source / "Vehicles" / "Odd" / "odd.bus", "bus");
    ASSERT_EQ(::mkfifo((source / "Vehicles" / "Odd" / "fifo").c_str(), 0644), 0);
    make_socket(source / "Vehicles" / "Odd" / "sock");
    const Progress p = install(source, InstallMode::Auto, inbox);
    ASSERT_EQ(p.state, "done") << p.message;
    EXPECT_TRUE(has_line(p.warnings, "entries left out because they are not plain files (devices, pipes or sockets): 2 "
                                     "(e.g. Vehicles/Odd/fifo, Vehicles/Odd/sock)"))
        << ::testing::PrintToString(p.warnings);
    EXPECT_TRUE(is_plain_file(content_ / "Vehicles" / "Odd" / "odd.bus"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(content_ / "Vehicles" / "Odd" / "fifo")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(content_ / "Vehicles" / "Odd" / "sock")));
    fs::remove_all(content_ / "Vehicles" / "Odd");
    fs::remove_all(content_ / "Mods");  // the put-away item keeps its pipe, which a snapshot would read
  }

  // The disk is first measured after the listing: there the file changes.
  const fs::path file = src_ / "Changing" / "Vehicles" / "C" / "c.bus";
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"grows", [&] { write_file(file, std::string(4096, 'g')); }},
      {"becomes a pipe", [&] { fs::remove(file), ::mkfifo(file.c_str(), 0644); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    write_file(file, "bus");
    bool changed = false;
    const std::function<void()> act = change;
    install::set_free_space_probe_for_tests([&](const fs::path&) {
      if (!std::exchange(changed, true)) act();
      return std::optional<std::uint64_t>(1024 * ruvo_launcher_test::kPipeGiB);
    });
    const std::string before = tree_snapshot(content_);
    const Progress p = install(src_ / "Changing");
    EXPECT_EQ(p.state, "failed");
    EXPECT_TRUE(p.message.starts_with("reading " + file.string() + ": it ")) << p.message;
    EXPECT_EQ(tree_snapshot(content_), before);
    fs::remove_all(src_ / "Changing");
  }
}

// A top folder of the content folder that is a link out of it (into the
// original installation, here) is never written through: the install names
// the link and places nothing.
TEST_F(HostileInstall, ATopFolderLinkedOutOfTheContentFolderIsNeverWrittenThrough) {
  const fs::path outside = tmp_ / "outside";
  fs::create_directories(outside / "Scenery");
  fs::create_directories(content_);
  fs::create_directory_symlink(game_ / "Vehicles", content_ / "Vehicles");
  fs::create_directory_symlink(outside / "Scenery", content_ / "Sceneryobjects");
  const std::string outside_before = tree_snapshot(outside);
  write_file(src_ / "Bus" / "bus.bus", "bus");
  write_file(src_ / "Trees" / "Sceneryobjects" / "Oak" / "oak.sco", "oak");
  for (const auto& [source, link] : {std::pair{src_ / "Bus", content_ / "Vehicles"},
                                     std::pair{src_ / "Trees", content_ / "Sceneryobjects"}}) {
    const Progress p = install(source);
    EXPECT_EQ(p.state, "failed") << source;
    EXPECT_TRUE(p.message.starts_with(link.string() + " is a link to ")) << p.message;
    EXPECT_TRUE(p.message.ends_with(", outside the content folder; nothing is changed through it")) << p.message;
  }
  EXPECT_EQ(tree_snapshot(outside), outside_before);
  EXPECT_TRUE(record_paths(content_, "Bus").empty());
}

// Another launcher process that is changing the mods (its removal, say) holds
// the content lock: an install waits for it before placing anything, saying
// so, and gives up with a clear message when it is held too long.
TEST_F(HostileInstall, AnInstallPlacesNothingWhileAnotherLauncherChangesTheMods) {
  write_file(src_ / "Bus" / "bus.bus", "bus");
  {
    OtherLauncher other(content_);
    ASSERT_TRUE(other.held());
    const auto job = install::start(content_, game_, src_ / "Bus", InstallMode::Auto, false);
    while (job->snapshot().message != "waiting for another Kelvara launcher to finish changing the mods") {
      ASSERT_TRUE(job->is_active()) << job->snapshot().message;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(fs::exists(content_ / "Vehicles" / "Bus"));
    other.release();
    ruvo_launcher_test::wait_ended(*job);
    EXPECT_EQ(job->snapshot().state, "done") << job->snapshot().message;
    EXPECT_TRUE(fs::exists(content_ / "Vehicles" / "Bus" / "bus.bus"));
  }
  write_file(src_ / "Late" / "late.bus", "bus");
  install::set_change_waits_for_tests(std::chrono::milliseconds(0));
  OtherLauncher other(content_);
  ASSERT_TRUE(other.held());
  const Progress p = install(src_ / "Late");
  EXPECT_EQ(p.state, "failed");
  EXPECT_EQ(p.message,
            "another Kelvara launcher is changing the mods of this content folder: try again when it has finished");
  EXPECT_FALSE(fs::exists(content_ / "Vehicles" / "Late"));
  EXPECT_TRUE(record_paths(content_, "Late").empty());
}

// A launcher killed after an inbox folder's files were placed and unlinked,
// before the folder was put away, leaves an empty folder tree in the inbox.
// The next start's clean-up finishes the install: the item is put away, noted
// and recorded, and the inbox holds nothing that would fail as "empty".
TEST_F(HostileInstall, AnInboxInstallKilledBeforeItsItemWasPutAwayIsFinished) {
  const fs::path item = content_ / "Mods" / "Bus";
  write_file(item / "Vehicles" / "Bus" / "bus.bus", "bus");
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    install::set_step_hook_for_tests([](std::string_view step) {
      if (step == "unlinked") ::raise(SIGKILL);
    });
    const auto job = install::start(content_, game_, item, InstallMode::Auto, true);
    ruvo_launcher_test::wait_ended(*job);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::is_directory(item / "Vehicles" / "Bus"));
  ASSERT_FALSE(fs::exists(item / "Vehicles" / "Bus" / "bus.bus")) << "killed after the files were unlinked";

  const std::vector<std::string> cleaned = install::cleanup_stale(data(), content_);
  EXPECT_TRUE(has_line(cleaned, "finished the install of Bus, which was interrupted: Mods/Bus was put away in Mods/installed"))
      << ::testing::PrintToString(cleaned);
  EXPECT_TRUE(install::inbox_entries(content_).empty());
  EXPECT_TRUE(fs::is_directory(content_ / "Mods" / "installed" / "Bus"));
  EXPECT_EQ(read_file(content_ / "Mods" / ".installed-records" / "Bus.txt"), "Vehicles/Bus\n");
  EXPECT_EQ(record_paths(content_, "Bus"), std::vector<std::string>{"Vehicles/Bus"});
  EXPECT_EQ(read_file(content_ / "Vehicles" / "Bus" / "bus.bus"), "bus");
}
