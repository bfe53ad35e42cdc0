#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

#include "ruvo_cfg/name_table.hpp"
#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/ascii_words.hpp"
#include "text/keyword_list.hpp"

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

static_assert(std::size(mixed_case) == 69 && std::size(lower_case) == 370);
static_assert(sorted_lowered(mixed_case) && sorted_lowered(lower_case));
static_assert(std::none_of(std::begin(lower_case), std::end(lower_case), has_capital));

// Every line that opens an entry is looked up here, so the look-up is a hash
// table built at compile time. A name is held as its first and last eight bytes
// (fewer for a shorter name) and its length, which is the whole name up to 16
// bytes: hashing that and comparing it are a few word operations.

namespace spelling_index {

namespace words = ascii_words;

// The first and last eight bytes of a name (the last word is zero up to eight bytes).
struct Ends {
  std::uint64_t head;
  std::uint64_t tail;
};

constexpr Ends ends_of(std::string_view name) {
  const std::size_t n = name.size();
  return Ends{n >= 8 ? words::load8(name.data()) : words::load(name.data(), n), n > 8 ? words::load8(name.data() + n - 8) : 0};
}

constexpr Ends lowered(Ends e) { return Ends{words::lowered(e.head), words::lowered(e.tail)}; }

// Of a name with its capitals lowered: the same for every letter case of a name.
constexpr std::uint64_t hash_of(Ends lower, std::size_t n) {
  std::uint64_t h = (lower.head * 0x9E3779B97F4A7C15ULL) ^ (lower.tail * 0xC2B2AE3D27D4EB4FULL) ^ n;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 32);
}

struct Entry {
  Ends ends{};
  Ends lower{};
  std::string_view spelling;
};

constexpr std::size_t kNames = std::size(mixed_case) + std::size(lower_case);
constexpr std::size_t kSlotBits = 10;  // 1,024 slots, less than half of them taken
constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
static_assert(kNames < kSlots / 2);

constexpr std::size_t slot_of(std::uint64_t hash) { return static_cast<std::size_t>(hash >> (64 - kSlotBits)); }

// Zero when free. Left to zero-initialisation, as compilers have got large
// arrays of members with default values wrong in constant evaluation.
struct Slot {
  std::uint16_t entry;  // one more than the index into `entries`
  std::uint16_t check;  // low bits of the name's hash: most other names fail here
};

constexpr auto entries = [] {
  std::array<Entry, kNames> out{};
  std::size_t i = 0;
  const auto add = [&](std::string_view s) {
    const Ends e = ends_of(s);
    out[i++] = Entry{e, lowered(e), s};
  };
  for (std::string_view s : mixed_case) add(s);
  for (std::string_view s : lower_case) add(s);
  return out;
}();

constexpr auto slots = [] {
  std::array<Slot, kSlots> out{};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::uint64_t h = hash_of(entries[i].lower, entries[i].spelling.size());
    std::size_t at = slot_of(h);
    while (out[at].entry != 0) at = (at + 1) % kSlots;
    out[at] = Slot{static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(h)};
  }
  return out;
}();

struct Match {
  const Entry* entry = nullptr;  // none for a name the game does not know
  bool exact = false;            // the name is written as the game spells it
};

constexpr Match find(std::string_view name) {
  const std::size_t n = name.size();
  if (n == 0 || n > longest_name) return {};
  const Ends raw = ends_of(name);
  const Ends lower = lowered(raw);
  const std::uint64_t h = hash_of(lower, n);
  const auto check = static_cast<std::uint16_t>(h);
  for (std::size_t at = slot_of(h); slots[at].entry != 0; at = (at + 1) % kSlots) {
    if (slots[at].check != check) continue;
    const Entry& e = entries[slots[at].entry - 1];
    if (e.spelling.size() != n || e.lower.head != lower.head || e.lower.tail != lower.tail) continue;
    // Past 16 bytes the ends leave bytes between them.
    bool exact = e.ends.head == raw.head && e.ends.tail == raw.tail;
    bool same = true;
    for (std::size_t i = 8; i + 8 < n; i += 8) {
      const std::size_t k = n - 8 - i < 8 ? n - 8 - i : 8;
      const std::uint64_t mine = words::load(name.data() + i, k);
      const std::uint64_t known = words::load(e.spelling.data() + i, k);
      exact = exact && mine == known;
      same = same && words::lowered(mine) == words::lowered(known);
    }
    if (same) return Match{&e, exact};
  }
  return {};
}

// Of a name without capitals, only one that a mixed-case spelling lowers to
// can be spelled otherwise. A bit for each of those lowered spellings, picked
// by other bits of the same hash, passes over nearly every other name without
// a look-up.
constexpr std::size_t kFilterBits = 4096;

constexpr std::size_t filter_bit(std::uint64_t hash) { return static_cast<std::size_t>(hash % kFilterBits); }

