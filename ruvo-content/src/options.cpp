#include "ruvo_content/options.hpp"

#include <algorithm>
#include <array>

#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/text.hpp"

namespace ruvo_content::options {

namespace {

using ruvo_cfg::CfgFile;
using ruvo_cfg::CfgReader;

// Keywords that stand alone: the setting is on when the keyword is there.
constexpr std::array<std::string_view, 39> kFlags{
    "altview", "sunglow", "sound_ai", "nopreview", "texmax256", "useacttime", "useactdate", "useactyear",
    "autocenter", "noautosave", "no_reflmap", "no_bumpmap", "no_lightmap", "no_nightmap", "no_collision",
    "loadalltiles", "no_rain_refl", "gamectrleron", "uselowailist", "sound_scenery", "see_own_driver",
    "texture_uselow", "trackir_active", "sound_noreverb", "no_schedanapopup", "no_stencilbuffer",
    "no_lightmap_terr", "driverview_smooth", "driverview_moving", "showerrormessages", "no_automaticclutch",
    "no_collision_terrain", "no_collision_vehtoveh", "no_ticketinfo_visible", "no_humans_on_rain_refl",
    "no_tex_low_high_switch", "no_collision_pedastrians", "no_multithreading_texload",
    "no_multithreading_calculate"};

constexpr std::array<std::string_view, 4> kTwoLines{"texture", "texfilter", "performance_dyn_redrefl",
                                                    "performance_dyn_tile_red"};

bool listed(std::string_view key, auto const& table) {
  return std::find(table.begin(), table.end(), key) != table.end();
}

Options::Map read_all(const CfgFile& file) {
  Options::Map values;
  // Disabled blocks mean nothing to the game in this file, so they are read too.
  CfgReader reader(file, ruvo_cfg::KeywordMode::Plain, /*skip=*/false);
  while (auto keyword = reader.next_keyword()) {
    const std::size_t count = option_arity(*keyword);
    std::vector<std::string> lines;
    lines.reserve(count);
    // Value lines are taken as they come, even one that looks like a keyword;
    // past the end of the file each is the empty text.
    for (std::size_t i = 0; i < count; ++i) lines.push_back(reader.str());
    values.insert_or_assign(std::move(*keyword), std::move(lines));
  }
  return values;
}

}  // namespace

std::size_t option_arity(std::string_view keyword) {
  if (listed(keyword, kFlags)) return 0;
  if (listed(keyword, kTwoLines)) return 2;
  if (keyword == "smokesystems") return 4;
  if (keyword == "aimaxcountrandom") return 9;
  return 1;
}

ruvo_cfg::Result<Options> Options::load(const std::filesystem::path& path) {
  auto file = CfgFile::read(path);
  if (!file) return ruvo_cfg::fail(file.error());
  Options options;
  options.values_ = read_all(*file);
  return options;
}

Options Options::from_bytes(std::string_view bytes) {
  Options options;
  options.values_ = read_all(CfgFile::from_bytes({}, bytes));
  return options;
}

const std::vector<std::string>* Options::lines(std::string_view key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

std::optional<std::string_view> Options::str(std::string_view key) const {
  const auto* found = lines(key);
  if (found == nullptr || found->empty()) return std::nullopt;
  return std::string_view(found->front());
}

// The game-file reader's own number rules, applied to one line.
float Options::f32(std::string_view key, float fallback) const {
  const auto line = str(key);
  if (!line) return fallback;
  const CfgFile one{{}, ruvo_cfg::Lines{*line}};
  return CfgReader(one).f32();
}

std::int32_t Options::i32(std::string_view key, std::int32_t fallback) const {
  const auto line = str(key);
  if (!line) return fallback;
  const CfgFile one{{}, ruvo_cfg::Lines{*line}};
  return CfgReader(one).i32();
}

}  // namespace ruvo_content::options
