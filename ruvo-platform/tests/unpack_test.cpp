/*
 * Tests the unpacking of a zip archive into a staging folder and the cleaning of member names
 * before they become paths. Most cases build an archive in memory, and the fixture's run writes
 * it, unpacks it and checks that nothing beside the stage has changed. The stage is then read into
 * a set of lines and compared as a whole, so an unexpected extra entry fails as surely as a
 * missing one. Unwanted names and links are expected to be skipped without an error, while a
 * damaged member or a file that is no zip gives one.
 */
#include "ruvo_platform/updater/unpack.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
using ruvo_platform::updater::unpack::safe_name;
using ruvo_platform::updater::unpack::unpack;
using ruvo_testing::ZipMember;
using ruvo_testing::ZipWriter;

// Everything below a folder without following links: "name/" a folder,
// "name=content" a file, "name -> target" a link.
std::set<std::string> tree(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code ec;
  // Errors end the walk instead of throwing, so a folder that does not exist yet gives an empty
  // set; run relies on this before the first unpacking.
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(folder).generic_string();
    if (it->is_symlink()) {
      out.insert(rel + " -> " + fs::read_symlink(it->path()).string());
    } else if (it->is_directory()) {
      out.insert(rel + "/");
    } else {
      out.insert(rel + "=" + ruvo_testing::read_file(it->path()));
    }
  }
  return out;
}

