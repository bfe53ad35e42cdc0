/*
 * Checks how ZipArchive opens, indexes and unpacks archives, along with the name helpers normalize
 * and content_prefix. A typical test builds an archive with ZipWriter inside a TempDir, opens it
 * through open_ok, and compares folder listings, entries, contents or error texts with literal
 * expectations. Damage is made after writing, by flipping bytes at offsets the writer reports or
 * by patching the built bytes. That separates what open refuses from what comes to light when a
 * member is read. Lookup keys are lower case, while listings keep the spelling of the archive.
 */
#include "ruvo_cfg/zip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
using ruvo_cfg::ErrorKind;
using ruvo_cfg::vfs::DirEntry;
using ruvo_cfg::vfs::ZipArchive;
using ruvo_testing::ZipMember;
using ruvo_testing::ZipWriter;

// A failed open is recorded as a non-fatal failure with its error text and gives null, so the
// caller must stop with ASSERT_TRUE before it uses the archive.
std::shared_ptr<const ZipArchive> open_ok(const fs::path& path) {
  auto za = ZipArchive::open(path);
  EXPECT_TRUE(za) << (za ? "" : ruvo_cfg::err(za.error()));
  return za ? *za : nullptr;
}

using Listing = std::vector<std::pair<std::string, bool>>;

// A folder that does not exist and an empty one both become an empty Listing. Tests that care
// about the difference check the pointer first.
Listing listed(const std::vector<DirEntry>* entries) {
  Listing out;
  if (entries != nullptr) {
    for (const auto& e : *entries) out.emplace_back(e.name, e.is_dir);
  }
  return out;
}

TEST(ZipPrefix, ChoosesTheFolderHoldingTheMostContentFolders) {
  struct Case {
    std::vector<std::string> names;
    std::string prefix;
  };
  // A found prefix ends in a slash, and the empty string means the archive's own top. Five folders
  // above Vehicles are still searched, but with a sixth, as in a/b/c/d/e/f/, no prefix is found.
  const std::vector<Case> cases = {
      {{"MyPack/Vehicles/Bus/bus.cfg", "MyPack/Sceneryobjects/x.sco", "readme.txt"}, "MyPack/"},
      {{"Vehicles/a.cfg", "Pack/Texture/t.bmp"}, ""},  // one strong name beats one weak name
      {{"A/Vehicles/x", "A/maps/y", "B/Vehicles/z"}, "A/"},
      {{"B/Sounds/s.wav", "A/Texture/t.bmp"}, "A/"},   // equal score and depth: the smaller key
      {{"Pack/Vehicles/Bus/Texture/t.bmp"}, "Pack/"},  // nothing below a content folder counts
      {{"a/b/c/d/e/Vehicles/x"}, "a/b/c/d/e/"},
      {{"a/b/c/d/e/f/Vehicles/x"}, ""},
      {{"top/Maps/", "x/y/maps/m.map"}, "top/"},            // a folder member counts with its last name; depth decides
      {{"MYPACK/notes/", "MyPack/Vehicles/a"}, "MYPACK/"},  // spelt as the first member to reach it
      {{"Vehicles"}, ""},                                   // a file of that name is no folder
      {{}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ruvo_cfg::vfs::content_prefix(c.names), c.prefix) << c.names.front();
  }
}

TEST(ZipNormalize, LowerCasesAndResolvesDots) {
  // Backslashes count as separators, and empty and "." parts vanish.
  EXPECT_EQ(ruvo_cfg::vfs::normalize("Vehicles\\Bus//./BUS.cfg"), "vehicles/bus/bus.cfg");
  // The leading ".." has nothing to climb out of and is dropped, while the later one cancels "b",
  // which leaves a and C.
  EXPECT_EQ(ruvo_cfg::vfs::normalize("../a/b/../C"), "a/c");
  // Lower-casing reaches beyond ASCII, so names with umlauts or Greek letters match in either case
  // too.
  EXPECT_EQ(ruvo_cfg::vfs::normalize("ÄRGER/Σ"), "ärger/σ");
  EXPECT_EQ(ruvo_cfg::vfs::normalize("/./"), "");
}

