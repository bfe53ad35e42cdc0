/*
 * Checks the index that keeps computed catalog records between runs, and the stamps that decide
 * whether a record still holds. cached() returns a stored value while the caller's stamp and the
 * files it depends on are unchanged, and otherwise runs the given function. save() writes the
 * store to one JSON file, which the next process reads. The fixture counts the computations, and
 * restart() clears the store in memory, so a test can tell an answer from the file from a new one.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/catalog/catalog_records.hpp"
#include "ruvo_launcher_lib/content/index.hpp"
#include "ruvo_testing/zip_writer.hpp"

using namespace ruvo_launcher_lib;
using namespace ruvo_launcher_lib::index;
using ruvo_testing::TempDir;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

namespace {

// Moves the time on from the file's own time, not from now, so the change shows even if the test
// runs within one tick of the clock.
void touch_later(const fs::path& p, int seconds) {
  fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(seconds));
}

// The index's own test record: any JSON object, kept whole, so that these
// tests do not depend on the catalog's read rules.
struct IndexTestRecord {
  nlohmann::json fields = nlohmann::json::object();
};

}  // namespace

namespace ruvo_launcher_lib::index {
// Has to be declared in the library's namespace and before the first use of cached() with this
// type, or the compiler would not pick it.
template <>
struct IndexValue<IndexTestRecord> {
  static nlohmann::json to_json(const IndexTestRecord& r) { return r.fields; }
  static std::optional<IndexTestRecord> from_json(const nlohmann::json& j) {
    // nullopt means the stored value cannot be used, which makes cached() compute it again.
    if (!j.is_object()) return std::nullopt;
    return IndexTestRecord{j};
  }
};
}  // namespace ruvo_launcher_lib::index

class ContentIndex : public CoreHome {
 protected:
  // A map record computed by counting calls, depending on one file.
  std::optional<IndexTestRecord> map(const std::string& key, std::uint64_t stamp, const fs::path& dep) {
    // The function runs on a miss alone and returns the value together with the files it depends
    // on. Each test reads hits and misses off the counter.
    return cached<std::optional<IndexTestRecord>>(key, stamp, [&] {
      ++computed;
      return std::pair(std::optional<IndexTestRecord>(IndexTestRecord{{{"name", key}}}), std::vector<fs::path>{dep});
    });
  }
  // Forgets the store in memory, as a new launcher process would start.
  static void restart() { reset_store_for_tests(); }

  // restart() does not reset this; a test either sets it to 0 itself or expects the running total.
  int computed = 0;
};

TEST(Stamp, SipHashMatchesTheReferenceVectors) {
  // SipHash-2-4, key 00..0f: the published outputs for the empty message and 00..0e.
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  SipHasher<2, 4> empty(k0, k1);
  EXPECT_EQ(empty.finish(), 0x726fdb47dd0e0e31ULL);
  SipHasher<2, 4> fifteen(k0, k1);
  // Fifteen single bytes fill one 8-byte word and leave a tail of 7, so this also shows that the
  // way the input is split does not change the hash.
  for (char c = 0; c < 15; ++c) fifteen.write(std::string_view(&c, 1));  // fed byte by byte
  EXPECT_EQ(fifteen.finish(), 0xa129ca6149be45e5ULL);
}

TEST(Stamp, EqualPathsHashEqually) {
  auto of = [](const char* p) {
    StampHasher h;
    h.write_path(p);
    return h.finish();
  };
  // Doubled slashes, a closing slash and "." do not count, but the borders between the parts do:
  // /a/b and /ab differ.
  EXPECT_EQ(of("/a/b"), of("/a//b/"));
  EXPECT_EQ(of("/a/b"), of("/a/./b"));
  EXPECT_NE(of("/a/b"), of("/ab"));
  EXPECT_NE(of("/a/b"), of("/a/b/c"));
}

TEST_F(ContentIndex, StampsFollowTimesSizesAndListings) {
  TempDir t;
  write_file(t / "f" / "one.cfg", "1");
  const fs::path file = t / "f" / "one.cfg";
  const fs::path folder = t / "f";
  // The stamp functions take a span; this views the single path as a list of one without copying
  // it.
  const std::uint64_t f0 = files_stamp(std::span(&file, 1));
  const std::uint64_t d0 = folder_stamp(std::span(&folder, 1));
  write_file(file, "12");
  fs::last_write_time(file, fs::last_write_time(file));  // keep the test independent of the clock
  EXPECT_NE(files_stamp(std::span(&file, 1)), f0) << "a new size";
  // No name was added to the folder; its stamp changes because it takes in the files it holds.
  EXPECT_NE(folder_stamp(std::span(&folder, 1)), d0);

  // A missing file has the time 0 rather than an error, so appearing or vanishing is itself a
  // change.
  EXPECT_EQ(mtime_ns(t / "missing"), 0u);
  // A folder that cannot be listed still changes with its own time.
  const fs::path dangling = t / "dangling";
  // A link to nowhere cannot be listed, and the second path does not exist at all. Their stamps
  // still differ through their paths.
  fs::create_symlink(t / "nowhere", dangling);
  const std::uint64_t gone = folder_stamp(std::span(&dangling, 1));
  const fs::path other = t / "dangling2";
  EXPECT_NE(folder_stamp(std::span(&other, 1)), gone) << "its path counts";
}

TEST_F(ContentIndex, MtimeInsideAMountedArchiveIsTheArchiveFiles) {
  TempDir t;
  const fs::path zip = t / "pack.zip";
  ruvo_testing::ZipWriter().stored("Vehicles/Bus/Bus.bus", "x").write(zip);
  ASSERT_TRUE(ruvo_cfg::vfs::mount_zip(zip));
  EXPECT_EQ(mtime_ns(zip / "Vehicles" / "Bus" / "Bus.bus"), mtime_ns(zip));
  // Rules out that the two times above agree merely because both are 0.
  EXPECT_NE(mtime_ns(zip), 0u);
}

TEST_F(ContentIndex, CachedValueHoldsUntilAStampOrADependencyChanges) {
  TempDir t;
  write_file(t / "global.cfg", "x");
  EXPECT_EQ(map("map|a", 1, t / "global.cfg")->fields["name"], "map|a");
  // The same key, stamp and dependency again: answered from the store, so the counter stays at 1.
  EXPECT_EQ(map("map|a", 1, t / "global.cfg")->fields["name"], "map|a");
  EXPECT_EQ(computed, 1);
  map("map|a", 2, t / "global.cfg");
  EXPECT_EQ(computed, 2) << "the caller's stamp changed";
  touch_later(t / "global.cfg", 5);
  map("map|a", 2, t / "global.cfg");
  EXPECT_EQ(computed, 3) << "a dependency changed";

  // Survives a restart through the file.
  save("map|", std::vector<std::string>{"map|a"});
  restart();
  map("map|a", 2, t / "global.cfg");
  // Still 3 after the restart: the stamp read from the file matches the unchanged dependency.
  EXPECT_EQ(computed, 3);
}

TEST_F(ContentIndex, FileIsCompactAndWrittenOnlyWithChanges) {
  TempDir t;
  write_file(t / "dep", "x");
  map("map|a", 1, t / "dep");
  EXPECT_FALSE(fs::exists(store_path())) << "nothing is written before save";
  // nullopt in place of a key list saves without pruning.
  save("map|", std::nullopt);
  const std::string text = read_file(store_path());
  EXPECT_TRUE(text.starts_with(R"({"version":4,"entries":{"map|a":{"stamp":)")) << text;
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_FALSE(fs::exists(store_path().parent_path() / "content-index.json.tmp"));

  const auto written = fs::last_write_time(store_path());
  // Set back by an hour so that a needless rewrite would show, however coarse the file system's
  // clock is.
  fs::last_write_time(store_path(), written - std::chrono::hours(1));
  save("map|", std::nullopt);
  EXPECT_EQ(fs::last_write_time(store_path()), written - std::chrono::hours(1)) << "no changes, no write";

  // A change replaces the file whole: a second name of the old file keeps the old text.
  fs::create_hard_link(store_path(), t / "old-index");
  map("map|b", 1, t / "dep");
  save("map|", std::nullopt);
  EXPECT_EQ(read_file(t / "old-index"), text);
  EXPECT_NE(read_file(store_path()), text);
}

TEST_F(ContentIndex, APathThatIsNotUtf8CostsOnlyItsOwnEntry) {
  TempDir t;
  write_file(t / "dep", "x");
  // The byte E9 on its own is not valid UTF-8. By default nlohmann's dump() throws on such text,
  // so without special care one odd path would cost the whole index.
  const fs::path odd = t / "caf\xE9.cfg";  // a Latin-1 name, as old game content has
  write_file(odd, "x");
  map("map|a", 1, t / "dep");
  map("map|odd", 1, odd);
  save("map|", std::nullopt);
  ASSERT_TRUE(fs::exists(store_path())) << "the other entries are still written";
  restart();
  computed = 0;
  map("map|a", 1, t / "dep");
  EXPECT_EQ(computed, 0);
  map("map|odd", 1, odd);
  EXPECT_EQ(computed, 1) << "its stored path no longer names the file, so it is computed again";
}

TEST_F(ContentIndex, SavePrunesOnlyItsPrefix) {
  TempDir t;
  write_file(t / "dep", "x");
  for (const char* key : {"map|a", "map|b", "wx2|a"}) map(key, 1, t / "dep");
  // An entry with another prefix and another value type, to show that pruning map| leaves both
  // kinds of strangers alone.
  cached<std::vector<VehicleInfo>>("bus4|a", 1, [] { return std::pair(std::vector<VehicleInfo>{}, std::vector<fs::path>{}); });
  // map|a is dropped because it has the prefix and is not in the list; wx2|a and bus4|a are not
  // looked at.
  save("map|", std::vector<std::string>{"map|b"});
  const nlohmann::json stored = nlohmann::json::parse(read_file(store_path()));
  std::vector<std::string> keys;
  for (const auto& [k, v] : stored["entries"].items()) keys.push_back(k);
  // The keys come out sorted since nlohmann::json keeps object members in key order, not in the
  // order of writing.
  EXPECT_EQ(keys, (std::vector<std::string>{"bus4|a", "map|b", "wx2|a"}));
}

TEST_F(ContentIndex, UnusableFilesAreIgnoredAndReplacedAtTheNextSave) {
  TempDir t;
  write_file(t / "dep", "x");
  const std::string good = R"({"version":4,"entries":{"map|a":{"stamp":1,"deps":[],"value":null}}})";
  // One defect each, such as another version, a missing or repeated field, a wrong type, text
  // after the end, half a file, or nesting deep enough to exhaust a parser that recurses without a
  // limit.
  const std::string cases[] = {
      R"({"version":3,"entries":{"map|a":{"stamp":1,"deps":[],"value":null}}})",
      R"({"version":4,"entries":{"map|a":{"stamp":1,"deps":[]}}})",
      R"({"version":4,"entries":{"map|a":{"stamp":1,"stamp":1,"deps":[],"value":null}}})",
      R"({"version":4,"entries":{"map|a":{"stamp":"1","deps":[],"value":null}}})",
      R"({"version":4,"entries":{"map|a":{"stamp":-1,"deps":[],"value":null}}})",
      R"({"version":4,"entries":{"map|a":{"stamp":1,"deps":[7],"value":null}}})",
      R"({"version":4,"entries":{"map|a":[1,[]]}})",
      R"({"version":4,"entries":[]})",
      R"({"version":4,"entries":{"map|a":{"stamp":1,"deps":[],"value":null}}} {})",
      good.substr(0, good.size() / 2),
      std::string(100000, '['),
      "",
  };
  for (const std::string& text : cases) {
    // The store must be forgotten before each case, or the text just written would never be read.
    restart();
    write_file(store_path(), text);
    computed = 0;
    map("map|b", 1, t / "dep");
    // The prefix matches no entry and nothing is pruned, yet map|b is written: a save covers the
    // whole store.
    save("other|", std::nullopt);
    const nlohmann::json stored = nlohmann::json::parse(read_file(store_path()));
    EXPECT_EQ(stored["entries"].size(), 1u) << text;  // only the new entry: the old file was ignored
  }

  // An unusable file without changes is left as it is.
  restart();
  write_file(store_path(), "garbage");
  // Nothing was computed since the restart, so there is no change to write and the unusable text
  // survives.
  save("map|", std::nullopt);
  EXPECT_EQ(read_file(store_path()), "garbage");
}

TEST_F(ContentIndex, AcceptedForms) {
  TempDir t;
  write_file(t / "dep", "x");
  map("map|a", 1, t / "dep");
  save("map|", std::nullopt);
  const nlohmann::json stored = nlohmann::json::parse(read_file(store_path()));
  // Taken from a real save, so the entry written by hand below passes as current while the
  // dependency is untouched.
  const std::uint64_t stamp = stored["entries"]["map|a"]["stamp"];
  const std::string dep = (t / "dep").string();
  // Fields in any order, unknown keys, records as arrays, a repeated entry key keeps the later one.
  const std::string text = fmt::format(
      R"( {{"entries":{{"map|a":{{"stamp":0,"deps":[],"value":{{}}}},"map|a":[{},["{}"],{{"name":"from file"}}],)"
      R"("wx2|x":{{"value":null,"junk":1,"deps":[],"stamp":0}}}},"version":4,"other":[]}} )",
      stamp, dep);
  restart();
  write_file(store_path(), text);
  computed = 0;
  // The first map|a has stamp 0 and would have been computed again; the name shows that the later
  // one was kept.
  EXPECT_EQ(map("map|a", 1, t / "dep")->fields["name"], "from file");
  EXPECT_EQ(computed, 0);

}

TEST_F(ContentIndex, NullReadsBackAsAnAbsentValueButNotAsAList) {
  // A stored stamp combines the caller's stamp with that of the dependencies. Building it for
  // stamp 1 and no dependencies makes both entries current, so the value alone decides what
  // happens.
  const std::uint64_t stamp = combine(1, deps_stamp({}));
  write_file(store_path(), fmt::format(R"({{"version":4,"entries":{{"map|n":{{"stamp":{0},"deps":[],"value":null}},)"
                                       R"("bus4|n":{{"stamp":{0},"deps":[],"value":null}}}}}})",
                                       stamp));
  auto absent = cached<std::optional<MapInfo>>("map|n", 1, [&] {
    ++computed;
    return std::pair(std::optional<MapInfo>(MapInfo{}), std::vector<fs::path>{});
  });
  // For an optional, null is a real answer ("nothing there"), so the function is not run.
  EXPECT_FALSE(absent.has_value());
  EXPECT_EQ(computed, 0);
  auto list = cached<std::vector<VehicleInfo>>("bus4|n", 1, [&] {
    ++computed;
    return std::pair(std::vector<VehicleInfo>{VehicleInfo{}}, std::vector<fs::path>{});
  });
  // For a list, null is no valid value: the entry is dropped despite its matching stamp, and the
  // computed list of one is returned.
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(computed, 1);
}

TEST_F(ContentIndex, ContentStampFollowsTheContent) {
  TempDir t;
  EXPECT_EQ(content_stamp({}, std::nullopt), content_stamp({}, std::nullopt));
  EXPECT_EQ(content_stamp({}, std::nullopt).size(), 16u);

  const fs::path root = t / "content";
  write_file(root / "maps" / "Town" / "global.cfg", "x");
  write_file(root / "Vehicles" / "Bus" / "Bus.bus", "x");
  fs::create_directories(root / "Weather");
  const std::vector<fs::path> roots{root};
  std::string last = content_stamp(roots, root / "Mods");
  // Each call also moves the baseline, so an expectation covers just what happened since the call
  // before it. Adding or removing a call shifts the meaning of the next one.
  auto changed = [&] {
    const std::string now = content_stamp(roots, root / "Mods");
    const bool differs = now != last;
    last = now;
    return differs;
  };
  EXPECT_FALSE(changed());
  write_file(root / "Weather" / "rain.cfg", "x");
  EXPECT_TRUE(changed()) << "a file added to Weather";
  touch_later(root / "maps" / "Town" / "global.cfg", 5);
  EXPECT_TRUE(changed()) << "a map's global.cfg touched";
  fs::rename(root / "Vehicles" / "Bus", root / "Vehicles" / "Coach");
  EXPECT_TRUE(changed()) << "a vehicle folder renamed";
  // The inbox is given as a path of its own and does not exist until this line creates it.
  write_file(root / "Mods" / "waiting" / "addon.zip", "x");
  EXPECT_TRUE(changed()) << "the inbox's waiting folder";
  // Values cached for the first time are no change of content, whenever the
  // stamp first looks at their files; a later change of those files is one.
  write_file(t / "dep", "x");
  write_file(t / "dep2", "x");
  map("map|a", 1, t / "dep");
  EXPECT_FALSE(changed()) << "a value cached";
  EXPECT_FALSE(changed());
  touch_later(t / "dep", 5);
  EXPECT_TRUE(changed()) << "a file a cached value depends on";
  map("map|b", 1, t / "dep2");
  touch_later(t / "dep2", 5);
  EXPECT_TRUE(changed()) << "a file changed after its value was cached, before any stamp looked at it";
  EXPECT_FALSE(changed());
  // Recomputed with the changed file by a read before the stamp looked: still a change.
  touch_later(t / "dep", 5);
  map("map|a", 1, t / "dep");
  // map|a, map|b, then map|a once more because its file changed. The read has already stored the
  // new time, and the stamp must still report the change.
  EXPECT_EQ(computed, 3);
  EXPECT_TRUE(changed()) << "a change a read saw first";
}
