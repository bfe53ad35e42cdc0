/*
 * Checks reading, completing and saving of the keyboard settings, which are two lists of key
 * bindings, one for the game and one for vehicles. Text is parsed from memory by keyboard_of, and
 * with_game_defaults and with_vr_defaults then add the actions that are missing. Lists are
 * compared as a whole, so the order of the bindings counts as well. Saving is tested against fixed
 * bytes first and then with generated records that have to come back unchanged.
 */
#include "ruvo_content/input.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "ruvo_testing/fixtures.hpp"

namespace {

using ruvo_content::input::KeyBinding;
using ruvo_content::input::KeyboardCfg;
using ruvo_content::input::with_game_defaults;
using ruvo_content::input::with_vr_defaults;
using Bindings = std::vector<KeyBinding>;

KeyboardCfg keyboard_of(std::string_view text) { return KeyboardCfg::parse(ruvo_cfg::CfgFile::from_bytes({}, text)); }

// The binding of that action in the group, when there is one.
std::optional<KeyBinding> bound(const Bindings& group, std::string_view action) {
  for (const KeyBinding& b : group) {
    if (b.action == action) return b;
  }
  return std::nullopt;
}

// A record of up to 12 bindings per group whose actions survive a line of the
// file: no control characters, no white space at the end (no piece ends in it).
KeyboardCfg generated_keyboard(std::mt19937& rng) {
  // Some pieces look like keywords, numbers or comments. They must come back as plain action
  // names, because the line after [entry] is taken as the action whatever it holds.
  static constexpr std::string_view kPieces[] = {"chat_open", "IBIS_vor", " lead", "ä", "[entry]", "[vehicles]",
                                                 "x y", "\u00A0z", "-<DISABLED>-", "#", "1e5", ""};
  const auto action = [&] {
    std::string a;
    // Zero to two pieces. With zero the action is empty, and an empty line has to survive the file
    // as well.
    const int n = static_cast<int>(rng() % 3);
    for (int i = 0; i < n; ++i) a += kPieces[rng() % std::size(kPieces)];
    return a;
  };
  const auto group = [&] {
    Bindings g;
    const int n = static_cast<int>(rng() % 13);
    for (int i = 0; i < n; ++i) {
      // The key takes any 32-bit pattern, so negative numbers occur too, and the third number
      // takes all 16 combinations of its four bits. Braces evaluate their parts from left to
      // right, which keeps the sequence of random numbers the same for a given seed.
      g.push_back(KeyBinding{action(), static_cast<std::int32_t>(rng()), static_cast<std::int32_t>(rng() % 16)});
    }
    return g;
  };
  KeyboardCfg cfg;
  cfg.game = group();
  cfg.vehicles = group();
  return cfg;
}

}  // namespace

TEST(Keyboard, ReadsEntriesIntoTheirGroups) {
  struct Case {
    const char* what;
    const char* text;
    Bindings game;
    Bindings vehicles;
  };
  // An entry takes the three lines after its keyword without looking at them. In the last case
  // "[vehicles]" is therefore an action and switches nothing, and the next entry still lands in
  // the game's list. Numbers are read as far as they go, so "35abc" is 35 and "1.9" is 1, and
  // missing lines count as an empty action or 0.
  const Case cases[] = {
      {"entries before any group are the game's", "[entry]\r\nhorn\r\n35\r\n1\r\n", {{"horn", 35, 1}}, {}},
      {"lenient lines", "[entry]\nhorn  \n35abc\n1.9\n", {{"horn", 35, 1}}, {}},
      {"an entry on the last line", "[entry]", {{"", 0, 0}}, {}},
      {"groups switch",
       "[vehicles]\n[entry]\ndoor\n30\n0\n[game]\n\n[entry]\nmenu\n1\n0\n[vehicles]\n[entry]\nhorn\n35\n0\n",
       {{"menu", 1, 0}},
       {{"door", 30, 0}, {"horn", 35, 0}}},
      {"only the game's spelling switches", "[game]\n[entry]\na\n1\n0\n[Vehicles]\n[entry]\nb\n2\n0\n",
       {{"a", 1, 0}, {"b", 2, 0}}, {}},
      {"[Entry] is text", "[Entry]\nhorn\n35\n0\n[entry]\nkw\n4\n2\n", {{"kw", 4, 2}}, {}},
      {"values are taken whatever they hold", "[entry]\n[vehicles]\n99999999999\n-3\n[entry]\nx\n",
       {{"[vehicles]", 2147483647, -3}, {"x", 0, 0}}, {}},
  };
  for (const Case& c : cases) {
    const KeyboardCfg cfg = keyboard_of(c.text);
    EXPECT_EQ(cfg.game, c.game) << c.what;
    EXPECT_EQ(cfg.vehicles, c.vehicles) << c.what;
  }
}

