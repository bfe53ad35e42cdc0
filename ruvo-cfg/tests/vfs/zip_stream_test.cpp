// The installer's view of a zip archive: every member in directory order, and
// members read in blocks with their sizes and checksums held to the record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ruvo_cfg/zip.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

using ruvo_cfg::vfs::ZipArchive;
using ruvo_cfg::vfs::ZipRecord;
using ruvo_testing::ZipMember;
using ruvo_testing::ZipWriter;

// The zip is written to a fixed name, so a second call with the same folder would replace the
// first archive.
std::shared_ptr<const ZipArchive> opened(const ruvo_testing::TempDir& dir, const ZipWriter& w) {
  w.write(dir / "a.zip");
  auto zip = ZipArchive::open(dir / "a.zip");
  EXPECT_TRUE(zip) << zip.error().text();
  return *zip;
}

// Reads a member whole through the block reader, noting the largest block.
ruvo_cfg::Result<std::string> read_all(const ZipArchive& zip, const ZipRecord& r, std::size_t* largest = nullptr) {
  std::string out;
  // Returning success asks for the next block; an error would end the read. The view is copied at
  // once, so nothing depends on it after the call.
  auto done = zip.read_blocks(r, [&](std::string_view block) -> ruvo_cfg::Result<void> {
    if (largest != nullptr) *largest = std::max(*largest, block.size());
    out.append(block);
    return {};
  });
  // What was collected so far is dropped, so a caller gets the whole member or an error.
  if (!done) return ruvo_cfg::fail(done.error());
  return out;
}

// Also checks that members with unsuitable names are still reported. Such a name is readable in
// `name`, while `enclosed` is empty and thus tells the installer not to build a path from it.
TEST(ZipDirectory, EveryMemberInOrderWithItsEnclosedName) {
  ruvo_testing::TempDir dir;
  ZipWriter w;
  w.folder("Pack/");
  w.stored("Pack/a.txt", "a");
  w.add(ZipMember("Pack/\x81.txt", "cp437"));  // no UTF-8 flag: code page 437
  w.symlink("Pack/link", "/etc/passwd");
  for (const char* name : {"../x", "/x", "a\\..\\..\\x", "a/../b", "C:/x"}) w.stored(name, "n");
  w.add(ZipMember(std::string("a\0b", 3), "nul"));
  auto zip = opened(dir, w);
  const auto records = zip->directory();
  ASSERT_TRUE(records) << records.error().text();
  ASSERT_EQ(records->size(), 10U);
  const auto& r = *records;
  EXPECT_TRUE(r[0].is_dir());
  EXPECT_EQ(r[1].name, "Pack/a.txt");
  EXPECT_EQ(r[1].entry.size, 1U);
  // Byte 0x81 is ü in code page 437, which is C3 BC in UTF-8.
  EXPECT_EQ(r[2].name, "Pack/\xC3\xBC.txt");
  EXPECT_TRUE(r[3].is_symlink());
  EXPECT_FALSE(r[1].is_symlink());
  // In the zip format the high byte 3 means Unix; the upper 16 bits of the attributes then hold
  // the file mode, here a symbolic link with 0777.
  EXPECT_EQ(r[3].made_by >> 8, 3);
  EXPECT_EQ(r[3].external_attributes >> 16, 0120777U);
  // Expected for r[4] to r[9]. A name is enclosed if no step climbs above the start: a/../b goes
  // to depth 1, 0, 1 and passes, while a/../../x reaches -1. An absolute name and one with a NUL
  // byte are refused too.
  const std::vector<std::optional<std::string>> enclosed = {std::nullopt, std::nullopt, std::nullopt, "a/../b",
                                                            "C:/x",       std::nullopt};
  for (std::size_t i = 0; i < enclosed.size(); ++i) EXPECT_EQ(r[4 + i].enclosed, enclosed[i]) << r[4 + i].name;
  EXPECT_EQ(r[6].name, "a/../../x");
}

