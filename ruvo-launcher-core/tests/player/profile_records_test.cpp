// The drive history beneath the profiles: one record read strictly, the
// folder read without ever blocking on what is no record, the experience of a
// drive at its edges, and a new driver's file put beside an engine that may
// write the same file.
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>

#include <fmt/format.h>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/base/new_file.hpp"
#include "ruvo_launcher_lib/player/profiles.hpp"

namespace {

namespace fs = std::filesystem;
namespace lib = ruvo_launcher_lib;

// A record with every required key; `extra` is spliced in before the closing brace.
std::string history_record(std::string_view driver, std::uint64_t time, std::string_view extra = "") {
  // Doubled braces are literal ones for fmt, and the {} after 70 takes extra, which therefore has
  // to start with its own comma. The driver goes in unescaped, so a quote in it would break the
  // JSON. The time stays the first key because the cases below overwrite it by position.
  return fmt::format(R"({{"time":{},"driver":"{}","map":"maps\\A\\a.map","bus":"Vehicles\\B\\b.bus","seconds":60,)"
                     R"("metres":1000.5,"stops":3,"early":0,"late":1,"tickets":2,"cash":4.5,"crashes":0,"hurt":0,)"
                     R"("jolts":1,"driving":90,"comfort":80,"ticketing":70{}}})",
                     time, driver, extra);
}

}  // namespace

TEST(SessionRecord, ReadsStrictly) {
  struct Case {
    const char* what;
    std::string text;
    bool readable;
  };
  // Serves as the map for edits: a record built from the same arguments has the same offsets. The
  // text "stops":3 is 9 characters long, and "time":5 is the 8 characters after the opening brace,
  // hence replace(1, 8, ...). Another time or key order would shift these.
  const std::string whole = history_record("Eva", 5);
  const std::vector<Case> cases = {
      {"every required key", whole, true},
      {"line null, tour absent", history_record("Eva", 5, R"(,"line":null)"), true},
      {"line and tour texts", history_record("Eva", 5, R"(,"line":"12","tour":"3")"), true},
      {"an unknown key passed over", history_record("Eva", 5, R"(,"weather":{"rain":[1,2]})"), true},
      {"a whole number in a float key", R"({"time":1,"driver":"E","map":"m","bus":"b","seconds":60,"metres":5,)"
                                        R"("stops":0,"early":0,"late":0,"tickets":0,"cash":0,"crashes":0,"hurt":0,)"
                                        R"("jolts":0,"driving":1,"comfort":1,"ticketing":1})",
       true},
      {"a repeated key", history_record("Eva", 5, R"(,"driver":"Max")"), false},
      {"a repeated unknown key", history_record("Eva", 5, R"(,"x":1,"x":1)"), false},
      {"a fraction in an integer key", history_record("Eva", 5, "").replace(whole.find("\"stops\":3"), 9, "\"stops\":3.5"),
       false},
      {"an exponent in an integer key", history_record("Eva", 5, "").replace(whole.find("\"stops\":3"), 9, "\"stops\":3e0"),
       false},
      {"an integer beyond 32 bits", history_record("Eva", 5, "").replace(whole.find("\"stops\":3"), 9, "\"stops\":2147483648"),
       false},
      {"a negative time", history_record("Eva", 5).replace(1, 8, "\"time\":-5"), false},
      {"a fractional time", history_record("Eva", 5).replace(1, 8, "\"time\":5.5"), false},
      {"a number as the driver", R"({"driver":5})", false},
      {"no driver", R"({"time":1,"map":"m","bus":"b","seconds":60,"metres":5,"stops":0,"early":0,"late":0,)"
                    R"("tickets":0,"cash":0,"crashes":0,"hurt":0,"jolts":0,"driving":1,"comfort":1,"ticketing":1})",
       false},
      {"a list, not an object", "[" + whole + "]", false},
      {"a text, not an object", R"("Eva")", false},
      {"cut short", whole.substr(0, whole.size() - 5), false},
      {"two objects", whole + whole, false},
  };
  for (const Case& c : cases) {
    const std::optional<lib::Session> s = lib::parse_session(c.text);
    EXPECT_EQ(s.has_value(), c.readable) << c.what << ": " << c.text;
  }
  // Dereferenced without a check, since the table above already has this very text as readable.
  const lib::Session read = *lib::parse_session(history_record("Eva", 5, R"(,"line":null)"));
  EXPECT_EQ(read.time, 5U);
  EXPECT_EQ(read.metres, 1000.5);
  EXPECT_EQ(read.late, 1);
  EXPECT_FALSE(read.line);
  EXPECT_FALSE(read.tour);
  // A null line and an absent tour both read as empty, and both are written back as null, so the
  // reader of the answer finds the two keys either way.
  const nlohmann::json answered = read;
  EXPECT_TRUE(answered.at("line").is_null());
  EXPECT_TRUE(answered.at("tour").is_null());
}

