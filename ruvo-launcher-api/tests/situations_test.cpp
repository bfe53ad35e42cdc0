// Saved situations through the driver program: which saves a map lists and in
// what order, the quicksave's map, renamed slots byte for byte, and deletions
// that never reach beyond the listed files.
#include <gtest/gtest.h>

#include "api_home.hpp"
#include "api_shell.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Written with backslashes, as the cases with Windows paths are. The same map is the folder
// maps/Grundorf on disk, which saves() builds on.
constexpr const char* kGrundorf = "maps\\Grundorf\\grundorf.map";

// Puts the byte order mark in front and widens each byte with a zero: "N" becomes 4E 00. That is
// right only where the byte equals the code point, as in ASCII and Latin-1, so \xD6 gives the
// letter that is \xC3\x96 in UTF-8. UTF-8 text must not be passed in.
std::string utf16le(std::string_view ascii_or_latin) {
  std::string out = "\xFF\xFE";
  for (const char c : ascii_or_latin) {
    out += c;
    out += '\0';
  }
  return out;
}

// Takes whole seconds since 1970, the same unit as the "saved" field of a listing.
void stamp(const fs::path& file, std::int64_t secs) {
  fs::last_write_time(file, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(secs))));
}

}  // namespace

// Each command runs in a process of its own, which finds the two folders through the environment
// variables set here. The member order matters: tmp_ must exist before the paths made from it, and
// those before the variables that hold them. A map's saves come from three places: laststn.rsn in
// the map's folder, the slots in its Saves folder, and the one quicksave in Situations.
class SavedSituations : public ApiHome {
 protected:
  ShellAnswer api(const std::string& name, const json& args) const { return shell_call(home_.path(), name, args); }
  json listing(const std::string& map = kGrundorf) const { return api("saved_situations", {{"map", map}}).json(); }
  static std::vector<std::string> names(const json& list) {
    std::vector<std::string> out;
    for (const json& s : list) out.push_back(s["name"]);
    return out;
  }
  fs::path saves() const { return content_ / "maps" / "Grundorf" / "Saves"; }
  // Writes a save with a modification time.
  static fs::path save(const fs::path& file, std::string_view bytes, std::int64_t secs) {
    // The time has to be set after writing, because writing would set it to now.
    ruvo_testing::write_file(file, bytes);
    stamp(file, secs);
    return file;
  }

  ruvo_testing::TempDir tmp_;
  fs::path game_ = ruvo_testing::make_installation(tmp_.path() / "RUVO 2");
  fs::path content_ = tmp_.path() / "content";
  ruvo_testing::ScopedEnv root_{"RUVO_ROOT", game_.string()};
  ruvo_testing::ScopedEnv content_env_{"RUVO_CONTENT", content_.string()};
};

