/*
 * Checks how a settings object is written as the text of settings.cfg. settings_to_text puts out a
 * fixed block of 285 lines for its own keys, with unusable values repaired or replaced, and then
 * carries over the old lines whose keys it does not own. The tests compare the block with a golden
 * file, look up single values through the helper written, and check which old lines survive. The
 * last one reads and writes random texts in turn to show that the result stops changing after one
 * round.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ruvo_launcher_lib/settings/settings_file.hpp"
#include "ruvo_testing/fixtures.hpp"

using nlohmann::json;
using namespace ruvo_launcher_lib;

namespace {

// Splits at line feeds only and keeps carriage returns, so a stray one in the output shows up as a
// difference. A closing line feed adds no empty line: "a\nb\n" and "a\nb" both give two lines.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf; (lf = text.find('\n', start)) != std::string_view::npos; start = lf + 1) {
    lines.emplace_back(text.substr(start, lf - start));
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// The value written on the key's line, or "<none>".
std::string written(const std::string& text, std::string_view key) {
  for (const std::string& line : lines_of(text)) {
    // The equals sign must follow the key directly, or a longer key that starts the same way would
    // match. The size test comes first because it keeps the index inside the line.
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') return line.substr(key.size() + 1);
  }
  return "<none>";
}

}  // namespace

TEST(SettingsWriter, FallbacksMatchTheGoldenFile) {
  // The path starts from where the compiler found this source file, so the source tree must still
  // be in place when the test runs.
  const auto golden_path = std::filesystem::path(__FILE__).parent_path() / "data" / "settings_fallbacks.cfg";
  const std::vector<std::string> golden = lines_of(ruvo_testing::read_file(golden_path));
  // A new setting changes the golden file and this number, the same number in two tests below, and
  // the 278 members expected by the reader tests.
  ASSERT_EQ(golden.size(), 285u);
  // A value that is no object must give the same text as an empty object. The string "msaa=2"
  // checks that it is not mistaken for settings text.
  for (const json& settings : {json::object(), json(nullptr), json::array({1, 2}), json("msaa=2")}) {
    SCOPED_TRACE(settings.dump());
    const std::string text = settings_to_text(settings, std::nullopt);
    // lines_of gives the same result with or without the final line feed, so it has to be checked
    // here.
    ASSERT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), golden.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], golden[i]) << "line " << i + 1;
  }
}

// Whole-number settings are cut toward zero, so msaa 4.7 gives 4 and -2.5 gives -2. Values too
// large for a signed 64-bit integer stop at its limits, and text that is no number gives the
// default, 4 for msaa. The kind of JSON value matters too: msaa accepts the text " 8 ", but
// ui_opacity ignores the text "0.5" and writes 0.85, and the port accepts 8080 but not 8080.0.
TEST(SettingsWriter, MembersAreMadeCanonical) {
  struct Row {
    // A whole object, because one member can decide another: graphics "Enhanced+" writes
    // ray_tracing as 1 although the object says false, and "vanilla" writes enhanced as 0 although
    // it says true.
    json settings;
    // The key to look up in the output, which need not be in the object: nav_arrows is given and
    // nav_map_arrows is checked.
    const char* key;
    // Compared as text, so that 1.0 and 1 stay different for render_scale and the sign of -0 is
    // seen.
    std::string value;
  };
  // Numbers out of range follow no common rule, so look up the key before changing a limit.
  // mirror_size 10 rises to 64, yet 0 stays 0. cab_wheel_rotation 89 becomes 0 while 90 becomes
  // 180. triple_fov_deg 10 becomes 0 but 200 becomes 120. A port of 70000 gives the default 8642,
  // not the nearest limit.
  const Row rows[] = {
      {{{"graphics", "Enhanced+"}, {"ray_tracing", false}}, "graphics", "enhanced"},
      {{{"graphics", "Enhanced+"}, {"ray_tracing", false}}, "enhanced", "1"},
      {{{"graphics", "Enhanced+"}, {"ray_tracing", false}}, "ray_tracing", "1"},
      {{{"graphics", "vanilla"}, {"enhanced", true}}, "enhanced", "0"},
      {{{"graphics", 1}, {"ray_tracing", true}}, "ray_tracing", "1"},
      {{{"msaa", 4.7}}, "msaa", "4"},
      {{{"msaa", -2.5}}, "msaa", "-2"},
      {{{"msaa", " 8 "}}, "msaa", "8"},
      {{{"msaa", "1e3"}}, "msaa", "1000"},
      {{{"msaa", "abc"}}, "msaa", "4"},
      {{{"msaa", true}}, "msaa", "4"},
      {{{"msaa", 18446744073709551615ULL}}, "msaa", "9223372036854775807"},
      {{{"msaa", "-inf"}}, "msaa", "-9223372036854775808"},
      {{{"ui_opacity", "0.5"}}, "ui_opacity", "0.85"},
      {{{"ui_opacity", 0.1 + 0.2}}, "ui_opacity", "0.30000000000000004"},
      {{{"volume", -0.0}}, "volume", "-0"},
      {{{"min_obj_size", 1e-7}}, "min_obj_size", "0.0000001"},
      {{{"vol_ai", 1e21}}, "vol_ai", "1000000000000000000000"},
      {{{"mirror_size", 0}}, "mirror_size", "0"},
      {{{"mirror_size", 10}}, "mirror_size", "64"},
      {{{"mirror_size", 5000}}, "mirror_size", "2048"},
      {{{"ai_max_parked", -5}}, "ai_max_parked", "-1"},
      {{{"ai_max_humans", 0}}, "ai_max_humans", "1"},
      {{{"cab_wheel_rotation", 89}}, "cab_wheel_rotation", "0"},
      {{{"cab_wheel_rotation", 90}}, "cab_wheel_rotation", "180"},
      {{{"cab_wheel_rotation", 5000}}, "cab_wheel_rotation", "1800"},
      {{{"view_distance", 0}}, "view_distance", "auto"},
      {{{"view_distance", "-3"}}, "view_distance", "auto"},
      {{{"view_distance", 1200}}, "view_distance", "1200"},
      {{{"view_distance", 1200.5}}, "view_distance", "1200.5"},
      {{{"view_distance", " 900 "}}, "view_distance", "900"},
      {{{"render_scale", 1.0}}, "render_scale", "1.0"},
      {{{"render_scale", 1}}, "render_scale", "1"},
      {{{"render_scale", " 0.75 "}}, "render_scale", "0.75"},
      {{{"render_scale", ""}}, "render_scale", "auto"},
      {{{"max_obj_dist", -5}}, "max_obj_dist", "-5"},
      {{{"max_obj_dist", 1e16}}, "max_obj_dist", "1e16"},
      {{{"max_obj_dist", "abc"}}, "max_obj_dist", "auto"},
      {{{"remote_cockpit_port", 8080}}, "remote_cockpit_port", "8080"},
      {{{"remote_cockpit_port", 8080.0}}, "remote_cockpit_port", "8642"},
      {{{"remote_cockpit_port", "0"}}, "remote_cockpit_port", "8642"},
      {{{"remote_cockpit_port", " +9000 "}}, "remote_cockpit_port", "9000"},
      {{{"remote_cockpit_port", -1}}, "remote_cockpit_port", "8642"},
      {{{"remote_cockpit_port", 70000}}, "remote_cockpit_port", "8642"},
      {{{"metar_station", "eddf"}}, "metar_station", "EDDF"},
      {{{"metar_station", "ED-DF-X"}}, "metar_station", "EDDF"},
      {{{"metar_station", "12"}}, "metar_station", ""},
      {{{"head_tracking_smoothing", 0.33}}, "head_tracking_smoothing", "0.35"},
      {{{"head_tracking_smoothing", 1.2}}, "head_tracking_smoothing", "0.5"},
      {{{"head_tracking_dead_zone", "0.5"}}, "head_tracking_dead_zone", "0.1"},
      {{{"perf_overlay", true}}, "perf_overlay", "compact"},
      {{{"perf_overlay", 2}}, "perf_overlay", "detailed"},
      {{{"perf_overlay", nullptr}}, "perf_overlay", "off"},
      {{{"pax_voices", "Tickets"}}, "pax_voices", "all"},
      {{{"pax_voices", "tickets"}}, "pax_voices", "tickets"},
      {{{"ctrl_off", " a\nb "}}, "ctrl_off", " a b "},
      {{{"pause_quick_actions", "x\r\ny"}}, "pause_quick_actions", "xy"},
      {{{"ui_theme_pack", " \r\n "}}, "ui_theme_pack", "kelvara"},
      {{{"ui_theme_pack", "a\nb"}}, "ui_theme_pack", "ab"},
      {{{"ui_theme", "LIGHT"}}, "ui_theme", "light"},
      {{{"ui_theme", " light"}}, "ui_theme", "dark"},
      {{{"reflections", false}}, "reflections", "0"},
      {{{"reflections", 0.5}}, "reflections", "0.5"},
      {{{"reflections", "0.5"}}, "reflections", "1"},
      {{{"reflections", 3}}, "reflections", "1"},
      {{{"time_speed", "nan"}}, "time_speed", "NaN"},
      {{{"time_speed", " 2.5 "}}, "time_speed", "2.5"},
      {{{"time_speed", "x4"}}, "time_speed", "1"},
      {{{"time_speed", 100}}, "time_speed", "30"},
      {{{"vr_scale", " 0.7"}}, "vr_scale", "0.65"},
      {{{"vr_scale", "0.7"}}, "vr_scale", "0.7"},
      {{{"vr_mirror_rate", 500}}, "vr_mirror_rate", "360"},
      {{{"vr_head_smoothing_ms", "inf"}}, "vr_head_smoothing_ms", "0"},
      {{{"triple_fov_deg", 10}}, "triple_fov_deg", "0"},
      {{{"triple_fov_deg", 200}}, "triple_fov_deg", "120"},
      {{{"nav_arrows", true}}, "nav_map_arrows", "1"},
      {{{"nav_arrows", true}, {"nav_dynamic_arrows", false}}, "nav_dynamic_arrows", "0"},
      {{{"pax_entry_doors", 5}}, "pax_entry_doors", "as_bus"},
      {{{"pax_entry_doors", "rear"}}, "pax_entry_doors", "last"},
      {{{"pax_free_drive", "Never"}}, "pax_free_drive", "off"},
      {{{"voice_mode", "open\n"}}, "voice_mode", "open"},
      {{{"voice_mode", "OPEN"}}, "voice_mode", "ptt"},
      {{{"language", "german"}}, "language", "DEU"},
      {{{"resolution", "1920 x 1080"}}, "resolution", "1920x1080"},
      {{{"upscaler", "FSR3"}}, "upscaler", "fsr3"},
      {{{"upscale_quality", 5}}, "upscale_quality", "quality"},
      {{{"fov", 130}}, "fov", "120"},
      {{{"wheel_lock", -5}}, "wheel_lock", "0"},
      {{{"fsr_quality", "Ultra"}}, "fsr_quality", "quality"},
      {{{"disable_plugins", false}}, "disable_plugins", "0"},
      {{{"disable_plugins", "no"}}, "disable_plugins", "1"},
      // Above 5 the reader takes a density for a percentage: 6 would come back as 0.06.
      {{{"pax_density", 6}}, "pax_density", "5"},
      {{{"pax_density", 2.5}}, "pax_density", "2.5"},
      {{{"pax_density", -1}}, "pax_density", "-1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings.dump());
    // Without old text the value can only come from the object or from the writer's own fallback.
    EXPECT_EQ(written(settings_to_text(row.settings, std::nullopt), row.key), row.value) << row.key;
  }
}

TEST(SettingsWriter, ValuesNeverSplitTheirLine) {
  // Line breaks inside a value turn into spaces, one for each character, and the ends are trimmed:
  // " a\r\nb" becomes "a  b" with two spaces. Two of the values hold text that would count as a
  // setting of its own if it began a new line.
  const json settings = {{"navigator_corner", "top\nleft "},
                         {"boarding", " a\r\nb"},
                         {"drive_keys", "wasd\ngraphics=enhanced"},
                         {"render_scale", "1\nmsaa=2"},
                         {"voice_input_device", "Mic\r\n"}};
  const std::string text = settings_to_text(settings, std::nullopt);
  // One break let through would add a line to the 285.
  EXPECT_EQ(lines_of(text).size(), 285u);
  EXPECT_EQ(written(text, "navigator_corner"), "top left");
  EXPECT_EQ(written(text, "boarding"), "a  b");
  EXPECT_EQ(written(text, "drive_keys"), "wasd graphics=enhanced");
  EXPECT_EQ(written(text, "render_scale"), "1 msaa=2");
  EXPECT_EQ(written(text, "voice_input_device"), "Mic");
  // Reading the text back is the final proof: msaa keeps its default 4, not the 2 that stands
  // inside the render_scale value.
  EXPECT_EQ(settings_from_text_on(text, false)["msaa"], 4);
}

TEST(SettingsWriter, CarriesOverOnlyLinesOfKeysItDoesNotOwn) {
  // Mixes lines that must go with lines that must stay. Comments, "foo" without an equals sign,
  // and keys the writer handles itself, also under old names such as af and lang, are dropped.
  const std::string old_text =
      "# Kelvara settings (written by the launcher)\nversion=3\nMSAA=2\naf=4\n  my_key = 1 \t\n; note\n"
      "TexMemLimit=512\nnav_light=1\nfoo\n=5\r\ndiscord_app_id=42\nmy_key=2\nimported_from_ruvo=1\n"
      "rt=1\nRenderer=vanilla\nwindow_size=640x480\nlang=de\n";
  const std::string text = settings_to_text(json::object(), old_text);
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 285u + 5);
  const std::vector<std::string> carried(lines.begin() + 285, lines.end());
  // Carried lines keep their order, their duplicates and the spaces around the equals sign, and
  // lose just the white space at their ends. The empty key of "=5" counts as a key not owned.
  EXPECT_EQ(carried, (std::vector<std::string>{"my_key = 1", "=5", "discord_app_id=42", "my_key=2",
                                               "imported_from_ruvo=1"}));
  // The old lines must not take back what was just written.
  const json read = settings_from_text_on(text, false);
  EXPECT_EQ(read["ray_tracing"], false);
  EXPECT_EQ(read["graphics"], "vanilla_plus");
  EXPECT_EQ(read["resolution"], "auto");
  // The reader knows this key although the writer has no line of its own for it, so the value
  // lives on through the carried line.
  EXPECT_EQ(read["discord_app_id"], "42");
}

TEST(SettingsWriter, WritingWhatWasReadSettlesAfterOneRound) {
  // Taking the keys from the defaults brings new settings into the test without an edit here. The
  // added names cover old spellings, keys outside the defaults, an unknown key and the empty key.
  const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    const json defaults = settings_from_text_on(std::nullopt, false);
    for (const auto& [key, value] : defaults.items()) k.push_back(key);
    for (const char* more : {"lamp_shadows", "rain_lights", "mouse_pedal_strength", "ctrl_deadzone", "radio_speaker",
                             "version", "rt", "renderer", "window_size", "nav_arrows", "texture_memory",
                             "texmemlimit", "af", "lang", "ambient_occlusion", "fractal", "navigator_opacity",
                             "gear_buttons_hold", "my_key", "", "imported_from_ruvo"}) {
      k.emplace_back(more);
    }
    return k;
  }();
  // Picked for the edges of the converters: limits of integer types, exponents, infinities,
  // percentages, numbers with trailing letters, words from several settings, and text with an
  // equals sign, a carriage return or no-break spaces inside.
  const std::vector<std::string> values = {
      "", "0", "1", "yes", "Off", "true", "-1", "7", "42", "255", "300", "1000", "65535", "70000", "0.5",
      "-0", "+.5", "5.", "1e3", "2.5e-3", "1e300", "-1e300", "1e-320", "inf", "-Infinity", "nan", "50%",
      "12abc", "1,5", "9223372036854775807", "99999999999999999999", "x4", "X2.5", "enhanced_plus", "Enhanced",
      "vanilla", "light", "LOW", "first", "Front Door", "1920x1080", "800\xC3\x97" "600", "dlss", "opentrack",
      "pay", "original", "beta", "a=b", "\xC3\xA4\xC3\xB6", "a\rb", " spaced text ", "\xC2\xA0nbsp\xC2\xA0"};
  // The fixed seed makes a failure repeatable with the same standard library. Another library may
  // draw other texts from it, as the distributions are not specified exactly.
  std::mt19937 rng(20241216);
  // The list must not be empty, since size() - 1 would then wrap to a huge index.
  auto pick = [&](const auto& v) { return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)]; };
  auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };

  for (int round = 0; round < 300; ++round) {
    std::string t;
    // Up to 60 lines with keys drawn freely, so a key can appear twice or next to its old name,
    // and the text can be empty.
    const int n = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int i = 0; i < n; ++i) {
      if (chance(5)) t += "# comment=1";
      else if (chance(3)) t += "no equals sign";
      else {
        std::string key = pick(keys);
        // toupper is undefined for negative values, which a plain char can hold, so the cast to
        // unsigned char has to come first.
        if (chance(20)) for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        t += (chance(15) ? " " : "") + key + (chance(15) ? " = " : "=") + pick(values);
      }
      t += chance(10) ? "\r\n" : "\n";
    }
    // The text is used twice, once for the settings and once as the source of lines to carry over.
    // The first output is not compared with the random text, because repairing values and dropping
    // lines is allowed in that round.
    const std::string once = settings_to_text(settings_from_text_on(t, false), t);
    const std::string twice = settings_to_text(settings_from_text_on(once, false), once);
    const std::vector<std::string> first = lines_of(once);
    const std::vector<std::string> second = lines_of(twice);
    // Equal sizes are asserted before the loop, which indexes both lists by the length of the
    // first.
    ASSERT_EQ(second.size(), first.size()) << "from:\n" << t;
    for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(second[i], first[i]) << "from:\n" << t;
  }
}
