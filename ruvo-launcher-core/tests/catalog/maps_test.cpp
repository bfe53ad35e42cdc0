/*
 * Pins down the map listing: which folders of the content folder and the installation appear, in
 * what order and under which path, and how a record is put together from the global file, the AI
 * lists, the descriptions and the map's objects. Records are kept in an index on disk and reused
 * until a file they came from changes. Several tests therefore change files and then call
 * restart(), which drops what the process remembers but leaves the index in place.
 */
#include "ruvo_launcher_lib/catalog/maps.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "catalog/catalog_home.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_testing/log_capture.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using namespace ruvo_launcher_lib;

class MapListing : public CatalogHome {
 protected:
  // The listing, which must succeed, by map folder name.
  std::map<std::string, MapInfo> listed() {
    auto maps = list_maps();
    EXPECT_TRUE(maps) << (maps ? "" : ruvo_cfg::err(maps.error()));
    std::map<std::string, MapInfo> out;
    if (maps) {
      for (MapInfo& m : *maps) {
        // Cuts off "maps/" (5 characters) and "/global.cfg" (11): "maps/Town/global.cfg" has 20,
        // which leaves the 4 of "Town".
        const std::string folder = m.file.substr(5, m.file.size() - 5 - 11);
        // The folder name is copied out before the record is moved. If two records had the same
        // folder, the first would stay.
        out.emplace(folder, std::move(m));
      }
    }
    return out;
  }
  // Keeps the order of the listing, which the map returned by listed() loses. A failed listing
  // gives an empty list here without failing the test by itself.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    auto maps = list_maps();
    if (maps) {
      for (const MapInfo& m : *maps) out.push_back(m.name);
    }
    return out;
  }
  content::MapFolder plain(std::string folder, std::string name) {
    content::MapFolder m;
    m.folder = std::move(folder);
    m.global.name = std::move(name);
    // With an entry point listed in the global file, the map's tiles and objects are not needed
    // for it.
    m.global.entry_points = {{0, 1, 0, "Depot"}};
    return m;
  }
};

TEST_F(MapListing, RecordsOfTheMapFiles) {
  content::MapFolder m;
  m.folder = "Town";
  m.global.name = "  Town  ";
  m.global.friendly_name = " Old Town ";
  m.global.description = {"From the global file."};
  m.global.years = std::pair(1990, 0);
  m.global.transport = {"trolleybus", "bus"};
  // Names are trimmed and then numbered only where they repeat: the two A become "A (1)" and "A
  // (2)", B stays as it is, and the two empty names become " (1)" and " (2)".
  m.global.entry_points = {{0, 1, 0, " A "}, {1, 2, 0, "B"}, {2, 3, 0, "A"}, {3, 4, 0, ""}, {4, 5, 0, ""}};
  // The map's HOF comes from the first depot group that names one: Cars is no depot, and the
  // second group's HOF is empty, so the third decides.
  m.ailists = std::vector<content::AiGroupSpec>{
      {"Cars", "Hofs\\first.hof", false, {"car.bus"}, {}},
      {"Empty depot", "", true, {"a.bus"}, {}},
      {"Depot", "Hofs\\depot.hof", true, {"a.bus"}, {}},
  };
  content::write_map(content, m);
  content::write_map(game, plain("Haselmark", ""));  // no name: its folder's
  installation_done();

  const auto maps = listed();
  const MapInfo& town = maps.at("Town");
  EXPECT_EQ(town.name, "Town");
  EXPECT_EQ(town.friendly, "Old Town");
  EXPECT_EQ(town.description, "From the global file.");
  EXPECT_EQ(town.file, "maps/Town/global.cfg");
  EXPECT_EQ(town.entry_points,
            (std::vector<EntryInfo>{{0, "A (1)"}, {1, "B"}, {2, "A (2)"}, {3, " (1)"}, {4, " (2)"}}));
  EXPECT_EQ(town.hof, "Hofs\\depot.hof");
  EXPECT_TRUE(town.installed);
  EXPECT_EQ(town.year_span, std::pair(1990, 2147483647));
  // The order differs from the one written in the global file.
  EXPECT_EQ(town.transport, (std::vector<std::string>{"bus", "trolleybus"}));

  const MapInfo& haselmark = maps.at("Haselmark");
  EXPECT_EQ(haselmark.name, "Haselmark");
  // Only maps from the content folder count as installed; this one lies in the game folder.
  EXPECT_FALSE(haselmark.installed);
  EXPECT_TRUE(haselmark.transport.empty());
  EXPECT_FALSE(haselmark.year_span);
  EXPECT_EQ(haselmark.hof, "");
  // The installation's other map has a global file of no keywords at all.
  EXPECT_EQ(maps.at("Kossfeld-Nord").entry_points, std::vector<EntryInfo>{});
}