// The last situation and the quicksave lead whatever their age; the slots follow, newest first.
// The times are chosen to show this: the last situation is the oldest save at 1000 and still comes
// first, while e.txt at 8000 would lead the slots if its ending counted.
TEST_F(SavedSituations, WhatAMapListsAndInWhatOrder) {
  EXPECT_EQ(listing(), json::array());
  save(content_ / "maps" / "Grundorf" / "laststn.rsn", "[name]\r\nnot shown\r\n", 1000);
  save(game_ / "maps" / "Grundorf" / "laststn.rsn", "", 9000);  // hidden by the content folder's
  save(saves() / "b.rsn", "[name]\r\n  Bravo \r\n", 5000);
  save(saves() / "a.rsn", "[NAME]\r\nAlpha\r\n", 5000);     // the same second: by name descending
  save(saves() / "c.rsn", "[map]\r\nx\r\n", 4000);          // no [name]: its file name
  save(saves() / "D.RSN", "[name]\r\n  \r\nx\r\n", 3000);   // a blank name: its file name
  save(saves() / "e.txt", "[name]\r\nnot a save\r\n", 8000);
  // Slots below the data folder are mixed in by time, not added at the end: 4500 puts Zulu between
  // Alpha at 5000 and c at 4000.
  save(data() / "content" / "maps" / "Grundorf" / "Saves" / "z.rsn", "[name]\r\nZulu\r\n", 4500);
  save(content_ / "Situations" / "quicksave.rsn", "[map]\r\nMaps/grundorf/GRUNDORF.map\r\n", 6000);
  // Newer than the other quicksave but without a map line, so it is not taken for this map.
  save(data() / "content" / "Situations" / "quicksave.rsn", "[name]\r\nno map\r\n", 7000);

  const json list = listing();
  EXPECT_EQ(names(list), (std::vector<std::string>{"Last situation", "Quicksave", "Bravo", "Alpha", "Zulu", "c", "D"}));
  ASSERT_EQ(list.size(), 7U);
  // Compares the files themselves, since the path in the answer may be spelled differently.
  EXPECT_TRUE(fs::equivalent(list[0]["file"].get<std::string>(), content_ / "maps" / "Grundorf" / "laststn.rsn"));
  // 1000 is the time of the copy in the content folder; 9000 would mean that the one in the game
  // folder was taken.
  EXPECT_EQ(list[0]["saved"], 1000);
  EXPECT_EQ(list[0]["slot"], false);
  EXPECT_EQ(list[1]["slot"], false);
  EXPECT_EQ(list[2]["slot"], true);
  EXPECT_EQ(list[2]["saved"], 5000);

  // Without a map folder only a last situation could be listed; outside paths never are.
  EXPECT_EQ(listing("grundorf.map"), json::array());
  // Absolute paths and paths that climb with ".." are refused with either kind of slash. The
  // answer is an empty list, not an error.
  for (const std::string outside : {"/etc/maps/x.map", "maps/../../x/y.map", "..\\maps\\Grundorf\\g.map"}) {
    EXPECT_EQ(listing(outside), json::array()) << outside;
  }
}

// The line right after the first [map] decides. It is compared from its "maps" folder on, without
// regard to case or kind of slash, so a drive path or a mod folder in front does not matter. A
// blank line there means no map, even if the right path follows it, and a [map] that ends the file
// has no value.
TEST_F(SavedSituations, TheQuicksaveBelongsToTheMapItWasSavedOn) {
  struct Case {
    const char* map;
    std::string head;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"Maps\\Grundorf\\Grundorf.map", "[map]\r\nmaps/grundorf/grundorf.map\r\n", true},
      {"maps\\Grundorf\\grundorf.map", "[MAP]\r\n C:\\Games\\RUVO 2\\Maps\\Grundorf\\grundorf.map \r\n", true},
      {"mods\\old\\maps\\Grundorf\\grundorf.map", "x\r\n[map]\r\nmaps\\Grundorf\\grundorf.map\r\n[map]\r\nother", true},
      {"maps\\Grundorf\\grundorf.map", "[map]\r\nmaps\\Haselmark\\haselmark.map\r\n", false},
      {"maps\\Grundorf\\grundorf.map", "[name]\r\nno map line\r\n", false},
      {"maps\\Grundorf\\grundorf.map", "[map]\r\n   \r\nmaps\\Grundorf\\grundorf.map\r\n", false},
      {"maps\\Grundorf\\grundorf.map", "maps\\Grundorf\\grundorf.map\r\n[map]", false},
      {"maps\\Grundorf\\grundorf.map", utf16le("[map]\r\nmaps\\Grundorf\\grundorf.map\r\n"), true},
  };
  for (const Case& c : cases) {
    ruvo_testing::write_file(content_ / "Situations" / "quicksave.rsn", c.head);
    EXPECT_EQ(names(listing(c.map)), c.listed ? std::vector<std::string>{"Quicksave"} : std::vector<std::string>{})
        << c.map << " / " << c.head;
  }
}

