// The map and weather listings of the command-line mode through the program,
// as a player would run them: a fresh home folder, a generated installation,
// a content folder C with a mod map, a map in a zip in C/Archives and a
// weather file hiding the installation's. Which files a run opens is watched
// with inotify, so "not read again" is counted, not guessed.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_run.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using app_test::run_app;
using nlohmann::json;
using ruvo_testing::ScopedEnv;

// The files opened in the watched folders since the watch began.
class OpenWatch {
 public:
  // Non-blocking, so that opened() can read until the queue is empty and then return instead of
  // waiting. Inotify does not watch subfolders: only what lies directly in one of the given
  // folders is reported.
  explicit OpenWatch(const std::vector<fs::path>& folders) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // Closes watched too: the queue merges an event with an identical one just
    // before it, which would hide a file opened twice in a row.
    for (const fs::path& f : folders) folders_[::inotify_add_watch(fd_, f.c_str(), IN_OPEN | IN_CLOSE)] = f;
  }
  ~OpenWatch() { ::close(fd_); }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // Each file opened, once per opening.
  std::vector<fs::path> opened() {
    std::vector<fs::path> out;
    // The events are read in place through a cast pointer, so the buffer needs the alignment of
    // inotify_event; a plain char array does not promise it.
    alignas(inotify_event) char buf[1 << 16];
    while (true) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      // An empty queue makes the non-blocking read fail with -1, which is the normal end here.
      // Whatever was read is gone from the queue, so the next call reports only later openings.
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        const bool file_opened = (e->mask & IN_OPEN) != 0 && (e->mask & IN_ISDIR) == 0;
        // The event carries only the name inside the watched folder; the watch descriptor gives
        // back the folder. Events without a name concern the watched folder itself and are passed
        // over.
        if (e->len > 0 && file_opened) out.push_back(folders_[e->wd] / e->name);
        // Records vary in length: `len` counts the name with its padding zeros, so the next record
        // starts after the fixed part plus `len`.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return out;
  }
  // Takes the events out of the queue through opened(), so two calls in a row do not count the
  // same opening twice. For several counts over one run, keep the result of opened() instead.
  std::size_t opened_named(std::string_view name) {
    std::size_t n = 0;
    for (const fs::path& p : opened()) n += p.filename() == name ? 1 : 0;
    return n;
  }

 private:
  int fd_;
  std::map<int, fs::path> folders_;
};

// A fresh home, installation and content folder for each test. The environment points the child
// processes at them, and the cache, log and settings under the home carry over between the runs of
// one test.
class CliCatalog : public ::testing::Test {
 protected:
  void SetUp() override { ruvo_testing::make_installation(game_); }
  void TearDown() override {
    // Compares only after sealed() was called. A test that changes the installation on purpose has
    // to seal it again, or this check fails.
    if (!before_.empty()) EXPECT_EQ(ruvo_testing::tree_snapshot(game_), before_) << "the installation was written";
  }
  // After the installation is complete.
  void sealed() { before_ = ruvo_testing::tree_snapshot(game_); }

  json answer(const std::string& name) {
    const auto run = run_app({"--cli", name});
    EXPECT_EQ(run.code, 0) << name << ": " << run.err;
    // Output that is not JSON becomes a discarded value instead of an exception, so the test goes
    // on to its own checks and reports them.
    return json::parse(run.out, nullptr, /*allow_exceptions=*/false);
  }
  // The whole log of all runs so far in this test's home, or empty text before there is one. That
  // is why a count of 1 after two runs means the second run added no such line.
  std::string log_text() const {
    const fs::path log = home_.path() / ".kelvara" / "launcher.log";
    return fs::exists(log) ? ruvo_testing::read_file(log) : std::string();
  }
  // Moves on by one character after each hit, so overlapping occurrences count too.
  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  static content::MapFolder map_named(std::string folder, std::vector<content::EntryPoint> points = {{0, 1, 0, "Depot"}}) {
    content::MapFolder m;
    m.folder = std::move(folder);
    m.global.entry_points = std::move(points);
    return m;
  }

  // The order of the members matters: the paths below are built from the two temporary folders,
  // and the variables from those paths. Destruction runs backwards, so the environment is restored
  // before the folders go.
  ruvo_testing::TempDir home_;
  ruvo_testing::TempDir t_;
  fs::path game_ = t_ / "RUVO 2";
  fs::path content_ = t_ / "C";
  std::string before_;
  ScopedEnv env_home_{"HOME", home_.path().string()};
  ScopedEnv env_root_{"RUVO_ROOT", game_.string()};
  ScopedEnv env_content_{"RUVO_CONTENT", content_.string()};
  ScopedEnv env_bin_{"KELVARA_BIN", std::nullopt};
};

