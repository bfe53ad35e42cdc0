/*
 * Stores named sets of graphics settings, one JSON file for each name, in the "graphics_profiles"
 * folder. The path is worked out from the name alone, so saving, listing and deleting reach the
 * same file without an index. Saving filters the settings, checks the values and the size, and
 * then replaces the file. Listing reads the folder back and puts right the file names that don't
 * match the name inside. All three first move profiles out of the older single file, as it would
 * otherwise still hold entries they don't see.
 */
#include "ruvo_launcher_lib/settings/graphics_profiles.hpp"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "ruvo_cfg/json_read.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/settings/graphics_profile_transfer.hpp"

namespace ruvo_launcher_lib::graphics_profiles {

using json = nlohmann::json;
using ruvo_cfg::fail;
using ruvo_cfg::Result;

// Saving copies just these keys, so other settings never enter a profile. The array size is
// written out: a new key needs the number raised too, and a number that is too high leaves empty
// keys at the end.
const std::array<std::string_view, 52> kGraphicsKeys{
    "graphics", "msaa", "render_scale", "upscaler", "upscale_quality", "frame_generation", "fsr_quality",
    "fsr_sharpness", "dlss_sharpness", "anisotropy", "shadow_size", "ssao", "shadows", "shadow_casters",
    "detail_textures", "night_brightness", "led_glow", "led_mips", "shadow_blobs", "lamp_shadows", "reflections",
    "road_glare", "traffic_headlights", "clouds", "cloud_quality", "street_light", "rain_quality", "vehicle_smoke",
    "puddles", "windy_trees", "rain_lights", "detailed_trees", "road_snow", "procedural_dirt", "ray_tracing",
    "rt_gi", "light_shadows", "cloud_shadows", "light_glow", "volumetric_fog", "vsync", "max_fps", "view_distance",
    "max_obj_dist", "min_obj_size", "mirror_size", "mirror_refresh", "mirror_quality", "mirror_hud_every_frame",
    "video_memory", "texture_compression", "gpu_texture_compression"};

namespace {

constexpr std::string_view kLegacy = "graphics_profiles.json";

// Covers the C0 range, DEL and the C1 range. A negative code never gets here, because the walk
// below replaces it with U+FFFD first.
bool is_control(UChar32 c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Calls `each(character, its UTF-8 bytes)`; an ill-formed sequence is U+FFFD.
template <class F>
void for_each_character(std::string_view text, F&& each) {
  // U8_NEXT works on unsigned bytes with 32-bit offsets, hence both casts.
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // Moves i past the character and makes c negative for an ill-formed sequence. The start is
    // kept beforehand so that the character's own bytes can be cut out afterwards.
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      each(UChar32{0xFFFD}, std::string_view("\xEF\xBF\xBD"));
    } else {
      each(c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
}

// Standard 64-bit FNV-1a, cut to its low half.
std::uint32_t name_hash(std::string_view name) {
  // An empty name leaves the start value untouched and so gives 84222325 in the file name.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char b : name) {
    h ^= b;
    h *= 0x100000001b3ULL;
  }
  return static_cast<std::uint32_t>(h);
}

// Trims white space and points from both ends until neither is left there.
std::string_view trim_spaces_and_points(std::string_view s) {
  // One pass is not enough for mixed ends: ". .a" becomes " .a", then "a", and a last pass finds
  // nothing more to take. The loop compares address and length, so it stops as soon as a pass
  // changes neither.
  for (std::string_view before; before.data() != s.data() || before.size() != s.size();) {
    before = s;
    s = ruvo_cfg::trim(s);
    while (!s.empty() && s.front() == '.') s.remove_prefix(1);
    while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  }
  return s;
}

// Makes the readable part of the file name. Different names may end up with the same stem, even an
// empty one; the hash added by graphics_profile_file keeps them apart.
std::string file_stem_of(std::string_view name) {
  std::string cleaned;
  for_each_character(name, [&](UChar32 c, std::string_view bytes) {
    constexpr std::string_view kForbidden = "<>:\"/\\|?*";
    // The range test must come before the cast: U+013A cut to one byte is 0x3A, a colon, and would
    // wrongly be replaced.
    const bool forbidden = c < 0x80 && kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
    if (is_control(c) || forbidden) {
      cleaned += '_';
    } else {
      cleaned += bytes;
    }
  });
  // The trimmed view points into the local string, so it is copied before that string goes away.
  return std::string(trim_spaces_and_points(cleaned));
}

bool same_ascii_nocase(const fs::path& a, const fs::path& b) {
  return ruvo_cfg::equals_ascii_nocase(a.native(), b.native());
}

// A failed read and an absent file look the same to the caller: no value.
std::optional<json> read_json(const fs::path& file) {
  auto text = read_if_present(file);
  if (!text || !*text) return std::nullopt;
  return ruvo_cfg::json_read::parse(**text);
}

// A listed profile file: its name and graphics, none when it is no profile.
// A file no import would take for its size is not read at all: a listing must
// not spend seconds and memory on one.
std::optional<std::pair<std::string, json>> profile_of(const fs::path& file) {
  // One byte more than the limit is asked for, so a file of exactly the limit passes and a longer
  // one can be told from it.
  auto text = read_prefix(file, kImportLimit + 1);
  if (!text || text->size() > kImportLimit) return std::nullopt;
  auto value = ruvo_cfg::json_read::parse(*text);
  if (!value || !value->is_object()) return std::nullopt;
  const auto name = value->find("name");
  const auto graphics = value->find("graphics");
  // Both members must be there with the right type; further members are ignored.
  if (name == value->end() || !name->is_string() || graphics == value->end() || !graphics->is_object()) {
    return std::nullopt;
  }
  return std::make_pair(name->get<std::string>(), std::move(*graphics));
}

}  // namespace

// Counts code points, not bytes: "é" stored as two bytes is one, and an ill-formed sequence also
// counts as one.
std::size_t character_count(std::string_view text) {
  std::size_t n = 0;
  for_each_character(text, [&](UChar32, std::string_view) { ++n; });
  return n;
}

// Cuts between characters, never inside one. Ill-formed sequences come out as U+FFFD, so the
// result is valid UTF-8 even when nothing is cut.
std::string first_characters(std::string_view text, std::size_t count) {
  std::string out;
  std::size_t n = 0;
  for_each_character(text, [&](UChar32, std::string_view bytes) {
    if (n++ < count) out += bytes;
  });
  return out;
}

// Controls go first, so that blanks hidden behind them are still trimmed, and the length is cut
// last, so that outer blanks don't use it up. The result may be empty, which saving refuses.
std::string profile_name(std::string_view name) {
  std::string kept;
  for_each_character(name, [&](UChar32 c, std::string_view bytes) {
    if (!is_control(c)) kept += bytes;
  });
  return first_characters(ruvo_cfg::trim(kept), kNameLength);
}

// The hash is taken from the full name, not from the cleaned stem: "A/B" and "A:B" both have the
// stem "A_B" but get different files. Callers must pass the name exactly as it was saved, since
// one changed byte leads to another path.
fs::path graphics_profile_file(const fs::path& folder, std::string_view name) {
  return folder / "graphics_profiles" / fmt::format("{}-{:08x}.json", file_stem_of(name), name_hash(name));
}

std::string profile_text(std::string_view name, const json& graphics) {
  const json document = {{"graphics", graphics}, {"name", name}};
  // The replace handler turns invalid UTF-8 into U+FFFD; the default handler would throw.
  return document.dump(2, ' ', false, json::error_handler_t::replace);
}

Result<void> write_graphics_profile(const fs::path& folder, std::string_view name, const json& graphics) {
  const fs::path target = graphics_profile_file(folder, name);
  std::error_code ec;
  // A folder that is already there is no error.
  fs::create_directories(target.parent_path(), ec);
  if (ec) return fail(ruvo_cfg::os_error(ec.value()).context(target.parent_path().string()));
  // A temporary file of this save's own: two saves of one name at once (two
  // workers, two launcher processes) must never write into the same file.
  return write_replacing(target, profile_text(name, graphics));
}

// Moves the profiles of the older single file into files of their own. It may be called any number
// of times: without a readable legacy object it does nothing, and a run that was broken off is
// taken up again by the next call.
void migrate_graphics_profiles(const fs::path& folder) {
  const fs::path legacy = folder / kLegacy;
  const auto profiles = read_json(legacy);
  if (!profiles || !profiles->is_object()) return;
  for (const auto& [name, graphics] : profiles->items()) {
    // An existing file wins, so a repeated run doesn't overwrite a profile saved since.
    if (entry_exists(graphics_profile_file(folder, name))) continue;
    // Stopping here leaves the legacy file under its old name, so the profiles not yet written are
    // not lost.
    if (!write_graphics_profile(folder, name, graphics)) return;
  }
  std::error_code ec;
  // Comes last, once each profile has its file. A failed rename is ignored: the next call skips
  // what exists and tries again.
  fs::rename(legacy, folder / "graphics_profiles.json.migrated", ec);
}

// Lists by the name stored inside each file, not by the file name. A missing folder gives an empty
// map, and an error midway ends the walk with what was found so far.
std::map<std::string, json> graphics_profiles_in(const fs::path& folder) {
  migrate_graphics_profiles(folder);
  std::map<std::string, json> profiles;
  std::error_code ec;
  fs::directory_iterator it(folder / "graphics_profiles", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path file = it->path();
    if (file.extension() != ".json") continue;
    auto profile = profile_of(file);
    if (!profile) continue;
    const fs::path derived = graphics_profile_file(folder, profile->first);
    // Case is ignored so that a file differing from its derived name just in ASCII case is listed
    // as it is, not renamed.
    if (!same_ascii_nocase(file.filename(), derived.filename())) {
      // A file renamed or copied in by hand gets its proper name back, unless
      // that name is taken.
      if (entry_exists(derived)) continue;
      std::error_code moved;
      fs::rename(file, derived, moved);
      if (moved) continue;
    }
    // The walk may meet a renamed file a second time; it then replaces its own entry with the same
    // content.
    profiles.insert_or_assign(std::move(profile->first), std::move(profile->second));
  }
  return profiles;
}

std::map<std::string, json> graphics_profiles() { return graphics_profiles_in(data_dir()); }

// Returns the name actually stored, which may differ from the one given: controls and outer blanks
// are gone and the length is cut.
Result<std::string> save_graphics_profile_in(const fs::path& folder, std::string_view name, const json& settings) {
  std::string kept = profile_name(name);
  if (kept.empty()) return fail(tr("Give the profile a name."), ruvo_cfg::ErrorKind::InvalidInput);
  json graphics = json::object();
  // Settings that are no object leave an empty set, which still goes through the checks below.
  if (settings.is_object()) {
    for (std::string_view key : kGraphicsKeys) {
      const auto found = settings.find(key);
      if (found != settings.end()) graphics[std::string(key)] = *found;
    }
  }
  // Checked as an import would check it: a saved profile is one that can be
  // listed, exported and imported again.
  auto checked = checked_graphics_values(graphics);
  if (!checked) return fail(checked.error());
  // Measures the very text that will be written, name and indentation included.
  if (profile_text(kept, *checked).size() > kImportLimit) {
    return fail(tr("Graphics profile files must not exceed 64 KiB."), ruvo_cfg::ErrorKind::InvalidInput);
  }
  migrate_graphics_profiles(folder);
  if (auto written = write_graphics_profile(folder, kept, *checked); !written) return fail(written.error());
  return kept;
}

Result<std::string> save_graphics_profile(std::string_view name, const json& settings) {
  return save_graphics_profile_in(data_dir(), name, settings);
}

Result<void> delete_graphics_profile(std::string_view name) {
  const fs::path folder = data_dir();
  // Without this step a profile still in the legacy file would be written out again by the next
  // listing, after its deletion.
  migrate_graphics_profiles(folder);
  const fs::path file = graphics_profile_file(folder, name);
  // A profile that has no file counts as deleted.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return fail(ruvo_cfg::os_error(errno).context(file.string()));
  return {};
}

}  // namespace ruvo_launcher_lib::graphics_profiles