TEST_F(MapListing, YearSpans) {
  struct Case {
    std::optional<std::pair<std::int32_t, std::int32_t>> years;
    std::optional<std::pair<std::int32_t, std::int32_t>> span;
  };
  // A bound of zero or less counts as not given and leaves that side open, and so does an end
  // before the start: 2005 to 1990 becomes 2005 without end. With neither bound there is no span.
  // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit int.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {std::pair(1990, 0), std::pair(1990, 2147483647)},
      {std::pair(0, 2005), std::pair(-2147483647 - 1, 2005)},
      {std::pair(2005, 1990), std::pair(2005, 2147483647)},
      {std::pair(0, 0), std::nullopt},
      {std::pair(-5, -1), std::nullopt},
  };
  for (const Case& c : cases) {
    content::MapFolder m = plain("Years", "Years");
    m.global.years = c.years;
    const fs::path folder = content::write_map(t / "loose", m);
    // Reads the folder directly, without the listing and its index, so each pass can overwrite the
    // same map and still get a fresh record.
    EXPECT_EQ(read_map(folder, "Years", "ENG").first->year_span, c.span);
  }
}

TEST_F(MapListing, FoldersAcrossTheRoots) {
  // The content folder's copy has no global file: the installation's is read,
  // under the name the first root writes.
  fs::create_directories(content / "maps" / "HASELMARK");
  content::write_map(game, plain("Haselmark", "From the game"));
  // Has the same name as the installation's Kossfeld-Nord apart from case, so the two are one map
  // and the content folder's is taken.
  content::write_map(content, plain("kossfeld-nord", "From C"));
  fs::create_directories(content / "maps" / ".hidden");
  content::write_map(content, plain(".hidden", "Hidden"));
  installation_done();

  auto maps = list_maps();
  ASSERT_TRUE(maps);
  // Haselmark and Kossfeld-Nord exist in both roots but count once each, and the folder starting
  // with a dot is passed over.
  ASSERT_EQ(maps->size(), 2U);
  EXPECT_EQ((*maps)[0].name, "From the game");
  EXPECT_EQ((*maps)[0].file, "maps/HASELMARK/global.cfg");
  // The path is spelled as in the content folder, but the file that was read is the
  // installation's, and that decides this flag.
  EXPECT_FALSE((*maps)[0].installed);
  EXPECT_EQ((*maps)[1].name, "From C");
  EXPECT_EQ((*maps)[1].file, "maps/kossfeld-nord/global.cfg");
  EXPECT_TRUE((*maps)[1].installed);
}

