/*
 * Checks how the content folder, its zip archives and the game folder are combined into one
 * ordered list of roots, and how listings and path lookups use that order. Asking for the content
 * folder lays it out and registers the roots; each later listing brings the archives up to date.
 * Lookups go through the roots from first to last, so the content folder wins over the game. The
 * last tests cover the signature of a file tree and the sort key for names.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/core_home.hpp"
#include "ruvo_cfg/content_folder.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/index.hpp"
#include "ruvo_launcher_lib/content/merged.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/zip_writer.hpp"

using namespace ruvo_launcher_lib;
using ruvo_testing::ScopedEnv;
using ruvo_testing::TempDir;
using ruvo_testing::make_installation;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

namespace {

void zip(const fs::path& p) { ruvo_testing::ZipWriter().stored("Vehicles/Pack/Bus.bus", "x").write(p); }

// Counts every place the text occurs; a log that was never written counts as 0.
std::size_t log_count(const fs::path& log, std::string_view needle) {
  if (!fs::exists(log)) return 0;
  const std::string text = read_file(log);
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace

class ContentFolder : public CoreHome {
 protected:
  void SetUp() override {
    CoreHome::SetUp();
    // The hidden folder has a global.cfg like a real map, so a listing that leaves it out does so
    // because of its name.
    game = make_installation(t / "RUVO 2", ruvo_testing::InstallationSpec()
                                               .with_file("maps/town/global.cfg", "x")
                                               .with_file("maps/.hidden/global.cfg", "x"));
    // The engine search starts from the launcher's own folder. Pointing it into the temporary
    // folder keeps an engine on the developer's machine from being found.
    set_launcher_program_for_tests(t / "launcher" / "app");
  }

  // Must stay ahead of content and root_, whose initialisers build their paths from it. The game
  // folder itself is created later, in SetUp().
  TempDir t;
  fs::path game;
  fs::path content = t / "C";
  ScopedEnv root_{"RUVO_ROOT", (t / "RUVO 2").string()};
};

TEST_F(ContentFolder, GivenFolderIsLaidOutAndRegisteredWithItsArchivesBeforeTheGame) {
  ScopedEnv env("RUVO_CONTENT", content.string());
  const std::string before = ruvo_testing::tree_snapshot(game);
  // A folder named like a zip and a file ending in .zip.txt are no archives; neither appears among
  // the roots below.
  fs::create_directories(content / "Archives" / "d.zip");
  zip(content / "Archives" / "b.zip");
  zip(content / "Archives" / "A.ZIP");
  write_file(content / "Archives" / "notes.zip.txt", "x");

  // The call itself creates the marker and the subfolders and registers the roots, so it has to
  // come before the checks that follow.
  EXPECT_EQ(content_dir(), content);
  EXPECT_TRUE(fs::is_regular_file(content / std::string(ruvo_cfg::kContentMarker)));
  EXPECT_TRUE(fs::is_directory(content / "Vehicles"));
  const std::vector<fs::path> registered{content, content / "Archives" / "A.ZIP", content / "Archives" / "b.zip", game};
  EXPECT_EQ(ruvo_cfg::content_roots(), registered);

  // A zip dropped in later is mounted by the next listing of the roots, just before the game.
  zip(content / "Archives" / "a2.zip");
  const std::vector<fs::path> searched{content, content / "Archives" / "A.ZIP", content / "Archives" / "a2.zip",
                                       content / "Archives" / "b.zip", game};
  // The listing is sorted without regard to case, which puts a2.zip between A.ZIP and b.zip. The
  // registered roots keep their order of arrival instead: content, A.ZIP, b.zip, a2.zip, game,
  // hence index 3 below.
  EXPECT_EQ(bases(), searched);
  EXPECT_EQ(ruvo_cfg::content_roots().at(3), content / "Archives" / "a2.zip");
  EXPECT_EQ(ruvo_cfg::content_roots().back(), game);

  // A deleted archive leaves the search order at once.
  fs::remove(content / "Archives" / "a2.zip");
  EXPECT_EQ(bases().size(), 4u);
  EXPECT_EQ(ruvo_testing::tree_snapshot(game), before) << "the installation is never written";
}

TEST_F(ContentFolder, ContentStampOverTheRoots) {
  ScopedEnv env("RUVO_CONTENT", content.string());
  const auto inbox = std::optional<fs::path>(content / "Mods");
  const std::string first = index::content_stamp(bases(), inbox);
  // The stamp is a 64-bit value written as 16 lower-case hex digits. It is the same for unchanged
  // content and differs once a file is added.
  EXPECT_EQ(first.size(), 16u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(index::content_stamp(bases(), inbox), first);
  write_file(content / "Weather" / "storm.cfg", "x");
  EXPECT_NE(index::content_stamp(bases(), inbox), first);
}

TEST_F(ContentFolder, BrokenArchiveIsLoggedAtEveryListing) {
  ScopedEnv env("RUVO_CONTENT", content.string());
  write_file(content / "Archives" / "broken.zip", "not a zip");
  // The first call logs twice, once as it registers the roots and once as it lists them; the
  // second call adds the third entry.
  bases();
  bases();
  EXPECT_EQ(log_count(data() / "launcher.log", "archive " + (content / "Archives" / "broken.zip").string() + ": "),
            3u);  // the registration, then each listing
}

TEST_F(ContentFolder, WithoutVariableOrEngineThereIsNoContentFolder) {
  EXPECT_EQ(content_dir(), std::nullopt);
  EXPECT_FALSE(in_content(t / "C" / "x"));
  // The game folder is still searched, but nothing is registered as a content root when there is
  // no content folder.
  EXPECT_EQ(bases(), std::vector<fs::path>{game});
  EXPECT_TRUE(ruvo_cfg::content_roots().empty());
}

TEST_F(ContentFolder, BesideTheEngineOrInsideAGameFolder) {
  const fs::path engine = program(t / "engine" / "kelvara");
  ASSERT_TRUE(save_config(Config{"", engine.string(), ""}));
  // With no variable set, the configured engine's own folder serves as the content folder.
  EXPECT_EQ(content_dir(), t / "engine");
  EXPECT_TRUE(in_content(t / "engine" / "maps" / "x"));
  // "engine2" begins with the same letters as "engine" but is another folder, so membership must
  // compare whole path parts, not text.
  EXPECT_FALSE(in_content(t / "engine2" / "maps"));

  const fs::path in_game = program(game / "kelvara");
  ASSERT_TRUE(save_config(Config{"", in_game.string(), ""}));
  // An engine lying in the game folder would make that folder the content folder. A subfolder is
  // used instead, which keeps content apart from the installation.
  EXPECT_EQ(content_dir(), game / "Kelvara");
}

TEST_F(ContentFolder, MergedFoldersKeepEveryPlaceContentFirst) {
  ScopedEnv env("RUVO_CONTENT", content.string());
  fs::create_directories(content / "maps" / "Town");
  fs::create_directories(content / "maps" / "Alpha");
  const auto merged = merged_folders("maps");
  std::vector<std::string> names;
  for (const auto& m : merged) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Haselmark", "Kossfeld-Nord", "Town"}));
  // Town and town are one entry under the content folder's spelling, with both places kept in
  // search order.
  EXPECT_EQ(merged.back().paths, (std::vector<fs::path>{content / "maps" / "Town", game / "maps" / "town"}));

  write_file(content / "Weather" / "Rain.cfg", "x");
  write_file(game / "Weather" / "rain.cfg", "x");
  write_file(game / "Weather" / "sun.cfg", "x");
  // Unlike merged folders, merged entries keep one path per name: Rain.cfg hides the game's
  // rain.cfg, while sun.cfg has no rival and comes through.
  EXPECT_EQ(merged_entries("Weather"),
            (std::vector<fs::path>{content / "Weather" / "Rain.cfg", game / "Weather" / "sun.cfg"}));
}

TEST_F(ContentFolder, ResolvingPrefersTheContentFolder) {
  ScopedEnv env("RUVO_CONTENT", content.string());
  write_file(content / "maps" / "Town" / "tile.map", "x");
  EXPECT_EQ(resolve_content("MAPS\\TOWN\\tile.map"), content / "maps" / "Town" / "tile.map");
  // The choice is made per file: the content folder has a Town, but no global.cfg in it, so the
  // game's copy is used.
  EXPECT_EQ(resolve_content("maps\\town\\global.cfg"), game / "maps" / "town" / "global.cfg");
  auto missing = resolve_content("maps/nowhere.cfg");
  ASSERT_TRUE(missing);
  // A path found nowhere is no error. It comes back as a place below the game folder, and the
  // caller has to check that it exists.
  EXPECT_TRUE(missing->native().starts_with(game.native())) << *missing;
  EXPECT_FALSE(fs::exists(*missing));
}

using Listings = CoreHome;

TEST_F(Listings, WithoutAGameFolder) {
  // Without a game folder there is no place to fall back to, so here the lookup does return an
  // error.
  auto resolved = resolve_content("maps/x");
  ASSERT_FALSE(resolved);
  EXPECT_EQ(ruvo_cfg::err(resolved.error()), "no RUVO 2 folder configured (set it under Setup)");
  log_empty("maps", "global.cfg");
  EXPECT_NE(read_file(data() / "launcher.log")
                .find(" maps: nothing with a global.cfg found in no folder (no RUVO 2 folder and no content folder)\n"),
            std::string::npos);
}

TEST_F(Listings, EmptyListingNamesEveryPlace) {
  TempDir t;
  ScopedEnv env("RUVO_CONTENT", (t / "C").string());
  // With a plain file in place of the folder, opening it fails, and the log line must give the
  // system's reason beside the path.
  write_file(t / "C" / "maps", "a file where the folder belongs");
  log_empty("maps", "global.cfg");
  EXPECT_NE(read_file(data() / "launcher.log")
                .find(" maps: nothing with a global.cfg found in " + (t / "C" / "maps").string() +
                      " (cannot be read: Not a directory)\n"),
            std::string::npos)
      << read_file(data() / "launcher.log");
}

TEST(TreeSignature, SizesTimesAndCounts) {
  TempDir t;
  EXPECT_EQ(tree_signature(t / "missing"), TreeSignature{});
  write_file(t / "ten", "0123456789");
  const auto ten = tree_signature(t / "ten");
  EXPECT_EQ(ten.size, 10u);
  EXPECT_EQ(ten.files, 1u);
  EXPECT_NE(ten.newest_ns, 0u);
  fs::create_directories(t / "empty");
  EXPECT_EQ(tree_signature(t / "empty").files, 0u);
  // An empty folder counts no files, yet its own time goes into the signature, so it differs from
  // a missing one.
  EXPECT_NE(tree_signature(t / "empty").newest_ns, 0u);
  write_file(t / "tree" / "a" / "b" / "x", "123");
  write_file(t / "tree" / "y", "12");
  fs::create_symlink(t / "ten", t / "tree" / "link");
  const auto tree = tree_signature(t / "tree");
  // The link is counted as an entry of its own and not followed: x, y and link make 3 files. The
  // size is 3 + 2 bytes plus the length of the link's target path, without the 10 bytes of the
  // file it points to.
  EXPECT_EQ(tree.files, 3u);
  EXPECT_EQ(tree.size, 5u + fs::read_symlink(t / "tree" / "link").native().size());
}

TEST(NaturalKey, LeadingNumberFirst) {
  EXPECT_EQ(natural_key("007"), (NaturalKey{7, "007"}));
  EXPECT_EQ(natural_key("").first, UINT64_MAX);
  EXPECT_EQ(natural_key("abc").first, UINT64_MAX);
  // Twenty nines do not fit into 64 bits. Such a number gets the same key as a name without one
  // and sorts behind the numbered names.
  EXPECT_EQ(natural_key("99999999999999999999x").first, UINT64_MAX);
  std::vector<std::string> names{"10", "2", "B", "a", "2a"};
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& x, const std::string& y) { return natural_key(x) < natural_key(y); });
  // "2" and "2a" share the number 2, so the text decides between them. Among names without a
  // number, "a" comes before "B" because case is ignored.
  EXPECT_EQ(names, (std::vector<std::string>{"2", "2a", "10", "a", "B"}));
}
