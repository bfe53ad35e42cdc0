// Reading the plugin catalogue: documents, entries and their rules, versions,
// saved-data names and the free name for kept data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_lib/plugins/plugin_catalog.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
namespace catalog = ruvo_launcher_lib::plugin_catalog;
using nlohmann::json;

// Checks how catalogue text becomes a list of entries, and the naming rules for saved data. The
// builders below make a document that passes every rule, and each test bends one part of it.
// Failures come at two levels: a document that can't be read is an error for the whole, while an
// entry that doesn't read or breaks a rule is left out and its neighbours stay. The digest only
// has to look like one, 64 lowercase hex digits, since nothing is downloaded here.
const std::string kDigest(64, 'a');

json file_ref(const std::string& path, std::uint64_t size = 10) {
  return {{"path", path}, {"size", size}, {"sha256", kDigest}};
}

// Has the required fields only, so the optional ones show their defaults, and a test that changes
// one field knows that field to be the cause.
json good_entry(const std::string& id = "clock") {
  return {{"id", id},
          {"name", "Clock"},
          {"author", "Ana"},
          {"version", "1.2.3"},
          {"description", "Shows the time."},
          {"license", "MIT"},
          {"files", json::array({file_ref("main.lua")})}};
}

std::string doc(const json& plugins, int version = 1) { return json{{"version", version}, {"plugins", plugins}}.dump(); }

// The ids kept, or the error's text.
std::string outcome(std::string_view text) {
  // Joins the ids with commas in the order kept. An empty result means a readable catalogue
  // without entries, which an error can't be mistaken for because of its prefix.
  auto kept = catalog::parse(text);
  if (!kept) return "error: " + kept.error().text();
  std::string ids;
  for (const auto& e : *kept) ids += (ids.empty() ? "" : ",") + e.id;
  return ids;
}

TEST(PluginCatalogRead, Documents) {
  const std::string newer = "error: the plugin catalog is newer than this launcher: update Kelvara to see it";
  // Version 0 is read and 2 is refused as newer. The version is an unsigned 32-bit number, so -1
  // and 4294967296 (2^32) are type errors and not newer catalogues. A repeated key is an error
  // among the known fields, but is passed over inside an unknown one. A list of exactly two values
  // stands for version and plugins by position.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {doc(json::array()), ""},
      {doc(json::array({good_entry()}), 0), "clock"},
      {doc(json::array({good_entry()}), 2), newer},
      {R"({"plugins": []})", "error: the plugin catalog cannot be read: missing field `version`"},
      {R"({"version": 1})", "error: the plugin catalog cannot be read: missing field `plugins`"},
      {R"({"version": 1, "plugins": [], "plugins": []})",
       "error: the plugin catalog cannot be read: duplicate field `plugins`"},
      {R"({"version": -1, "plugins": []})", "error: the plugin catalog cannot be read: invalid type for `version`: expected u32"},
      {R"({"version": 4294967296, "plugins": []})",
       "error: the plugin catalog cannot be read: invalid type for `version`: expected u32"},
      {R"({"version": 1, "plugins": [], "extra": {"x": 1, "x": 2}})", ""},
      {R"([1, []])", ""},
      {R"([1, [], 3])", "error: the plugin catalog cannot be read: invalid length 3, expected 2 fields"},
      {R"({"version": 1, "plugins": []} x)", "error: the plugin catalog cannot be read: "},
      {"  \n" + doc(json::array()) + "\n ", ""},
  };
  for (const auto& c : cases) {
    const std::string got = outcome(c.text);
    // An expected text ending in a colon and a space is only a beginning: what follows is the
    // parser's own wording, which the test does not pin down.
    if (c.expected.ends_with(": ")) {
      EXPECT_TRUE(got.starts_with(c.expected)) << c.text << " -> " << got;
    } else {
      EXPECT_EQ(got, c.expected) << c.text;
    }
  }
}

TEST(PluginCatalogRead, NestingFarTooDeepIsUnreadableWithoutACrash) {
  // A reader that calls itself for each bracket without a limit would run out of stack at 100,000
  // levels.
  const std::string deep = R"({"version": 1, "plugins": [)" + std::string(100000, '[') + std::string(100000, ']') + "]}";
  const auto kept = catalog::parse(deep);
  ASSERT_FALSE(kept);
  // The message is the bare sentence; the detail sits in the cause, and text() joins the two.
  EXPECT_EQ(kept.error().message, "the plugin catalog cannot be read");
  // A deep entry alone is the document's problem too: the reader bounds the whole text.
  EXPECT_TRUE(kept.error().cause);
}

