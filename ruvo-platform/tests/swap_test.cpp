/*
 * Tests how an update archive is swapped into an install folder, and how a broken-off swap is
 * settled. Most cases build a small install and a zip, call install_archive_with and compare the
 * whole folder, read into a map, with what it held before. The hooks let a test count the steps of
 * the exchange, fail one of them or kill the process there. After a kill, recover_exchange_in has
 * to bring the folder to one whole version, old or new. The programs are scripts that pass the
 * self-test, because the swap runs the new program before it is accepted.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ruvo_platform/recovery.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_platform/updater/install.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/http_server.hpp"
#include "ruvo_testing/stand_in_launcher.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = ruvo_platform::updater;
using ruvo_testing::StandInLauncher;
using ruvo_testing::ZipMember;
using ruvo_testing::ZipWriter;
using Tree = std::map<std::string, std::string>;

// A file that cannot be opened reads as empty text, so a missing file and an empty one look alike
// here; the tests ask fs::exists where that matters.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes the parent folders and replaces earlier content. The file gets no execute permission, so a
// program written this way needs its mode set afterwards.
void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Every item below a folder: "D" for a folder, "L:" and the target for a link,
// else "F:" and the bytes.
Tree tree_of(const fs::path& root) {
  Tree out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    // The link test comes first because is_directory follows links, and a link to a folder would
    // otherwise be noted as a folder. Modes are not part of the map.
    if (e.is_symlink()) {
      out[rel] = "L:" + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      out[rel] = "D";
    } else {
      out[rel] = "F:" + read_all(e.path());
    }
  }
  return out;
}

// An item the system refuses to rename or remove, even for root; false where
// the file system has no such flag.
bool set_immutable(const fs::path& p, bool on) {
  // O_NONBLOCK keeps the open from waiting should the item be a pipe.
  const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first so that only the immutable bit changes and the others are
  // written back as they were.
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// Each test gets an install folder "app" with a working old program. The data folder lies beside
// it, so nothing written there can disturb a comparison of the install.
class Swap : public ::testing::Test {
 protected:
  void SetUp() override {
    ruvo_platform::services::install({[d = root_.path() / "data"] { return d; }, "0.3.59", {}});
    fs::create_directories(install_);
    const fs::path script = ruvo_testing::write_stand_in_launcher(root_.path() / "stand-in", StandInLauncher::answers);
    // The script's text is kept so that the old program and the archive members can both pass the
    // self-test. They differ only in a trailing "# old" or "# new" line, which the shell ignores
    // and the tests read to tell the versions apart.
    answering_ = read_all(script);
    fs::remove_all(root_.path() / "stand-in");
    put(program(), answering_ + "# old\n");
    fs::permissions(program(), fs::perms(0755));
    hooks_.self_test_limit = std::chrono::seconds(10);
  }
  void TearDown() override {
    // An immutable file would keep root_ from being deleted, so the flags are cleared even when a
    // test stopped at a failed assertion.
    for (const fs::path& p : locked_) set_immutable(p, false);
    ruvo_platform::services::install({});
  }

  fs::path program() const { return install_ / "kelvara"; }
  // Works only while the program exists below install_, which SetUp sees to; the result is
  // dereferenced without a check.
  up::Place place() const { return *up::install_place_for(program()); }
  ZipMember launcher(const std::string& tag = "new") const {
    return ZipMember("kelvara", answering_ + "# " + tag + "\n").with_unix_mode(0100755);
  }
  // Every call writes the same release.zip, so a later archive replaces the earlier one.
  fs::path archive(const ZipWriter& zip) {
    const fs::path p = root_.path() / "release.zip";
    zip.write(p);
    return p;
  }
  bool lock(const fs::path& p) {
    if (!set_immutable(p, true)) return false;
    locked_.push_back(p);
    return true;
  }

  ruvo_testing::TempDir root_;
  // Built from root_, so it has to stay declared after it.
  fs::path install_ = root_.path() / "app";
  std::string answering_;
  up::Hooks hooks_;
  std::vector<fs::path> locked_;
};

TEST_F(Swap, NewItemsReplaceOldOnesWhichGoAsideAndStaleOnesFollow) {
  put(install_ / "lib.so", "old lib");
  put(install_ / "Plugin.so", "stale");
  put(install_ / "DATA", "listed in another case");
  put(install_ / "notes.txt", "never listed");
  // Only plain names in the list count: blanks around them are trimmed, while the empty line,
  // "../up" and "a/b" are ignored. Plugin.so is listed but not in the archive, so it is stale and
  // goes aside. DATA is spared because the archive brings "data", the same name but for its case.
  put(install_ / ".kelvara-files", "kelvara\nlib.so\n  Plugin.so \n../up\na/b\n\nDATA\n");
  const auto zip = ZipWriter().add(launcher()).stored("lib.so", "new lib").stored("data/x", "x");
  ASSERT_TRUE(up::install_archive_with(archive(zip), place(), hooks_, "0.3.59"));

  EXPECT_EQ(read_all(program()), answering_ + "# new\n");
  EXPECT_EQ(read_all(install_ / "kelvara.old-update"), answering_ + "# old\n");
  EXPECT_EQ(read_all(install_ / "lib.so"), "new lib");
  EXPECT_EQ(read_all(install_ / "lib.so.old-update"), "old lib");
  EXPECT_EQ(read_all(install_ / "Plugin.so.old-update"), "stale");
  EXPECT_FALSE(fs::exists(install_ / "Plugin.so"));
  EXPECT_EQ(read_all(install_ / "DATA"), "listed in another case");
  EXPECT_EQ(read_all(install_ / "notes.txt"), "never listed");
  EXPECT_EQ(read_all(install_ / "data" / "x"), "x");
  // The new list holds the top-level names in sorted order, so data/x is entered as data.
  EXPECT_EQ(read_all(install_ / ".kelvara-files"), "data\nkelvara\nlib.so\n");
  EXPECT_TRUE(fs::exists(install_ / ".kelvara-files.old-update"));
  EXPECT_EQ(read_all(install_ / ".kelvara-previous"), "0.3.59");
  EXPECT_FALSE(fs::exists(install_ / ".kelvara-update"));
}

TEST_F(Swap, AFailureHalfWayLeavesTheFolderAsItWas) {
  put(install_ / "a", "old a");
  put(install_ / "c", "old c");
  put(install_ / "stale1", "s1");
  put(install_ / "stale2", "s2");
  put(install_ / ".kelvara-files", "stale1\nstale2\n");
  put(install_ / "b.old-update", "from an earlier update");
  // The third of five names cannot be replaced; or the second stale item
  // cannot be moved aside after the first went.
  for (const char* locked : {"c", "stale2"}) {
    // Taken in each round before the lock. The comparison at the end covers aside copies and the
    // staging folder too, so anything the failed swap leaves behind shows up.
    const Tree before = tree_of(install_);
    if (!lock(install_ / locked)) GTEST_SKIP() << "no immutable files here";
    // With "c" locked, "a" has been exchanged and "b" put in place when the failure comes. With
    // "stale2" locked, all five new items are in and stale1 is aside, so the way back is longest.
    const auto zip = ZipWriter().stored("a", "new a").stored("b", "new b").stored("c", "new c").stored("d", "new d").add(
        launcher());
    auto r = up::install_archive_with(archive(zip), place(), hooks_, "0.3.59");
    // Unlocked before the assertions, because the next round needs the file free again.
    set_immutable(install_ / locked, false);
    ASSERT_FALSE(r) << locked;
    // Tells a failed rename apart from a program that does not start.
    EXPECT_FALSE(r.error().self_test_failed);
    if (std::string(locked) == "c") {
      EXPECT_TRUE(r.error().text.ends_with("/app/c cannot be replaced (Operation not permitted) - is the folder writable?"))
          << r.error().text;
    }
    // "b" had nothing before it and goes; the earlier aside copy stays aside.
    EXPECT_EQ(tree_of(install_), before) << locked;
  }
}

TEST_F(Swap, AnAsideSlotThatCannotBeClearedGivesTheNextNumber) {
  // The first slot is taken by a file that cannot be removed, so the numbered name comes next. The
  // earlier file there can be removed.
  put(install_ / "kelvara.old-update", "held");
  if (!lock(install_ / "kelvara.old-update")) GTEST_SKIP() << "no immutable files here";
  put(install_ / "kelvara.2.old-update", "an earlier one");
  EXPECT_EQ(up::aside_of(program()), install_ / "kelvara.2.old-update");
  // Asking for the slot already clears it: aside_of deletes the old copy before it gives the name
  // out.
  EXPECT_FALSE(fs::exists(install_ / "kelvara.2.old-update"));
  ASSERT_TRUE(up::install_archive_with(archive(ZipWriter().add(launcher())), place(), hooks_, "0.3.59"));
  EXPECT_EQ(read_all(install_ / "kelvara.2.old-update"), answering_ + "# old\n");
  EXPECT_EQ(read_all(install_ / "kelvara.old-update"), "held");
}

TEST_F(Swap, ArchivesWithoutAProgramToStartAreRefused) {
  struct Case {
    ZipWriter zip;
    std::string text;
  };
  // Three steps of refusal. Resource-fork folders are dropped and leave nothing; a readme alone is
  // no Kelvara program; kelvara.exe counts as one but cannot be started here.
  const Case cases[] = {
      {ZipWriter().folder("__MACOSX/"), "the update archive is empty"},
      {ZipWriter().stored("readme.txt", "r"), "the update archive holds no Kelvara program"},
      {ZipWriter().add(ZipMember("kelvara.exe", "MZ").with_unix_mode(0100755)),
       "the update archive holds no program to start"},
  };
  const Tree before = tree_of(install_);
  for (const Case& c : cases) {
    auto r = up::install_archive_with(archive(c.zip), place(), hooks_, "0.3.59");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, c.text);
  }
  put(root_.path() / "not.zip", "not an archive");
  auto r = up::install_archive_with(root_.path() / "not.zip", place(), hooks_, "0.3.59");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("could not unpack the update into ")) << r.error().text;
  Tree after = tree_of(install_);
  // A failed unpacking may leave the staging folder itself. Only that one entry is taken out, so a
  // file left inside it would still fail the comparison.
  after.erase(".kelvara-update");
  EXPECT_EQ(after, before);
}

TEST_F(Swap, TheProgramThatStartsNextMustPassTheSelfTestToo) {
  // The running program is "kelvara-bin"; the archive's "kelvara" answers but
  // its "kelvara-bin" does not.
  put(install_ / "kelvara-bin", answering_);
  fs::permissions(install_ / "kelvara-bin", fs::perms(0755));
  const Tree before = tree_of(install_);
  // The second program ends with success but gives no answer, so the exit status alone must not
  // let it through.
  const auto zip = ZipWriter().add(launcher()).add(ZipMember("kelvara-bin", "#!/bin/sh\nexit 0\n").with_unix_mode(0100755));
  auto r = up::install_archive_with(archive(zip), *up::install_place_for(install_ / "kelvara-bin"), hooks_, "0.3.59");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().self_test_failed);
  EXPECT_EQ(tree_of(install_), before);
}

TEST_F(Swap, ANewBundleTakesThePlaceOfTheRunningOne) {
  const fs::path apps = root_.path() / "apps";
  const fs::path inner = apps / "Kelvara.app" / "Contents" / "MacOS" / "kelvara";
  put(inner, "old bundle");
  const auto zip = ZipWriter()
                       .add(ZipMember("New.app/Contents/MacOS/kelvara", answering_).with_unix_mode(0100755))
                       .stored("readme.txt", "r");
  // The place is worked out from the program deep inside the bundle, yet the item exchanged is the
  // whole Kelvara.app.
  const up::Place bundled = *up::install_place_for(inner);
  ASSERT_TRUE(up::install_archive_with(archive(zip), bundled, hooks_, "0.3.59"));
  EXPECT_EQ(read_all(inner), answering_);
  EXPECT_EQ(read_all(apps / "Kelvara.app.old-update" / "Contents" / "MacOS" / "kelvara"), "old bundle");
  // Of the archive only the bundle is installed. It takes over the name of the running one, so
  // New.app does not appear, although the list of files below records the archive's name for it.
  EXPECT_FALSE(fs::exists(apps / "readme.txt"));
  EXPECT_FALSE(fs::exists(apps / "New.app"));
  EXPECT_EQ(read_all(apps / ".kelvara-files"), "New.app\n");
}

TEST_F(Swap, AFailureHalfWayLeavesTheOldVersionWholeAndItStarts) {
  put(install_ / "lib.so", "old lib");
  put(install_ / "share" / "data", "old data");
  put(install_ / ".kelvara-files", "kelvara\nlib.so\nshare\n");
  const Tree before = tree_of(install_);
  const auto zip = ZipWriter().add(launcher()).stored("lib.so", "new lib").stored("share/data", "new data");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> pause;
    std::function<int(const fs::path&)> fail;
  };
  // Shared by both cases through the lambdas. An item that replaces another takes two steps, so
  // kelvara uses steps 1 and 2, and step 3 is the first for lib.so.
  int steps = 0;
  const Case cases[] = {
      // The second new item has gone from the staging folder when its turn comes.
      {"a new file unreadable",
       [&](const fs::path&) {
         if (++steps == 3) fs::remove_all(install_ / ".kelvara-update" / "lib.so");
       },
       {}},
      // The first item is in place and aside; the next rename finds the disk full.
      {"the disk full after the first rename", {}, [&](const fs::path&) { return ++steps == 3 ? ENOSPC : 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    steps = 0;
    // A fresh copy for each case, so that one case's hook is not still set in the next.
    up::Hooks h = hooks_;
    h.pause = c.pause;
    h.fail_step = c.fail;
    auto r = up::install_archive_with(archive(zip), place(), h, "0.3.59");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.ends_with("/app/lib.so cannot be replaced (" +
                                         std::string(c.fail ? "No space left on device" : "No such file or directory") +
                                         ") - is the folder writable?"))
        << r.error().text;
    // Shows that the failure came where it was planned, after the first item had been exchanged.
    EXPECT_GE(steps, 3);
    EXPECT_EQ(tree_of(install_), before);
    // The map of the folder holds no modes, so running the old program proves that it is still
    // executable.
    EXPECT_TRUE(ruvo_platform::recovery::self_test(program(), std::chrono::seconds(10)));
  }
}

// Every item a swap of this archive touches, as one version or the other leaves it.
Tree version_of(const fs::path& install) {
  // Aside copies are left out, since they may differ with the step at which the swap stopped. That
  // of gone.so is kept, because it shows that the stale item was moved and not lost.
  Tree t = tree_of(install);
  for (auto it = t.begin(); it != t.end();) {
    it = it->first.ends_with(".old-update") && it->first != "gone.so.old-update" ? t.erase(it) : std::next(it);
  }
  return t;
}

TEST_F(Swap, AKillAtAnyStepLeavesTheProgramPresentAndTheNextStartOneWholeVersion) {
  const auto zip = ZipWriter().add(launcher()).stored("lib.so", "new lib");
  const fs::path packed = archive(zip);
  // Rebuilds the install from nothing, so that no round inherits what the kill before it left.
  const auto old_version = [&] {
    fs::remove_all(install_);
    put(program(), answering_ + "# old\n");
    fs::permissions(program(), fs::perms(0755));
    put(install_ / "lib.so", "old lib");
    put(install_ / "gone.so", "stale");
    put(install_ / ".kelvara-files", "gone.so\nkelvara\nlib.so\n");
    return version_of(install_);
  };
  const Tree old_tree = old_version();
  Tree new_tree = old_tree;
  new_tree["kelvara"] = "F:" + answering_ + "# new\n";
  new_tree["lib.so"] = "F:new lib";
  new_tree.erase("gone.so");
  new_tree["gone.so.old-update"] = "F:stale";
  new_tree[".kelvara-files"] = "F:kelvara\nlib.so\n";
  new_tree[".kelvara-previous"] = "F:0.3.59";
  int undone = 0;
  int finished = 0;
  // Round n kills the child at its pause number n, counted from zero. The loop has no bound of its
  // own: once n is past the last pause, the child finishes normally and the break is reached.
  for (int step = 0;; ++step) {
    SCOPED_TRACE(step);
    old_version();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test, where the fixture's clean-up would delete the
    // folder the parent still needs; it ends by SIGKILL or by _exit.
    if (child == 0) {
      up::Hooks h = hooks_;
      int seen = 0;
      h.pause = [&](const fs::path&) {
        if (seen++ == step) ::raise(SIGKILL);
      };
      ::_exit(up::install_archive_with(packed, place(), h, "0.3.59") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    struct stat st {};
    // Looked at before any recovery: even between two renames a regular file must stand under the
    // program's name, so that there is something to start.
    ASSERT_EQ(::lstat(program().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_GE(step, 4);  // two new items of two steps each, and the stale one
      EXPECT_EQ(up::recover_exchange_in(install_), std::nullopt) << "a whole swap leaves nothing to settle";
      EXPECT_EQ(version_of(install_), new_tree);
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    // The next start settles the exchange from its record.
    const auto note = up::recover_exchange_in(install_);
    ASSERT_TRUE(note);
    const Tree after = version_of(install_);
    // The folder must equal one of the two maps exactly; a mixture such as the new kelvara with
    // the old lib.so matches neither and fails.
    if (after == old_tree) {
      ++undone;
    } else {
      EXPECT_EQ(after, new_tree) << *note;
      ++finished;
    }
    EXPECT_TRUE(ruvo_platform::recovery::self_test(program(), std::chrono::seconds(10)));
  }
  // Both outcomes have to occur over the rounds. If one never did, that direction of recovery
  // would have gone untested.
  EXPECT_GT(undone, 0);
  EXPECT_GT(finished, 0);
}

TEST_F(Swap, ARecordThatCannotBeReadChangesNothing) {
  // Gives the record something to act on, so that a move made in spite of the bad record would
  // change the folder.
  put(install_ / ".kelvara-update" / "kelvara", "new");
  // The first text lacks the header line, the second names a path that leaves the folder, and the
  // third has a letter where the second has a number.
  for (const std::string& text : {std::string("not a record\n"), std::string("kelvara exchange 1\nnew\t../x\tkelvara\t\t1:2\t\n"),
                                  std::string("kelvara exchange 1\nnew\tkelvara\tkelvara\t\t1:x\t\n")}) {
    put(install_ / ".kelvara-exchange", text);
    // Read after the record is written, so the unreadable record itself has to stay where it is as
    // well.
    const Tree before = tree_of(install_);
    const auto note = up::recover_exchange_in(install_);
    ASSERT_TRUE(note) << text;
    EXPECT_NE(note->find("cannot be read"), std::string::npos) << *note;
    EXPECT_EQ(tree_of(install_), before) << text;
  }
}

}  // namespace
