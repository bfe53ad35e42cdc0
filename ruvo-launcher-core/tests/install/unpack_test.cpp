/*
 * Unpacks generated RAR and 7z archives into a staging folder and checks what lands on disk, what
 * the Job reports and which error comes back. The tests write an archive beside the content
 * folder, run it through the fixture's unpack helper, and remove the target before using it again.
 * Free disk space is faked by a replaceable probe, which also serves as a hook in the middle of an
 * unpack, since it is asked again after a file is written. After each test the fixture compares a
 * victim folder with its earlier snapshot, so a write that escapes the target fails the test even
 * when its own checks pass.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_launcher_lib/install/source.hpp"
#include "ruvo_testing/archive_writers.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
namespace install = ruvo_launcher_lib::install;
namespace source = ruvo_launcher_lib::install::source;
using install::ArchiveKind;
using install::InstallMode;
using install::Job;
using ruvo_testing::MemberKind;
using ruvo_testing::RarMember;
using ruvo_testing::RarWriter;
using ruvo_testing::read_file;
using ruvo_testing::SevenZMember;
using ruvo_testing::write_file;

constexpr std::uint64_t kUnpackMiB = 1048576;
// The installer keeps this much free on top of what an archive unpacks to, so the expected needs
// below are the unpacked size plus this.
constexpr std::uint64_t kUnpackGiB = 1073741824;

// A content folder, a staging target inside it, and a victim folder beside it
// that no archive may reach.
class Unpack : public ::testing::Test {
 protected:
  // The probe handed over looks up probe_ at each call instead of copying it, so a test can assign
  // a new probe_ at any point and the next measure uses it.
  void SetUp() override {
    write_file(dir_ / "victim" / "x.cfg", "victim");
    fs::create_directories(content());
    victim_before_ = ruvo_testing::tree_snapshot(dir_ / "victim");
    install::set_free_space_probe_for_tests([this](const fs::path& p) { return probe_(p); });
  }
  // The probe is taken back first, because it holds a pointer to this fixture, which is about to
  // be destroyed.
  void TearDown() override {
    install::set_free_space_probe_for_tests(std::nullopt);
    EXPECT_EQ(ruvo_testing::tree_snapshot(dir_ / "victim"), victim_before_);
    // Nothing beside the content folder and the victim.
    std::vector<std::string> top;
    // The iterator gives no particular order, hence the sort before the exact comparison. A member
    // that climbed far enough to land beside the content folder would show up here as an extra
    // name.
    for (const auto& e : fs::directory_iterator(dir_.path())) top.push_back(e.path().filename().string());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"archive", "content", "victim"}));
  }

  fs::path content() const { return dir_ / "content"; }
  // Two levels below the content folder, so a name that climbs one step out of the target lands in
  // .install-staging, where a test can look for it.
  fs::path target() const { return dir_ / "content" / ".install-staging" / "1-1"; }
  // Also makes the archive folder, which TearDown expects to find beside content and victim.
  fs::path archive(const char* name) {
    fs::create_directories(dir_ / "archive");
    return dir_ / "archive" / name;
  }
  // An absolute path, used both as the place a link points to and as a member name of its own.
  std::string victim_file() const { return (dir_ / "victim" / "x.cfg").string(); }
  std::string victim_folder() const { return (dir_ / "victim").string(); }

  ruvo_cfg::Result<void> unpack(Job& job, const fs::path& file, ArchiveKind kind) {
    return source::unpack_archive(job, content(), file, target(), kind);
  }

  ruvo_testing::TempDir dir_;
  std::string victim_before_;
  // 1024 GiB free unless a test says otherwise, so that space is no obstacle to tests about
  // something else.
  std::function<std::optional<std::uint64_t>(const fs::path&)> probe_ = [](const fs::path&) {
    return std::optional<std::uint64_t>(1024 * kUnpackGiB);
  };
};

Job unpack_job(const fs::path& p) { return Job(p, 1, InstallMode::Extract, false); }

// A labelled recipe for an archive. The kind travels with it and is passed to the unpacker
// directly, so the same file name, such as mod.bin, can serve for each format.
struct Built {
  const char* label;
  ArchiveKind kind;
  std::function<void(const fs::path&)> write;
};

// The same small mod in every format the installer unpacks.
std::vector<Built> small_mods() {
  // Both helpers return a writer that keeps its own copy of the version or method, since it runs
  // after the helper has returned. Each mod holds two files and a folder Sounds with nothing in
  // it.
  const auto rar = [](int version) {
    return [version](const fs::path& p) {
      RarWriter(version)
          .folder("Vehicles")
          .file("Vehicles/Bus/bus.cfg", "[name]\r\nBus\r\n")
          .file("Vehicles/Bus/model/m.cfg", std::string(3000, 'm'))
          .folder("Sounds")
          .write(p);
    };
  };
  const auto sevenz = [](std::string method) {
    return [method](const fs::path& p) {
      ruvo_testing::write_7z(p,
                             {{"Vehicles", "", MemberKind::Folder, ""},
                              {"Vehicles/Bus/bus.cfg", "[name]\r\nBus\r\n", MemberKind::File, ""},
                              {"Vehicles/Bus/model/m.cfg", std::string(3000, 'm'), MemberKind::File, ""},
                              {"Sounds", "", MemberKind::Folder, ""}},
                             method);
    };
  };
  return {{"rar4", ArchiveKind::Rar, rar(4)},
          {"rar5", ArchiveKind::Rar, rar(5)},
          {"7z-lzma2", ArchiveKind::SevenZ, sevenz("lzma2")},
          {"7z-store", ArchiveKind::SevenZ, sevenz("store")},
          {"7z-ppmd", ArchiveKind::SevenZ, sevenz("ppmd")}};
}

TEST_F(Unpack, EveryFormatIntoTheTarget) {
  for (const Built& b : small_mods()) {
    SCOPED_TRACE(b.label);
    const fs::path file = archive("mod.bin");
    b.write(file);
    Job job = unpack_job(file);
    const auto done = unpack(job, file, b.kind);
    ASSERT_TRUE(done) << done.error().text();
    EXPECT_EQ(read_file(target() / "Vehicles" / "Bus" / "bus.cfg"), "[name]\r\nBus\r\n");
    EXPECT_EQ(read_file(target() / "Vehicles" / "Bus" / "model" / "m.cfg"), std::string(3000, 'm'));
    // RAR folders are not made for their own sake: only files are unpacked.
    EXPECT_EQ(fs::is_directory(target() / "Sounds"), b.kind == ArchiveKind::SevenZ);
    const auto p = job.snapshot();
    EXPECT_EQ(p.files_total, 2U);
    // bus.cfg has 13 bytes with its line ends (6 + 2 + 3 + 2) and m.cfg has 3000. Folders add
    // neither to the bytes nor to the file count.
    EXPECT_EQ(p.bytes_total, 3013U);
    EXPECT_EQ(p.files_done, 2U);
    EXPECT_EQ(p.bytes_done, 3013U);
    EXPECT_EQ(p.free_bytes, 1024 * kUnpackGiB);
    // The need is the unpacked size plus the reserve: 3013 bytes and 1 GiB.
    EXPECT_EQ(p.needed_bytes, 3013U + kUnpackGiB);
    // The next format uses the same target, and files left from this one would hide a format that
    // unpacks nothing.
    fs::remove_all(target());
  }
}

TEST_F(Unpack, NeededEqualToFreeUnpacksOneByteMoreWritesNothing) {
  for (const Built& b : small_mods()) {
    SCOPED_TRACE(b.label);
    const fs::path file = archive("mod.bin");
    b.write(file);
    // Exactly the need. The comparison must let equality pass, and the measures taken while
    // unpacking see the same value and must not stop the job either.
    probe_ = [](const fs::path&) { return std::optional<std::uint64_t>(3013 + kUnpackGiB); };
    Job fits = unpack_job(file);
    ASSERT_TRUE(unpack(fits, file, b.kind));
    fs::remove_all(target());

    // The archive stays the same and the free space shrinks by one byte, which puts the need one
    // byte above it.
    probe_ = [](const fs::path&) { return std::optional<std::uint64_t>(3012 + kUnpackGiB); };
    Job short_of_one = unpack_job(file);
    const auto refused = unpack(short_of_one, file, b.kind);
    ASSERT_FALSE(refused);
    // The sizes are rounded for display, so need and free both read 1.0 GB although they differ by
    // a byte.
    EXPECT_EQ(refused.error().text(), "not enough disk space to unpack " + file.string() +
                                          ": 3 KB plus 1.0 GB kept free needs 1.0 GB, but only 1.0 GB is free on " +
                                          content().string());
    EXPECT_FALSE(fs::exists(target()));
  }
}

TEST_F(Unpack, ASevenZDeclaringHundredTerabytesFailsBeforeWriting) {
  const fs::path file = archive("huge.7z");
  // The archive declares a size of 10^14 bytes. That is about ninety times the 1024 GiB the
  // default probe offers, so the declared size alone has to cause the refusal.
  ruvo_testing::write_7z_declaring(file, "Vehicles/huge.bin", 100'000'000'000'000ULL);
  Job job = unpack_job(file);
  const auto refused = unpack(job, file, ArchiveKind::SevenZ);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("not enough disk space to unpack"), std::string::npos) << refused.error().text();
  // The total is already on the job when the space check refuses, so the progress can show how
  // large the archive claims to be.
  EXPECT_EQ(job.snapshot().bytes_total, 100'000'000'000'000ULL);
  EXPECT_FALSE(fs::exists(target()));
}

TEST_F(Unpack, RarOfUnknownSizeIsAMultiVolumeArchive) {
  const fs::path file = archive("part1.rar");
  RarMember unknown("Vehicles/big.bin", "data");
  unknown.size_unknown = true;
  // An ordinary member stands first. That the target is still missing at the end shows that the
  // members are looked through before the first one is written.
  RarWriter(5).file("Vehicles/a.cfg", "a").add(unknown).write(file);
  Job job = unpack_job(file);
  const auto refused = unpack(job, file, ArchiveKind::Rar);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            file.string() + " is a multi-volume RAR archive; add all parts and start with the first .rar file");
  EXPECT_FALSE(fs::exists(target()));
}

TEST_F(Unpack, ARarMemberContinuedInTheNextVolumeFails) {
  for (int version : {4, 5}) {
    SCOPED_TRACE(version);
    const fs::path file = archive("part1.rar");
    RarMember continued("Vehicles/big.bin", "first half");
    // The member holds 10 bytes here and declares 20, the rest being announced for a next volume
    // that does not exist.
    continued.size = 20;
    continued.continues = true;
    RarWriter(version).add(continued).write(file);
    Job job = unpack_job(file);
    EXPECT_FALSE(unpack(job, file, ArchiveKind::Rar));
    // Other than in the test above, the failure may come after writing has begun, so the target is
    // cleared before the next version runs.
    fs::remove_all(target());
  }
}

// A Windows link or junction is a link like any other: passed over, never
// made. A file copy cannot be made either, and says so; neither is taken for
// a member split over volumes.
TEST_F(Unpack, RarWindowsLinksArePassedOverAndFileCopiesRefused) {
  const fs::path links = archive("links.rar");
  // The numbers are RAR5 redirection types: 2 is a Windows symbolic link, 3 a junction and 5, used
  // further down, a file copy.
  RarWriter(5)
      .file("Vehicles/a.cfg", "a")
      .redirect("Vehicles/win", 2, "C:\\Windows\\win.ini")
      .redirect("Vehicles/junction", 3, "C:\\Windows")
      .file("Vehicles/b.cfg", "b")
      .write(links);
  Job job = unpack_job(links);
  const auto done = unpack(job, links, ArchiveKind::Rar);
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_EQ(read_file(target() / "Vehicles" / "b.cfg"), "b");
  // symlink_status looks at the link itself. A link to C:\Windows leads nowhere on this system, so
  // a plain exists would say false even if the link had been made.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target() / "Vehicles" / "win")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(target() / "Vehicles" / "junction")));
  // Just a.cfg and b.cfg; links passed over do not enter the total, so progress can still reach
  // its end.
  EXPECT_EQ(job.snapshot().files_total, 2U);
  fs::remove_all(target());

  const fs::path copies = archive("copies.rar");
  // Passing over a copy would leave the mod without one of its files, so the whole archive is
  // refused, and before a.cfg, which comes first, is written.
  RarWriter(5).file("Vehicles/a.cfg", "a").redirect("Vehicles/again.cfg", 5, "Vehicles/a.cfg").write(copies);
  Job refused = unpack_job(copies);
  const auto failed = unpack(refused, copies, ArchiveKind::Rar);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), copies.string() +
                                       " holds a copy of another file (Vehicles/again.cfg), which the launcher cannot "
                                       "unpack - unpack the archive with RAR and install the folder");
  EXPECT_FALSE(fs::exists(target()));
}

TEST_F(Unpack, RefusedRarNamesAreSkippedWithAWarning) {
  for (int version : {4, 5}) {
    SCOPED_TRACE(version);
    const fs::path file = archive("mod.rar");
    // CON.txt is a device name on Windows even with an extension, and a colon there separates a
    // file from a stream.
    RarWriter(version).file("CON.txt", "device").file("a:b", "stream").file("Vehicles/ok.cfg", "ok").write(file);
    Job job = unpack_job(file);
    const auto done = unpack(job, file, ArchiveKind::Rar);
    ASSERT_TRUE(done) << done.error().text();
    EXPECT_EQ(job.snapshot().warnings,
              (std::vector<std::string>{"unsafe RAR path refused: CON.txt", "unsafe RAR path refused: a:b"}));
    EXPECT_EQ(read_file(target() / "Vehicles" / "ok.cfg"), "ok");
    // The Vehicles folder alone. On Linux both refused names would be ordinary files, so counting
    // the entries finds them if they were written.
    EXPECT_EQ(std::distance(fs::directory_iterator(target()), fs::directory_iterator()), 1);
    fs::remove_all(target());
  }
}

// An absolute or climbing 7z name is refused like a RAR one: passed over with
// its warning, the rest unpacked, and nothing blames damage or encryption.
TEST_F(Unpack, SevenZNamesClimbingOutAreSkippedWithAWarning) {
  const fs::path file = archive("evil.7z");
  // The refused names stand between two good ones, so after.cfg proves that unpacking goes on past
  // them.
  ruvo_testing::write_7z(file, {{"Vehicles/ok.cfg", "ok", MemberKind::File, ""},
                                {"../x", "escaped", MemberKind::File, ""},
                                {victim_file(), "absolute", MemberKind::File, ""},
                                {"Vehicles/../../y", "climbed", MemberKind::File, ""},
                                {"Vehicles/after.cfg", "after", MemberKind::File, ""}});
  Job job = unpack_job(file);
  const auto done = unpack(job, file, ArchiveKind::SevenZ);
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_EQ(job.snapshot().warnings, (std::vector<std::string>{"unsafe 7z path refused: ../x",
                                                               "unsafe 7z path refused: " + victim_file(),
                                                               "unsafe 7z path refused: Vehicles/../../y"}));
  EXPECT_EQ(read_file(target() / "Vehicles" / "ok.cfg"), "ok");
  EXPECT_EQ(read_file(target() / "Vehicles" / "after.cfg"), "after");
  // Where the climbing names would land: "../x" leaves 1-1 for .install-staging, and
  // "Vehicles/../../y" goes into Vehicles, back to 1-1 and then out to the same place. The
  // absolute name is covered by the victim check in TearDown.
  EXPECT_FALSE(fs::exists(target().parent_path() / "x"));
  EXPECT_FALSE(fs::exists(target().parent_path() / "y"));
}

// A control character in a name (a line feed would add a line to the install
// record) is refused in 7z and RAR alike, the rest unpacked.
TEST_F(Unpack, NamesWithControlCharactersAreSkippedWithAWarning) {
  // One name with a line feed in the middle. Written to a text record it would read as two
  // entries, Sceneryobjects/foo and Vehicles/a.sco.
  const std::string injected = "Sceneryobjects/foo\nVehicles/a.sco";
  std::vector<Built> cases;
  cases.push_back({"7z", ArchiveKind::SevenZ, [&](const fs::path& p) {
                     ruvo_testing::write_7z(p, {{injected, "x", MemberKind::File, ""},
                                                {"Sceneryobjects/bar/b.sco", "b", MemberKind::File, ""}});
                   }});
  for (int version : {4, 5}) {
    // version is captured by value because the writer runs after this loop has ended; the
    // reference to injected is fine, as it lives until the end of the test.
    cases.push_back({version == 4 ? "rar4" : "rar5", ArchiveKind::Rar, [&, version](const fs::path& p) {
                       RarWriter(version).file(injected, "x").file("Sceneryobjects/bar/b.sco", "b").write(p);
                     }});
  }
  for (const Built& b : cases) {
    SCOPED_TRACE(b.label);
    const fs::path file = archive("inject.bin");
    b.write(file);
    Job job = unpack_job(file);
    const auto done = unpack(job, file, b.kind);
    ASSERT_TRUE(done) << done.error().text();
    const std::string word = b.kind == ArchiveKind::Rar ? "RAR" : "7z";
    EXPECT_EQ(job.snapshot().warnings, std::vector<std::string>{"unsafe " + word + " path refused: " + injected});
    EXPECT_EQ(read_file(target() / "Sceneryobjects" / "bar" / "b.sco"), "b");
    // Just bar. Had the name been accepted, a second folder called "foo", line feed, "Vehicles"
    // would stand next to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(target() / "Sceneryobjects"), fs::directory_iterator()), 1);
    fs::remove_all(target());
  }
}

TEST_F(Unpack, SevenZRefusedNamesAreSkippedWithAWarning) {
  const fs::path file = archive("mod.7z");
  // A device name in small letters, with an extension and inside a folder, so neither case nor
  // depth may hide it from the check.
  ruvo_testing::write_7z(file, {{"Vehicles/aux.cfg", "device", MemberKind::File, ""},
                                {"Vehicles/ok.cfg", "ok", MemberKind::File, ""}});
  Job job = unpack_job(file);
  ASSERT_TRUE(unpack(job, file, ArchiveKind::SevenZ));
  EXPECT_EQ(job.snapshot().warnings, std::vector<std::string>{"unsafe 7z path refused: Vehicles/aux.cfg"});
  EXPECT_EQ(read_file(target() / "Vehicles" / "ok.cfg"), "ok");
  EXPECT_FALSE(fs::exists(target() / "Vehicles" / "aux.cfg"));
}

// Links come first, then a file of the same name, then a file below a linked
// folder: each file lands as a plain file in the target, the victim untouched.
TEST_F(Unpack, LinkMembersAreNeverMadeOrFollowed) {
  std::vector<Built> cases;
  cases.push_back({"7z", ArchiveKind::SevenZ, [this](const fs::path& p) {
                     ruvo_testing::write_7z(p, {{"Vehicles/x", "", MemberKind::Symlink, victim_file()},
                                                {"Vehicles/x", "mod", MemberKind::File, ""},
                                                {"Maps", "", MemberKind::Symlink, victim_folder()},
                                                {"Maps/x.cfg", "map", MemberKind::File, ""}});
                   }});
  for (int version : {4, 5}) {
    cases.push_back({version == 4 ? "rar4" : "rar5", ArchiveKind::Rar, [this, version](const fs::path& p) {
                       RarWriter w(version);
                       // The reader takes a name repeated at once for the next part
                       // of a split file, so another member stands between.
                       w.symlink("Vehicles/x", victim_file()).file("Vehicles/between.cfg", "b").file("Vehicles/x", "mod");
                       // If the Maps link were made, writing Maps/x.cfg would go through it and
                       // overwrite the victim's x.cfg, which has the same name for that reason.
                       w.symlink("Maps", victim_folder()).file("Maps/x.cfg", "map");
                       // Written for version 5 alone. The check for Vehicles/hard below therefore
                       // has something to catch in that one case and holds trivially in the
                       // others.
                       if (version == 5) w.hardlink("Vehicles/hard", victim_file());
                       w.write(p);
                     }});
  }
  for (const Built& b : cases) {
    SCOPED_TRACE(b.label);
    const fs::path file = archive("links.bin");
    b.write(file);
    Job job = unpack_job(file);
    const auto done = unpack(job, file, b.kind);
    ASSERT_TRUE(done) << done.error().text();
    EXPECT_FALSE(fs::is_symlink(target() / "Vehicles" / "x"));
    // The text shows that the later file won over the link of the same name. If the link had been
    // followed, "mod" would be in the victim's file.
    EXPECT_EQ(read_file(target() / "Vehicles" / "x"), "mod");
    EXPECT_FALSE(fs::is_symlink(target() / "Maps"));
    EXPECT_EQ(read_file(target() / "Maps" / "x.cfg"), "map");
    EXPECT_FALSE(fs::exists(fs::symlink_status(target() / "Vehicles" / "hard")));
    // RAR has between.cfg as an extra member: between.cfg, x and Maps/x.cfg make 3, against 2 for
    // 7z. The links are not counted.
    EXPECT_EQ(job.snapshot().files_total, b.kind == ArchiveKind::Rar ? 3U : 2U);
    fs::remove_all(target());
  }
}

TEST_F(Unpack, AMemberLongerThanDeclaredIsDamaged) {
  for (int version : {4, 5}) {
    SCOPED_TRACE(version);
    const fs::path file = archive("long.rar");
    RarMember longer("Vehicles/x.cfg", std::string(100, 'x'));
    // The data runs to 100 bytes while the header promises 10. The space check works with the
    // promised size, so the writer has to hold to it.
    longer.size = 10;
    RarWriter(version).add(longer).write(file);
    Job job = unpack_job(file);
    const auto failed = unpack(job, file, ArchiveKind::Rar);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().text().find("unpacking Vehicles/x.cfg from " + file.string()), std::string::npos)
        << failed.error().text();
    // file_size throws if the file is missing, so this also expects the partial file to be there
    // when the unpack fails, cut off at the declared size or before.
    EXPECT_LE(fs::file_size(target() / "Vehicles" / "x.cfg"), 10U);
    fs::remove_all(target());
  }
}

TEST_F(Unpack, DamagedOrEncryptedRarMembersFail) {
  for (int version : {4, 5}) {
    SCOPED_TRACE(version);
    RarMember wrong_crc("Vehicles/x.cfg", "data");
    wrong_crc.crc = 0x12345678;
    RarMember encrypted("Vehicles/e.cfg", "secret");
    encrypted.encrypted = true;
    // Each faulty member gets an archive to itself; together in one, the first failure would hide
    // whether the second is noticed.
    for (const RarMember& m : {wrong_crc, encrypted}) {
      const fs::path file = archive("bad.rar");
      RarWriter(version).add(m).write(file);
      Job job = unpack_job(file);
      EXPECT_FALSE(unpack(job, file, ArchiveKind::Rar)) << m.name;
      fs::remove_all(target());
    }
  }
  const fs::path garbage = archive("garbage.rar");
  write_file(garbage, "this is no archive at all");
  Job job = unpack_job(garbage);
  const auto unreadable = unpack(job, garbage, ArchiveKind::Rar);
  ASSERT_FALSE(unreadable);
  // message holds the outermost description alone, whereas text(), used for the missing file
  // below, gives the wording shown to the user.
  EXPECT_EQ(unreadable.error().message, garbage.string() + " is not a readable RAR archive");

  const auto missing = unpack(job, archive("missing.rar"), ArchiveKind::Rar);
  ASSERT_FALSE(missing);
  // A file that cannot be opened reports the system's error, so it is not mistaken for a damaged
  // archive.
  EXPECT_EQ(missing.error().text(), "No such file or directory");
}

TEST_F(Unpack, CancelWhileUnpackingASevenZ) {
  const fs::path file = archive("mod.7z");
  ruvo_testing::write_7z(file, {{"Vehicles/a.cfg", "a", MemberKind::File, ""},
                                {"Vehicles/b.cfg", "b", MemberKind::File, ""},
                                {"Vehicles/c.cfg", "c", MemberKind::File, ""}});
  Job job = unpack_job(file);
  int measured = 0;
  // The first measure is before unpacking; the second follows the first file.
  probe_ = [&](const fs::path&) {
    // The flag is raised while the unpack is running, just as a user would do it from another
    // thread, but at a fixed point, so the outcome does not depend on timing.
    if (++measured == 2) job.cancel = true;
    return std::optional<std::uint64_t>(1024 * kUnpackGiB);
  };
  const auto stopped = unpack(job, file, ArchiveKind::SevenZ);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(install::Cancelled::is(stopped.error()));
  EXPECT_EQ(stopped.error().text(), "cancelled");
  // What was already written stays when unpack returns, and the next member is not begun.
  EXPECT_TRUE(fs::exists(target() / "Vehicles" / "a.cfg"));
  EXPECT_FALSE(fs::exists(target() / "Vehicles" / "b.cfg"));
}

TEST_F(Unpack, TheDiskFillingUpStopsTheUnpack) {
  // The two formats word the same condition differently, so each case carries its own text. It is
  // searched for rather than compared whole, as the error may hold more around it.
  struct Case {
    const char* label;
    ArchiveKind kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"rar", ArchiveKind::Rar,
       "the disk is almost full (900 MB free) - stopped unpacking and removed the partial files"},
      {"7z", ArchiveKind::SevenZ, "install stopped: free disk space fell below 1 GB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path file = archive("mod.bin");
    if (c.kind == ArchiveKind::Rar) {
      RarWriter(5).file("a.cfg", "a").file("b.cfg", "b").write(file);
    } else {
      ruvo_testing::write_7z(file, {{"a.cfg", "a", MemberKind::File, ""}, {"b.cfg", "b", MemberKind::File, ""}});
    }
    int measured = 0;
    probe_ = [&](const fs::path&) {
      // The check before unpacking sees plenty of space and lets the job start. Each later measure
      // gives 900 MiB, below the 1 GiB reserve, as if something else were filling the disk.
      return std::optional<std::uint64_t>(++measured == 1 ? 1024 * kUnpackGiB : 900 * kUnpackMiB);
    };
    Job job = unpack_job(file);
    const auto stopped = unpack(job, file, c.kind);
    ASSERT_FALSE(stopped);
    EXPECT_NE(stopped.error().text().find(c.text), std::string::npos) << stopped.error().text();
    EXPECT_TRUE(fs::exists(target() / "a.cfg"));
    EXPECT_FALSE(fs::exists(target() / "b.cfg"));
    fs::remove_all(target());
  }
}

// A child with a small file-size limit: the write fails with the system's
// error instead of the signal that would end the process.
TEST_F(Unpack, AFileSizeLimitFailsWithTheSystemsError) {
  const fs::path file = archive("mod.7z");
  // The archive is made before the fork, so that the limit set in the child touches the unpacked
  // file alone.
  ruvo_testing::write_7z(file, {{"Vehicles/big.bin", std::string(64 * 1024, 'b'), MemberKind::File, ""}});
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // The limit and the ignored signal hold for a whole process, and a lowered hard limit cannot be
  // raised again without privilege. A child takes them with it when it ends.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    // 4096 bytes for a member of 65536, so the write fails partway through the file.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Job job = unpack_job(file);
    const auto done = unpack(job, file, ArchiveKind::SevenZ);
    // The child reports through the pipe and leaves with _exit, because a failed expectation there
    // would not reach the parent, and a normal exit could run the parent's cleanup twice.
    const std::string text = done ? "unpacked" : done.error().text();
    (void)!::write(pipe_fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buf[512];
  // Reads until the child's end is closed. This works because the parent closed its own writing
  // end first; otherwise read would wait forever.
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_NE(text.find("File too large"), std::string::npos) << text;
  // The child wrote into the folder the parent shares with it, so the parent clears the partial
  // file away.
  fs::remove_all(target());
}

TEST_F(Unpack, SevenZFromTheSevenZipProgram) {
  if (!ruvo_testing::have_7zz()) GTEST_SKIP() << "7zz is not installed";
  write_file(dir_ / "archive" / "in" / "Vehicles" / "Bus" / "bus.cfg", std::string(5000, 'c'));
  const fs::path in = dir_ / "archive" / "in" / "Vehicles";
  const fs::path bcj2 = archive("bcj2.7z");
  ASSERT_EQ(ruvo_testing::run_7zz({"a", "-t7z", "-mf=BCJ2", bcj2.string(), in.string()}), 0);
  // BCJ2 splits its input into several streams that have to be joined again, so the reader must
  // handle more than a plain chain of one coder after another.
  Job job = unpack_job(bcj2);
  const auto done = unpack(job, bcj2, ArchiveKind::SevenZ);
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_EQ(read_file(target() / "Vehicles" / "Bus" / "bus.cfg"), std::string(5000, 'c'));
  fs::remove_all(target());

  const fs::path locked = archive("locked.7z");
  // With a password alone the contents are encrypted and the list of names stays readable. The
  // archive opens, and the failure comes while unpacking.
  ASSERT_EQ(ruvo_testing::run_7zz({"a", "-t7z", "-psecret", locked.string(), in.string()}), 0);
  Job locked_job = unpack_job(locked);
  const auto refused = unpack(locked_job, locked, ArchiveKind::SevenZ);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "unpacking " + locked.string() + " (the archive may be damaged or encrypted)");
  fs::remove_all(target());

  const fs::path hidden = archive("hidden.7z");
  // -mhe=on encrypts the header too. Not even the names can be read, so the archive fails at
  // opening, with a different message from the one above.
  ASSERT_EQ(ruvo_testing::run_7zz({"a", "-t7z", "-psecret", "-mhe=on", hidden.string(), in.string()}), 0);
  Job hidden_job = unpack_job(hidden);
  const auto unreadable = unpack(hidden_job, hidden, ArchiveKind::SevenZ);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().message, hidden.string() + " is not a readable 7z archive");
  fs::remove_all(dir_ / "archive" / "in");
}

}  // namespace