TEST(ZipBlocks, LargeMembersComeInBlocksOfOneMiB) {
  ruvo_testing::TempDir dir;
  std::string big;
  // Ends at 3 MiB + 17 bytes or slightly more, so the member needs at least four blocks. The
  // numbered lines would show blocks that are swapped or repeated.
  for (int i = 0; big.size() < 3 * 1048576 + 17; ++i) big += "line " + std::to_string(i) + "\r\n";
  ZipWriter w;
  w.deflated("big.txt", big);
  w.stored("stored.bin", std::string(1048576 + 5, 's'));
  auto zip = opened(dir, w);
  const auto records = *zip->directory();
  for (const auto& [index, content] : std::vector<std::pair<int, std::string>>{{0, big}, {1, std::string(1048581, 's')}}) {
    std::size_t largest = 0;
    const auto got = read_all(*zip, records[index], &largest);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(*got, content);
    // The limit holds for both members, packed and stored.
    EXPECT_LE(largest, 1048576U);
  }
}

// Each member differs from its record in one way or cannot be unpacked at all, and each must fail
// with its own text.
TEST(ZipBlocks, SizesChecksumsAndMethodsHeldToTheRecord) {
  ruvo_testing::TempDir dir;
  const std::string data(5000, 'd');
  ZipWriter w;
  // Unpacking stops as soon as the recorded size is passed, so the message says 101 and not 5000.
  // A member cannot grow without bound.
  w.add(ZipMember("more.txt", data).with_method(8).with_size(100));
  // Too little data is noticed only at the end, when all 5000 bytes are out and 6000 were
  // promised.
  w.add(ZipMember("less.txt", data).with_method(8).with_size(6000));
  w.add(ZipMember("crc.txt", data).with_crc(1));
  w.add(ZipMember("enc.txt", data).with_flags(ruvo_testing::kZipEncrypted));
  w.add(ZipMember("m14.txt", data).with_method(14));
  w.add(ZipMember("stored.txt", data).with_size(10));
  auto zip = opened(dir, w);
  const auto records = *zip->directory();
  const std::string at = (dir / "a.zip").string() + ": ";
  const std::vector<std::string> texts = {at + "more.txt: 101 bytes unpacked, 100 expected",
                                          at + "less.txt: 5000 bytes unpacked, 6000 expected",
                                          at + "crc.txt: checksum mismatch",
                                          at + "enc.txt is encrypted",
                                          at + "m14.txt: compression method 14 is not supported",
                                          at + "stored.txt: 5000 bytes unpacked, 10 expected"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string seen;
    const auto done = zip->read_blocks(records[i], [&](std::string_view b) -> ruvo_cfg::Result<void> {
      seen.append(b);
      return {};
    });
    ASSERT_FALSE(done) << records[i].name;
    EXPECT_EQ(done.error().text(), texts[i]);
    // On failure the receiver may already hold some blocks, though no more than the recorded size:
    // at most 100 bytes for more.txt. Whoever writes them to disk has to discard them on error.
    EXPECT_LE(seen.size(), records[i].entry.size) << records[i].name;
  }
}

TEST(ZipBlocks, TheReceiversErrorStopsTheRead) {
  ruvo_testing::TempDir dir;
  ZipWriter w;
  // Three times the block limit, so a read that ignored the error would call the receiver at least
  // three times.
  w.stored("a.txt", std::string(3 * 1048576, 'a'));
  auto zip = opened(dir, w);
  int blocks = 0;
  const auto done = zip->read_blocks((*zip->directory())[0], [&](std::string_view) -> ruvo_cfg::Result<void> {
    ++blocks;
    return ruvo_cfg::fail("disk full");
  });
  ASSERT_FALSE(done);
  // The receiver's own text comes back without the archive path that the reader's errors carry.
  EXPECT_EQ(done.error().text(), "disk full");
  EXPECT_EQ(blocks, 1);
}

}  // namespace
