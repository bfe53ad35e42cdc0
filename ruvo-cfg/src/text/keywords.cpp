#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string_view>

#include "ruvo_cfg/reader.hpp"

namespace ruvo_cfg {

namespace {

// The game's own keyword list. A name it holds is a keyword only in the spelling
// given here; a name it does not hold is a keyword in any spelling.

// Sorted by their ASCII-lower-cased form.
constexpr std::string_view mixed_case[] = {
    "actuWeather", "AIMaxCountParked", "AIMaxCountRandom", "AIMaxCountScheduled", "AIPassFactor",
    "AIPriorityScheduled", "AIUnschedFactor", "altView", "attachObj", "autoCenter", "conditionBool",
    "conditionInt", "conditionSingle", "CTC", "CTCTexture", "currWeather_ICAO", "DST",
    "Editor_LinkAerial", "FFScale", "ismyVehicle", "LHT", "lightcolor_A", "lightcolor_B",
    "lightcolor_C", "LightMapMapping", "linkToNextVeh", "linkToPrevVeh", "loadAllTiles", "LOD",
    "matl_noZcheck", "matl_noZwrite", "matl_Zbias", "maxFPS", "NextIDCode", "NightMapMode",
    "no_automaticClutch", "no_collision_vehToVeh", "no_generateTerrLightMaps", "no_schedAnaPopUp",
    "noAutoSave", "noDistanceCheck", "performance_maxObjDist", "performance_minObjSize",
    "performance_minObjSizeRefl", "performance_reflTexSize", "PS_attachTo", "redSteerSpd",
    "scaleTexByLength", "scenObj", "scenObjList", "snowOnRoad", "splineAbschnitt",
    "splineAttachement", "splineAttachement_repeater", "splineObjTypes", "StnLink", "StnLink_entry",
    "texcoordtransX", "texcoordtransY", "texFilter", "TrackIR_active", "TT_active", "useActDate",
    "useActTime", "useActYear", "useLowAIList", "useScriptTexture", "useTextTexture", "VFDmaxmin",
};

// All lower case, sorted in byte order.
constexpr std::string_view lower_case[] = {
    "0", "1", "3d", "absheight", "add_camera_driver", "add_camera_pax", "add_camera_reflexion",
    "add_camera_reflexion_2", "addbusstop", "addbusstop_list", "addseason", "addterminus",
    "addterminus_allexit", "addterminus_list", "addtrip", "age", "ai_brakeperformance",
    "ai_deltaheight", "ai_veh_type", "aigroup", "aigroup_2", "aigroup_depot",
    "aigroup_depot_typgroup", "aigroup_depot_typgroup_2", "ailist", "alphascale", "animparent",
    "approachdist", "axis", "backgroundimage", "bill", "blockpath", "boogies", "boundingbox",
    "busstop", "busstops", "buttons", "carpark_p", "centerkachel", "char", "checkloading", "clouds",
    "cloudtype", "cog", "coin", "collision_mesh", "complexity", "const", "constfile",
    "contact_shoe", "control_cable_back", "control_cable_front", "couple_back", "couple_front",
    "coupledwith", "coupling_back", "coupling_front", "coupling_front_character", "crashmode_pole",
    "crashs", "crossing_heightdeformation", "crossingproblem", "ctrl", "currency", "date",
    "deactivate_lines", "delete", "depot", "description", "detail_factor", "dir", "distsignal",
    "dll", "driverview_moving", "driverview_smooth", "drivpos", "dynhelperactive", "editing",
    "egopos", "end", "enddate", "entries", "entry", "entrypoint", "entrypoints", "exit", "fixed",
    "fog", "font_typewriter", "friendlyname", "friendlyname_inv", "game", "gamectrleron",
    "global_strings", "groundtex", "groundwet", "group", "groups", "halfcantwidth", "heightprofile",
    "hektom", "helparrow", "hole", "holiday", "holidays", "humangeom", "ident", "illumination",
    "illumination_interior", "important", "infosystem_busstop_list", "infosystem_trip",
    "interiorlight", "inv_min_turnradius", "isshadow", "item", "kill_rule", "kmcounter_init",
    "language", "last_driver", "last_map", "length", "light", "light_enh", "light_enh_2", "line",
    "links", "location", "loopsound", "map", "mapcam", "maplight", "mass", "matl", "matl_allcolor",
    "matl_alpha", "matl_bumpmap", "matl_change", "matl_envmap", "matl_envmap_mask",
    "matl_envmaprealtime", "matl_freetex", "matl_item", "matl_lightmap", "matl_nightmap",
    "matl_raindropmap", "matl_texadress_border", "matl_texadress_clamp", "matl_texadress_mirror",
    "matl_texadress_mirroronce", "matl_transmap", "maxcomplexity", "maxcomplexity_map", "mesh",
    "mesh_ident", "model", "moisture", "momentofintertia", "moneysystem", "mouseevent", "myvehicle",
    "name", "new_attachment", "newachse", "newanim", "newcurve", "newfont", "newtexchangemaster",
    "newtour", "next_random", "next_roomheight", "next_stepsound", "nextsignal", "no_bumpmap",
    "no_collision", "no_collision_pedastrians", "no_collision_terrain", "no_humans_on_rain_refl",
    "no_lightmap", "no_lightmap_terr", "no_multithreading_calculate", "no_multithreading_texload",
    "no_nightmap", "no_rain_refl", "no_reflmap", "no_stencilbuffer", "no_ticketinfo_visible",
    "nocollision", "noloop", "nomaplighting", "nopreview", "number", "number_tour", "object",
    "onlyeditor", "onlyone", "onlytypes", "particle_emitter", "passengercabin", "passpos",
    "patchwork_chain", "path", "path_2", "pathlink", "pathlink_oneway", "pathpnt", "paths",
    "perbusinfo", "performance_dyn_redrefl", "performance_dyn_tile_red",
    "performance_realreflexions", "performance_tiledistmax", "petrolstation", "phase", "pnt",
    "precip", "press", "priority", "profile", "profile_man_arr_time", "profile_man_dep_time",
    "profile_otherstopping", "profilepnt", "puddles", "radio", "rail_body_osc", "rail_enh",
    "rating", "realrail", "realyearoffset", "registration_automatic", "registration_free",
    "registration_list", "relabel", "rendertype", "repair_time_min", "rollwiderstand",
    "rot_pnt_long", "rowdy_factor", "rule", "schwerpunkt", "screenratio", "script", "scriptshare",
    "scripttexture", "seatheight", "see_own_driver", "selobject", "selspline", "servicetrip",
    "set_camera_outside_center", "set_camera_std", "set_day_of_week", "setbone", "settimetable",
    "setvar", "shadow", "shadow_stencil", "showerrormessages", "signal", "signalroute", "sinus",
    "sky_textures", "smoke", "smokesystems", "smoothskin", "snow", "sound", "sound_ai",
    "sound_doppler", "sound_maxcount", "sound_noreverb", "sound_scenery", "sound_stereo",
    "sound_vol_master", "speedlimit", "spline", "spline_h", "spline_terrain_align",
    "spline_terrain_align_2", "splinehelper", "spotlight", "stamper", "standarddepot", "startdate",
    "station", "station_typ2", "stepsoundpack", "stringvarlist", "stringvarnamelist", "stringvars",
    "sunglow", "surface", "switch", "switchdir", "systemvarlist", "temp", "terrain", "terrainhole",
    "terrainholeprofile", "terrainholeprofilepnt", "terrainmapping", "terrainmapping_alpha",
    "tex_detail_factor", "texchanges", "texmax256", "texmemlimit", "texttexture", "texttexture_enh",
    "texture", "texture_uselow", "third_rail", "ticket", "ticket_2", "ticket_sale",
    "ticket_sale_change_point", "ticket_sale_change_point_2", "ticket_sale_money_point",
    "ticket_sale_money_point_2", "ticketpack", "tickets", "ticketselling", "time", "timezone",
    "track_entry", "traffic_light", "traffic_light_jump", "traffic_light_stop",
    "traffic_lights_group", "trafficdensity", "trafficdensity_passenger", "trafficdensity_road",
    "trafficlight", "trainreverse", "tree", "trigger", "triggerbox_new", "triggerbox_setreverb",
    "triggers", "trip", "twilight_start_end", "typ", "type", "types_prefered", "use_traffic_light",
    "userallowed", "valid", "variable_terrain", "variable_terrainlightmap", "varlist",
    "varnamelist", "varparent", "vars", "vehicle", "vehicles", "version", "view", "view_schedule",
    "view_ticketselling", "viewpoint", "visible", "voice", "voicepath", "volcurve", "walk_param",
    "water", "wear_lifespan", "wind", "worldcoordinates", "years",
};

constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool has_capital(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c != lower(c); });
}