// Covers the fields of a listed map, then the cache: a first run reads each global file once, a
// second none, and a touched tile brings back just its own map.
TEST_F(CliCatalog, Maps) {
  // Two entry points share the name A and one is B: the listing numbers only the repeated name,
  // giving "A (1)", "B" and "A (2)".
  content::write_map(game_, map_named("Entries", {{0, 1, 0, "A"}, {1, 2, 0, "B"}, {2, 3, 0, "A"}}));
  struct Years {
    const char* folder;
    std::optional<std::pair<std::int32_t, std::int32_t>> years;
    json span;
  };
  // A zero leaves that side open and the span then reaches the 32-bit limit: (1990, 0) gives 1990
  // to 2147483647. An end before the start counts as open as well, so (2005, 1990) gives 2005 to
  // 2147483647. No years and (0, 0) both give null.
  const Years years[] = {
      {"Y1", std::nullopt, nullptr},
      {"Y2", std::pair(1990, 0), json::array({1990, 2147483647})},
      {"Y3", std::pair(0, 2005), json::array({-2147483648LL, 2005})},
      {"Y4", std::pair(2005, 1990), json::array({2005, 2147483647})},
      {"Y5", std::pair(0, 0), nullptr},
  };
  for (const Years& y : years) {
    content::MapFolder m = map_named(y.folder);
    m.global.years = y.years;
    content::write_map(game_, m);
  }
  content::MapFolder depot = map_named("Depot");
  // Two groups with different hof files; the listing is expected to name depot.hof, from the
  // second group, whose flag is true.
  depot.ailists = std::vector<content::AiGroupSpec>{{"Cars", "cars.hof", false, {"car.bus"}, {}},
                                                    {"Depot", "depot.hof", true, {"bus.bus"}, {"1\tB 1\tred"}}};
  content::write_map(game_, depot);
  // No entry points in the global file itself, so the three expected below have to come from the
  // objects placed on the tiles.
  content::MapFolder objects = map_named("Objects", {});
  objects.global.tiles = content::square_of_tiles(2);
  for (const auto& tile : objects.global.tiles) {
    objects.tiles[tile.file] = content::town_tile(3000, 7, tile.file != "tile_0_0.map");
  }
  const fs::path objects_folder = content::write_map(game_, objects);
  content::write_town_objects(game_);
  content::MapFolder described = map_named("Described");
  described.global.friendly_name = "Own friendly";
  described.descriptions["ENG"] = {{"English friendly"}, {"About it"}};
  content::write_map(game_, described);
  // The last write to the installation is done. What follows goes to the content folder and the
  // home, which the snapshot does not cover.
  sealed();

  content::write_map(content_, map_named("ModTown"));
  ruvo_testing::ZipWriter()
      .stored("maps/Zipped/global.cfg", content::global_text({.name = "Zipped", .entry_points = {{0, 1, 0, "Z"}}}))
      .write(content_ / "Archives" / "pack.zip");
  const fs::path huge = content_ / "maps" / "Huge" / "global.cfg";
  ruvo_testing::write_file(huge, "");
  // Grows the empty file to 3 * 2^30 = 3221225472 bytes without writing them, the size the log
  // line below must name.
  fs::resize_file(huge, 3ULL << 30);
  // There is no French description for the map Described, so the English one is expected to stand
  // in. The German run at the end shows that this does not hold for every language.
  ruvo_testing::write_file(home_.path() / ".kelvara" / "settings.cfg", "language=FRA\n");

  std::vector<fs::path> folders;
  for (const fs::path& root : {game_, content_}) {
    // One watch for each map folder on disk, Huge included. The zipped map has no folder of its
    // own and so stays out of the counts.
    for (const auto& e : fs::directory_iterator(root / "maps")) folders.push_back(e.path());
  }
  OpenWatch watch(folders);
  const json maps = answer("maps");
  ASSERT_TRUE(maps.is_array()) << maps;
  // A multiset keeps a file that was opened twice. The first check compares the number of openings
  // with the number of folders less Huge; the second compares it with the distinct paths, so one
  // map read twice cannot make up for another not read.
  std::multiset<fs::path> read_once;
  for (const fs::path& p : watch.opened()) {
    if (p.filename() == "global.cfg" && p.parent_path().filename() != "Huge") read_once.insert(p);
  }
  EXPECT_EQ(read_once.size(), folders.size() - 1) << "every map of a real folder read once";
  EXPECT_EQ(std::set<fs::path>(read_once.begin(), read_once.end()).size(), read_once.size());
  std::map<std::string, json> by_file;
  const std::set<std::string> keys{"name",       "friendly", "file",      "description", "entry_points",
                                   "hof",        "installed", "year_span", "transport"};
  for (const json& m : maps) {
    std::set<std::string> have;
    for (const auto& [k, v] : m.items()) have.insert(k);
    EXPECT_EQ(have, keys) << m;
    by_file[m["file"].get<std::string>()] = m;
  }
  // A map missing from the listing yields null here, so the comparison that uses it fails and
  // shows that null.
  const auto map = [&](const std::string& folder) { return by_file["maps/" + folder + "/global.cfg"]; };
  // Nine maps written above into the installation, the two it was generated with, ModTown and
  // Zipped make 13; Huge is left out.
  EXPECT_EQ(maps.size(), 13U) << maps;
  EXPECT_EQ(map("Entries")["entry_points"],
            json::parse(R"x([{"index":0,"name":"A (1)"},{"index":1,"name":"B"},{"index":2,"name":"A (2)"}])x"));
  EXPECT_EQ(map("Objects")["entry_points"].size(), 3U) << map("Objects");
  for (const Years& y : years) EXPECT_EQ(map(y.folder)["year_span"], y.span) << y.folder;
  EXPECT_EQ(map("Depot")["hof"], "depot.hof");
  EXPECT_EQ(map("Described")["friendly"], "English friendly");
  EXPECT_EQ(map("Described")["description"], "About it");
  // `installed` is true for what comes from the content folder, as a folder or in a zip, and false
  // for the maps of the installation itself.
  EXPECT_EQ(map("ModTown")["installed"], true);
  EXPECT_EQ(map("Zipped")["installed"], true);
  EXPECT_EQ(map("Zipped")["entry_points"][0]["name"], "Z");
  EXPECT_EQ(map("Haselmark")["installed"], false);
  EXPECT_EQ(map("Haselmark")["name"], "Haselmark");

  // The second run reads no global file; the huge one is still not listed, and logged once in all.
  EXPECT_EQ(answer("maps"), maps);
  // The first run's events were already taken by opened() above, so this counts the second run
  // alone.
  EXPECT_EQ(watch.opened_named("global.cfg"), 0U);
  EXPECT_EQ(count(log_text(), "maps: " + huge.string() + " cannot be read ("), 1U) << log_text();
  // The path once, with the reason.
  EXPECT_EQ(count(log_text(),
                  "maps: " + huge.string() + " cannot be read (too large (3221225472 bytes)) - not listed\n"),
            1U);
  EXPECT_EQ(count(log_text(), ") - not listed\n"), 1U);

  // A touched tile of the map whose entry points come from its objects: that map is read again.
  fs::last_write_time(objects_folder / "tile_1_1.map",
                      fs::last_write_time(objects_folder / "tile_1_1.map") + std::chrono::seconds(5));
  // The tile's new time is a deliberate change to the installation, so the state to compare with
  // at the end is taken again.
  sealed();
  (void)watch.opened();  // the snapshot's own reads
  EXPECT_EQ(answer("maps"), maps);
  // Kept in a variable because both counts below need the same events and a second call would find
  // the queue empty. Together they show that the touched map was read and no other.
  const auto opened = watch.opened();
  EXPECT_EQ(std::count(opened.begin(), opened.end(), objects_folder / "global.cfg"), 1);
  EXPECT_EQ(std::count_if(opened.begin(), opened.end(), [](const fs::path& p) { return p.filename() == "global.cfg"; }),
            1);

  // Under DEU the English description is not taken.
  ruvo_testing::write_file(home_.path() / ".kelvara" / "settings.cfg", "language=DEU\n");
  const json german = answer("maps");
  for (const json& m : german) {
    if (m["file"] == "maps/Described/global.cfg") EXPECT_EQ(m["friendly"], "Own friendly");
  }
}