TEST(SessionRecord, ExperienceAtItsEdges) {
  // Fields without a parameter, such as the driver and the cash, keep the defaults of Session.
  const auto drive = [](double metres, double seconds, int stops, int early, int late, int tickets, int crashes,
                        int hurt, int jolts) {
    lib::Session s;
    s.metres = metres;
    s.seconds = seconds;
    s.stops = stops;
    s.early = early;
    s.late = late;
    s.tickets = tickets;
    s.crashes = crashes;
    s.hurt = hurt;
    s.jolts = jolts;
    return s;
  };
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  // As a count, kMax32 overflows 32-bit arithmetic as soon as it is multiplied or added to
  // another; kMax64 is the value the experience is clamped to.
  constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* what;
    lib::Session s;
    std::int64_t xp;
  };
  // The total stays within 0 and kMax64. In the last case an early count of -2147483648 is
  // subtracted from 1 stop, which gives 2147483649 stops at 5 points each, 10737418245 in all:
  // right only if the subtraction and the product are done in 64 bits. A distance that is not a
  // number adds nothing and leaves the 1 point for 60 seconds.
  const std::vector<Case> cases = {
      {"the worked example", drive(12345, 1830, 20, 2, 3, 15, 1, 0, 4), 234},
      {"ten crashes never go below 0", drive(1000, 600, 5, 0, 0, 0, 10, 0, 0), 0},
      {"more early and late stops than stops", drive(0, 0, 1, 5, 5, 0, 0, 0, 0), 0},
      {"quotients truncated toward zero", drive(199.9, 119.9, 0, 0, 0, 0, 0, 0, 0), 2},
      {"a distance that is not a number", drive(kNan, 60, 0, 0, 0, 0, 0, 0, 0), 1},
      {"a distance beyond 64 bits clamps", drive(1e300, 0, 0, 0, 0, 0, 0, 0, 0), kMax64},
      {"huge counts do not wrap", drive(1e300, 1e300, kMax32, 0, 0, kMax32, 0, 0, 0), kMax64},
      {"a crash count that would wrap", drive(0, 0, 0, 0, 0, 0, kMax32, kMax32, kMax32), 0},
      {"negative early stops", drive(0, 0, 1, std::numeric_limits<std::int32_t>::min(), 0, 0, 0, 0, 0),
       5 * (std::int64_t{1} + 2147483648LL)},
  };
  for (const Case& c : cases) EXPECT_EQ(lib::xp_of(c.s), c.xp) << c.what;

  struct LevelCase {
    std::int64_t xp, level, next;
  };
  // The next threshold is 250 times the square of the level: 250, 1000, 2250, and 6250 at level 5.
  // Reaching a threshold exactly already raises the level, so 249 is level 1 and 250 is level 2.
  for (const LevelCase& c : std::vector<LevelCase>{
           {0, 1, 250}, {249, 1, 250}, {250, 2, 1000}, {999, 2, 1000}, {1000, 3, 2250}, {4000, 5, 6250}}) {
    const lib::Level l = lib::level_of(c.xp);
    EXPECT_EQ(l.level, c.level) << c.xp;
    EXPECT_EQ(l.next_level_xp, c.next) << c.xp;
  }
  // No 64-bit number lies above kMax64, so the square rule can't give a true threshold here. What
  // counts is that the result doesn't wrap to a negative one.
  EXPECT_GT(lib::level_of(kMax64).next_level_xp, 0);
}

class SessionFolder : public CoreHome {
 protected:
  // Builds the path and creates nothing, which the first check of the next test relies on.
  fs::path folder() const { return data() / "sessions"; }
};