TEST(ZipIndex, ListsFoldersInRecordedOrderAndReadsAnyCase) {
  ruvo_testing::TempDir tmp;
  ZipWriter()
      .stored("Vehicles/Bus/a.cfg", "a")
      .deflated("vehicles/bus/b.cfg", std::string(5000, 'b'))
      .folder("Maps/Empty/")
      .stored("readme.txt", "r")
      .write(tmp / "p.zip");
  auto za = open_ok(tmp / "p.zip");
  ASSERT_TRUE(za);
  EXPECT_EQ(za->prefix(), "");
  // "Vehicles" and "vehicles" share one key and appear once in the first spelling. Maps is listed
  // although no member is named just "Maps/"; it follows from "Maps/Empty/".
  EXPECT_EQ(listed(za->folder("")), (Listing{{"Vehicles", true}, {"Maps", true}, {"readme.txt", false}}));
  EXPECT_EQ(listed(za->folder("vehicles/bus")), (Listing{{"a.cfg", false}, {"b.cfg", false}}));
  // Checked before the emptiness test, because a null here would mean that the folder member was
  // lost, not that the folder is empty.
  ASSERT_NE(za->folder("maps/empty"), nullptr);
  EXPECT_TRUE(za->folder("maps/empty")->empty());
  EXPECT_EQ(za->read("VEHICLES\\Bus\\A.CFG").value(), "a");
  EXPECT_EQ(za->read("Vehicles/BUS/b.cfg").value(), std::string(5000, 'b'));
  // Four members were written, but a folder member is no entry, which leaves three files.
  EXPECT_EQ(za->entries().size(), 3U);
}

TEST(ZipIndex, EachNameIsListedOnceWhereItWasFirstMet) {
  ruvo_testing::TempDir tmp;
  ZipWriter()
      .stored("Maps/a/x", "1")
      .stored("maps/b/y", "2")
      .stored("MAPS/A/Sub/z", "3")  // back to a folder met before, one level deeper
      .stored("Maps/file", "4")
      .stored("Maps/file/inner", "5")  // a file's name met again as a folder stays listed as a file
      .folder("Maps/dir/")
      .stored("Maps/dir", "6")  // and a folder's name met again as a file stays a folder
      .stored("maps/A/x", "7")  // same key again: the later member is read
      .write(tmp / "o.zip");
  auto za = open_ok(tmp / "o.zip");
  ASSERT_TRUE(za);
  EXPECT_EQ(listed(za->folder("")), (Listing{{"Maps", true}}));
  // The children stand in the order in which their keys first appeared. "A" from the third member
  // adds nothing, since "a" already holds that key.
  EXPECT_EQ(listed(za->folder("maps")), (Listing{{"a", true}, {"b", true}, {"file", false}, {"dir", true}}));
  EXPECT_EQ(listed(za->folder("maps/a")), (Listing{{"x", false}, {"Sub", true}}));
  // Listing and lookup are separate: "file" stays a file in its parent's listing, yet it has a
  // listing of its own, and below it can still be read as a file.
  EXPECT_EQ(listed(za->folder("maps/file")), (Listing{{"inner", false}}));
  EXPECT_TRUE(za->folder("maps/dir")->empty());
  EXPECT_EQ(za->read("maps/a/x").value(), "7");
  EXPECT_EQ(za->read("maps/file").value(), "4");
  // The reverse case: the parent shows "dir" as a folder, but the member stored under the same key
  // stays readable.
  EXPECT_EQ(za->read("maps/dir").value(), "6");
}

