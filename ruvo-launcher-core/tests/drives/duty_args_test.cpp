/*
 * Checks how a duty written as JSON becomes the engine's argument list, and how a LAN join text is
 * judged. Most tests go through args_for, which lays a patch over a minimal duty, reads it with
 * read_duty and hands the result to duty_args_with_settings together with a fixed clock and
 * driver. The expected lists are put together by start and drive, so a case spells out what
 * differs from the minimal drive. Lists are compared whole, so a moved argument fails a case just
 * as a missing one does.
 */
#include <gtest/gtest.h>

#include "ruvo_launcher_lib/drives/duty_args.hpp"

using namespace ruvo_launcher_lib;
using duty::ArgsServices;
using duty::duty_args_with_settings;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// Without this explicit false, --no-plugins would follow --no-menu and the lists built by drive
// would not match.
const json kPluginsOn = {{"disable_plugins", false}};

// The one-digit clock values show the zero padding: 2025, 7, 9, 7, 5 must come out as 2025-07-09
// and 07:05. Passing nullopt means a clock that cannot be read. The lambdas hold copies because
// the parameters are gone once this returns.
ArgsServices services(std::optional<LocalTime> now = LocalTime{2025, 7, 9, 7, 5}, std::string driver = "D") {
  ArgsServices s;
  s.configured_driver = [driver] { return driver; };
  s.now = [now] { return now; };
  return s;
}

// A key in the patch replaces the same key of the base duty, and other keys are added. A duty that
// read_duty refuses comes back as the same kind of failure as one refused while building the
// arguments, so a caller checks one result for both steps.
ruvo_cfg::Result<Args> args_for(json patch, const json& settings = kPluginsOn, const ArgsServices& s = services()) {
  // The time is required but may be blank; a blank one comes out as 09:00, which drive counts on.
  json d = {{"map", "M"}, {"bus", "B"}, {"time", ""}};
  d.update(patch);
  auto duty = duty::read_duty(d);
  if (!duty) return ruvo_cfg::fail(duty.error());
  return duty_args_with_settings(*duty, "/games/Ruvo 2", settings, s);
}

