// What the launcher keeps in the content folder for the player, told apart
// from mods: by name, by a map folder's editor files, copies and saves, and
// empty folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ruvo_launcher_lib/install/own_files.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
namespace own = ruvo_launcher_lib::own_files;
using ruvo_testing::write_file;

TEST(OwnFiles, TheLaunchersOwnEmptyFoldersAndMods) {
  ruvo_testing::TempDir t;
  const fs::path c = t / "content";
  const fs::path outside = t / "outside";
  write_file(outside / "keyboard.cfg", "x");
  struct Case {
    std::string rel;
    std::vector<std::string> files;  // below `rel`; none: `rel` itself is a file (or, ending in "/", an empty folder)
    bool own;
    bool listed;
  };
  const std::vector<Case> cases = {
      // The controls, by name: the live files and their copies, the index, the profiles.
      {"Inputs/keyboard.cfg", {}, true, false},
      {"Inputs/gamectrler.cfg", {}, true, false},
      {"Inputs/keyboard.cfg.previous", {}, true, false},
      {"Inputs/profiles.json", {}, true, false},
      {"Inputs/profiles", {"Default/keyboard.cfg"}, true, false},
      {"Inputs/profiles/Default", {"keyboard.cfg"}, true, false},
      {"Inputs/xbox_layout.cfg", {}, false, true},
      {"Inputs/Pads", {"pad.cfg"}, false, true},
      // Driver profiles, the quick save, plugin data and saves.
      {"Drivers/Ana.rdr", {}, true, false},
      {"Drivers/readme.txt", {}, false, true},
      {"Situations/quicksave.rsn", {}, true, false},
      {"Situations/quicksave.rsn.scripttex", {"t.bmp"}, true, false},
      {"Situations/Rush hour.rsn", {}, false, true},
      {"Plugins/clock.data", {"settings.json"}, true, false},
      {"Plugins/data", {"settings.json", "state/x.lua"}, true, false},
      {"Plugins/clock.save.lua", {}, true, false},
      {"Plugins/clock.lua", {}, false, true},
      {"Plugins/Clock", {"main.lua", "data/settings.json"}, false, true},
      // A map folder of nothing but the editors' files, copies and saves.
      {"maps/Haselmark", {"ailists_#user.cfg", "car_use/!kelvara-ai-lists-001.rcu", "car_use/!KELVARA-AI-LISTS-002.tmp"},
       true, false},
      {"maps/Kossfeld",
       {"TTData/.kelvara-ttdata-copy", "TTData/Line 1.ttl", "Chrono/Winter/.kelvara-chrono-cfg-copy",
        "Chrono/Winter/Chrono.cfg", "Chrono/Winter/TTData/.kelvara-ttdata-copy", "Chrono/Winter/TTData/t.ttp",
        "TTData.kelvara-partial/x.ttl"},
       true, false},
      {"maps/Saved", {"Saves/one.rsn", "Saves/one.rsn.scripttex/t.bmp", "laststn.rsn"}, true, false},
      {"maps/Kossfeld/TTData", {".kelvara-ttdata-copy", "a.ttl"}, true, false},
      // An editor's reset leaves empty folders: no mod, but not the launcher's either.
      {"maps/Reset", {"car_use/"}, false, false},
      {"Sceneryobjects/Nothing", {"a/b/"}, false, false},
      // Real content beside the editors' files is a mod.
      {"maps/Real", {"global.cfg", "ailists_#user.cfg", "Saves/one.rsn"}, false, true},
      {"maps/Chrono only", {"Chrono/Winter/Chrono.cfg"}, false, true},
      {"maps/Own rules", {"car_use/my.rcu"}, false, true},
      {"maps/Deep", {"car_use/x/!kelvara-ai-lists-001.rcu"}, false, true},
      {"Vehicles/Bus", {"bus.bus"}, false, true},
      {"Vehicles/readme.txt", {}, false, true},
      // Only the top folder itself, or nothing there: neither.
      {"Inputs", {"keyboard.cfg"}, false, true},
      {"maps/Gone", {"-"}, false, true},
  };
  for (const Case& c_ : cases) {
    if (c_.files.empty()) {
      write_file(c / c_.rel, "x");
    } else {
      for (const std::string& f : c_.files) {
        if (f == "-") continue;
        if (f.ends_with('/')) {
          fs::create_directories(c / c_.rel / f);
        } else {
          write_file(c / c_.rel / f, "x");
        }
      }
    }
  }
  // A link is never the launcher's, wherever it points.
  fs::create_directories(c / "Inputs");
  fs::create_symlink(outside / "keyboard.cfg", c / "Inputs" / "keyboard.cfg.linked");
  fs::create_directory_symlink(outside, c / "maps" / "Linked");
  for (const Case& c_ : cases) {
    EXPECT_EQ(own::launcher_own(c, c_.rel), c_.own) << c_.rel;
    EXPECT_EQ(own::not_a_mod(c, c_.rel), !c_.listed) << c_.rel;
  }
  for (const char* link : {"Inputs/keyboard.cfg.linked", "maps/Linked"}) {
    EXPECT_FALSE(own::launcher_own(c, link)) << link;
    EXPECT_FALSE(own::not_a_mod(c, link)) << link;
  }
  // Judged where the entry lies: a switched-off mod's folder as well.
  write_file(t / "aside" / "Inputs" / "profiles" / "A" / "keyboard.cfg", "x");
  EXPECT_TRUE(own::launcher_own(t / "aside", "Inputs/profiles"));
}

}  // namespace