// The index takes short cuts for members of a folder met before; it must list
// exactly what walking every name of every member would.
TEST(ZipIndex, MatchesAPlainWalkOverEveryName) {
  // The fixed seed makes mt19937 yield the same names on every run. The values are reduced with %
  // because the standard distributions may differ between libraries.
  std::mt19937 random(7);
  // Apart from letter case there are three names, so four levels allow at most 3 + 9 + 27 + 81 =
  // 120 keys. 400 members must therefore collide often, across spellings and between files and
  // folders.
  const std::array<std::string, 5> parts = {"a", "A", "b", "B", "c"};
  std::vector<std::string> names;
  ZipWriter w;
  for (int i = 0; i < 400; ++i) {
    std::string name;
    const int depth = 1 + static_cast<int>(random() % 4);
    for (int d = 0; d < depth; ++d) name += (d > 0 ? "/" : "") + parts[random() % parts.size()];
    // About one name in four becomes a folder member.
    if (random() % 4 == 0) name += "/";
    names.push_back(name);
    w.stored(name, "");
  }
  ruvo_testing::TempDir tmp;
  w.write(tmp / "r.zip");
  auto za = open_ok(tmp / "r.zip");
  ASSERT_TRUE(za);

  // The expected result is built here by the slow way: each name is split and walked from the top,
  // and `produced` remembers which keys have been listed.
  std::set<std::string> produced;
  std::map<std::string, Listing> listing;
  std::set<std::string> files;
  for (const std::string& name : names) {
    std::vector<std::string> own;
    for (std::size_t start = 0; start < name.size();) {
      // Without a further slash find gives npos, which min turns into the end of the name. A
      // trailing slash leaves no empty part: "a/B/" splits into "a" and "B", and the loop ends at
      // start 4.
      const std::size_t end = std::min(name.find('/', start), name.size());
      own.push_back(name.substr(start, end - start));
      start = end + 1;
    }
    std::string parent;
    for (std::size_t j = 0; j < own.size(); ++j) {
      // At the top the parent is empty and the joined text begins with a slash, which normalize
      // drops.
      const std::string child = ruvo_cfg::vfs::normalize(parent + "/" + own[j]);
      // The first appearance of a key decides its spelling and whether it is a folder; later ones
      // fail the insert and change nothing. A part is a folder when another part follows it or the
      // name ends in a slash.
      if (produced.insert(child).second) listing[parent].emplace_back(own[j], j + 1 < own.size() || name.back() == '/');
      parent = child;
    }
    // After the walk `parent` holds the key of the whole name. A folder member needs a listing
    // even without children, and try_emplace leaves children that are already there alone.
    if (name.back() == '/') {
      listing.try_emplace(parent);
    } else {
      files.insert(parent);
    }
  }
  std::map<std::string, Listing> got;
  // Copying into an ordered map makes the comparison independent of the order of the archive's
  // folders, while the order of the children inside each folder still counts.
  for (const auto& [key, children] : za->listing()) got[key] = listed(&children);
  EXPECT_EQ(got, listing);
  std::set<std::string> got_files;
  for (const auto& [key, e] : za->entries()) got_files.insert(key);
  EXPECT_EQ(got_files, files);
}

TEST(ZipIndex, LeavesOutMembersOutsideThePrefixOrClimbingOut) {
  ruvo_testing::TempDir tmp;
  ZipWriter()
      .stored("Pack/Vehicles/v.cfg", "v")
      .stored("PACK/maps/m.map", "m")  // the prefix in another letter case
      .stored("Pack/../evil.txt", "e")
      .stored("Pack/x/../y.txt", "y")
      .stored("Packed/Vehicles/w.cfg", "w")
      .stored("Pack/", "")
      .stored("loose.txt", "l")
      .write(tmp / "p.zip");
  auto za = open_ok(tmp / "p.zip");
  ASSERT_TRUE(za);
  // Pack/ wins over Packed/ because it holds two content folders, Vehicles and maps, against one.
  EXPECT_EQ(za->prefix(), "Pack/");
  std::vector<std::string> keys;
  for (const auto& [k, e] : za->entries()) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  // "Packed/..." does not match since the prefix includes its slash. A member with ".." is dropped
  // even where it would resolve inside the prefix, as "Pack/x/../y.txt" would, and "Pack/" itself
  // has no name left.
  EXPECT_EQ(keys, (std::vector<std::string>{"maps/m.map", "vehicles/v.cfg"}));
  EXPECT_EQ(za->folder("")->size(), 2U);
}