TEST_F(CliCatalog, AnInstallationInAnyLetterCase) {
  // One installation with a map, a bus and a weather file, and its copies
  // with the top folders in lower and in upper case.
  content::MapFolder town = map_named("Town");
  town.descriptions["ENG"] = {{"M\u00FCnchen"}, {"Stra\u00DFen"}};  // as a modern editor saves it
  content::write_map(game_, town);
  content::VehicleFolder bus;
  bus.folder = "Bus";
  bus.files["bus.bus"] = content::bus_text({.manufacturer = "Kelvara", .type_name = "City", .model = "m.cfg"});
  bus.files["m.cfg"] = content::model_text({.ctc = {{"Paints", "Paints"}}});
  bus.files["Paints/p.cti"] = content::paint_file_text({{"Red", {}}});
  content::write_vehicle_folder(game_, bus);
  content::write_weather(game_, "Fog.rwt", {.name = "Fog"});
  sealed();

  // The listings of the original are the measure for both copies. They are compared whole, so even
  // the `file` values must not follow the letter case on disk.
  json own;
  for (const char* listing : {"maps", "vehicles", "weather"}) own[listing] = answer(listing);
  // Town and the two maps every generated installation has here.
  EXPECT_EQ(own["maps"].size(), 3U) << own["maps"];
  EXPECT_EQ(own["vehicles"].size(), 1U) << own["vehicles"];
  EXPECT_EQ(own["weather"].size(), 1U) << own["weather"];
  for (const json& m : own["maps"]) {
    if (m["file"] == "maps/Town/global.cfg") EXPECT_EQ(m["friendly"], "M\u00FCnchen") << m;
  }
  for (const auto letters : {ruvo_testing::LetterCase::Lower, ruvo_testing::LetterCase::Upper}) {
    const fs::path copy = ruvo_testing::copy_installation(
        game_, t_ / (letters == ruvo_testing::LetterCase::Lower ? "lower" : "upper"), letters);
    // Replaces the fixture's RUVO_ROOT for this round only; leaving the loop body restores it.
    ScopedEnv copied("RUVO_ROOT", copy.string());
    for (const char* listing : {"maps", "vehicles", "weather"}) {
      EXPECT_EQ(answer(listing), own[listing]) << listing << " of " << copy.filename();
    }
  }
}