Args start(Args rest) {
  Args out = {"--root", "/games/Ruvo 2", "--no-menu"};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// The end every drive of the minimal duty has: traffic, passengers, timetable, driver.
Args drive(Args middle, Args after = {"--traffic", "30", "--passengers", "--schedule", "--driver", "Drivers/D.rdr"}) {
  // The time is fixed at 09:00, so a case with another time has to use start. The options up to
  // the weather go into middle, while after replaces the whole default end, driver included.
  Args out = start({"--map", "M", "--bus", "B", "--time", "09:00"});
  out.insert(out.end(), middle.begin(), middle.end());
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

}  // namespace

TEST(DutyArgs, BuildsTheOrderedEngineArguments) {
  struct Case {
    const char* what;
    json duty;
    Args expected;
  };
  // Stops before --schedule, because a duty with schedule false and no line goes straight on to
  // --driver.
  const Args tail = {"--traffic", "30", "--passengers"};
  const auto with_tail = [&](Args more) {
    Args out = tail;
    out.insert(out.end(), more.begin(), more.end());
    return out;
  };
  // Some results depend on two keys. Entry -1 gives --auto-entry with a line and nothing without
  // one. Schedule false drops --schedule, but a line key, even a blank one, brings it back with
  // --no-timetable-buses. Trip and whole_tour count when the tour is not blank. The setvars b = "
  // 2 ", " " = "x" and a = "" become a=,b=2: sorted by name, value trimmed, blank name dropped,
  // empty value kept.
  const Case cases[] = {
      {"minimal drive", json::object(), drive({})},
      {"tutorial wins over everything", {{"tutorial", 3}, {"line", "L"}, {"lan", "host"}}, start({"--tutorial", "3"})},
      {"situation, untrimmed, with its own driver",
       {{"situation", " s.sav"}, {"profile", " P "}, {"traffic", 5}, {"passengers", false}},
       start({"--situation", " s.sav", "--driver", "Drivers/P.rdr", "--traffic", "5"})},
      {"situation without a profile takes no configured driver",
       {{"situation", "s.sav"}},
       start({"--situation", "s.sav", "--traffic", "30", "--passengers"})},
      {"blank situation is a drive", {{"situation", "  "}}, drive({})},
      {"time trimmed", {{"time", " 06:30 "}}, start({"--map", "M", "--bus", "B", "--time", "06:30", "--traffic", "30",
                                                    "--passengers", "--schedule", "--driver", "Drivers/D.rdr"})},
      {"hof inside a bus file is dropped", {{"hof", "Vehicles/X.BUS/a.hof"}}, drive({})},
      {"hof inside a vehicle file is dropped", {{"hof", "x.rvh"}}, drive({})},
      {"hof file trimmed", {{"hof", " Town.hof "}}, drive({"--hof", "Town.hof"})},
      {"negative entry with a line", {{"entry", -1}, {"line", "L"}},
       drive({"--auto-entry"}, with_tail({"--schedule", "--line", "L", "--driver", "Drivers/D.rdr"}))},
      {"negative entry without a line", {{"entry", -1}}, drive({})},
      {"entry zero", {{"entry", 0}}, drive({"--entry", "0"})},
      {"no timetable at all", {{"schedule", false}}, drive({}, with_tail({"--driver", "Drivers/D.rdr"}))},
      {"line without timetable buses", {{"schedule", false}, {"line", " L "}},
       drive({}, with_tail({"--schedule", "--no-timetable-buses", "--line", "L", "--driver", "Drivers/D.rdr"}))},
      {"blank line still asks for the timetable", {{"schedule", false}, {"line", " "}},
       drive({}, with_tail({"--schedule", "--no-timetable-buses", "--driver", "Drivers/D.rdr"}))},
      {"trip needs a tour", {{"line", "L"}, {"tour", " "}, {"trip", "2"}, {"whole_tour", true}},
       drive({}, with_tail({"--schedule", "--line", "L", "--driver", "Drivers/D.rdr"}))},
      {"whole tour", {{"line", "L"}, {"tour", "3"}, {"trip", "2"}, {"whole_tour", true}},
       drive({}, with_tail({"--schedule", "--line", "L", "--tour", "3", "--trip", "2", "--whole-tour", "--driver",
                            "Drivers/D.rdr"}))},
      {"setvars trimmed, blank names left out", {{"setvars", {{"b", " 2 "}, {" ", "x"}, {"a", ""}}}},
       drive({"--setvar", "a=,b=2"})},
      {"setvars of blank names only", {{"setvars", {{" ", "x"}}}}, drive({})},
      {"duty date written trimmed and unchecked", {{"date", " 2021-13-45 "}}, drive({"--date", "2021-13-45"})},
      {"every drive option in order",
       {{"paint", " Red "},  {"plate", "AB 12"}, {"number", "7"},       {"setvars", {{"k", "v"}}},
        {"depot", " d1 "},   {"hof", "h.hof"},   {"entry", 2},          {"date", "2020-01-02"},
        {"weather", " wx "}, {"traffic", 0},     {"passengers", false}, {"autostart", true},
        {"comfortable_cabin_on_start", true},    {"on_foot", true},     {"season", " Winter "},
        {"profile", "P"}},
       drive({"--paint", "Red", "--plate", "AB 12", "--number", "7", "--setvar", "k=v", "--depot", "d1", "--hof",
              "h.hof", "--entry", "2", "--date", "2020-01-02", "--weather", "wx"},
             {"--traffic", "0", "--schedule", "--autostart", "--comfortable-cabin-on-start", "--on-foot", "--season",
              "winter", "--driver", "Drivers/P.rdr"})},
      {"season auto in any case", {{"season", " AUTO "}}, drive({})},
      {"hosting names the configured driver", {{"lan", " HOST "}, {"session_buses", " a.bus;b "}},
       drive({}, with_tail({"--schedule", "--lan-host", "0", "--session-buses", "a.bus;b", "--lan-name", "D",
                            "--driver", "Drivers/D.rdr"}))},
      {"join with an empty target searches", {{"lan", "join:"}},
       drive({}, with_tail({"--schedule", "--lan-join", "auto", "--lan-name", "D", "--driver", "Drivers/D.rdr"}))},
      {"join with fallback and server fleet",
       {{"lan", "join:  host.example:27015 "}, {"lan_ws_fallback", " ws://x "}, {"allow_server_fleet", true},
        {"lan_name", " Nina "}},
       drive({}, with_tail({"--schedule", "--lan-join", "host.example:27015", "--lan-ws-fallback", " ws://x ",
                            "--allow-server-fleet", "--lan-name", "Nina", "--driver", "Drivers/D.rdr"}))},
      {"empty fallback is left out", {{"lan", "join:search"}, {"lan_ws_fallback", ""}},
       drive({}, with_tail({"--schedule", "--lan-join", "search", "--lan-name", "D", "--driver", "Drivers/D.rdr"}))},
      {"off in capitals", {{"lan", "OFF"}}, drive({})},
  };
  for (const Case& c : cases) {
    auto got = args_for(c.duty);
    // Ends the test on a refused duty, since the next line reads the value; a mere list mismatch
    // lets the remaining cases run.
    ASSERT_TRUE(got) << c.what << ": " << ruvo_cfg::err(got.error());
    EXPECT_EQ(*got, c.expected) << c.what;
  }
}

TEST(DutyArgs, SettingsDecidePluginsAndClock) {
  // The year has a switch of its own: with use_real_date alone a duty of 2021-03-01 gives
  // 2021-07-09, and use_real_year makes it 2025-07-09.
  const json real_date = {{"disable_plugins", false}, {"use_real_date", true}};
  const json real_year = {{"disable_plugins", false}, {"use_real_date", true}, {"use_real_year", true}};
  const json real_time = {{"disable_plugins", false}, {"use_real_time", true}};
  struct Case {
    const char* what;
    json duty, settings;
    Args expected;
  };
  // A sign before the year is accepted, so +0021-03-01 keeps the year 0021. Where no year can be
  // read, from x21-03-01 or from a duty without a date, the clock's 2025 is used. Settings of
  // null, or a text in place of the boolean, turn the plugins off.
  const Case cases[] = {
      {"no settings object", json::object(), nullptr,
       start({"--no-plugins", "--map", "M", "--bus", "B", "--time", "09:00", "--traffic", "30", "--passengers",
              "--schedule", "--driver", "Drivers/D.rdr"})},
      {"plugins setting not a boolean", json::object(), {{"disable_plugins", "no"}},
       start({"--no-plugins", "--map", "M", "--bus", "B", "--time", "09:00", "--traffic", "30", "--passengers",
              "--schedule", "--driver", "Drivers/D.rdr"})},
      {"real time after the entry", {{"time", "12:00"}, {"entry", 1}}, real_time,
       start({"--map", "M", "--bus", "B", "--time", "07:05", "--entry", "1", "--keep-time",
              "--traffic", "30", "--passengers", "--schedule", "--driver", "Drivers/D.rdr"})},
      {"real date keeps the duty's year", {{"date", "2021-03-01"}}, real_date, drive({"--date", "2021-07-09"})},
      {"real date with a signed year", {{"date", "+0021-03-01"}}, real_date, drive({"--date", "0021-07-09"})},
      {"real date, year not a number", {{"date", "x21-03-01"}}, real_date, drive({"--date", "2025-07-09"})},
      {"real date, no duty date", json::object(), real_date, drive({"--date", "2025-07-09"})},
      {"real date and year", {{"date", "2021-03-01"}}, real_year, drive({"--date", "2025-07-09"})},
  };
  for (const Case& c : cases) {
    auto got = args_for(c.duty, c.settings);
    ASSERT_TRUE(got) << c.what << ": " << ruvo_cfg::err(got.error());
    EXPECT_EQ(*got, c.expected) << c.what;
  }
  // A clock that cannot be read changes nothing.
  auto unknown = args_for({{"date", "2021-03-01"}, {"time", "10:00"}},
                          {{"disable_plugins", false}, {"use_real_date", true}, {"use_real_time", true}},
                          services(std::nullopt));
  // The expected list has no --keep-time although use_real_time is on: the flag goes with a time
  // that was really taken from the clock.
  ASSERT_TRUE(unknown);
  EXPECT_EQ(*unknown, start({"--map", "M", "--bus", "B", "--time", "10:00", "--date", "2021-03-01", "--traffic", "30",
                             "--passengers", "--schedule", "--driver", "Drivers/D.rdr"}));
}

TEST(DutyArgs, NoDriverAnywhereMeansNoDriverOrLanName) {
  // A blank driver name counts as none. The duty has no profile or lan_name to fill the gap, so
  // both options are left out rather than given a blank value.
  auto got = args_for({{"lan", "host"}}, kPluginsOn, services(LocalTime{2025, 7, 9, 7, 5}, " "));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, drive({}, {"--traffic", "30", "--passengers", "--schedule", "--lan-host", "0"}));
}