TEST(ZipNames, DecodesFlaggedUtf8Cp437AndTheUnicodePathField) {
  struct Case {
    const char* what;
    ZipMember member;
    std::string listed;
  };
  // Bytes that are valid UTF-8 are read as such even without the flag; otherwise they are taken as
  // CP437, where 0x81 is ü and 0xE1 is ß. A usable Unicode path field replaces the plain name, an
  // invalid or empty one does not. The cut field keeps 12 bytes: 4 of header, 1 of version and 4
  // of checksum leave 3 for the name, "lon".
  const std::vector<Case> cases = {
      {"utf-8 flag", ZipMember("Gr\xC3\xBC\xC3\x9F.txt").with_flags(ruvo_testing::kZipUtf8), "Grüß.txt"},
      {"utf-8 flag, broken", ZipMember("a\xFF.txt").with_flags(ruvo_testing::kZipUtf8), "a\uFFFD.txt"},
      {"cp437", ZipMember("Gr\x81\xE1.txt"), "Grüß.txt"},
      {"unflagged utf-8", ZipMember("Gr\xC3\xBC.txt"), "Grü.txt"},
      {"unicode path", ZipMember("x.txt").with_extra(ruvo_testing::unicode_path_extra("Wagen–ß.txt")), "Wagen–ß.txt"},
      {"unicode path, invalid", ZipMember("x.txt").with_extra(ruvo_testing::unicode_path_extra("\xFF")), "x.txt"},
      {"unicode path, empty", ZipMember("x.txt").with_extra(ruvo_testing::unicode_path_extra("")), "x.txt"},
      {"cut extra", ZipMember("x.txt").with_extra(ruvo_testing::unicode_path_extra("long.txt").substr(0, 12)), "lon"},
      {"backslashes", ZipMember("Maps\\m.map"), "Maps"},
  };
  for (const Case& c : cases) {
    ruvo_testing::TempDir tmp;
    // The cases are const, so the content is set on a copy.
    ZipMember m = c.member;
    m.data = "content";
    ZipWriter().add(m).write(tmp / "n.zip");
    auto za = open_ok(tmp / "n.zip");
    ASSERT_TRUE(za) << c.what;
    ASSERT_NE(za->folder(""), nullptr) << c.what;
    EXPECT_EQ(za->folder("")->at(0).name, c.listed) << c.what;
  }
}

TEST(ZipRead, Zip64FieldsAndEndRecord) {
  ruvo_testing::TempDir tmp;
  ZipWriter()
      .stored("first.txt", "one")
      .add(ZipMember("second.txt", std::string(300, 'z')).with_method(8).as_zip64())
      .zip64_end()
      .write(tmp / "z.zip");
  auto za = open_ok(tmp / "z.zip");
  ASSERT_TRUE(za);
  EXPECT_EQ(za->read("first.txt").value(), "one");
  EXPECT_EQ(za->read("second.txt").value(), std::string(300, 'z'));
  // The entry reports the unpacked size, not the size of the deflated data.
  EXPECT_EQ(za->entry("second.txt")->size, 300U);
}

TEST(ZipRead, RefusesWhatItCannotOrMustNotUnpack) {
  struct Case {
    ZipMember member;
    std::string text;  // after "<archive>: "
    ErrorKind kind;
  };
  // Unpacking stops as soon as the stated size is exceeded: ten bytes declared as 4 are reported
  // as 5, not 10. Too little data is reported in full, 10 against 11. The large size is 2^31 + 1,
  // given by the header alone while the data is two bytes.
  const std::vector<Case> cases = {
      {ZipMember("e.cfg", "xx").with_flags(ruvo_testing::kZipEncrypted), "e.cfg is encrypted", ErrorKind::Unsupported},
      {ZipMember("m.cfg", "xx").with_method(12), "m.cfg: compression method 12 is not supported",
       ErrorKind::Unsupported},
      {ZipMember("m.cfg", "xx").with_method(14), "m.cfg: compression method 14 is not supported",
       ErrorKind::Unsupported},
      {ZipMember("big.cfg", "xx").with_size(2147483649ULL), "big.cfg is too large (2147483649 bytes)",
       ErrorKind::InvalidData},
      {ZipMember("d.cfg", "0123456789").with_method(8).with_size(4), "d.cfg: 5 bytes unpacked, 4 expected",
       ErrorKind::InvalidData},
      {ZipMember("s.cfg", "0123456789").with_size(11), "s.cfg: 10 bytes unpacked, 11 expected", ErrorKind::InvalidData},
      {ZipMember("c.cfg", "abc").with_crc(1234), "c.cfg: checksum mismatch", ErrorKind::InvalidData},
  };
  for (const Case& c : cases) {
    ruvo_testing::TempDir tmp;
    ZipWriter().add(c.member).write(tmp / "r.zip");
    auto za = open_ok(tmp / "r.zip");
    ASSERT_TRUE(za);
    // Such a member is still indexed; the refusal comes from read, so one bad member does not
    // spoil the archive.
    EXPECT_NE(za->entry(c.member.name), nullptr);
    auto got = za->read(c.member.name);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().message, (tmp / "r.zip").string() + ": " + c.text);
    EXPECT_EQ(got.error().kind, c.kind) << c.text;
  }
}