// Byte order of the two texts with their ASCII capitals lowered, without copying either.
constexpr int compare_lowered(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(lower(a[i]));
    const auto y = static_cast<unsigned char>(lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <std::size_t N>
constexpr bool sorted_lowered(const std::string_view (&table)[N]) {
  for (std::size_t i = 1; i < N; ++i) {
    if (compare_lowered(table[i - 1], table[i]) >= 0) return false;
  }
  return true;
}

constexpr std::size_t longest_name = [] {
  std::size_t n = 0;
  for (std::string_view s : mixed_case) n = std::max(n, s.size());
  for (std::string_view s : lower_case) n = std::max(n, s.size());
  return n;
}();

// Both tables as one, keyed by the lowered name, so that a look-up is a single
// binary search of plain byte comparisons. The tables share no lowered name, so
// this answers what searching the mixed-case table and then the lower-case one would.
struct Entry {
  std::array<char, longest_name> lowered{};
  std::size_t size = 0;
  std::string_view spelling;

  constexpr std::string_view key() const { return {lowered.data(), size}; }
};

constexpr auto index = [] {
  std::array<Entry, std::size(mixed_case) + std::size(lower_case)> out{};
  std::size_t i = 0;
  const auto add = [&](std::string_view name) {
    Entry& e = out[i++];
    std::transform(name.begin(), name.end(), e.lowered.begin(), lower);
    e.size = name.size();
    e.spelling = name;
  };
  for (std::string_view s : mixed_case) add(s);
  for (std::string_view s : lower_case) add(s);
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key() < b.key(); });
  return out;
}();

constexpr bool keys_unique() {
  for (std::size_t i = 1; i < index.size(); ++i) {
    if (!(index[i - 1].key() < index[i].key())) return false;
  }
  return true;
}

static_assert(std::size(mixed_case) == 69 && std::size(lower_case) == 370);
static_assert(sorted_lowered(mixed_case) && sorted_lowered(lower_case));
static_assert(std::none_of(std::begin(lower_case), std::end(lower_case), has_capital));
static_assert(keys_unique(), "a name is in both tables");

}  // namespace

std::optional<std::string_view> ruvo_spelling(std::string_view name) {
  if (name.size() > longest_name) return std::nullopt;
  // Lowered on the stack, and only when there is something to lower.
  std::array<char, longest_name> buffer;
  std::string_view key = name;
  if (has_capital(name)) {
    std::transform(name.begin(), name.end(), buffer.begin(), lower);
    key = std::string_view(buffer.data(), name.size());
  }
  const auto it = std::lower_bound(index.begin(), index.end(), key,
                                   [](const Entry& e, std::string_view k) { return e.key() < k; });
  if (it != index.end() && it->key() == key) return it->spelling;
  return std::nullopt;
}

}  // namespace ruvo_cfg