// A rename replaces the line after [name] and puts the marker below it, unless the file has one
// already, in whatever case. A file with a byte order mark keeps its encoding, and one without
// becomes UTF-16LE. Inserted lines end in CR LF even in a file with plain LF, and the rest of the
// text is kept.
TEST_F(SavedSituations, RenamedSlotsByteForByte) {
  struct Case {
    const char* what;
    std::string before;
    const char* name;
    std::string after;
  };
  const std::string marker = "[kelvara_name_chosen]";
  const std::vector<Case> cases = {
      {"no [name]: put in front", "[map]\r\nmaps\\x\r\n", " New ",
       utf16le("[name]\r\nNew\r\n" + marker + "\r\n\r\n[map]\r\nmaps\\x\r\n")},
      {"UTF-8 with its mark stays, no break at the end stays so", "\xEF\xBB\xBF[name]\nAlt\nrest", "Neu \xC3\xA9",
       "\xEF\xBB\xBF[name]\r\nNeu \xC3\xA9\r\n" + marker + "\r\nrest"},
      {"UTF-16LE stays", utf16le("[Name]\r\nOld\r\n"), "Newer", utf16le("[Name]\r\nNewer\r\n" + marker + "\r\n")},
      {"cp1252 becomes UTF-16LE", "[name]\r\nM\xFCller\r\nx\r\n", "\xC3\x96lf",
       utf16le("[name]\r\n\xD6lf\r\n" + marker + "\r\nx\r\n")},
      {"[name] as the last line", "x\r\n[name]", "N", utf16le("x\r\n[name]\r\nN\r\n" + marker)},
      {"a marker already there stays single", utf16le("[name]\r\nOld\r\n\r\n[KELVARA_NAME_CHOSEN]\r\n"), "Two",
       utf16le("[name]\r\nTwo\r\n\r\n[KELVARA_NAME_CHOSEN]\r\n")},
  };
  for (const Case& c : cases) {
    // An old time that could not come from the rename itself. The slot must still have it
    // afterwards.
    const fs::path slot = save(saves() / "slot.rsn", c.before, 1234567);
    const ShellAnswer renamed = api("rename_situation", {{"map", kGrundorf}, {"file", slot.string()}, {"name", c.name}});
    ASSERT_EQ(renamed.status, 0) << c.what << ": " << renamed.err;
    EXPECT_EQ(renamed.json(), true) << c.what;
    EXPECT_EQ(ruvo_testing::read_file(slot), c.after) << c.what;
    EXPECT_EQ(fs::last_write_time(slot), fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1234567))))
        << c.what;
    // The name of the file used while renaming; it must not be left beside the slot.
    EXPECT_FALSE(fs::exists(saves() / "slot.rsn.renaming")) << c.what;
  }

  // A second rename replaces the name and adds no second marker; the slot keeps its place.
  const fs::path slot = save(saves() / "slot.rsn", "[map]\r\nm\r\n", 1000);
  save(saves() / "newer.rsn", "[name]\r\nNewer slot\r\n", 2000);
  for (const char* name : {"First", "Second"}) {
    EXPECT_EQ(api("rename_situation", {{"map", kGrundorf}, {"file", slot.string()}, {"name", name}}).json(), true);
  }
  EXPECT_EQ(ruvo_testing::read_file(slot), utf16le("[name]\r\nSecond\r\n" + marker + "\r\n\r\n[map]\r\nm\r\n"));
  // The time decides the order: Second stays at 1000, behind the slot at 2000. A rename that
  // touched the time would have moved it to the front.
  EXPECT_EQ(names(listing()), (std::vector<std::string>{"Newer slot", "Second"}));
}

