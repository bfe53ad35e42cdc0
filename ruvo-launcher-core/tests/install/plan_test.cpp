/*
 * Turns lists of archive names into install plans and checks where each folder goes, what is left
 * out with a note and what is set aside with a warning. The tests make entries with listing, pass
 * them to install::plan together with the fixture's installed content, and compare either the
 * one-line text from shown or single fields of a mapping. Only names and sizes are needed, so no
 * archive is opened. One installed vehicle, Metroliner, decides the add-on and spelling cases.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_launcher_lib/install/plan.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
namespace install = ruvo_launcher_lib::install;
using install::Entry;
using install::Installed;
using install::Plan;

// The last field of an entry is its position in the list. Mappings refer to files by that number,
// so {1, "z.bus"} in an expectation means the second name given here.
std::vector<Entry> listing(const std::vector<std::string>& names, std::uint64_t size = 1) {
  std::vector<Entry> out;
  for (std::size_t i = 0; i < names.size(); ++i) out.push_back(Entry{names[i], size, i});
  return out;
}

// "source -> target [label] files" and " waiting" when set: one line per mapping.
std::vector<std::string> shown(const Plan& plan) {
  std::vector<std::string> out;
  for (const auto& m : plan.mappings) {
    // A mapping from the top of the archive has an empty source, so its text starts with a blank,
    // as in " -> maps/Lakeside [map] 3".
    out.push_back(fmt::format("{} -> {} [{}] {}{}", m.source, m.target, m.label, m.files.size(),
                              m.waiting ? " waiting" : ""));
  }
  return out;
}

const std::string kPluginWarning =
    ": a plugin runs its own program code inside the game, so it was not enabled - it is in "
    "Mods/plugins-not-enabled; move it into Plugins yourself if you trust where it came from";

// GoogleTest makes a new fixture object for each test, so content_ is a fresh folder holding just
// Metroliner. Names such as "metroliner" and "METROLINER" in the cases are matched to that
// spelling.
class InstallPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(content_ / "Vehicles" / "Metroliner");
    // Has to follow the creation of the folder, so that the change is announced when Metroliner is
    // already on disk.
    ruvo_cfg::content_changed();
  }
  Installed installed() const { return Installed{content_.path(), std::nullopt}; }

  ruvo_testing::TempDir content_;
};

TEST_F(InstallPlan, Layouts) {
  struct Case {
    const char* what;
    // A game folder wins over files beside it: next to sceneryObjects, a.bus is left out, though
    // alone it would make its folder a vehicle. Likewise Pack/Vehicles settles the Pack case, and
    // Pack/Extras is not mapped.
    std::vector<std::string> files;
    // Names the target when the files have no folder of their own: metroliner.bus at the top goes
    // to Vehicles/Metro for the mod "Metro", while Metroliner/metroliner.bus keeps its folder's
    // name.
    const char* mod;
    // Expected in byte order of the source, not in archive order: HOFS, Texture, Vehicles/A,
    // vehicles/B, although Vehicles/A is listed first.
    std::vector<std::string> mappings;
    // The left-out note counts all such files but names at most four: the first four in archive
    // order, then sorted. Of ten files starting k, c, x, a it shows a, c, k, x; b.txt comes fifth
    // and is not named. Loose files in Vehicles are counted in both notes.
    std::vector<std::string> notes;
    // For files that are set aside instead of put to use: plugins, and paints whose bus is not
    // installed. Files that are merely left out appear in the notes.
    std::vector<std::string> warnings;
  };
  // The left-out note needs at least one mapping. With a bus five folders deep nothing is mapped,
  // so the notes stay empty even though a/readme.txt was not placed either.
  const std::vector<Case> cases = {
      {"nothing", {}, "Mod", {}, {}, {}},
      {"a map beside Chrono and Sceneryobjects",
       {"global.cfg", "Chrono/spring.cfg", "Sceneryobjects/a.sco"},
       "Lakeside",
       {" -> maps/Lakeside [map] 3"},
       {},
       {}},
      {"a bus folder, found in the second pass",
       {"Metroliner/metroliner.bus", "Metroliner/Model/model.cfg", "Metroliner/Texture/red.dds"},
       "Mod",
       {"Metroliner -> Vehicles/Metroliner [vehicle] 3"},
       {},
       {}},
      {"the same files at the top",
       {"metroliner.bus", "Model/model.cfg", "Texture/red.dds"},
       "Metro",
       {" -> Vehicles/Metro [vehicle] 3"},
       {},
       {}},
      {"a bus beside a game folder is left out",
       {"a.bus", "sceneryObjects/x.sco"},
       "Mod",
       {"sceneryObjects -> Sceneryobjects [Sceneryobjects folder] 1"},
       {"1 file(s) that belong to no RUVO folder were left out (e.g. a.bus)"},
       {}},
      {".sco and .bus together go to Vehicles", {"x.sco", "y.BUS"}, "Mix", {" -> Vehicles/Mix [vehicle] 2"}, {}, {}},
      {"a deferred folder is never examined",
       {"Pack/Vehicles/A/a.bus", "Pack/Extras/B/b.sco"},
       "Mod",
       {"Pack/Vehicles/A -> Vehicles/A [vehicle] 1"},
       {"1 file(s) that belong to no RUVO folder were left out (e.g. Pack/Extras/B/b.sco)"},
       {}},
      {"paints for an installed bus",
       {"Vehicles/metroliner/Texture/red.dds"},
       "Paints",
       {"Vehicles/metroliner -> Vehicles/Metroliner [add-on for Metroliner (paints / textures)] 1"},
       {},
       {}},
      {"paints for a bus that is not installed",
       {"Vehicles/citaro/Texture/red.dds", "Vehicles/citaro/readme.txt"},
       "Paints",
       {"Vehicles/citaro -> Vehicles/citaro [add-on for citaro, which is not installed] 2 waiting"},
       {},
       {"citaro: only paints or textures for a bus that is not installed (Vehicles/citaro) - kept aside in "
        "Mods/waiting and installed by itself once that bus is installed"}},
      {"a pack of parts other buses take goes where the game looks for it",
       {"Vehicles/Brakel_Missing/parts/a.o3d", "Vehicles/Brakel_Missing/parts/b.O3D", "Vehicles/Brakel_Missing/tex/a.dds"},
       "Pack",
       {"Vehicles/Brakel_Missing -> Vehicles/Brakel_Missing [vehicle pack] 3"},
       {},
       {}},
      {"a pack in the spelling of the one installed",
       {"Vehicles/METROLINER/model/door.x"},
       "Pack",
       {"Vehicles/METROLINER -> Vehicles/Metroliner [vehicle pack] 1"},
       {},
       {}},
      {"loose files in Vehicles",
       {"Vehicles/readme.txt", "Vehicles/Bus/b.bus", "Vehicles/x.cfg"},
       "Mod",
       {"Vehicles/Bus -> Vehicles/Bus [vehicle] 1"},
       {"2 loose file(s) directly in Vehicles left out",
        "2 file(s) that belong to no RUVO folder were left out (e.g. Vehicles/readme.txt, Vehicles/x.cfg)"},
       {}},
      {"an empty Vehicles folder still ends the search",
       {"Vehicles/readme.txt", "Deep/Vehicles/Bus/b.bus"},
       "Mod",
       {},
       {"1 loose file(s) directly in Vehicles left out"},
       {}},
      {"a plugin folder is set aside",
       {"Plugins/x.dll"},
       "Mod",
       {"Plugins -> Mods/plugins-not-enabled [Plugins folder] 1"},
       {},
       {"Plugins" + kPluginWarning}},
      {"a loose plugin file is set aside under the mod's name",
       {"lights.rpl"},
       "Lights",
       {" -> Mods/plugins-not-enabled/Lights [plugin] 1"},
       {},
       {"Lights" + kPluginWarning}},
      {"five folders deep is too deep", {"a/b/c/d/e/x.bus", "a/readme.txt"}, "Mod", {}, {}, {}},
      {"four folders deep is found", {"a/b/c/d/x.bus"}, "Mod", {"a/b/c/d -> Vehicles/d [vehicle] 1"}, {}, {}},
      {"ten left out, four named",
       {"k.txt", "c.txt", "Vehicles/Bus/b.bus", "x.txt", "a.txt", "b.txt", "d.txt", "e.txt", "f.txt", "g.txt",
        "h.txt"},
       "Mod",
       {"Vehicles/Bus -> Vehicles/Bus [vehicle] 1"},
       {"10 file(s) that belong to no RUVO folder were left out (e.g. a.txt, c.txt, k.txt, x.txt)"},
       {}},
      {"names that make no place are never mapped",
       {"", "/", "Sceneryobjects//x.sco"},
       "Mod",
       {"Sceneryobjects -> Sceneryobjects [Sceneryobjects folder] 1"},
       {"2 file(s) that belong to no RUVO folder were left out (e.g. , /)"},
       {}},
      {"folders are exact names; content folders any case",
       {"Vehicles/A/a.bus", "vehicles/B/b.bus", "HOFS/x.hof", "Texture/t.dds"},
       "Mod",
       {"HOFS -> HOFs [HOFs folder] 1", "Texture -> Texture [Texture folder] 1",
        "Vehicles/A -> Vehicles/A [vehicle] 1", "vehicles/B -> Vehicles/B [vehicle] 1"},
       {},
       {}},
  };
  // The checks in the loop are EXPECT, not ASSERT, so a failing case does not hide those after it.
  for (const Case& c : cases) {
    const std::vector<Entry> entries = listing(c.files);
    const Plan plan = install::plan(entries, c.mod, installed());
    EXPECT_EQ(shown(plan), c.mappings) << c.what;
    EXPECT_EQ(plan.notes, c.notes) << c.what;
    EXPECT_EQ(plan.warnings, c.warnings) << c.what;
  }
}

TEST_F(InstallPlan, FilesComeRelativeToTheirFolderOwnFilesFirst) {
  const std::vector<Entry> entries =
      listing({"Bus/Texture/b.dds", "Bus/z.bus", "Bus/Model/m.cfg", "Bus/Texture/a.dds", "Bus/a.cfg"});
  const Plan plan = install::plan(entries, "Mod", installed());
  ASSERT_EQ(plan.mappings.size(), 1U);
  using Files = std::vector<std::pair<std::size_t, std::string_view>>;
  // The folder's own files come first in archive order, z.bus (1) before a.cfg (4). Subfolders
  // follow by name, Model before Texture, and inside Texture archive order holds again: b.dds (0)
  // before a.dds (3).
  EXPECT_EQ(plan.mappings[0].files,
            (Files{{1, "z.bus"}, {4, "a.cfg"}, {2, "Model/m.cfg"}, {0, "Texture/b.dds"}, {3, "Texture/a.dds"}}));
  EXPECT_EQ(plan.mappings[0].bytes, 5U);
}

// Sizes come from the archive's own declarations: their sum must not wrap
// round to a small number that passes the disk-space check.
TEST_F(InstallPlan, ByteSumsStopAtTheTop) {
  // Two files of 2^63 bytes add up to 2^64, which would wrap to 0 in 64 bits.
  const std::uint64_t half = std::uint64_t{1} << 63;
  const std::vector<Entry> entries =
      listing({"Vehicles/Bus/a.bus", "Vehicles/Bus/b.bus", "Sceneryobjects/x.sco"}, half);
  const Plan plan = install::plan(entries, "Mod", installed());
  ASSERT_EQ(plan.mappings.size(), 2U);
  // Sceneryobjects sorts before Vehicles, so the first mapping holds the single file and the
  // second the pair whose sum is capped.
  EXPECT_EQ(plan.mappings[0].bytes, half);
  EXPECT_EQ(plan.mappings[1].bytes, std::numeric_limits<std::uint64_t>::max());
  // The total over the mappings is capped too: half plus the maximum would wrap to half minus one.
  EXPECT_EQ(plan.bytes(), std::numeric_limits<std::uint64_t>::max());
}

TEST_F(InstallPlan, LongAndDeepNamesPlanLikeAnyOther) {
  std::string deep = "Vehicles/Bus";
  // Vehicles, Bus, 61 folders and x.bus make 64 parts, the most that safe_rel lets through.
  for (int i = 0; i < 61; ++i) deep += "/p" + std::to_string(i);
  deep += "/x.bus";
  const std::string wide(1000, 'w');
  // This path has 2020 characters, beyond the 1025 that safe_rel refuses; planning sets no such
  // limit of its own.
  const std::vector<Entry> entries = listing({deep, "Sceneryobjects/" + wide + "/" + std::string(1000, 'f') + ".sco"});
  const Plan plan = install::plan(entries, "Mod", installed());
  EXPECT_EQ(shown(plan), (std::vector<std::string>{"Sceneryobjects -> Sceneryobjects [Sceneryobjects folder] 1",
                                                   "Vehicles/Bus -> Vehicles/Bus [vehicle] 1"}));
  // The .bus file 61 folders down still makes Bus a vehicle, and its name keeps the whole path
  // below Vehicles/Bus.
  EXPECT_EQ(plan.mappings[1].files[0].second, deep.substr(std::string("Vehicles/Bus/").size()));
}

// A count bomb: a million tiny files plan in one go (linear work; CTest's
// time limit is the judge).
TEST_F(InstallPlan, AMillionEntries) {
  std::vector<Entry> entries;
  entries.reserve(1000000);
  for (std::size_t i = 0; i < 1000000; ++i) {
    // The files are spread over 1000 folders in turn, so neighbouring entries are never in the
    // same folder and grouping cannot lean on archive order.
    entries.push_back(Entry{fmt::format("Pack/Sceneryobjects/o{}/f{}.sco", i % 1000, i), 1, i});
  }
  const Plan plan = install::plan(entries, "Mod", installed());
  // Sceneryobjects is mapped as one folder, not once for each of its 1000 subfolders.
  ASSERT_EQ(plan.mappings.size(), 1U);
  EXPECT_EQ(plan.mappings[0].files.size(), 1000000U);
  EXPECT_EQ(plan.mappings[0].bytes, 1000000U);
  EXPECT_TRUE(plan.notes.empty());
}

TEST(InstallPlanWords, ExtensionsJoinsAndContentFolders) {
  EXPECT_TRUE(install::has_ext("a.BUS", {"sco", "bus"}));
  EXPECT_TRUE(install::has_ext(".bus", {"bus"}));
  EXPECT_TRUE(install::has_ext("a.b.bus", {"bus"}));
  // Only the text after the last dot counts, compared without regard to case. A name without a dot
  // has no extension, even if it spells one.
  EXPECT_FALSE(install::has_ext("bus", {"bus"}));
  EXPECT_FALSE(install::has_ext("a.bus.txt", {"bus"}));
  EXPECT_FALSE(install::has_ext("a.", {"bus"}));
  // An empty left side adds no slash; "/x" would be an absolute path.
  EXPECT_EQ(install::join("", "x"), "x");
  EXPECT_EQ(install::join("a/b", "x"), "a/b/x");
  EXPECT_EQ(install::content_folder_of("sceneryobjects"), "Sceneryobjects");
  EXPECT_EQ(install::content_folder_of("HOFS"), "HOFs");
  EXPECT_EQ(install::content_folder_of("Sounds"), "Sounds");
  // Mods is a target the planner uses for set-aside files, but an archive's own Mods folder is not
  // taken as a content folder.
  EXPECT_EQ(install::content_folder_of("Mods"), std::nullopt);
  // The name is compared without trimming, so a trailing blank makes it a different one.
  EXPECT_EQ(install::content_folder_of("Vehicles "), std::nullopt);
}

}  // namespace