TEST(PluginCatalogRead, EntriesThatDoNotReadAreLeftOutAndTheOthersStay) {
  // This and the next three each spoil one field: a negative size, a number as a tag, null where a
  // list belongs, a fraction as a file size. None of them may take the document down.
  json negative = good_entry("neg");
  negative["bytes"] = -1;
  json tag_number = good_entry("tagnum");
  tag_number["tags"] = json::array({1});
  json null_tags = good_entry("nulltags");
  null_tags["tags"] = nullptr;
  json fraction = good_entry("frac");
  fraction["files"][0]["size"] = 1.5;
  // Written as text because a json object can't hold the same key twice.
  const std::string repeated_field =
      R"({"id": "rep", "id": "rep", "name": "n", "author": "a", "version": "1.0.0", "description": "d",)"
      R"( "license": "l", "files": [{"path": "main.lua", "size": 1, "sha256": ")" + kDigest + R"("}]})";
  // The fields by position, with the files last. The optional texts may be null here, but the tags
  // need a list.
  json as_array = json::array({"arr", "Arr", "A", "1.0.0", "d", "MIT", json::array(), nullptr, nullptr, 0,
                               json::array({json::array({"main.lua", 3, kDigest})})});
  json short_array = as_array;
  // Drops the files, leaving ten values where eleven are needed, so this entry is left out.
  short_array.erase(short_array.size() - 1);
  json unknown = good_entry("unknown");
  unknown["stars"] = 5;
  // Joined by hand so that the repeated key survives; the bare 7 is an entry that is no object at
  // all.
  const std::string text = R"({"version": 1, "plugins": [)" + negative.dump() + "," + tag_number.dump() + "," +
                           null_tags.dump() + "," + fraction.dump() + "," + repeated_field + "," + as_array.dump() +
                           "," + short_array.dump() + ", 7, " + unknown.dump() + "," + good_entry().dump() + "]}";
  // An unknown field such as stars does not cost an entry its place, and the order is that of the
  // document.
  EXPECT_EQ(outcome(text), "arr,unknown,clock");
}

TEST(PluginCatalogRead, OptionalFieldsTakeTheirDefaultsAndWriteBack) {
  auto kept = catalog::parse(doc(json::array({good_entry()})));
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 1u);
  // Refers into kept, so it must not be used once kept is assigned again further down.
  const auto& e = kept->front();
  EXPECT_EQ(e.homepage, std::nullopt);
  EXPECT_EQ(e.min_game, std::nullopt);
  EXPECT_TRUE(e.tags.empty());
  EXPECT_EQ(e.bytes, 0u);
  const json back = e.to_json();
  // Absent optional texts are left out when writing, while tags and bytes are written with their
  // defaults. A minimal entry therefore comes back with two more keys than it had.
  EXPECT_FALSE(back.contains("homepage"));
  EXPECT_FALSE(back.contains("min_game"));
  EXPECT_EQ(back["tags"], json::array());
  EXPECT_EQ(back["bytes"], 0);
  EXPECT_EQ(back["files"], json::array({file_ref("main.lua")}));

  json full = good_entry();
  full["homepage"] = "https://example.org";
  full["min_game"] = "2.3";
  full["tags"] = {"hud"};
  full["bytes"] = 99;
  kept = catalog::parse(doc(json::array({full})));
  ASSERT_TRUE(kept);
  // With every optional field set, reading and writing give back the same object.
  EXPECT_EQ(kept->front().to_json(), full);
}

TEST(PluginCatalogRead, TheFirstAcceptableEntryOfAnIdWins) {
  json bad = good_entry();
  // A blank name breaks a rule, so this entry does not claim the id, and the next one with it
  // counts.
  bad["name"] = " ";
  json first = good_entry();
  first["version"] = "1.0.0";
  json second = good_entry();
  second["version"] = "2.0.0";
  auto kept = catalog::parse(doc(json::array({bad, first, second})));
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 1u);
  // The first wins, not the newest: 1.0.0 stays although 2.0.0 follows.
  EXPECT_EQ(kept->front().version, "1.0.0");
}