TEST_F(SessionFolder, ReadsEveryRecordNewestFirstAndPassesOverWhatIsNone) {
  EXPECT_TRUE(lib::sessions().empty());  // no folder at all

  ruvo_testing::write_file(folder() / "a.json", history_record("A", 10));
  // The content decides what is a record, not the name: this file and c.txt are both read.
  ruvo_testing::write_file(folder() / "no-extension", history_record("B", 30));
  ruvo_testing::write_file(folder() / "c.txt", history_record("C", 20));
  ruvo_testing::write_file(folder() / "d.json", history_record("D", 20));
  ruvo_testing::write_file(folder() / "broken.json", "{\"time\":");
  // The byte C9 is a Latin-1 letter and not valid UTF-8 before "va"; such a file must be passed
  // over without spoiling the listing.
  ruvo_testing::write_file(folder() / "latin1.json", "{\"driver\":\"\xC9va\"}");
  fs::create_directories(folder() / "folder.json");
  ASSERT_EQ(::mkfifo((folder() / "pipe.json").c_str(), 0600), 0);  // would hold up a reader that opened it
  // Link targets are relative to the folder holding the link, so this one leads nowhere and the
  // next leads to a.json.
  fs::create_symlink("nowhere.json", folder() / "dangling.json");
  fs::create_symlink("a.json", folder() / "link.json");
  // Far too big for a record: never read into memory.
  {
    std::ofstream big(folder() / "big.json");
  }
  // Growing the empty file leaves a hole of 2 GiB, so the test needs hardly any disk space.
  fs::resize_file(folder() / "big.json", std::uint64_t{2} << 30);

  const std::vector<lib::Session> all = lib::sessions();
  std::vector<std::string> drivers;
  for (const lib::Session& s : all) drivers.push_back(s.driver);
  // Five remain: a.json, no-extension, c.txt, d.json and the link. It is an ASSERT because the
  // indexing below would run past a shorter list. By time they come as 30, 20, 20, 10, 10.
  ASSERT_EQ(all.size(), 5U);
  EXPECT_EQ(drivers[0], "B");
  // Equal times keep the order of the listing: C and D in whichever order it gave.
  EXPECT_TRUE((drivers[1] == "C" && drivers[2] == "D") || (drivers[1] == "D" && drivers[2] == "C"));
  EXPECT_EQ(drivers[3], "A");
  EXPECT_EQ(drivers[4], "A");  // the link to a record counts as the record's file
}

TEST_F(SessionFolder, ANewFileNeverReplacesOneThatAppearedMeanwhile) {
  const fs::path drivers = data() / "Drivers";
  fs::create_directories(drivers);
  const fs::path target = drivers / "Eva.rdr";

  // The answer has two layers: an error when the file could not be placed, otherwise true for
  // placed and false for a name already taken. A taken name is thus no error.
  auto placed = lib::place_new_file(target, "new bytes");
  ASSERT_TRUE(placed) << placed.error().text();
  EXPECT_TRUE(*placed);
  EXPECT_EQ(ruvo_testing::read_file(target), "new bytes");

  // The engine's file, or a folder or dangling link of the same name, stays.
  ruvo_testing::write_file(target, "engine's bytes");
  fs::create_directories(drivers / "Folder.rdr");
  // gone.rdr doesn't exist, so a check that follows links would take the name for free, and a
  // write through the link would create gone.rdr.
  fs::create_symlink("gone.rdr", drivers / "Link.rdr");
  for (const fs::path& there : {target, drivers / "Folder.rdr", drivers / "Link.rdr"}) {
    auto again = lib::place_new_file(there, "other bytes");
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_FALSE(*again) << there;
  }
  EXPECT_EQ(ruvo_testing::read_file(target), "engine's bytes");
  EXPECT_TRUE(fs::is_directory(drivers / "Folder.rdr"));
  EXPECT_FALSE(fs::exists(drivers / "gone.rdr"));

  std::vector<std::string> names;
  // The whole folder is listed because a leftover temporary file could have any name.
  for (const auto& e : fs::directory_iterator(drivers)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Eva.rdr", "Folder.rdr", "Link.rdr"}));  // no temporary file stays

  // A folder that cannot take the file: an error naming it, nothing left.
  auto refused = lib::place_new_file(data() / "missing" / "x.rdr", "bytes");
  ASSERT_FALSE(refused);
  // The parent folder is not created on the way: its absence comes back as an error.
  EXPECT_NE(refused.error().text().find("missing"), std::string::npos);
}