TEST(DutyArgs, BadLanTextsFailWithoutAList) {
  struct Case {
    const char* lan;
    const char* message;
  };
  // The join: prefix must be in lower case, although HOST and OFF are accepted in capitals. The
  // message quotes the trimmed text. An entry that starts with dashes is refused, since after
  // --lan-join it would look like another engine option.
  const Case cases[] = {
      {"Join:1.2.3.4", "LAN play: 'Join:1.2.3.4' is neither host nor join:<code or address>"},
      {" party ", "LAN play: 'party' is neither host nor join:<code or address>"},
      {"join:0", "LAN join: the number 0 is not a port (1 to 65535)"},
      {"join:--no-menu",
       "LAN join: the entry '--no-menu' is neither a session code (RUVO-XXXX-…), an address (192.168.1.20 or "
       "192.168.1.20:27015), a port, nor empty (search)"},
  };
  for (const Case& c : cases) {
    auto got = args_for({{"lan", c.lan}});
    ASSERT_FALSE(got) << c.lan;
    EXPECT_EQ(ruvo_cfg::err(got.error()), c.message);
  }
}

TEST(DutyArgs, JoinTargetIsHandedOverTrimmed) {
  std::vector<std::string> asked;
  ArgsServices s = services();
  // Replaces the default join check, so its verdict decides whether arguments are built. It writes
  // to asked by reference and copies the view, which need not outlive the call.
  s.describe_join = [&](std::string_view t) -> ruvo_cfg::Result<std::string> {
    asked.emplace_back(t);
    if (t == "bad") return ruvo_cfg::fail("no such session");
    return std::string("fine");
  };
  ASSERT_TRUE(args_for({{"lan", "join: \tRUVO-AB12 "}}, kPluginsOn, s));
  auto bad = args_for({{"lan", "join: bad"}}, kPluginsOn, s);
  ASSERT_FALSE(bad);
  EXPECT_EQ(ruvo_cfg::err(bad.error()), "LAN join: no such session");
  // One call per duty, in order, with the blanks and the tab around the target already gone.
  EXPECT_EQ(asked, (std::vector<std::string>{"RUVO-AB12", "bad"}));
}