TEST_F(MapListing, LooksAtTheLauncherSettingsOncePerListing) {
  // Every look at the content folder reads launcher.json; a listing looks once,
  // so reading 40 more maps opens it no more often, with the same answers.
  ASSERT_TRUE(save_config(Config{game.string(), "", ""}));
  content::write_map(content, plain("Own", "Own"));
  const auto opens_of_one_listing = [&] {
    restart();  // a fresh process each time, the new maps read from their files
    // Set up after the restart, so that only the opens of the listing itself are counted.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Closes watched too: the queue merges an event with an identical one before it.
    EXPECT_GE(::inotify_add_watch(fd, config_path().c_str(), IN_OPEN | IN_CLOSE), 0);
    const auto maps = listed();
    alignas(inotify_event) char buf[1 << 16];
    std::size_t opens = 0;
    // The listing has finished, so its events are already queued. The descriptor does not block:
    // once the queue is empty, read returns -1 and the loop ends.
    for (ssize_t n = 0; (n = ::read(fd, buf, sizeof buf)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        opens += (e->mask & IN_OPEN) != 0 ? 1 : 0;
        // Events vary in length: a fixed head and then len bytes of name, so the next one starts
        // after both.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    ::close(fd);
    EXPECT_TRUE(maps.at("Own").installed);
    EXPECT_FALSE(maps.at("Haselmark").installed);
    return opens;
  };
  const std::size_t with_few = opens_of_one_listing();
  for (int i = 0; i < 40; ++i) content::write_map(content, plain("Many " + content::num(std::int64_t{i}), "Many"));
  EXPECT_EQ(opens_of_one_listing(), with_few);
  // Guards the comparison above: if the watch saw nothing, both counts would be 0 and equal.
  EXPECT_GE(with_few, 1U);
}

TEST_F(MapListing, DescriptionsInTheContentLanguage) {
  content::MapFolder m = plain("Town", "Town");
  m.global.friendly_name = "Friendly";
  m.global.description = {"Own text"};
  m.descriptions["ENG"] = {{"English Town"}, {"English text"}};
  content::write_map(content, m);
  // There is no French description, so the English one is used. German does not fall back to it
  // but to the texts of the global file.
  speak("FRA");
  EXPECT_EQ(listed().at("Town").friendly, "English Town");
  EXPECT_EQ(listed().at("Town").description, "English text");
  speak("DEU");
  EXPECT_EQ(listed().at("Town").friendly, "Friendly");
  EXPECT_EQ(listed().at("Town").description, "Own text");

  // A description for the language, added later, is seen at the next listing.
  content::write_bytes(content::dsc_path(content / "maps/Town/global.cfg", "DEU"), content::dsc_bytes({{"Stadt"}, {}}));
  EXPECT_EQ(listed().at("Town").friendly, "Stadt");
  // The new description has a title but no text; each of the two falls back on its own.
  EXPECT_EQ(listed().at("Town").description, "Own text");
}

TEST_F(MapListing, DescriptionsInUtf8AndInLatin1) {
  // A mod's description saved by a modern editor, in the content folder and in
  // an archive; the installation's in the old single-byte code page.
  content::MapFolder mod = plain("Mod", "Mod");
  mod.descriptions["ENG"] = {{"M\u00FCnchen"}, {"Stra\u00DFen \u2013 alle"}};
  content::write_map(content, mod);
  ruvo_testing::ZipWriter()
      .stored("maps/Zipped/global.cfg", content::global_text({.name = "Zipped", .entry_points = {{0, 1, 0, "Z"}}}))
      .stored("maps/Zipped/global_ENG.dsc", content::dsc_bytes({{"\u00C9vora"}, {}}))
      .write(content / "Archives" / "pack.zip");
  content::MapFolder old = plain("Old", "Old");
  // In this code page the letter is the single byte F6, while UTF-8 writes it as C3 B6. F6 before
  // an "l" is not valid UTF-8, so the two encodings can be told apart.
  old.descriptions["ENG"] = {{"K\u00F6ln"}, {}, content::Encoding::Windows1252};
  content::write_map(game, old);
  installation_done();

  const auto maps = listed();
  EXPECT_EQ(maps.at("Mod").friendly, "M\u00FCnchen");
  EXPECT_EQ(maps.at("Mod").description, "Stra\u00DFen \u2013 alle");
  EXPECT_EQ(maps.at("Zipped").friendly, "\u00C9vora");
  EXPECT_EQ(maps.at("Old").friendly, "K\u00F6ln");
}

TEST_F(MapListing, KeptUntilAFileItCameFromChanges) {
  content::MapFolder listed_points = plain("Listed", "Listed A");
  listed_points.global.tiles = content::square_of_tiles(1);
  listed_points.tiles["tile_0_0.map"] = content::town_tile(2000, 1, true);
  content::MapFolder from_objects;
  from_objects.folder = "Objects";
  from_objects.global.name = "Objects A";
  from_objects.global.tiles = content::square_of_tiles(2);
  // Only tile_1_1.map gets the object with an entry point, so exactly one is found. The other
  // tiles still count as files the record came from.
  for (const auto& tile : from_objects.global.tiles) {
    from_objects.tiles[tile.file] = content::town_tile(2000, 2, tile.file == "tile_1_1.map");
  }
  content::write_town_objects(content);
  const fs::path listed_folder = content::write_map(content, listed_points);
  const fs::path objects_folder = content::write_map(content, from_objects);

  auto first = listed();
  EXPECT_EQ(first.at("Objects").entry_points, (std::vector<EntryInfo>{{0, "label"}}));
  // The tile of this map has such an object too, but the list in the global file takes precedence.
  EXPECT_EQ(first.at("Listed").entry_points, (std::vector<EntryInfo>{{0, "Depot"}}));

  // A changed global file of the same time and length is not read again...
  const auto rename = [](const fs::path& folder, std::string_view from, std::string_view to) {
    std::string text = ruvo_testing::read_file(folder / "global.cfg");
    // Both names have the same length, so the file size stays the same. The old name must be in
    // the text, or replace would throw.
    text.replace(text.find(from), from.size(), to);
    rewrite_unseen(folder / "global.cfg", text);
  };
  rename(listed_folder, "Listed A", "Listed B");
  rename(objects_folder, "Objects A", "Objects B");
  restart();
  // The old names after a restart show that the records came from the index on disk and not from
  // memory.
  EXPECT_EQ(names(), (std::vector<std::string>{"Haselmark", "Kossfeld-Nord", "Listed A", "Objects A"}));
  // ...until a tile of the map whose entry points come from its objects changes;
  // the tiles of a map that lists its entry points do not count.
  touch_later(objects_folder / "tile_0_1.map");
  touch_later(listed_folder / "tile_0_0.map");
  // Reading Objects again brings in the rename made earlier, while Listed keeps its old name
  // although its tile was touched as well.
  EXPECT_EQ(names(), (std::vector<std::string>{"Haselmark", "Kossfeld-Nord", "Listed A", "Objects B"}));

  // ...or until the object file the entry points came from loses its "[entrypoint]".
  const fs::path stop = content / "Sceneryobjects" / "Stops" / "stop.sco";
  ASSERT_TRUE(fs::is_regular_file(stop));
  ruvo_testing::write_file(stop, content::scenery_object_text(false));
  // Moves the time on clearly, since a write soon after the first could leave the same time stamp.
  touch_later(stop);
  restart();
  EXPECT_EQ(listed().at("Objects").entry_points, std::vector<EntryInfo>{});
}

TEST_F(MapListing, UnreadableMapsAreLoggedOnceAndLeftOut) {
  const fs::path huge = content / "maps" / "Huge" / "global.cfg";
  ruvo_testing::write_file(huge, "");
  // Sets the size without writing any data; 3 shifted by 30 bits is the 3221225472 bytes of the
  // message.
  fs::resize_file(huge, 3ULL << 30);
  fs::create_directories(content / "maps" / "Folder" / "global.cfg");  // a folder where the file belongs
  {
    ruvo_testing::LogCapture log;
    EXPECT_EQ(names(), (std::vector<std::string>{"Haselmark", "Kossfeld-Nord"}));
    restart();
    EXPECT_EQ(names(), (std::vector<std::string>{"Haselmark", "Kossfeld-Nord"}));
    // Two listings with a restart between them give one line, so what was already logged outlasts
    // the restart. The folder named global.cfg is left out without a message.
    ASSERT_EQ(log.texts().size(), 1U);
    // The path once, with the reason.
    EXPECT_EQ(log.texts()[0], "maps: " + huge.string() + " cannot be read (too large (3221225472 bytes)) - not listed");
  }
  // Without a capture the line goes to launcher.log.
  fs::resize_file(huge, (3ULL << 30) + 1);
  // The file is one byte longer now and so counts as changed, which is why it is logged once more.
  EXPECT_EQ(names().size(), 2U);
  EXPECT_EQ(logged("maps: " + huge.string() + " cannot be read"), 1U);
}

TEST_F(MapListing, AMapInAnArchiveAndAGarbageIndex) {
  ruvo_testing::ZipWriter()
      .stored("maps/Zipped/global.cfg", content::global_text({.name = "Zipped", .entry_points = {{0, 1, 0, "Z"}}}))
      .write(content / "Archives" / "pack.zip");
  // An index that cannot be parsed must not make the listing fail: the maps are read from their
  // files and the index is replaced.
  ruvo_testing::write_file(index::store_path(), "garbage{");
  const auto maps = listed();
  ASSERT_TRUE(maps.contains("Zipped"));
  EXPECT_TRUE(maps.at("Zipped").installed);
  EXPECT_EQ(maps.at("Zipped").entry_points, (std::vector<EntryInfo>{{0, "Z"}}));
  EXPECT_NE(ruvo_testing::read_file(index::store_path()), "garbage{") << "recomputed and written";
}

TEST_F(MapListing, NothingToListAndNoGameFolder) {
  // An installation whose two maps have folders where their global files belong.
  const fs::path bare = t / "Bare";
  // The global files are left out from the start, because a folder cannot be created where a file
  // of that name exists.
  ruvo_testing::make_installation(bare, ruvo_testing::InstallationSpec()
                                            .without("maps/Haselmark/global.cfg")
                                            .without("maps/Kossfeld-Nord/global.cfg"));
  fs::create_directories(bare / "maps/Haselmark/global.cfg");
  fs::create_directories(bare / "maps/Kossfeld-Nord/global.cfg");
  {
    ruvo_testing::ScopedEnv bare_root("RUVO_ROOT", bare.string());
    restart();
    auto none = list_maps();
    ASSERT_TRUE(none) << ruvo_cfg::err(none.error());
    EXPECT_TRUE(none->empty());
    // The numbers count what lies in each maps folder, not the maps listed: two folders were seen,
    // but neither has a global file.
    EXPECT_EQ(logged("maps: nothing with a global.cfg found in " + (content / "maps").string() + " (0 entries), " +
                     (bare / "maps").string() + " (2 entries)\n"),
              1U);
  }
  // Unsets the variable. The remembered answer and what the process knows have to go as well, or a
  // root would still be found.
  ruvo_testing::ScopedEnv no_root("RUVO_ROOT", std::nullopt);
  fs::remove(home_.path() / ".kelvara-root");  // where the last search left its answer
  restart();
  const auto failed = list_maps();
  // Having no root is an error, unlike a root without maps, which gives an empty list.
  ASSERT_FALSE(failed);
  EXPECT_EQ(ruvo_cfg::err(failed.error()), "no RUVO 2 folder configured (set it under Setup)");
}

}  // namespace
