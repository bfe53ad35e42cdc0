// The key bindings the controls page reads and saves: which copy is read,
// how a binding reads from JSON, and what a save keeps.
#include <gtest/gtest.h>

#include "player/inputs_home.hpp"
#include "ruvo_launcher_lib/player/keybindings.hpp"

namespace {

using nlohmann::json;
using ruvo_content::input::KeyBinding;

// Runs the key binding reader and saver against a throwaway installation whose keyboard.cfg holds
// the single binding menu. The members are built in order: tmp_ gives the folder, game_ fills it,
// and root_ then points RUVO_ROOT there. Until a save, get_keybindings reads the installation's
// file; save_keybindings writes a copy under inputs(), and later reads come from that copy.
class Keybindings : public InputsHome {
 protected:
  ruvo_testing::TempDir tmp_;
  std::filesystem::path game_ = ruvo_testing::make_installation(
      tmp_.path() / "RUVO 2",
      ruvo_testing::InstallationSpec{}.with_file("Inputs/keyboard.cfg", "[game]\r\n[entry]\r\nmenu\r\n1\r\n0\r\n"));
  ruvo_testing::ScopedEnv root_{"RUVO_ROOT", game_.string()};

  // Each element needs an action key: on a const json, operator[] can't insert a missing one.
  static bool has(const json& list, const std::string& action) {
    return std::any_of(list.begin(), list.end(), [&](const json& b) { return b["action"] == action; });
  }
};

}  // namespace

TEST_F(Keybindings, ABindingReadsFromJsonOrNotAtAll) {
  // The modifier is lenient and the scan code is not. A missing or textual modifier reads as 0,
  // but a float scan code gives no binding, even 35.0. Whole numbers keep their low 32 bits, so
  // 4294967297 (2^32 + 1) reads as 1, while 18446744073709551615 is beyond signed 64 bits and
  // gives nothing.
  const struct {
    json value;
    std::optional<KeyBinding> read;
  } cases[] = {
      {{{"action", "horn"}, {"scan_code", 35}, {"modifier", 2}}, KeyBinding{"horn", 35, 2}},
      {{{"action", "horn"}, {"scan_code", 35}}, KeyBinding{"horn", 35, 0}},
      {{{"action", "horn"}, {"scan_code", 35}, {"modifier", "2"}}, KeyBinding{"horn", 35, 0}},
      {{{"action", "horn"}, {"scan_code", 4294967297LL}}, KeyBinding{"horn", 1, 0}},
      {{{"action", "horn"}, {"scan_code", -7}}, KeyBinding{"horn", -7, 0}},
      {{{"action", "horn"}, {"scan_code", 35.5}}, std::nullopt},
      {{{"action", "horn"}, {"scan_code", 35.0}}, std::nullopt},
      {{{"action", "horn"}, {"scan_code", "35"}}, std::nullopt},
      {{{"action", "horn"}, {"scan_code", 18446744073709551615ULL}}, std::nullopt},
      {{{"scan_code", 35}}, std::nullopt},
      {json::array(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ruvo_launcher_lib::binding_from_json(c.value), c.read) << c.value.dump();
}

TEST_F(Keybindings, WithoutACopyOfItsOwnTheInstallationsFileIsRead) {
  auto got = ruvo_launcher_lib::get_keybindings();
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ((*got)["game"][0], (json{{"action", "menu"}, {"scan_code", 1}, {"modifier", 0}}));
  EXPECT_GT((*got)["game"].size(), 1U);  // the launcher's own and the VR actions added
}

TEST_F(Keybindings, ASaveWritesExactlyTheListsAndKeepsTheReplacedFile) {
  const json saved = {{"game",
                       {{{"action", "horn"}, {"scan_code", 4294967297LL}},
                        {{"action", "bad"}, {"scan_code", 1.5}},
                        {{"action", "menu"}, {"scan_code", 1}, {"modifier", 4}}}},
                      {"vehicles", json::array()},
                      {"other", 1}};
  ASSERT_TRUE(ruvo_launcher_lib::save_keybindings(saved));
  // Taken before the second save, which moves these bytes to keyboard.cfg.previous.
  const std::string first = text(inputs() / "keyboard.cfg");
  auto got = ruvo_launcher_lib::get_keybindings();
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)["game"][0], (json{{"action", "horn"}, {"scan_code", 1}, {"modifier", 0}}));
  // The entry with scan code 1.5 is dropped without failing the save, so menu moves up from index
  // 2 to 1.
  EXPECT_EQ((*got)["game"][1], (json{{"action", "menu"}, {"scan_code", 1}, {"modifier", 4}}));
  EXPECT_FALSE(has((*got)["game"], "bad"));

  ASSERT_TRUE(ruvo_launcher_lib::save_keybindings({{"game", json::array()}, {"vehicles", json::array()}}));
  EXPECT_EQ(text(inputs() / "keyboard.cfg.previous"), first);

  // A value without both lists would wipe every binding: refused, nothing changes.
  const std::string now = text(inputs() / "keyboard.cfg");
  for (const json& wrong : {json(), json::array(), json{{"game", json::array()}},
                            json{{"game", json::array()}, {"vehicles", 3}}}) {
    auto refused = ruvo_launcher_lib::save_keybindings(wrong);
    ASSERT_FALSE(refused) << wrong.dump();
    EXPECT_EQ(refused.error().message, "the key bindings need the lists game and vehicles");
    EXPECT_EQ(text(inputs() / "keyboard.cfg"), now);
  }
  // A refused save must not touch the backup either, or the last good copy would be lost.
  EXPECT_EQ(text(inputs() / "keyboard.cfg.previous"), first);
}
