/*
 * Loads small generated maps and compares what ends up in TimetableData: which copy of a stop,
 * link, trip, track or line wins, in what order, and which errors are kept. load reads a map's own
 * TTData folder; load_with_chrono lays the scenario folders over it in the order given and applies
 * the switched-off lines. Lines are reduced to name and priority by lines_of, which keeps their
 * order, so contents and order are checked together. Files, and content roots where used, must be
 * in place before loading.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/zip_writer.hpp"
#include "ruvo_timetable/timetable.hpp"
#include "timetable_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ruvo_timetable;
using namespace timetable_test;

// A map and three Chrono scenarios, the second without TTData. Line
// priorities tell where a line was read: 0 the map, 1 the first scenario, 3 the third.
std::map<std::string, std::string> generated_map() {
  // Names differ in case between map and scenarios, as B.ttp and b.TTP, to check that the overlay
  // matches them regardless of case. The values differ too, so a result shows its source: link 100
  // to 200 is 300 long in the map and 999 in C1.
  return {
      {"global.cfg", "[map]\r\n"},
      {"TTData/Busstops.cfg", busstop("Markt", 1, 100) + busstop("Bahnhof", 2, 200)},
      {"TTData/StnLinks.cfg", stnlink(100, 200, 300) + stnlink(200, 100, 310)},
      {"TTData/A.ttp", trip_text("Map A")},
      {"TTData/B.ttp", trip_text("Map B")},
      {"TTData/t.ttr", "[track_entry]\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n"},
      {"TTData/L.ttl", line_text(0)},
      {"TTData/M.ttl", line_text(0)},
      {"TTData/N.ttl", line_text(0)},
      {"Chrono/C1/TTData/Busstops.cfg", busstop("Markt neu", 1, 100) + busstop("Neu", 3, 300)},
      {"Chrono/C1/TTData/StnLinks.cfg", stnlink(100, 200, 999) + stnlink(300, 100, 50)},
      {"Chrono/C1/TTData/b.TTP", trip_text("Chrono B")},
      {"Chrono/C1/TTData/L.Ttl", line_text(1)},
      {"Chrono/C1/TTData/M.ttl", line_text(1)},
      {"Chrono/C2/Chrono.cfg", "[chrono]\r\n"},
      {"Chrono/C3/TTData/L.ttl", line_text(3)},
      {"Chrono/C3/TTData/T.TTR", "[track_entry]\r\n7\r\n7\r\n7\r\n7\r\n7\r\n7\r\n"},
  };
}

std::vector<std::pair<std::string, std::int32_t>> lines_of(const TimetableData& data) {
  std::vector<std::pair<std::string, std::int32_t>> out;
  for (const Line& l : data.lines) out.emplace_back(l.name, l.priority);
  return out;
}

// What every layout of the generated map must give.
void expect_overlaid(const fs::path& map, const std::vector<fs::path>& chrono) {
  const TimetableData data = TimetableData::load_with_chrono(map, chrono, {});
  // The streamed message is evaluated only when the check fails, so front is never called on an
  // empty list.
  EXPECT_TRUE(data.errors.empty()) << data.errors.front();

  std::vector<std::pair<std::string, std::int64_t>> stops;
  for (const BusStopEntry& s : data.busstops) stops.emplace_back(s.name, s.id);
  // C1 also has a stop with id 100, but the map's entry stands and only Neu is added at the end.
  EXPECT_EQ(stops, (decltype(stops){{"Markt", 100}, {"Bahnhof", 200}, {"Neu", 300}}));

  std::vector<std::tuple<std::int64_t, std::int64_t, double>> links;
  for (const StnLink& l : data.stnlinks) links.emplace_back(l.from, l.to, l.length);
  // Links go the other way: C1's 999 replaces the map's 300 in the same place, and the new link
  // follows at the end.
  EXPECT_EQ(links, (decltype(links){{100, 200, 999}, {200, 100, 310}, {300, 100, 50}}));

  ASSERT_EQ(data.trips.size(), 2U);
  EXPECT_EQ(data.trips[0].terminus, "Map A");
  EXPECT_EQ(data.trips[1].name, "b");  // the scenario's trip, in the map trip's place
  EXPECT_EQ(data.trips[1].terminus, "Chrono B");

  ASSERT_EQ(data.tracks.size(), 1U);
  EXPECT_EQ(data.tracks[0].entries.at(0).values.at(0), 7);

  // L of the last scenario only, first; M of the first scenario; N of the map.
  EXPECT_EQ(lines_of(data), (decltype(lines_of(data)){{"L", 3}, {"M", 1}, {"N", 0}}));
}

class TimetableLoad : public RootsTest {};

TEST_F(TimetableLoad, ChronoOverlaysInFoldersAndInAMountedZip) {
  const auto files = generated_map();
  {
    SCOPED_TRACE("folders: the map's TTData in the content folder, the rest in the installation");
    ruvo_testing::InstallationSpec layout;
    for (const auto& [rel, text] : files) {
      if (!rel.starts_with("TTData/")) layout.with_file("maps/Gen/" + rel, text);
    }
    const fs::path orig = ruvo_testing::make_installation(tmp / "orig", layout);
    for (const auto& [rel, text] : files) {
      // substr(7) drops the seven characters of TTData/, and the files go into a lower-case
      // ttdata. The installation then has no TTData for this map, so loading works only if the
      // folder is found through the content root in whatever case.
      if (rel.starts_with("TTData/")) ruvo_testing::write_file(tmp / "content/maps/Gen/ttdata" / rel.substr(7), text);
    }
    ruvo_cfg::add_content_root(tmp / "content");
    ruvo_cfg::add_content_root(orig);
    const fs::path map = orig / "maps/Gen";
    expect_overlaid(map, {map / "Chrono/C1", map / "Chrono/C2", map / "Chrono/C3"});
  }
  reset();
  {
    SCOPED_TRACE("a zip mounted from Archives");
    const fs::path zip = tmp / "content2/Archives/gen.zip";
    ruvo_testing::ZipWriter writer;
    // The entries sit under an extra top folder, Gen-1.0, which the map path below leaves out: the
    // archive is addressed as if maps were at its root.
    for (const auto& [rel, text] : files) writer.deflated("Gen-1.0/maps/Gen/" + rel, text);
    fs::create_directories(zip.parent_path());
    writer.write(zip);
    const fs::path orig = ruvo_testing::make_installation(tmp / "orig2");
    ASSERT_TRUE(ruvo_cfg::vfs::mount_zip(zip));
    ruvo_cfg::add_content_root(tmp / "content2");
    ruvo_cfg::add_content_root(orig);
    ruvo_cfg::add_content_root_before(zip, orig);
    const fs::path map = zip / "maps/Gen";
    // The scenario paths are spelled in another case than the entries, so lookups in the archive
    // must ignore case.
    expect_overlaid(map, {map / "chrono/c1", map / "Chrono/C2", map / "CHRONO/C3"});
  }
}

TEST_F(TimetableLoad, DeactivatedLines) {
  const fs::path map = tmp / "maps/Gen";
  for (const auto& [rel, text] : generated_map()) ruvo_testing::write_file(map / rel, text);
  const std::vector<fs::path> chrono = {map / "Chrono/C1", map / "Chrono/C2", map / "Chrono/C3"};
  using Lines = std::vector<std::pair<std::string, std::int32_t>>;
  struct Case {
    const char* what;
    std::vector<DeactivatedLine> off;
    Lines lines;
  };
  // A pair takes effect at its folder's place in the list: it hides the line's copies from the map
  // and from earlier scenarios, but not the folder's own copy or a later one. So L switched off at
  // C2 still comes from C3 with 3, while M switched off at C3 loses both its copies, 0 and 1. The
  // name is matched without outer blanks or case, and a trailing slash on the folder does not
  // matter.
  const Case cases[] = {
      {"a scenario keeps its own file", {{"L", chrono[2]}}, {{"L", 3}, {"M", 1}, {"N", 0}}},
      {"off in the map's folder", {{"N", chrono[0]}}, {{"L", 3}, {"M", 1}}},
      {"off in the map and earlier scenarios, past one without TTData", {{" m ", map / "Chrono/C3/"}},
       {{"L", 3}, {"N", 0}}},
      {"the first scenario's own file is read", {{"M", chrono[0]}}, {{"L", 3}, {"M", 1}, {"N", 0}}},
      {"a folder not in the list changes nothing", {{"N", tmp / "elsewhere"}}, {{"L", 3}, {"M", 1}, {"N", 0}}},
      {"switched off by the empty scenario", {{"N", chrono[1]}, {"L", chrono[1]}}, {{"L", 3}, {"M", 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines_of(TimetableData::load_with_chrono(map, chrono, c.off)), c.lines) << c.what;
  }
  // Without Chrono folders no pair can apply.
  EXPECT_EQ(lines_of(TimetableData::load_with_chrono(map, {}, {{"N", chrono[0]}})),
            (Lines{{"L", 0}, {"M", 0}, {"N", 0}}));
}

TEST_F(TimetableLoad, AnUnreadableChronoLineLetsTheMapsLineLoad) {
  const fs::path map = tmp / "maps/Gen";
  ruvo_testing::write_file(map / "TTData/L.ttl", line_text(0));
  // A folder in place of the line file makes the scenario's copy unreadable, so the loader must
  // fall back to the map's L with priority 0 and still report the failure.
  fs::create_directories(map / "Chrono/C1/TTData/L.ttl");
  const TimetableData data = TimetableData::load_with_chrono(map, {map / "Chrono/C1"}, {});
  EXPECT_EQ(lines_of(data), (std::vector<std::pair<std::string, std::int32_t>>{{"L", 0}}));
  ASSERT_EQ(data.errors.size(), 1U);
  EXPECT_TRUE(data.errors[0].starts_with((map / "Chrono/C1/TTData/L.ttl").string() + ": ")) << data.errors[0];
}

TEST_F(TimetableLoad, OneFolderAsItIsOnDisk) {
  const fs::path map = tmp / "maps/One";
  // This needs a file system that tells case apart, as Trip.ttp and trip.ttp must be two files. By
  // bytes the order is Trip.ttp, other.ttp, trip.ttp, then the name with byte FF, which is not
  // valid UTF-8 and comes out as the replacement character.
  ruvo_testing::write_file(map / "TTData/Trip.ttp", trip_text("first"));
  ruvo_testing::write_file(map / "TTData/other.ttp", trip_text("other"));
  ruvo_testing::write_file(map / "TTData/trip.ttp", trip_text("second"));
  ruvo_testing::write_file(map / "TTData/L.TTL", line_text(4));
  ruvo_testing::write_file(map / "TTData/notes.txt", "[trip]\r\nx\r\n");
  ruvo_testing::write_file(map / "TTData/\xFF.ttp", trip_text("odd name"));
  ruvo_testing::write_file(map / "TTData/busstops.cfg", busstop("not read: the name differs in case", 1, 1));
  const TimetableData data = TimetableData::load(map);
  EXPECT_TRUE(data.errors.empty());
  EXPECT_TRUE(data.busstops.empty());
  std::vector<std::pair<std::string, std::string>> trips;
  for (const Trip& t : data.trips) trips.emplace_back(t.name, t.terminus);
  // Trip.ttp comes first in path order; trip.ttp replaces it in its place.
  EXPECT_EQ(trips, (decltype(trips){{"trip", "second"}, {"other", "other"}, {"\xEF\xBF\xBD", "odd name"}}));
  EXPECT_EQ(lines_of(data), (std::vector<std::pair<std::string, std::int32_t>>{{"L", 4}}));
  EXPECT_TRUE(TimetableData::load(tmp / "no map").trips.empty());
}

TEST_F(TimetableLoad, BadFilesGiveOneErrorEach) {
  const fs::path tt = tmp / "maps/Bad/TTData";
  ruvo_testing::write_file(tt / "good.ttp", trip_text("fine"));
  ruvo_testing::write_file(tt / "huge.ttp", "");
  ASSERT_EQ(::truncate((tt / "huge.ttp").c_str(), 3LL << 30), 0);  // sparse: nothing is stored
  // Opening a pipe for reading waits for a writer, so a loader that did not check the file type
  // first could hang here.
  ASSERT_EQ(::mkfifo((tt / "x.ttl").c_str(), 0600), 0);
  fs::create_symlink(tmp / "nowhere", tt / "y.ttr");
  const TimetableData data = TimetableData::load(tmp / "maps/Bad");
  ASSERT_EQ(data.errors.size(), 3U);
  for (const char* name : {"huge.ttp", "x.ttl", "y.ttr"}) {
    const std::string start = (tt / name).string() + ": ";
    EXPECT_EQ(std::count_if(data.errors.begin(), data.errors.end(), [&](const std::string& e) { return e.starts_with(start); }), 1)
        << name;
  }
  // Each names its file once, with the reason.
  EXPECT_EQ(data.errors, (std::vector<std::string>{(tt / "huge.ttp").string() + ": too large (3221225472 bytes)",
                                                   (tt / "x.ttl").string() + ": not a regular file",
                                                   (tt / "y.ttr").string() + ": No such file or directory"}));
  ASSERT_EQ(data.trips.size(), 1U);
  EXPECT_EQ(data.trips[0].terminus, "fine");

  // The date load reads line files in a pass of its own: the same one line.
  const TimetableData dated = TimetableData::load_with_chrono(tmp / "maps/Bad", {}, {});
  EXPECT_EQ(dated.errors.size(), 3U);
}

// Nothing measures the time: quadratic work, some 10^12 steps here, would show only as a test that
// does not finish in reasonable time.
TEST_F(TimetableLoad, AMillionTripsOfOneTourLoadInLinearTime) {
  std::string text = "[newtour]\r\n1\r\nAI\r\n\r\n";
  constexpr int kTrips = 1'000'000;
  // A trip takes at most 23 bytes, 11 for the keyword line, 3 each for the name and profile and 6
  // for a departure such as 1439, so the reserved 30 spare the loop any reallocation.
  text.reserve(static_cast<std::size_t>(kTrips) * 30);
  for (int i = 0; i < kTrips; ++i) text += "[addtrip]\r\nT\r\n0\r\n" + std::to_string(i % 1440) + "\r\n";
  ruvo_testing::write_file(tmp / "maps/Big/TTData/Big.ttl", text);
  const TimetableData data = TimetableData::load(tmp / "maps/Big");
  ASSERT_EQ(data.lines.size(), 1U);
  ASSERT_EQ(data.lines[0].tours.size(), 1U);
  EXPECT_EQ(data.lines[0].tours[0].trips.size(), static_cast<std::size_t>(kTrips));
  // The last departure is 999999 % 1440 = 639, a whole number that float holds exactly, so it can
  // be compared for equality.
  EXPECT_EQ(data.lines[0].tours[0].trips.back().departure, static_cast<float>((kTrips - 1) % 1440));
}

}  // namespace
