/*
 * Writes transport documents into a temporary map folder, loads them together and checks the
 * issues, the list of files read and the parsed records. The tests cover the reading order,
 * documents that are absent, empty, unreadable or too large, and text encodings. The fixture
 * resets the process-wide content state around each test and announces a change before each load,
 * so that files written in between are seen.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "issue_text.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_transit/transit_data.hpp"

namespace {

namespace fs = std::filesystem;
using ruvo_transit::Issue;
using ruvo_transit::TransitData;
using transit_test::Texts;

// Issues with their file: "routes.cfg E0 cannot read: ...".
Texts issues_with_files(const std::vector<Issue>& issues) {
  Texts out;
  for (const Issue& i : issues) out.push_back(i.file + (i.error ? " E" : " W") + std::to_string(i.line) + " " + i.message);
  return out;
}

class TransitLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ruvo_cfg::reset_content_roots();
    ruvo_cfg::content_changed();
  }
  void TearDown() override { SetUp(); }

  // The documents are read again on every load; the folder listings are not.
  TransitData load(std::vector<Issue>& issues) {
    // Without this, a second load in the same test could still be answered from what the first one
    // saw.
    ruvo_cfg::content_changed();
    return TransitData::load(map, issues);
  }

  ruvo_testing::TempDir tmp;
  // Built from tmp, so it must stay declared after it: members are initialised in declaration
  // order.
  fs::path map = tmp / "maps/Gen";
};

}  // namespace

TEST_F(TransitLoad, EveryDocumentInReadingOrder) {
  const fs::path t = map / "transport";
  // The files are written in an order unlike the expected one, and two have capitals in their
  // names, so neither creation order nor exact spelling can explain the result. `[lamp]` is
  // unknown to the documents that hold it, which makes each of them show its place in the issue
  // list.
  ruvo_testing::write_file(t / "signals.cfg", "[lamp]\n");
  ruvo_testing::write_file(t / "Switches.CFG", "[lamp]\n");
  ruvo_testing::write_file(t / "thirdrail.cfg", "[thirdrail_net]\nvoltage 0\n");
  ruvo_testing::write_file(t / "catenary.cfg", "[catenary_net]\n[lamp]\n");
  ruvo_testing::write_file(t / "ROUTES.CFG", "[route]\nid R1\n[lamp]\n");
  ruvo_testing::write_file(t / "depots.cfg", "[depot]\nid D\nmodes bus\ngate 1 2 3\nai_group North\n");
  ruvo_testing::write_file(t / "stations.cfg", "[station]\nid S1\n[lamp]\n");
  ruvo_testing::write_file(t / "network.cfg", "[lamp]\n");
  // Loading appends, so an issue already in the list must survive at the front.
  std::vector<Issue> issues{Issue{"before", "kept", 1, false}};
  const TransitData d = load(issues);
  EXPECT_EQ(issues_with_files(issues), (Texts{"before W1 kept", "network.cfg W1 unknown block [lamp]",
                                              "stations.cfg W3 unknown block [lamp]",
                                              "routes.cfg W3 unknown block [lamp]",
                                              "catenary.cfg W2 unknown block [lamp]",
                                              "thirdrail.cfg E2 voltage must be above 0",
                                              "switches.cfg W1 unknown block [lamp]",
                                              "signals.cfg W1 unknown block [lamp]"}));
  // depots.cfg raised no issue, so only this list shows its place, third. `ROUTES.CFG` and
  // `Switches.CFG` are listed in lower case.
  EXPECT_EQ(d.files, (Texts{"network.cfg", "stations.cfg", "depots.cfg", "routes.cfg", "catenary.cfg",
                            "thirdrail.cfg", "switches.cfg", "signals.cfg"}));
  ASSERT_EQ(d.routes.routes.size(), 1U);
  EXPECT_EQ(d.routes.routes[0].id, "R1");
  ASSERT_EQ(d.stations.stations.size(), 1U);
  ASSERT_EQ(d.depots.depots.size(), 1U);
  EXPECT_EQ(d.depots.depots[0].ai_group, "North");
  // Either one is empty when its document is absent, so this must hold before the flags are read
  // through them.
  ASSERT_TRUE(d.catenary && d.thirdrail);
  EXPECT_FALSE(d.catenary->third_rail);
  EXPECT_TRUE(d.thirdrail->third_rail);
}

TEST_F(TransitLoad, MissingEmptyAndUnreadableDocuments) {
  std::vector<Issue> issues;
  TransitData d = load(issues);
  EXPECT_TRUE(issues.empty());  // no transport folder at all
  EXPECT_TRUE(d.files.empty());
  EXPECT_FALSE(d.catenary || d.thirdrail);

  const fs::path t = map / "transport";
  ruvo_testing::write_file(t / "stations.cfg", "");
  // A directory in place of the file is found by its name but cannot be read as a document.
  fs::create_directories(t / "routes.cfg");
  // A link to nothing is still an entry of the folder, so it gives an error, unlike network.cfg,
  // which is absent and passes without an issue.
  fs::create_symlink(tmp / "nowhere", t / "depots.cfg");
  ruvo_testing::write_file(t / "signals.cfg", "");
  // Growing a file with truncate fills it with zeros: 16 << 20 is 16777216 bytes, still accepted,
  // while switches.cfg below gets one byte more and is refused. The assertion stops the test if
  // resizing fails, since the file would stay empty and prove nothing about the limit.
  ASSERT_EQ(::truncate((t / "signals.cfg").c_str(), 16LL << 20), 0);  // the most that is read
  ruvo_testing::write_file(t / "switches.cfg", "");
  ASSERT_EQ(::truncate((t / "switches.cfg").c_str(), (16LL << 20) + 1), 0);
  d = load(issues);
  // A document that fails does not stop the load: signals.cfg is still read after three failures.
  EXPECT_EQ(issues_with_files(issues),
            (Texts{"depots.cfg E0 cannot read: No such file or directory", "routes.cfg E0 cannot read: Is a directory",
                   "switches.cfg E0 cannot read: larger than 16 MiB",
                   // 16 MiB of zero bytes: one line, before any block
                   "signals.cfg W1 text before the first [block] is ignored"}));
  // An empty document is read and listed; one that cannot be read is not.
  EXPECT_EQ(d.files, (Texts{"stations.cfg", "signals.cfg"}));
  // A document that could not be read leaves its part of the data empty, just as the empty
  // stations.cfg does.
  EXPECT_TRUE(d.stations.stations.empty());
  EXPECT_TRUE(d.routes.routes.empty());
  EXPECT_TRUE(d.switches.switches.empty());

  // A huge file is refused by its size, before anything of it is read.
  fs::remove(t / "routes.cfg");
  // The directory had to go first, to make room for a file of the same name.
  ruvo_testing::write_file(t / "routes.cfg", "");
  ASSERT_EQ(::truncate((t / "routes.cfg").c_str(), 200LL << 20), 0);  // sparse: nothing is stored
  // The list is only added to, so the issues of the previous load would otherwise show up again.
  issues.clear();
  d = load(issues);
  EXPECT_EQ(issues_with_files(issues), (Texts{"depots.cfg E0 cannot read: No such file or directory",
                                              "routes.cfg E0 cannot read: larger than 16 MiB",
                                              "switches.cfg E0 cannot read: larger than 16 MiB",
                                              "signals.cfg W1 text before the first [block] is ignored"}));
  EXPECT_TRUE(d.routes.routes.empty());
}

TEST_F(TransitLoad, DocumentsAreDecoded) {
  const fs::path t = map / "transport";
  // UTF-16LE with its byte-order mark.
  std::string utf16 = "\xFF\xFE";
  // Each character here is below U+0100, so its UTF-16LE form is its own byte followed by a zero:
  // E9 becomes E9 00. The zeros are added as single characters, because a string built from a
  // plain literal would end at the first one.
  for (const char c : std::string("[station]\r\nid S\xE9\r\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  ruvo_testing::write_file(t / "stations.cfg", utf16);
  // A UTF-8 byte-order mark with a broken sequence after it.
  ruvo_testing::write_file(t / "routes.cfg", "\xEF\xBB\xBF[route]\nid R\xC3\nname caf\xC3\xA9\n");
  // No mark, not UTF-8: the code page the bytes suggest.
  ruvo_testing::write_file(t / "depots.cfg", "[depot]\nid D\xE9pot\nmodes bus\ngate 0 0 0\n");
  std::vector<Issue> issues;
  const TransitData d = load(issues);
  // The message is streamed only on failure, when there is a first issue to take it from.
  EXPECT_TRUE(issues.empty()) << issues.front().message;
  // Texts come out as UTF-8, so E9 00 becomes C3 A9, and the carriage return at the line end does
  // not stay in the id.
  EXPECT_EQ(d.stations.stations.at(0).id, "S\xC3\xA9");
  // A C3 followed by a line end is no valid sequence: it becomes U+FFFD (EF BF BD), and the line
  // end survives, so `name` is still read as its own line.
  EXPECT_EQ(d.routes.routes.at(0).id, "R\xEF\xBF\xBD");
  EXPECT_EQ(d.routes.routes.at(0).name, "caf\xC3\xA9");
  // The single byte E9 gives the same letter as in the station id, this time through a code page.
  EXPECT_EQ(d.depots.depots.at(0).id, "D\xC3\xA9pot");
}