TEST(Keyboard, DefaultsOnAnEmptyRecord) {
  const KeyboardCfg cfg = with_vr_defaults(with_game_defaults(KeyboardCfg{}));
  EXPECT_EQ(cfg.vehicles, (Bindings{{"IBIS_vor", 16, 0}, {"blinker_left_toggle", 0, 0}, {"blinker_right_toggle", 0, 0}}));
  // chat_toggle and voice_nearby both end up on key 47, since chat actions do not count as holding
  // a key. The VR actions stand last because their defaults are added after the game's.
  EXPECT_EQ(cfg.game, (Bindings{{"chat_toggle", 47, 0},
                                {"chat_open", 53, 0},
                                {"gear_up", 200, 4},
                                {"gear_down", 208, 4},
                                {"view_zoom_hold", 0, 0},
                                {"clean_screen", 22, 8},
                                {"get_up", 34, 6},
                                {"view_toggle_interior", 0, 0},
                                {"head_tracking_recenter", 0, 0},
                                {"pax_door_request", 31, 12},
                                {"voice_nearby", 47, 0},
                                {"voice_radio", 48, 0},
                                {"vr_recenter", 19, 6},
                                {"vr_toggle_desktop_mirror", 65, 0},
                                {"vr_toggle_mode", 66, 0},
                                {"vr_toggle_navigator", 49, 6},
                                {"vr_position_navigator", 50, 6}}));
  // Nothing is missing the second time.
  EXPECT_EQ(with_vr_defaults(with_game_defaults(cfg)), cfg);
}

TEST(Keyboard, DefaultKeysGiveWayToKeysInUse) {
  struct Case {
    const char* what;
    Bindings game;
    Bindings vehicles;
    bool in_vehicles;  // where the looked-for action is
    const char* action;
    std::optional<KeyBinding> expected;
  };
  // This binding occupies key 53, the first choice for chat_open. From there chat_open tries 41,
  // then 43, and returns to 53 when all three are taken; a binding in either list counts as taken.
  const KeyBinding minus{"kw_s_minus", 53, 0};
  // The third number is a set of bits: 2 is Shift, 4 is Ctrl, 8 is Alt, and 1 marks an action held
  // for its state. Two bindings clash when the key and the bits 2, 4 and 8 agree, while bit 1 is
  // ignored. So 7 on key 34 blocks get_up with its 6, but 4 does not. An action whose default is
  // taken is added with key 0, except that IBIS_vor is not added at all and chat_open looks for
  // another key.
  const Case cases[] = {
      {"chat key moves past a Slash in use", {minus}, {}, false, "chat_open", KeyBinding{"chat_open", 41, 0}},
      {"an old chat_open on Slash moves too", {minus, {"chat_open", 53, 0}}, {}, false, "chat_open",
       KeyBinding{"chat_open", 41, 0}},
      {"one with Shift stays", {minus, {"chat_open", 53, 2}}, {}, false, "chat_open", KeyBinding{"chat_open", 53, 2}},
      {"Backquote in use too", {minus, {"menu", 41, 1}}, {}, false, "chat_open", KeyBinding{"chat_open", 43, 0}},
      {"all three in use", {minus, {"a", 41, 0}}, {{"b", 43, 0}}, false, "chat_open", KeyBinding{"chat_open", 53, 0}},
      {"chat actions hold no key", {{"chat_other", 53, 0}}, {}, false, "chat_open", KeyBinding{"chat_open", 53, 0}},
      {"CHAT_OPEN counts as chat_open", {minus, {"CHAT_OPEN", 53, 0}}, {}, false, "CHAT_OPEN",
       KeyBinding{"CHAT_OPEN", 41, 0}},
      {"Q held only for its state keeps IBIS_vor out", {}, {{"cp_microphone", 16, 1}}, true, "IBIS_vor", std::nullopt},
      {"Q with Ctrl does not", {}, {{"cp_microphone", 16, 4}}, true, "IBIS_vor", KeyBinding{"IBIS_vor", 16, 0}},
      {"a game binding on Q keeps it out as well", {{"menu", 16, 0}}, {}, true, "IBIS_vor", std::nullopt},
      {"IBIS_vor in the game group is not the vehicles'", {{"IBIS_vor", 2, 0}}, {}, true, "IBIS_vor",
       KeyBinding{"IBIS_vor", 16, 0}},
      {"get_up in vehicles does not count", {}, {{"get_up", 5, 0}}, false, "get_up", KeyBinding{"get_up", 34, 6}},
      {"Shift+Ctrl+G in use", {{"x", 34, 7}}, {}, false, "get_up", KeyBinding{"get_up", 0, 0}},
      {"Ctrl+G is another chord", {{"x", 34, 4}}, {}, false, "get_up", KeyBinding{"get_up", 34, 6}},
      {"U with Alt in use", {{"x", 22, 9}}, {}, false, "clean_screen", KeyBinding{"clean_screen", 0, 0}},
      {"U with Ctrl is free", {{"x", 22, 4}}, {}, false, "clean_screen", KeyBinding{"clean_screen", 22, 8}},
      {"V held by a plain action", {{"talk", 47, 0}}, {}, false, "voice_nearby", KeyBinding{"voice_nearby", 0, 0}},
      {"B held by a held action", {{"talk", 48, 1}}, {}, false, "voice_radio", KeyBinding{"voice_radio", 0, 0}},
      {"an action already there keeps its key", {{"gear_up", 1, 0}}, {}, false, "gear_up", KeyBinding{"gear_up", 1, 0}},
  };
  for (const Case& c : cases) {
    const KeyboardCfg cfg = with_game_defaults(KeyboardCfg{c.game, c.vehicles});
    const Bindings& group = c.in_vehicles ? cfg.vehicles : cfg.game;
    // An expected nullopt means that the action must be absent, which is stricter than being there
    // with key 0.
    EXPECT_EQ(bound(group, c.action), c.expected) << c.what;
  }
  // Nothing is added twice for a name in other letters.
  const KeyboardCfg caps = with_game_defaults(KeyboardCfg{{{"CHAT_OPEN", 41, 0}}, {}});
  // bound compares letters exactly, so it would find a second, lower-case entry added beside
  // CHAT_OPEN.
  EXPECT_FALSE(bound(caps.game, "chat_open"));
}