TEST(ZipRead, DamagedDataOrHeaderFailsAndMissingEntriesAreNotFound) {
  ruvo_testing::TempDir tmp;
  const fs::path zip = tmp / "d.zip";
  const auto built = ZipWriter().stored("Maps/a.txt", "stored bytes").stored("b.txt", "b").folder("f/").write(zip);
  // The member is stored, so a changed byte leaves its length right and the checksum is what
  // notices it.
  ruvo_testing::flip_byte(zip, built.data_offsets[0] + 3);
  // The header starts 30 fixed bytes and the 5 bytes of "b.txt" before the data. Opening still
  // succeeds, as the assertion below shows.
  ruvo_testing::flip_byte(zip, built.data_offsets[1] - 30 - 5);  // the second local header's signature
  auto za = open_ok(zip);
  ASSERT_TRUE(za);
  const std::string where = zip.string();

  auto a = za->read("maps/A.TXT");
  ASSERT_FALSE(a);
  // The message spells the name as the caller asked for it, not as the archive has it.
  EXPECT_EQ(a.error().message, where + ": maps/A.TXT: checksum mismatch");
  auto b = za->read("b.txt");
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().message, where + ": b.txt: bad local header");
  // Folders are no entries, whether they have a member of their own ("f"), follow from a file's
  // path ("maps") or are the top.
  for (const char* missing : {"nope.txt", "f", "maps", ""}) {
    auto m = za->read(missing);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message, where + ": no entry " + missing);
    EXPECT_EQ(m.error().kind, ErrorKind::NotFound);
  }
}

TEST(ZipRead, CorruptDeflateStreamFailsWithoutCrashing) {
  ruvo_testing::TempDir tmp;
  const fs::path zip = tmp / "d.zip";
  const auto built = ZipWriter().deflated("a.txt", std::string(2000, 'q')).write(zip);
  // The first byte of a deflate stream holds the block header bits. The message is left open
  // below, since damage there can surface in different ways.
  ruvo_testing::flip_byte(zip, built.data_offsets[0]);
  auto za = open_ok(zip);
  ASSERT_TRUE(za);
  EXPECT_FALSE(za->read("a.txt"));
}