TEST_F(CliCatalog, NoGameFolderAndNoMaps) {
  // Unset, and the fresh home holds no remembered folder either, so the program has no root to
  // fall back on.
  ScopedEnv no_root("RUVO_ROOT", std::nullopt);
  const auto failed = run_app({"--cli", "maps"});
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.err, "error: no RUVO 2 folder configured (set it under Setup)\n");
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(run_app({"--cli", "weather"}).err, failed.err);

  // An installation whose two maps have folders where their global files belong.
  const fs::path bare = t_ / "Bare";
  ruvo_testing::make_installation(bare, ruvo_testing::InstallationSpec()
                                            .without("maps/Haselmark/global.cfg")
                                            .without("maps/Kossfeld-Nord/global.cfg"));
  // The name exists but is a folder, so a check for mere existence would list these maps. Nothing
  // to list is no failure: exit code 0, an empty array and one line in the log.
  fs::create_directories(bare / "maps/Haselmark/global.cfg");
  fs::create_directories(bare / "maps/Kossfeld-Nord/global.cfg");
  ScopedEnv bare_root("RUVO_ROOT", bare.string());
  const auto none = run_app({"--cli", "maps"});
  EXPECT_EQ(none.code, 0) << none.err;
  EXPECT_EQ(none.out, "[]\n");
  EXPECT_EQ(count(log_text(), " maps: nothing with a global.cfg found in "), 1U) << log_text();
}