constexpr auto mixed_filter = [] {
  std::array<std::uint64_t, kFilterBits / 64> bits{};
  for (std::size_t i = 0; i < std::size(mixed_case); ++i) {
    const std::size_t bit = filter_bit(hash_of(entries[i].lower, entries[i].spelling.size()));
    bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  return bits;
}();

// Of a name of `n` bytes without capitals, given its ends.
constexpr bool may_be_mixed(Ends ends, std::size_t n) {
  const std::size_t bit = filter_bit(hash_of(ends, n));
  return ((mixed_filter[bit / 64] >> (bit % 64)) & 1) != 0;
}

// Every name is found as written, no two names of the list are one name in
// different letter cases, the table is as sparse as it is meant to be, and
// every mixed-case spelling lowered passes the filter.
constexpr bool finds_every_name() {
  for (const Entry& e : entries) {
    if (find(e.spelling).entry != &e || !find(e.spelling).exact) return false;
  }
  std::size_t taken = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::uint64_t h = hash_of(entries[i].lower, entries[i].spelling.size());
    for (std::size_t at = slot_of(h); slots[at].entry != 0; at = (at + 1) % kSlots) {
      const std::size_t other = slots[at].entry - 1u;
      if (other != i && compare_lowered(entries[other].spelling, entries[i].spelling) == 0) return false;
    }
  }
  for (const Slot& slot : slots) taken += slot.entry != 0 ? 1 : 0;
  for (std::string_view s : mixed_case) {
    std::array<char, longest_name> lowered_name{};
    for (std::size_t i = 0; i < s.size(); ++i) lowered_name[i] = lower(s[i]);
    if (!may_be_mixed(ends_of(std::string_view(lowered_name.data(), s.size())), s.size())) return false;
  }
  return taken == entries.size();
}
static_assert(finds_every_name(), "a name is in both tables");

}  // namespace spelling_index

}  // namespace

std::optional<std::string_view> ruvo_spelling(std::string_view name) {
  const spelling_index::Match m = spelling_index::find(name);
  if (m.entry == nullptr) return std::nullopt;
  return m.entry->spelling;
}

std::optional<detail::KeywordName> detail::keyword_name(std::string_view line, KeywordMode mode) {
  namespace words = ascii_words;
  if (mode == KeywordMode::HofLines) {
    while (!line.empty() && hof_trailing(line.back())) line.remove_suffix(1);
  }
  if (line.size() < 3 || line.front() != '[' || line.back() != ']') return std::nullopt;
  const std::string_view name = line.substr(1, line.size() - 2);
  const std::size_t n = name.size();
  // Brackets in the high bit of a byte, capitals in the next one.
  const auto marks_of = [](std::uint64_t w) {
    return words::bytes_equal(w, '[') | words::bytes_equal(w, ']') | (words::capitals(w) >> 1);
  };
  if (n > longest_name) {
    // No name of the list is this long: only brackets and capitals matter.
    const std::uint64_t marks = words::mask_over(name, marks_of);
    if ((marks & words::kHigh) != 0) return std::nullopt;
    return KeywordName{name, marks != 0};
  }
  // The words the look-up hashes cover the name up to 16 bytes; a longer one
  // has bytes between them. Capitals and brackets lie next to each other ('A'
  // to 'Z', '[', '\\', ']'), so one test finds that a word has neither, as
  // nearly every name has; only then are they told apart.
  static_assert(longest_name <= 32, "two words between the ends");
  const spelling_index::Ends raw = spelling_index::ends_of(name);
  std::uint64_t middle[2] = {0, 0};
  for (std::size_t i = 8, k = 0; i + 8 < n; i += 8, ++k) middle[k] = words::load(name.data() + i, std::min<std::size_t>(8, n - 8 - i));
  const auto near = [](std::uint64_t w) { return words::in_range(w, 'A', ']'); };
  bool capital = false;
  if ((near(raw.head) | near(raw.tail) | near(middle[0]) | near(middle[1])) != 0) {
    const std::uint64_t marks = marks_of(raw.head) | marks_of(raw.tail) | marks_of(middle[0]) | marks_of(middle[1]);
    if ((marks & words::kHigh) != 0) return std::nullopt;
    capital = marks != 0;
  }
  // A name the game knows is a keyword only in its spelling. Without capitals
  // only a name that a mixed-case spelling lowers to can be spelled otherwise.
  if (mode != KeywordMode::AnyCase && (capital || spelling_index::may_be_mixed(raw, n))) {
    const spelling_index::Match m = spelling_index::find(name);
    if (m.entry != nullptr && !m.exact) return std::nullopt;
  }
  return KeywordName{name, capital};
}

void name_table_detail::name_listed_twice() { std::abort(); }

std::span<const std::string_view> detail::game_keyword_spellings() {
  static const auto names = [] {
    std::array<std::string_view, spelling_index::kNames> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = spelling_index::entries[i].spelling;
    return out;
  }();
  return names;
}

}  // namespace ruvo_cfg