// Uses lstat so that a link is not followed. The mask drops the file type but keeps the set-user,
// set-group and sticky bits, which the tests need to see missing.
unsigned permissions(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// The mask can be read only by setting it, so it is changed for a moment and put straight back. It
// belongs to the whole process.
unsigned process_mask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

class Unpack : public ::testing::Test {
 protected:
  // Unpacks the archive into base/stage and checks that nothing but the stage changed.
  ruvo_cfg::Result<void> run(const ZipWriter& zip) {
    zip.write(archive_);
    const std::set<std::string> before = tree(base_.path());
    auto result = unpack(archive_, stage_);
    std::set<std::string> outside;
    for (const std::string& entry : tree(base_.path())) {
      // Entries of the stage start with "stage/". A link put in the place of the stage would read
      // "stage -> " and so be counted as a change outside.
      if (!entry.starts_with("stage/") && !entry.starts_with("archive.zip=")) outside.insert(entry);
    }
    std::set<std::string> outside_before;
    for (const std::string& entry : before) {
      if (!entry.starts_with("stage/") && !entry.starts_with("archive.zip=")) outside_before.insert(entry);
    }
    // Does not stop the test, so the caller still gets the result to judge.
    EXPECT_EQ(outside, outside_before) << "written outside the staging folder";
    return result;
  }

  ruvo_testing::TempDir base_;
  fs::path archive_ = base_ / "archive.zip";
  fs::path stage_ = base_ / "stage";
};

// Backslashes count as slashes, and empty and "." parts vanish. A ".." takes back the part before
// it: "a/../b" gives b, while "a/../../evil" would climb one above the start and is refused. A
// leading slash or drive is cut off, but a drive further in is refused, as is a name with nothing
// left.
TEST(UnpackNames, SafeNamesStayBelowTheDestination) {
  const struct {
    const char* stored;
    std::optional<std::string> safe;
  } cases[] = {
      {"a/b.txt", "a/b.txt"},       {"a\\b.txt", "a/b.txt"},     {"./a/./b", "a/b"},
      {"a/../b", "b"},              {"../evil", std::nullopt},   {"a/../../evil", std::nullopt},
      {"/etc/passwd", "etc/passwd"}, {"C:/x/y", "x/y"},         {"a/C:/y", std::nullopt},
      {"a//b", "a/b"},              {"x/..", std::nullopt},      {"", std::nullopt},
      // A control character would split the lists of installed names.
      {"a\nb", std::nullopt},       {"a\tb", std::nullopt},      {"x\x7f", std::nullopt},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_name(c.stored), c.safe) << c.stored;
  // The length is given because a plain C string would end at the NUL and test only "a".
  EXPECT_EQ(safe_name(std::string("a\0b", 3)), std::nullopt);
}

TEST_F(Unpack, NamesAreKeptInsideAndForeignHelperFilesAreDropped) {
  ZipWriter zip;
  // The "b" that comes from "a/../b" holds 3 until the last member writes 10 over it. __MACOSX is
  // dropped only at the top, so lib/__MACOSX/kept stays, whereas names beginning with "._" are
  // dropped at either depth.
  zip.stored("../evil", "1")
      .stored("a/../../evil", "2")
      .stored("a/../b", "3")
      .stored("/etc/passwd", "4")
      .folder("__MACOSX/")
      .stored("__MACOSX/kelvara", "5")
      .stored("._kelvara", "6")
      .stored("lib/._x.so", "7")
      .stored("lib/__MACOSX/kept", "8")
      .add(ZipMember("share\\", ""))
      .stored("share\\doc.txt", "9")
      .stored("b", "10");  // a later member of the same name replaces the file
  ASSERT_TRUE(run(zip));
  EXPECT_EQ(tree(stage_), (std::set<std::string>{"b=10", "etc/", "etc/passwd=4", "lib/", "lib/__MACOSX/",
                                                  "lib/__MACOSX/kept=8", "share/", "share/doc.txt=9"}));
}

TEST_F(Unpack, LinksAreMadeOnlyWithTargetsInsideAndNeverWrittenThrough) {
  ZipWriter zip;
  // The link to /usr/lib is not made, so "lib" is free to become a real folder for x.so. "data"
  // does become a link, and data/file is then skipped because it would be written through it; the
  // file named Current is skipped for the same reason.
  zip.symlink("lib", "/usr/lib")
      .stored("lib/x.so", "so")
      .symlink("data", "sub")
      .stored("data/file", "through the link")
      .symlink("up", "../x")
      .symlink("drive", "C:/x")
      .symlink("empty", "")
      .symlink("dot", "./x")
      .symlink("Current", "Versions/Current/x")
      .stored("Current", "onto a link")
      .stored("bin/run", "run");
  ASSERT_TRUE(run(zip));
  EXPECT_EQ(tree(stage_), (std::set<std::string>{"lib/", "lib/x.so=so", "data -> sub", "dot -> ./x",
                                                  "Current -> Versions/Current/x", "bin/", "bin/run=run"}));
}

TEST_F(Unpack, PermissionBitsComeFromTheStoredModeOnly) {
  // At most 0755 for a file anyone may run, 0644 for the rest; no set-user,
  // set-group or sticky bit, and nothing others may write.
  const struct {
    const char* name;
    std::uint32_t stored;
    unsigned written;
  } modes[] = {
      {"kelvara", 0104755, 0755}, {"everything", 0107777, 0755}, {"set-user", 0104777, 0755},
      {"group-runs", 0102770, 0750}, {"private", 0100600, 0600}, {"writable", 0100666, 0644},
      {"read-only", 0100444, 0444},
  };
  ZipWriter zip;
  // The written bits are the stored ones cut down: 02770 loses set-group and the group's write bit
  // and becomes 0750. 0666 has no execute bit for anyone and becomes 0644.
  for (const auto& m : modes) zip.add(ZipMember(m.name, "x").with_unix_mode(m.stored));
  zip.add(ZipMember("no-mode", "n").with_unix_mode(0)).add([] {
    ZipMember m("dos-read-only", "d");
    m.made_by = 0x0014;  // MS-DOS
    m.external = 0x01;
    return m;
  }());
  ASSERT_TRUE(run(zip));
  for (const auto& m : modes) EXPECT_EQ(permissions(stage_ / m.name), m.written) << m.name;
  // With no stored mode the file gets 0644 less the process mask. The modes above are compared
  // without the mask, so they have to be set explicitly.
  EXPECT_EQ(permissions(stage_ / "no-mode"), 0644u & ~process_mask());
  EXPECT_EQ(permissions(stage_ / "dos-read-only"), 0444u);
}

TEST_F(Unpack, ADamagedMemberStopsAfterTheEarlierOnes) {
  ZipWriter zip;
  // Only the second member has a wrong checksum. What was written before it stays, as nothing is
  // rolled back, and the third is not reached.
  zip.stored("first", "1").add(ZipMember("second", "2").with_crc(0xdeadbeef)).stored("third", "3");
  auto result = run(zip);
  ASSERT_FALSE(result);
  EXPECT_NE(ruvo_cfg::err(result.error()).find("checksum mismatch"), std::string::npos) << ruvo_cfg::err(result.error());
  EXPECT_TRUE(tree(stage_).contains("first=1"));
  EXPECT_FALSE(tree(stage_).contains("third=3"));
}

TEST_F(Unpack, TheDestinationIsEmptiedFirstAndAnArchiveThatIsNoneIsTheReadersError) {
  ruvo_testing::write_file(stage_ / "old" / "file", "old");
  ASSERT_TRUE(run(ZipWriter().stored("new", "n")));
  EXPECT_EQ(tree(stage_), (std::set<std::string>{"new=n"}));

  ruvo_testing::write_file(archive_, "not a zip at all");
  // Called directly, since run would write a proper archive over the text. The stage is empty
  // afterwards although "new" was in it, so it is cleared even when the archive cannot be read.
  auto result = unpack(archive_, stage_);
  ASSERT_FALSE(result);
  EXPECT_NE(ruvo_cfg::err(result.error()).find("not a zip archive"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(stage_));
}

TEST_F(Unpack, HostileArchivesWriteNothingOutside) {
  // One more than a 32-bit size can hold, while the members carry only a few bytes.
  const std::uint64_t four_gib = 4ull << 30;
  std::vector<std::pair<const char*, ZipWriter>> archives;
  // The lengths are given so that the NUL bytes become part of the names.
  archives.emplace_back("NUL in names",
                        ZipWriter().stored(std::string("a\0/../../x", 10), "x").stored(std::string("b\0", 2), "y"));
  archives.emplace_back("CP437 name", ZipWriter().stored("caf\x82/men\x81", "cp437"));
  archives.emplace_back("a stored member claiming 4 GiB",
                        ZipWriter().add(ZipMember("big", "small").with_size(four_gib)));
  archives.emplace_back("a deflated member claiming 4 GiB",
                        ZipWriter().add(ZipMember("big", "small").with_method(8).with_size(four_gib).as_zip64()));
  archives.emplace_back("a link claiming 4 GiB", ZipWriter().add(ZipMember("l", "t").with_unix_mode(0120777).with_size(four_gib)));
  archives.emplace_back("links in every position",
                        ZipWriter()
                            .symlink("root", "/")
                            .symlink("parent", "..")
                            .symlink("self", "self")
                            .stored("self/x", "x")
                            .symlink("here", ".")
                            .stored("here/here/f", "f")
                            .symlink("d/deep", "../../..")
                            .symlink("d/up", "a/../../b")
                            .stored("root/etc/x", "x")
                            .stored("parent/x", "x")
                            .symlink(".", "elsewhere")
                            .symlink("../out", "x")
                            .symlink("long", std::string(5000, 'a')));
  // Whether an archive is refused or only loses members is left open; the check inside run is what
  // counts. The archive of links has to stay last, because the stage is compared after the loop.
  for (auto& [what, zip] : archives) {
    SCOPED_TRACE(what);
    (void)run(zip);
  }
  // No link is made for "/" or "..", so root and parent become plain folders for the members below
  // them. "self" and "here" are links, so nothing is written beneath them, and d stays empty
  // because neither of its links is made.
  EXPECT_EQ(tree(stage_), (std::set<std::string>{"self -> self", "here -> .", "d/", "root/", "root/etc/", "root/etc/x=x",
                                                  "parent/", "parent/x=x"}))
      << "the last archive: only links that stay inside, and never a member through one";
}

// Its own suite, so that the large archive is written and walked beside the other cases.
TEST(UnpackManyMembers, AHundredThousandMembersAreWalkedInOrder) {
  ruvo_testing::TempDir base;
  ZipWriter zip;
  // Even numbers give "._" names, which are dropped, and odd ones give "../" names, which are
  // refused. The count is beyond the 65535 members that the plain zip end record can express.
  for (int i = 0; i < 100000; ++i) zip.stored((i % 2 == 0 ? "._" : "../") + std::to_string(i), "");
  // The only member to be written comes last, so finding it proves that the walk went through all
  // the skipped ones.
  zip.stored("kelvara", "last");
  zip.write(base / "archive.zip");
  ASSERT_TRUE(unpack(base / "archive.zip", base / "stage"));
  EXPECT_EQ(tree(base / "stage"), (std::set<std::string>{"kelvara=last"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(base.path()), fs::directory_iterator()), 2)
      << "the archive and the stage alone";
}

}  // namespace