TEST(JoinTarget, AnswersSearchWordsAndRefusesNonTargets) {
  struct Case {
    const char* text;
    bool ok;
    const char* answer;
  };
  // Search words match in any case and with blanks around them. A bare number is a port on this
  // computer, 65535 at most; 99999999999 does not fit 32 bits and must still be refused with its
  // own digits in the message, not a wrapped value. A null answer means the wording of the refusal
  // is not compared.
  const Case cases[] = {
      {"", true, "search the local network for a hosted session"},
      {"AUTO", true, "search the local network for a hosted session"},
      {"Discover", true, "search the local network for a hosted session"},
      {"search", true, "search the local network for a hosted session"},
      {" 27015 ", true, "a session hosted on this computer, port 27015"},
      {" auto\t", true, "search the local network for a hosted session"},
      {"27016", true, "a session hosted on this computer, port 27016"},
      {"65536", false, "the number 65536 is not a port (1 to 65535)"},
      {"99999999999", false, "the number 99999999999 is not a port (1 to 65535)"},
      {"192.168.1.20:27015", true, "the host at 192.168.1.20:27015"},
      {"-x", false, nullptr},
      {" --check", false, nullptr},
      {"two words", false, nullptr},
      {"a\tb", false, nullptr},
  };
  for (const Case& c : cases) {
    auto got = join_target::describe_join(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    if (c.answer != nullptr) {
      EXPECT_EQ(got ? *got : got.error().message, c.answer);
    }
  }
}