TEST(ZipOpen, RefusesFilesThatAreNoArchive) {
  ruvo_testing::TempDir tmp;
  // The smallest end record: a 4-byte signature and 18 zero bytes, 22 in all.
  const std::string end_record = ruvo_testing::bytes({0x50, 0x4B, 0x05, 0x06}) + std::string(18, '\0');
  // Puts the central directory's size at byte 12 and its offset at byte 16 of the end record,
  // lowest byte first. with_cd(10, 100) claims a directory at byte 100 of a 22-byte file.
  auto with_cd = [&](std::uint32_t size, std::uint32_t offset) {
    std::string r = end_record;
    for (int i = 0; i < 4; ++i) {
      r[12 + i] = static_cast<char>(size >> (8 * i));
      r[16 + i] = static_cast<char>(offset >> (8 * i));
    }
    return r;
  };
  std::string broken64 = ZipWriter().stored("a", "a").zip64_end().build().bytes;
  // Counted from the end: 22 bytes of end record, 20 of locator, 56 of ZIP64 record.
  broken64[broken64.size() - 22 - 20 - 56] = 'X';  // the ZIP64 record's signature
  std::string beyond64 = ZipWriter().stored("a", "a").zip64_end().build().bytes;
  // Byte 15 of the locator is the highest byte of its 64-bit offset, so 0x70 makes the offset huge
  // yet still positive as a signed number.
  beyond64[beyond64.size() - 22 - 20 + 15] = 0x70;  // the locator's offset, far past the end

  struct Case {
    std::string bytes;
    std::string text;
  };
  // 21 bytes are one short of an end record, and 65536 bytes after it are one more than the
  // longest comment a zip can have. The last case carries the ZIP64 marker values but has no
  // locator.
  const std::vector<Case> cases = {
      {"", "not a zip archive"},
      {end_record.substr(0, 21), "not a zip archive"},
      {std::string(70000, 'x') + end_record + std::string(65536, 'y'), "not a zip archive"},
      {broken64, "broken ZIP64 end record"},
      {with_cd(10, 100), "central directory out of range"},
      {with_cd(0xFFFFFFFF, 0xFFFFFFFF), "central directory out of range"},
  };
  for (const Case& c : cases) {
    ruvo_testing::write_file(tmp / "x.zip", c.bytes);
    auto za = ZipArchive::open(tmp / "x.zip");
    ASSERT_FALSE(za) << c.text;
    EXPECT_EQ(za.error().message, (tmp / "x.zip").string() + ": " + c.text);
    EXPECT_EQ(za.error().kind, ErrorKind::InvalidData);
  }
  ruvo_testing::write_file(tmp / "x.zip", beyond64);
  auto eof = ZipArchive::open(tmp / "x.zip");
  ASSERT_FALSE(eof);
  // This error comes without the archive's path, so it cannot share the loop above.
  EXPECT_EQ(eof.error().message, "unexpected end of file");
  EXPECT_EQ(ZipArchive::open(tmp / "missing.zip").error().kind, ErrorKind::NotFound);
}

TEST(ZipOpen, KeepsTheMembersBeforeADamagedDirectoryRecord) {
  ruvo_testing::TempDir tmp;
  const fs::path zip = tmp / "d.zip";
  const auto built = ZipWriter().stored("a.txt", "a").stored("b.txt", "b").write(zip);
  // A central record has 46 fixed bytes, here followed by the 5 of "a.txt"; one more reaches the
  // second byte of the next signature.
  ruvo_testing::flip_byte(zip, built.central_offset + 46 + 5 + 1);  // second record's signature
  auto za = open_ok(zip);
  ASSERT_TRUE(za);
  // The end record still announces two members, but the damaged one ends the index without failing
  // the open.
  EXPECT_EQ(za->entries().size(), 1U);
  EXPECT_EQ(za->read("a.txt").value(), "a");

  // An end record alone: no members, no folders at all, not even the top one.
  ruvo_testing::write_file(tmp / "empty.zip", ZipWriter().build().bytes);
  auto empty = open_ok(tmp / "empty.zip");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->prefix(), "");
  EXPECT_TRUE(empty->listing().empty());
}

TEST(ZipRead, ManyThreadsReadOneArchiveAtOnce) {
  ruvo_testing::TempDir tmp;
  ZipWriter w;
  // Length and letter both depend on the number, from 1000 times "a" to 1015 times "p", so a read
  // that mixed up two members would show.
  for (int i = 0; i < 16; ++i) w.deflated("f" + std::to_string(i), std::string(1000 + i, static_cast<char>('a' + i)));
  w.write(tmp / "t.zip");
  auto za = open_ok(tmp / "t.zip");
  ASSERT_TRUE(za);
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop changes it while the threads run; the archive and
    // the counter are shared by reference.
    threads.emplace_back([&, t] {
      for (int n = 0; n < 50; ++n) {
        // Each thread starts at a different member and goes round the 16, so in 50 reads it meets
        // each at least three times.
        const int i = (t + n) % 16;
        auto got = za->read("F" + std::to_string(i));
        if (!got || *got != std::string(1000 + i, static_cast<char>('a' + i))) ++bad;
      }
    });
  }
  // The threads use locals of this test, so they must end before the counter is judged and the
  // locals go.
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