TEST_F(CliCatalog, Weather) {
  // The second value is a strength out of 255: 128 gives 50% and 255 gives 100%. The first picks
  // the kind, and kind 3 reads as dry whatever its strength.
  content::write_weather(game_, "rain.rwt", {.precip = {"1", "128"}});
  content::write_weather(game_, "snow.rwt", {.precip = {"2", "255"}, .snow = true});
  content::write_weather(game_, "dry.rwt", {.precip = {"3", "100"}});
  // Only the cloud value -1 reads as "clear". The next two, "-" and "-2", come close to it and
  // must be passed on as they are.
  content::write_weather(game_, "clear.rwt", {.clouds = "-1\n0"});
  content::write_weather(game_, "minus.rwt", {.clouds = "-"});
  content::write_weather(game_, "two.rwt", {.clouds = "-2"});
  content::write_weather(game_, "#storm.rwt", {.temp = "12.3\n5"});
  const fs::path sunny = content::write_weather(game_, "sunny.rwt", {});
  content::write_bytes(content::dsc_path(sunny, "ENG"), content::dsc_bytes({{"<Sunny day>"}, {}}));
  // Neither this file nor the next, which has an extension but no name before it, may appear in
  // the listing.
  content::write_bytes(game_ / "Weather" / "readme.txt", "read me");
  content::write_weather(game_, ".rwt", {});
  content::write_weather(game_, "Hidden.rwt", {.name = "game"});
  sealed();
  // Differs from the installation's Hidden.rwt in letter case only, and still hides it: one entry,
  // under the content folder's spelling.
  content::write_weather(content_, "HIDDEN.RWT", {.fog = "40\n1"});
  const fs::path gone = content::write_weather(content_, "gone.rwt", {});

  const json list = answer("weather");
  std::map<std::string, json> by_file;
  for (const json& w : list) by_file[w["file"].get<std::string>()] = w;
  // The names are taken before the lookups below, which would add an entry for a missing file. The
  // map sorts by byte value: '#' first, then capitals, then small letters.
  const auto files = [&] {
    std::vector<std::string> out;
    for (const auto& [file, w] : by_file) out.push_back(file);
    return out;
  }();
  EXPECT_EQ(files, (std::vector<std::string>{"Weather/#storm.rwt", "Weather/HIDDEN.RWT", "Weather/clear.rwt",
                                             "Weather/dry.rwt", "Weather/gone.rwt", "Weather/minus.rwt",
                                             "Weather/rain.rwt", "Weather/snow.rwt", "Weather/sunny.rwt",
                                             "Weather/two.rwt"}));
  EXPECT_EQ(by_file["Weather/rain.rwt"]["precip"], "rain 50%");
  EXPECT_EQ(by_file["Weather/snow.rwt"]["precip"], "snow 100%");
  EXPECT_EQ(by_file["Weather/snow.rwt"]["snow"], true);
  EXPECT_EQ(by_file["Weather/dry.rwt"]["precip"], "dry");
  EXPECT_EQ(by_file["Weather/clear.rwt"]["clouds"], "clear");
  EXPECT_EQ(by_file["Weather/minus.rwt"]["clouds"], "-");
  EXPECT_EQ(by_file["Weather/two.rwt"]["clouds"], "-2");
  EXPECT_EQ(by_file["Weather/#storm.rwt"]["name"], "storm");
  // 12.3 is held as a 32-bit float; widened to double for the JSON it prints as
  // 12.300000190734863.
  EXPECT_EQ(by_file["Weather/#storm.rwt"]["temp"].dump(), "12.300000190734863");
  EXPECT_EQ(by_file["Weather/sunny.rwt"]["name"], "Sunny day");
  EXPECT_EQ(by_file["Weather/HIDDEN.RWT"]["fog_m"], 40.0);
  EXPECT_EQ(by_file["Weather/HIDDEN.RWT"]["installed"], true);
  EXPECT_EQ(by_file["Weather/rain.rwt"]["installed"], false);

  const fs::path index = home_.path() / ".kelvara" / "cache" / "content-index.json";
  // Reads the index from disk at each call, so it shows what the last run left there. It parses
  // with exceptions on, so an index still broken after a run fails the test.
  const auto weather_keys = [&] {
    std::vector<std::string> out;
    const json stored = json::parse(ruvo_testing::read_file(index));
    for (const auto& [key, e] : stored["entries"].items()) {
      if (key.starts_with("wx2|")) out.push_back(key);
    }
    return out;
  };
  EXPECT_EQ(weather_keys().size(), 10U);
  // A file that is gone must leave the index too, not just the listing; otherwise the index would
  // keep entries for files long deleted.
  fs::remove(gone);
  EXPECT_EQ(answer("weather").size(), 9U);
  const auto keys = weather_keys();
  EXPECT_EQ(keys.size(), 9U);
  EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](const std::string& k) { return k.ends_with("gone.rwt"); }), 0);

  // A content index of garbage is computed again, never fatal.
  ruvo_testing::write_file(index, "{\"version\":");
  EXPECT_EQ(answer("weather").size(), 9U);
  EXPECT_EQ(weather_keys().size(), 9U);
}

}  // namespace