TEST(Keyboard, SavedFileIsTheGamesSyntaxAndLoadsBack) {
  ruvo_testing::TempDir dir;
  const auto file = dir / "content" / "Inputs" / "keyboard.cfg";
  const KeyboardCfg cfg{{{"chat_open", 41, 0}, {"menu", 1, 2}}, {}};
  ASSERT_TRUE(cfg.save(file));  // creates its folders
  // Both group headers are written even when a group is empty, as the vehicles are here.
  EXPECT_EQ(ruvo_testing::read_file(file),
            "[game]\r\n\r\n[entry]\r\nchat_open\r\n41\r\n0\r\n\r\n[entry]\r\nmenu\r\n1\r\n2\r\n\r\n"
            "[vehicles]\r\n\r\n");
  EXPECT_EQ(KeyboardCfg::load(file).value(), cfg);

  // The fixed seed gives the same 200 records on each run, so a failing record number can be
  // reproduced.
  std::mt19937 rng(22);
  for (int i = 0; i < 200; ++i) {
    const KeyboardCfg generated = generated_keyboard(rng);
    // The same file is used again and again. A short record after a longer one also shows that
    // nothing of the old contents stays behind.
    ASSERT_TRUE(generated.save(file));
    const auto back = KeyboardCfg::load(file);
    ASSERT_TRUE(back) << ruvo_cfg::err(back.error());
    ASSERT_EQ(*back, generated) << "record " << i;
  }
}

TEST(Keyboard, SaveRefusesWhatItCannotWrite) {
  ruvo_testing::TempDir dir;
  // Written as it is, this action would be read back as "horn" with a new [entry] right behind it.
  const KeyboardCfg broken{{}, {{"horn\n[entry]", 1, 0}}};
  const auto refused = broken.save(dir / "Inputs" / "keyboard.cfg");
  ASSERT_FALSE(refused);
  EXPECT_EQ(ruvo_cfg::err(refused.error()), "a line break or other control character cannot be written into a game file");
  // The text is checked before any folder is made, so a refused save leaves the disk as it was.
  EXPECT_FALSE(std::filesystem::exists(dir / "Inputs"));

  // A file where a folder has to be.
  ruvo_testing::write_file(dir / "blocked", "x");
  const auto no_folder = KeyboardCfg{}.save(dir / "blocked" / "Inputs" / "keyboard.cfg");
  ASSERT_FALSE(no_folder);
  EXPECT_NE(ruvo_cfg::err(no_folder.error()).find((dir / "blocked" / "Inputs").string()), std::string::npos);
}