TEST(PluginCatalogRead, EntryRules) {
  // Gives "ok", or the word of the broken rule. Parsing leaves a bad entry out without saying why,
  // so the entry is rebuilt field by field and put to catalog::problem. The last fallback shows up
  // if the two ever disagree.
  const auto word = [](const std::function<void(json&)>& change) -> std::string {
    json e = good_entry();
    change(e);
    auto kept = catalog::parse(doc(json::array({e})));
    if (!kept) return "unreadable";
    if (kept->empty()) {
      // Left out: ask the check itself for its word.
      catalog::Entry entry;
      // These conversions throw on a value of another type, so a change may break a rule but has
      // to keep the types.
      entry.id = e["id"];
      entry.name = e["name"];
      entry.author = e["author"];
      entry.version = e["version"];
      entry.description = e["description"];
      entry.license = e["license"];
      for (const auto& f : e["files"]) entry.files.push_back({f["path"], f["size"], f["sha256"]});
      return std::string(catalog::problem(entry).value_or("kept but left out?"));
    }
    return "ok";
  };
  // Both helpers capture by copy, because the returned functions run long after the parameters are
  // gone.
  const auto set = [](std::string key, json value) { return [=](json& e) { e[key] = value; }; };
  // Appends and leaves main.lua in place, so that only the added path can break a rule.
  const auto path = [](std::string p) { return [=](json& e) { e["files"].push_back(file_ref(p)); }; };
  std::vector<json> many(201, file_ref("main.lua"));
  // Five files of 2,097,152 bytes make 10,485,760, which is still accepted; the one byte added
  // below tips it over. The repeated path shows that equal paths are no fault.
  std::vector<json> ten_mib(5, file_ref("main.lua", 2097152));
  std::vector<json> over = ten_mib;
  over.push_back(file_ref("a.lua", 1));
  // Many cases come in pairs around a limit. An id may have 40 characters and a name 60, counted
  // as characters: the name starting with a two-byte letter has 61 bytes and passes. A path may
  // have 120, so 116 letters plus .lua pass and 117 don't. A single file may have 2,097,152 bytes.
  // Names of saved data are refused in any case, so a plugin can't ship over what the player
  // saved.
  const struct {
    std::function<void(json&)> change;
    std::string expected;
  } cases[] = {
      {set("id", "ab"), "ok"},
      {set("id", "a-"), "ok"},
      {set("id", "a"), "id"},
      {set("id", "-ab"), "id"},
      {set("id", "Ab"), "id"},
      {set("id", "a_b"), "id"},
      {set("id", std::string(40, 'a')), "ok"},
      {set("id", std::string(41, 'a')), "id"},
      {set("name", std::string(60, 'n')), "ok"},
      {set("name", std::string(61, 'n')), "text"},
      {set("name", std::string(30, ' ')), "text"},
      {set("name", "\xc3\xa9" + std::string(59, 'n')), "ok"},
      {set("description", "two\nlines"), "text"},
      {set("license", std::string(41, 'l')), "text"},
      {set("author", "a\rb"), "text"},
      {set("version", " 1.2.3 "), "ok"},
      {set("version", "01.2.3"), "ok"},
      {set("version", "+1.2.3"), "ok"},
      {set("version", "1.2"), "text"},
      {set("version", "1.2.3.4"), "text"},
      {set("version", "1..3"), "text"},
      {set("version", "1.2.x"), "text"},
      {set("version", "1.2.-3"), "text"},
      {set("version", "v1.2.3"), "text"},
      {set("files", json::array({file_ref("lua/main.lua")})), "files"},
      {set("files", json::array()), "files"},
      {set("files", many), "files"},
      {set("files", ten_mib), "ok"},
      {set("files", over), "size"},
      {path("img/icon.PNG"), "ok"},
      {path("fonts/a_b-c.ttf"), "ok"},
      {path("data.before-update/x.lua"), "ok"},
      {path("./main.lua"), "file"},
      {path("a//b.lua"), "file"},
      {path("/main.lua"), "file"},
      {path("a/.hidden.lua"), "file"},
      {path("a b.lua"), "file"},
      {path("readme"), "file"},
      {path("lib.so"), "file"},
      {path("v1.0/readme"), "file"},
      {path("data/x.lua"), "file"},
      {path("DATA/x.lua"), "file"},
      {path("data.save.lua"), "file"},
      {path("Data.Save.lua"), "file"},
      {path("data.before-update-2.save.lua"), "file"},
      {path(".catalog.json"), "file"},
      {path("con.lua"), "file"},
      {path("lpt1.txt"), "file"},
      {path(std::string(116, 'a') + ".lua"), "ok"},
      {path(std::string(117, 'a') + ".lua"), "file"},
      {[](json& e) { e["files"].push_back(file_ref("big.lua", 2097152)); }, "ok"},
      {[](json& e) { e["files"].push_back(file_ref("big.lua", 2097153)); }, "file"},
      {[](json& e) { e["files"][0]["sha256"] = std::string(63, 'a') + "A"; }, "file"},
      {[](json& e) { e["files"][0]["sha256"] = std::string(63, 'a'); }, "file"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The number is the position in the table, since the change itself can't be printed.
    EXPECT_EQ(word(cases[i].change), cases[i].expected) << "case " << i;
  }
}

TEST(PluginCatalogRead, Versions) {
  using V = catalog::Version;
  EXPECT_EQ(catalog::version("1.2.3"), (V{1, 2, 3}));
  // The bytes at the end are an em space: trimming covers Unicode white space, but only around the
  // whole text, as the space inside "1. 2.3" shows.
  EXPECT_EQ(catalog::version("\t1.2.3\xe2\x80\x83"), (V{1, 2, 3}));
  EXPECT_EQ(catalog::version("18446744073709551615.0.0"), (V{18446744073709551615ull, 0, 0}));
  // One more than the largest 64-bit number: refused, not wrapped to 0.
  EXPECT_EQ(catalog::version("18446744073709551616.0.0"), std::nullopt);
  // Each number may have one leading plus sign.
  EXPECT_EQ(catalog::version("1.+2.3"), (V{1, 2, 3}));
  EXPECT_EQ(catalog::version("1.++2.3"), std::nullopt);
  EXPECT_EQ(catalog::version("1. 2.3"), std::nullopt);
  // Compared as numbers: as text, 1.10.0 would come before 1.9.9 and an update would be missed.
  EXPECT_GT(*catalog::version("1.10.0"), *catalog::version("1.9.9"));
}

TEST(PluginCatalogRead, SavedDataNames) {
  // The flag says whether the name is a folder. A name counts only with its own kind: data and its
  // backups as folders, the .save.lua names as files.
  EXPECT_TRUE(catalog::is_saved("data", true));
  EXPECT_TRUE(catalog::is_saved("data.before-update-3", true));
  EXPECT_FALSE(catalog::is_saved("data", false));
  EXPECT_FALSE(catalog::is_saved("data.before-update-3", false));
  EXPECT_TRUE(catalog::is_saved("data.save.lua", false));
  EXPECT_TRUE(catalog::is_saved("data.before-update.save.lua", false));
  EXPECT_FALSE(catalog::is_saved("data.save.lua", true));
  EXPECT_FALSE(catalog::is_saved("data.before-update.save.lua", true));
  EXPECT_FALSE(catalog::is_saved("my.save.lua", false));
  // Capitals don't match here, although the entry rules refuse DATA/x.lua as well.
  EXPECT_FALSE(catalog::is_saved("Data", true));
}

TEST(PluginCatalogRead, SavedOrderAndFreeNames) {
  ruvo_testing::TempDir dir;
  const fs::path p = dir / "clock";
  fs::create_directories(p / "data.before-update");
  fs::create_directories(p / "data");
  fs::create_directories(p / "zz.save.lua");  // a folder: never saved data
  ruvo_testing::write_file(p / "data.save.lua", "x");
  ruvo_testing::write_file(p / "data.before-update-2.save.lua", "x");
  ruvo_testing::write_file(p / "main.lua", "x");
  // The current data comes first and the backups after it, which is not alphabetical:
  // data.before-update would sort ahead of data.save.lua.
  EXPECT_EQ(catalog::saved(p), (std::vector<std::string>{"data", "data.save.lua", "data.before-update",
                                                          "data.before-update-2.save.lua"}));
  // A missing folder is an empty list, not an error, so callers need no check beforehand.
  EXPECT_TRUE(catalog::saved(dir / "missing").empty());

  // Both data and data.before-update are taken, so numbering starts at 2.
  EXPECT_EQ(catalog::free_name(p, "data"), p / "data.before-update-2");
  // For files the addition goes before .save.lua, so the result still counts as saved data.
  EXPECT_EQ(catalog::free_name(p, "data.save.lua"), p / "data.before-update.save.lua");
  ruvo_testing::write_file(p / "data.before-update.save.lua", "x");
  // The plain backup name was just taken and -2 has been there from the start, so 3 is the first
  // free number.
  EXPECT_EQ(catalog::free_name(p, "data.save.lua"), p / "data.before-update-3.save.lua");
  // A name nobody uses comes back unchanged.
  EXPECT_EQ(catalog::free_name(p, "other"), p / "other");
  // A dangling link counts as free.
  fs::create_symlink(dir / "nowhere", p / "gone");
  EXPECT_EQ(catalog::free_name(p, "gone"), p / "gone");
}

}  // namespace