// A refusal is the answer false with exit status 0, not an error. Only slots of the given map can
// be renamed, so the last situation and the quicksave are refused although they are listed.
TEST_F(SavedSituations, RefusedRenamesTouchNothing) {
  const fs::path slot = save(saves() / "slot.rsn", "[name]\r\nKept\r\n", 5000);
  const fs::path last = save(content_ / "maps" / "Grundorf" / "laststn.rsn", "[name]\r\nLast\r\n", 5000);
  const fs::path quick = save(content_ / "Situations" / "quicksave.rsn", "[map]\r\nmaps\\Grundorf\\grundorf.map\r\n", 5000);
  const fs::path elsewhere = save(content_ / "maps" / "Other" / "Saves" / "o.rsn", "[name]\r\nOther\r\n", 5000);
  const std::string slot_path = slot.string();
  struct Case {
    const char* what;
    std::string map, file, name;
  };
  // Some names are split into two literals because a hex escape takes in as many hex digits as
  // follow: "\x7Fb" would be read as one number. The climbing map path leads back to the right
  // folder and is refused all the same.
  const std::vector<Case> cases = {
      {"a tab in the name", kGrundorf, slot_path, "a\tb"},
      {"an empty name", kGrundorf, slot_path, " \r\n "},
      {"a C1 control in the name", kGrundorf, slot_path, "a\xC2\x85" "b"},
      {"DEL in the name", kGrundorf, slot_path, "a\x7F" "b"},
      {"the last situation", kGrundorf, last.string(), "Mine"},
      {"the quicksave", kGrundorf, quick.string(), "Mine"},
      {"another map's slot", kGrundorf, elsewhere.string(), "Mine"},
      {"an absolute map argument", (content_ / "maps" / "Grundorf" / "g.map").string(), slot_path, "Mine"},
      {"a map argument that climbs", "maps\\Grundorf\\..\\Grundorf\\grundorf.map", slot_path, "Mine"},
  };
  // Slot, last situation and quicksave make three; the save of the other map is not among them.
  EXPECT_EQ(listing().size(), 3U);  // the content folder is laid out by now
  const std::string before = ruvo_testing::tree_snapshot(content_);
  for (const Case& c : cases) {
    const ShellAnswer answer = api("rename_situation", {{"map", c.map}, {"file", c.file}, {"name", c.name}});
    ASSERT_EQ(answer.status, 0) << c.what << ": " << answer.err;
    EXPECT_EQ(answer.json(), false) << c.what;
  }
  EXPECT_EQ(ruvo_testing::tree_snapshot(content_), before);
}

// A deletion needs a file that the given map would list. The save of the other map is tried with
// the wrong map, an absolute path and a climbing one, and survives all three.
TEST_F(SavedSituations, DeletionsReachOnlyTheListedFiles) {
  const fs::path slot = save(saves() / "slot.rsn", "[name]\r\nWith textures\r\n", 5000);
  // A slot can have a folder of textures beside it, named after the file. It has to go with the
  // slot, while a slot without one is deleted just the same.
  ruvo_testing::write_file(saves() / "slot.rsn.scripttex" / "t0.dds", "texture");
  const fs::path plain = save(saves() / "plain.rsn", "", 4000);
  const fs::path elsewhere = save(content_ / "maps" / "Other" / "Saves" / "o.rsn", "", 5000);
  // The content folder has no last situation in this test, so the one in the game folder is what
  // the map lists.
  const fs::path game_last = save(game_ / "maps" / "Grundorf" / "laststn.rsn", "", 3000);
  const fs::path quick = save(content_ / "Situations" / "quicksave.rsn", "[map]\r\nmaps\\Grundorf\\grundorf.map\r\n", 5000);

  const auto remove = [&](const std::string& map, const fs::path& file) {
    const ShellAnswer answer = api("delete_situation", {{"map", map}, {"file", file.string()}});
    EXPECT_EQ(answer.status, 0) << answer.err;
    return answer.json();
  };
  EXPECT_EQ(remove(kGrundorf, elsewhere), false);
  EXPECT_EQ(remove((content_ / "maps" / "Other" / "o.map").string(), elsewhere), false);
  EXPECT_EQ(remove("maps\\Grundorf\\..\\Other\\o.map", elsewhere), false);
  EXPECT_EQ(remove(kGrundorf, saves() / "never.rsn"), false);
  EXPECT_TRUE(fs::exists(elsewhere));

  EXPECT_EQ(remove(kGrundorf, slot), true);
  EXPECT_FALSE(fs::exists(slot));
  EXPECT_FALSE(fs::exists(saves() / "slot.rsn.scripttex"));
  EXPECT_EQ(remove(kGrundorf, plain), true);
  EXPECT_EQ(remove(kGrundorf, quick), true);
  // The map's last situation goes wherever it was found, the game folder included.
  EXPECT_EQ(remove(kGrundorf, game_last), true);
  EXPECT_FALSE(fs::exists(game_last));
  EXPECT_EQ(listing(), json::array());
  // A file that is gone is no longer listed, so the second deletion answers false.
  EXPECT_EQ(remove(kGrundorf, plain), false);  // gone already
}
