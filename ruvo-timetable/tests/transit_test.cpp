/*
 * Checks how a map's routes, stations and depots become timetable lines, tours and trips. The
 * TransitMerge tests work in memory: they call the departure and stop lookups directly, or parse
 * texts with transit_docs and pass them to merge_transit, which changes the given data and returns
 * a report. The TransitLoadStep tests write a whole map folder and go through the normal load,
 * where the same report shows up as log lines. Messages are compared word for word, so changing
 * their wording breaks tests here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ruvo_testing/log_capture.hpp"
#include "ruvo_timetable/transit.hpp"
#include "timetable_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ruvo_timetable;  // NOLINT: the records under test
using ruvo_cfg::TransportMode;
using ruvo_transit::routes::Service;
using ruvo_transit::stations::Station;
using transit::TransitStop;
using transit::TransitTrip;
using Texts = std::vector<std::string>;

// The documents of a map from their texts, without the disk.
ruvo_transit::TransitData transit_docs(const std::string& routes, const std::string& stations,
                                       const std::string& depots = "") {
  // The parsers' issues are dropped on return, so a mistake in a test's text shows only in the
  // merged result.
  std::vector<ruvo_transit::Issue> issues;
  ruvo_transit::TransitData d;
  d.routes = ruvo_transit::routes::Routes::parse(routes, "routes.cfg", issues);
  d.stations = ruvo_transit::stations::Stations::parse(stations, "stations.cfg", issues);
  d.depots = ruvo_transit::infra::Depots::parse(depots, "depots.cfg", issues);
  return d;
}

BusStopEntry transit_busstop(const char* name, std::int64_t id) { return BusStopEntry{name, 0, id, {}}; }

// "number trip@departure ai_group extra" for every tour of a line.
Texts tours_of(const Line& line) {
  // The cast cuts fractions of a minute, and a tour without trips leaves no text. An empty AI
  // group shows as two blanks in a row, as in "S-0600 R2_S_out@360  1023".
  Texts out;
  for (const Tour& t : line.tours) {
    for (const TourTrip& trip : t.trips) {
      out.push_back(t.number + " " + trip.trip + "@" + std::to_string(static_cast<int>(trip.departure)) + " " +
                    t.ai_group + " " + t.extra);
    }
  }
  return out;
}

Texts trip_names(const TimetableData& data) {
  Texts out;
  for (const Trip& t : data.trips) out.push_back(t.name);
  return out;
}

}  // namespace

TEST(TransitMerge, Departures) {
  struct Case {
    const char* what;
    std::vector<float> explicit_times;  // seconds
    std::optional<float> headway, from, to;
    std::vector<float> minutes;
  };
  // Services hold seconds, results are minutes: from 21600 (6:00) in steps of 900 to 25200 gives
  // 360, 375 and so on to 420. An end of 25199.6 still admits 25200, which is only 0.4 s later. In
  // the last case 60.03 s is 1.0005 minutes and falls together with 1, while 60.1 s is about
  // 1.0017 and stays.
  const Case cases[] = {
      {"the end is included", {}, 900, 21600, 25200, {360, 375, 390, 405, 420}},
      {"half a second of tolerance", {}, 900, 21600, 25199.6F, {360, 375, 390, 405, 420}},
      {"a headway below 10 s generates nothing", {}, 5, 21600, 25200, {}},
      {"explicit times whatever the window, sorted, repeats once", {25200, 25200, 3600}, 900, 21600, 25200,
       {60, 360, 375, 390, 405, 420}},
      {"without a window the day from midnight", {}, 21600, std::nullopt, std::nullopt, {0, 360, 720, 1080, 1440}},
      {"times closer than 0.001 minutes once", {60, 60.03F, 60.1F}, std::nullopt, std::nullopt, std::nullopt, {1, 60.1F / 60.0F}},
  };
  for (const Case& c : cases) {
    Service s;
    s.departures = c.explicit_times;
    s.headway = c.headway;
    s.from = c.from;
    s.to = c.to;
    // Starts as true so that the check below proves the call itself clears it when nothing was
    // left out.
    bool cut = true;
    EXPECT_EQ(transit::departures(s, &cut), c.minutes) << c.what;
    EXPECT_FALSE(cut) << c.what;
  }
}

TEST(TransitMerge, DeparturesStopAtTheCap) {
  Service every_ten_seconds;
  every_ten_seconds.headway = 10;
  every_ten_seconds.from = 0;
  // Nearly 36 million seconds at one departure every 10 s would make about 3.6 million times, far
  // beyond the cap.
  every_ten_seconds.to = 9999 * 3600.0F;
  Service far_out = every_ten_seconds;  // where a 32-bit running sum would stop growing
  // Near 3e9 neighbouring 32-bit floats are 256 apart, so adding 10 would change nothing. In
  // minutes the start is 5e7, where the spacing is 4 minutes, so about 24 departures in a row
  // round to one value and the list ends up shorter than the cap.
  far_out.from = 3e9F;
  far_out.to = 3.4e38F;
  Service listed;
  for (int i = 0; i < 10001; ++i) listed.departures.push_back(static_cast<float>(i * 60));
  for (const Service* s : {&every_ten_seconds, &far_out, &listed}) {
    bool cut = false;
    const std::vector<float> times = transit::departures(*s, &cut);
    EXPECT_TRUE(cut);
    // Far out, minutes in 32 bits lie further apart than 10 s: many times fall together.
    if (s == &far_out) {
      EXPECT_LT(times.size(), transit::kMaxDepartures);
      EXPECT_EQ(times.front(), 5e7F);
    } else {
      EXPECT_EQ(times.size(), transit::kMaxDepartures);
    }
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  }
  // Entry i is i minutes, from 0 to 10000, so dropping the one entry too many leaves 9999 as the
  // last. The second argument may be omitted.
  EXPECT_EQ(transit::departures(listed).back(), 9999.0F);

  // Through the merge: one message, the first 10,000 departures each way.
  TimetableData data;
  data.busstops = {transit_busstop("A", 1), transit_busstop("B", 2)};
  const auto docs = transit_docs(
      "[route]\nid R\n[segment]\nid s\nfrom A\nto B\n[service]\nid S\nsegments s\nheadway 10\nfrom 0:00\nto 9999:00\n",
      "[station]\nid A\n[station]\nid B\n");
  const transit::Report report = transit::merge_transit(data, docs);
  EXPECT_EQ(report.messages, (Texts{"R/S: more than 10000 departures; the rest were left out"}));
  EXPECT_EQ(report.tours, 2 * transit::kMaxDepartures);
  // The 10,000th departure is 9,999 steps of 10 s after midnight, or 99,990 s. The number keeps
  // hours and minutes and drops the seconds, and r marks the return tour, which follows the
  // outward one.
  EXPECT_EQ(data.lines.at(0).tours.back().number, "S-2746r");  // 27:46:30, the last one kept
}

// A few kilobytes of routes cannot make a map build billions of tours: the
// service that reaches the map's limit keeps what fits, the rest say so.
TEST(TransitMerge, ToursStopAtTheMapsLimit) {
  TimetableData data;
  data.busstops = {transit_busstop("A", 1), transit_busstop("B", 2)};
  std::string routes;
  // Each service runs to 30:00, which is 10,801 departures, so it is cut to the departure cap and
  // yields twice that in tours, out and back. The quotient is therefore the index of the first
  // service that does not fit whole, and the 2 adds that service and one more after it.
  const std::size_t services = transit::kMaxTours / (2 * transit::kMaxDepartures) + 2;
  for (std::size_t i = 0; i < services; ++i) {
    routes += fmt::format("[route]\nid R{0}\n[segment]\nid s\nfrom A\nto B\n[service]\nid S\nsegments s\n"
                          "headway 10\nfrom 0:00\nto 30:00\n",
                          i);
  }
  const transit::Report report = transit::merge_transit(data, transit_docs(routes, "[station]\nid A\n[station]\nid B\n"));
  EXPECT_EQ(report.tours, transit::kMaxTours);
  std::size_t tours = 0;
  for (const Line& line : data.lines) tours += line.tours.size();
  EXPECT_EQ(tours, transit::kMaxTours);
  const std::string cut = fmt::format("R{}/S: more than {} tours on the map in all; the rest were left out",
                                      transit::kMaxTours / (2 * transit::kMaxDepartures), transit::kMaxTours);
  // The list also holds messages about capped departures, so this one is counted instead of
  // comparing the whole list.
  EXPECT_EQ(std::count(report.messages.begin(), report.messages.end(), cut), 1);
  EXPECT_EQ(report.messages.back(),
            fmt::format("R{}/S: more than {} tours on the map in all; the rest were left out", services - 1,
                        transit::kMaxTours));
}

TEST(TransitMerge, StopIdOfAStation) {
  TimetableData data;
  data.busstops = {transit_busstop(" Markt ", 100), transit_busstop("ZOB", 200), transit_busstop("markt", 300),
                   transit_busstop("S\xC3\x84", 400)};
  struct Case {
    Station station;
    std::optional<std::int64_t> stop;
  };
  // A matching object id wins over names. Otherwise the stops are walked in order and the first
  // whose name equals the station's name or id is taken, blanks at the ends and ASCII case
  // ignored. In the fourth case the id fits stop 100 and the name fits stop 200, and 100 comes
  // first.
  const Case cases[] = {
      {{.id = "x", .name = "y", .object = 300}, 300},
      {{.id = "x", .name = "MARKT", .object = 999}, 100},  // an object no stop has: by name
      {{.id = "zob", .name = "Busbahnhof"}, 200},          // else by id
      {{.id = "Markt", .name = " zob "}, 100},             // the first stop that matches either
      {{.id = "s\xC3\xA4", .name = ""}, std::nullopt},     // letters beyond A to Z byte for byte
      {{.id = "S\xC3\x84", .name = ""}, 400},
      {{.id = "none", .name = "none"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(transit::stop_id(data, c.station), c.stop) << c.station.id;
}

TEST(TransitMerge, ARouteNamedLikeAMapLineIsLeftOut) {
  TimetableData data;
  data.busstops = {transit_busstop("A", 1), transit_busstop("B", 2)};
  // Differs from route R1 only in case, which is enough to count as the same name and keep the
  // whole route out.
  data.lines.push_back(Line{.name = "r1"});
  const auto docs = transit_docs(
      "[route]\nid R1\n[segment]\nid s\nfrom A\nto B\n[service]\nid S\nsegments s\n[trip]\nservice S\nat 6:00\n"
      "[route]\nid R2\n[segment]\nid s\nfrom A\nto B\n[service]\nid S\nsegments s\n[trip]\nservice S\nat 6:00\n"
      "[route]\nid r2\n[segment]\nid s\nfrom B\nto A\n[service]\nid T\nsegments s\n[trip]\nservice T\nat 7:00\n",
      "[station]\nid A\n[station]\nid B\n");
  const transit::Report report = transit::merge_transit(data, docs);
  EXPECT_EQ(report.messages, (Texts{"R1: the map has a timetable line of that name"}));
  // Two routes of one id add their tours to one line.
  EXPECT_EQ(report.lines, 1U);
  ASSERT_EQ(data.lines.size(), 2U);
  EXPECT_TRUE(data.lines[0].tours.empty());
  // The joint line keeps the spelling of the route met first, while each trip name below starts
  // with its own route's spelling, hence r2_T_out beside R2_S_out.
  EXPECT_EQ(data.lines[1].name, "R2");
  EXPECT_TRUE(data.lines[1].user_allowed);
  EXPECT_EQ(tours_of(data.lines[1]),
            (Texts{"S-0600 R2_S_out@360  1023", "S-0600r R2_S_back@360  1023", "T-0700 r2_T_out@420  1023",
                   "T-0700r r2_T_back@420  1023"}));
  EXPECT_EQ(trip_names(data), (Texts{"R2_S_out", "R2_S_back", "r2_T_out", "r2_T_back"}));
}

// Works on one map folder under tmp, and the inherited resets keep its roots and mounts from
// reaching other tests.
class TransitLoadStep : public timetable_test::RootsTest {
 protected:
  void write(const std::string& rel, const std::string& text) { ruvo_testing::write_file(tmp / "maps/Gen" / rel, text); }
  TimetableData load() {
    ruvo_cfg::content_changed();
    return TimetableData::load_with_chrono(tmp / "maps/Gen", {}, {});
  }
};

TEST_F(TransitLoadStep, RoutesBecomeLinesToursAndTrips) {
  using timetable_test::busstop;
  write("TTData/Busstops.cfg",
        busstop("Markt", 1, 100) + busstop("Bahnhof", 2, 200) + busstop("Rathaus", 3, 300));
  // The line M and the trip Other must come through untouched, while R1_S1_out has the name the
  // merge will generate for service S1 and so must give way.
  write("TTData/M.ttl", timetable_test::line_text(2));
  write("TTData/R1_S1_out.ttp", timetable_test::trip_text("from the map"));
  write("TTData/Other.ttp", timetable_test::trip_text("kept"));
  write("transport/stations.cfg",
        "[station]\nid A\nname Markt\npos 1 2 3\n"
        "[station]\nid B\nname Bahnhof Süd\nobject 200\n"  // found by its object
        "[station]\nid C\nname rathaus\n"                      // by its name, letters folded
        "[station]\nid X\nname Nowhere\n");
  // The first depot has two gates, of which the pull-out starts at the first, and its id d is
  // found although the service writes D. The second has no gate but still passes on its AI group.
  write("transport/depots.cfg",
        "[depot]\nid d\nmodes bus\ngate 10 20 30\ngate 40 50 60\nai_group Depot North\n"
        "[depot]\nid E\nmodes bus\nai_group Empty\n");
  // Each service covers one situation. S1 has five departures from 06:00 to 07:00, the explicit
  // 07:00 adding none, and both directions make 10 tours. S2 skips its unknown segment and runs as
  // a loop with 2 departures, and S3 goes one way once, so the total is 13. S4 reaches a station
  // without a stop, S5 has a headway under 10 s and S6 has no known segment, so these three
  // produce only warnings.
  write("transport/routes.cfg",
        "[route]\nid R1\nmode tram\n"
        "[segment]\nid s1\nfrom A\nto B\nspeed 36\ndwell 20\n"
        "[segment]\nid s2\nfrom B\nto C\nspeed 72\n"
        "[segment]\nid one\nfrom C\nvia B\nto A\ndirection forward\n"
        "[segment]\nid lost\nfrom A\nvia X\nto C\n"
        "[service]\nid S1\nsegments s1 s2\ndepot D\nheadway 15 min\nfrom 06:00\nto 07:00\n"
        "[trip]\nservice S1\ndepart 07:00, 07:00\n"
        "[service]\nid S2\nsegments s1 nowhere\nturn_back loop\ndays Sa,Su\ndepot E\n"
        "[trip]\nservice S2\ndepart 100:05 24:00\n"
        "[service]\nid S3\nsegments one s1\ndays Mo-Fr\n"
        "[trip]\nservice S3\nat 5:00\n"
        "[service]\nid S4\nsegments s1 lost\n"
        "[service]\nid S5\nsegments s2\nheadway 5 s\n"
        "[service]\nid S6\nsegments nowhere\n");
  ruvo_testing::LogCapture log;
  const TimetableData data = load();

  // The summary comes first, at info level, then the warnings in the order of the services.
  EXPECT_EQ(log.texts(), (Texts{"transport routes as timetable lines: 1 lines, 13 tours, 5 trips",
                                "transport routes: R1/S4: station X is not a bus stop of the map",
                                "transport routes: R1/S5: no departures",
                                "transport routes: R1/S6: fewer than two stops"}));
  for (const auto& line : log.lines()) EXPECT_EQ(line.target, "ruvo_timetable");
  EXPECT_EQ(log.lines().front().level, ruvo_cfg::log::Level::info);
  EXPECT_EQ(log.lines().back().level, ruvo_cfg::log::Level::warn);

  ASSERT_EQ(data.lines.size(), 2U);
  EXPECT_EQ(data.lines[0].name, "M");
  const Line& r1 = data.lines[1];
  EXPECT_EQ(r1.name, "R1");
  EXPECT_EQ(r1.priority, 0);
  EXPECT_TRUE(r1.user_allowed);
  EXPECT_TRUE(r1.path.empty());
  // Only the first departure out of the depot uses the pull-out trip. Hours in a tour number keep
  // two digits: 100:05 is minute 6005 but appears as 0005, and it still sorts after 2400 because
  // the order follows the departure. The last field follows the service's days: 1023 without any,
  // 992 for Sa,Su and 799 for Mo-Fr.
  EXPECT_EQ(tours_of(r1), (Texts{
                              // out of the depot first, every tour with its AI group
                              "S1-0600 R1_S1_out_pullout@360 Depot North 1023",
                              "S1-0600r R1_S1_back@360 Depot North 1023",
                              "S1-0615 R1_S1_out@375 Depot North 1023",
                              "S1-0615r R1_S1_back@375 Depot North 1023",
                              "S1-0630 R1_S1_out@390 Depot North 1023",
                              "S1-0630r R1_S1_back@390 Depot North 1023",
                              "S1-0645 R1_S1_out@405 Depot North 1023",
                              "S1-0645r R1_S1_back@405 Depot North 1023",
                              "S1-0700 R1_S1_out@420 Depot North 1023",
                              "S1-0700r R1_S1_back@420 Depot North 1023",
                              // a loop: one trip and tour per departure; a depot without gates: no pull-out
                              "S2-2400 R1_S2_out@1440 Empty 992",
                              "S2-0005 R1_S2_out@6005 Empty 992",
                              // a one-way first segment: no return trip
                              "S3-0500 R1_S3_out@300  799",
                          }));

  // The map's trip of a generated name is replaced; the others stay first.
  EXPECT_EQ(trip_names(data), (Texts{"Other", "R1_S1_out", "R1_S1_back", "R1_S1_out_pullout", "R1_S2_out",
                                     "R1_S3_out"}));
  const Trip& out = data.trips[1];
  EXPECT_EQ(out.stops, (std::vector<std::int64_t>{100, 200, 300}));
  // The terminus is the last station's name as stations.cfg spells it, neither the bus stop's
  // Rathaus nor the text of the replaced file.
  EXPECT_EQ(out.terminus, "rathaus");
  EXPECT_EQ(out.line, "R1");
  EXPECT_TRUE(out.path.empty() && out.first_line.empty() && out.profiles.empty());
  EXPECT_EQ(data.trips[2].stops, (std::vector<std::int64_t>{300, 200, 100}));
  EXPECT_EQ(data.trips[2].terminus, "Markt");
  EXPECT_EQ(data.trips[3].stops, out.stops);
  EXPECT_EQ(data.trips[5].stops, (std::vector<std::int64_t>{300, 200, 100, 200}));  // C B A, then s1 from A: A once

  ASSERT_EQ(data.transit_trips.size(), 5U);
  const TransitTrip& t = data.transit_trips[0];
  EXPECT_EQ(t.name, "R1_S1_out");
  EXPECT_EQ(t.mode, TransportMode::Tram);
  EXPECT_EQ(t.start, std::nullopt);
  // The joint at B takes the later segment's speed and keeps the first one's dwell.
  const std::vector<TransitStop> stops = {
      {std::array<double, 3>{1, 2, 3}, "Markt", 10.0F, 100, 20},
      {std::nullopt, "Bahnhof Süd", 20.0F, 200, 20},
      {std::nullopt, "rathaus", 20.0F, 300, 30},
  };
  // Speeds are divided by 3.6, so 36 becomes 10 and 72 becomes 20, which is why they are compared
  // with a float tolerance below. Segment s2 names no dwell, so its last stop gets 30. Only
  // station A has a pos line, so the other two positions stay empty.
  ASSERT_EQ(t.stops.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t.stops[i].name, stops[i].name);
    EXPECT_EQ(t.stops[i].pos, stops[i].pos);
    EXPECT_FLOAT_EQ(*t.stops[i].speed, *stops[i].speed);
    EXPECT_EQ(t.stops[i].stop, stops[i].stop);
    EXPECT_EQ(t.stops[i].dwell, stops[i].dwell);
  }
  EXPECT_EQ(data.transit_trips[1].name, "R1_S1_back");
  EXPECT_EQ(data.transit_trips[1].stops.front().name, "rathaus");
  EXPECT_EQ(data.transit_trips[2].name, "R1_S1_out_pullout");
  EXPECT_EQ(data.transit_trips[2].start, (std::array<double, 3>{10, 20, 30}));
  EXPECT_EQ(data.transit_trips[2].stops.size(), 3U);
  // The mode is given once on the route and holds for the trips of each of its services, here the
  // last one.
  EXPECT_EQ(data.transit_trips[4].mode, TransportMode::Tram);

  // Each load starts afresh: nothing is doubled.
  const TimetableData again = load();
  EXPECT_EQ(again.trips, data.trips);
  EXPECT_EQ(again.lines, data.lines);
  EXPECT_EQ(again.transit_trips, data.transit_trips);
}

TEST_F(TransitLoadStep, WithoutRoutesNothingIsMergedOrLogged) {
  write("TTData/Busstops.cfg", timetable_test::busstop("Markt", 1, 100));
  write("transport/stations.cfg", "[station]\nid A\nname Markt\n");
  // A segment ahead of any [route] creates no route, so the file exists but there is nothing to
  // merge.
  write("transport/routes.cfg", "[segment]\nid before any route\n");
  ruvo_testing::LogCapture log;
  const TimetableData data = load();
  EXPECT_TRUE(log.texts().empty());
  EXPECT_TRUE(data.transit_trips.empty());
  EXPECT_TRUE(data.lines.empty());
}
