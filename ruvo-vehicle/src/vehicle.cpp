/*
 * Reads a vehicle file into a Vehicle. Vehicle::parse walks the file with one CfgReader, whose
 * position is shared by all the helpers: a keyword is looked up in kKeys, apply reads the values
 * that follow it, and the next search goes on from where apply stopped. Helpers that meet a line
 * they cannot use therefore put the position back. Single values are overwritten by a later block
 * of the same name, while lists such as cameras, axles and script files grow. Names outside the
 * table are tried as transport modes and otherwise noted as unknown blocks.
 */
#include "ruvo_vehicle/vehicle.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>

#include "ruvo_cfg/name_table.hpp"
#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_vehicle {

namespace {

using ruvo_cfg::CfgReader;
using ruvo_cfg::KeywordMode;

// Grouped by the shape of the value that follows the keyword, which decides how apply reads it.
// Several names may share one Key, as "couple" and "couple_front" do. A new keyword needs an entry
// here, a row in kKeys with its size raised, and a case in apply.
enum class Key : std::uint8_t {
  // one text line
  Number, Sound, SoundAi, Model, Paths, PassengerCabin, RailClass, PantographVar, PantographTrigger,
  // one number
  Mass, Schwerpunkt, Rollwiderstand, RotPntLong, InvMinTurnradius, AiDeltaheight, Boogies, DirtRate,
  // one integer
  Type, AiVehType, SetCameraStd,
  // a fixed count of numbers
  Cog, CouplingFront, CouplingBack, MomentOfInertia, OutsideCameraCenter, Sinus, CouplingFrontCharacter,
  AiBrakePerformance, RailBodyOsc, RowdyFactor, BoundingBox, DirtBox, ContactShoe, KmCounterInit,
  // flags that read no line
  ScriptShare, DirtOff, CoupleFrontOpenForSound, Fixed, RegistrationFree,
  // texts
  FriendlyName, FriendlyNameInv, ControlCableFront, ControlCableBack, Description,
  RegistrationList, RegistrationAutomatic,
  // file lists
  VarNameList, StringVarNameList, Script, ConstFile, VehicleScript,
  // cameras
  CameraDriver, CameraPax, CameraReflexion, CameraReflexion2, CameraReflexionStatic, ViewSchedule,
  ViewTicketSelling,
  // couplings and sub-blocks
  CoupleFront, CoupleBack, NewAchse, NewAttachment,
  // the launcher's own blocks
  RailPower, RailTractionBlock, RailBrakeBlock, RailCouplerBlock, SuspensionBlock, TrolleyBlock,
};

// Names are compared exactly as written.
constexpr ruvo_cfg::NameTable<Key, 75> kKeys({
    {"add_camera_driver", Key::CameraDriver},
    {"add_camera_pax", Key::CameraPax},
    {"add_camera_reflexion", Key::CameraReflexion},
    {"add_camera_reflexion_2", Key::CameraReflexion2},
    {"add_camera_reflexion_static", Key::CameraReflexionStatic},
    {"ai_brakeperformance", Key::AiBrakePerformance},
    {"ai_deltaheight", Key::AiDeltaheight},
    {"ai_veh_type", Key::AiVehType},
    {"boogies", Key::Boogies},
    {"boundingbox", Key::BoundingBox},
    {"cog", Key::Cog},
    {"constfile", Key::ConstFile},
    {"contact_shoe", Key::ContactShoe},
    {"control_cable_back", Key::ControlCableBack},
    {"control_cable_front", Key::ControlCableFront},
    {"couple", Key::CoupleFront},
    {"couple_back", Key::CoupleBack},
    {"couple_front", Key::CoupleFront},
    {"couple_front_open_for_sound", Key::CoupleFrontOpenForSound},
    {"coupling_back", Key::CouplingBack},
    {"coupling_front", Key::CouplingFront},
    {"coupling_front_character", Key::CouplingFrontCharacter},
    {"description", Key::Description},
    {"fixed", Key::Fixed},
    {"friendlyname", Key::FriendlyName},
    {"friendlyname_inv", Key::FriendlyNameInv},
    {"inv_min_turnradius", Key::InvMinTurnradius},
    {"kmcounter_init", Key::KmCounterInit},
    {"mass", Key::Mass},
    {"model", Key::Model},
    {"momentofintertia", Key::MomentOfInertia},
    {"new_attachment", Key::NewAttachment},
    {"newachse", Key::NewAchse},
    {"number", Key::Number},
    {"pantograph_trigger", Key::PantographTrigger},
    {"pantograph_var", Key::PantographVar},
    {"passengercabin", Key::PassengerCabin},
    {"paths", Key::Paths},
    {"procedural_dirt_box", Key::DirtBox},
    {"procedural_dirt_off", Key::DirtOff},
    {"procedural_dirt_rate", Key::DirtRate},
    {"rail_body_osc", Key::RailBodyOsc},
    {"rail_brake", Key::RailBrakeBlock},
    {"rail_class", Key::RailClass},
    {"rail_coupler", Key::RailCouplerBlock},
    {"rail_power", Key::RailPower},
    {"rail_traction", Key::RailTractionBlock},
    {"registration_automatic", Key::RegistrationAutomatic},
    {"registration_free", Key::RegistrationFree},
    {"registration_list", Key::RegistrationList},
    {"rollwiderstand", Key::Rollwiderstand},
    {"rot_pnt_long", Key::RotPntLong},
    {"rowdy_factor", Key::RowdyFactor},
    {"schwerpunkt", Key::Schwerpunkt},
    {"script", Key::Script},
    {"scriptshare", Key::ScriptShare},
    {"set_camera_outside_center", Key::OutsideCameraCenter},
    {"set_camera_std", Key::SetCameraStd},
    {"sinus", Key::Sinus},
    {"sound", Key::Sound},
    {"sound_ai", Key::SoundAi},
    {"stringvarnamelist", Key::StringVarNameList},
    {"suspension", Key::SuspensionBlock},
    {"trolley_async", Key::TrolleyBlock},
    {"trolley_aux", Key::TrolleyBlock},
    {"trolley_battery", Key::TrolleyBlock},
    {"trolley_none", Key::TrolleyBlock},
    {"trolley_pole", Key::TrolleyBlock},
    {"trolley_rheostat", Key::TrolleyBlock},
    {"trolley_vars", Key::TrolleyBlock},
    {"type", Key::Type},
    {"varnamelist", Key::VarNameList},
    {"vehicle_script", Key::VehicleScript},
    {"view_schedule", Key::ViewSchedule},
    {"view_ticketselling", Key::ViewTicketSelling},
});

// No result is not an error: parse then tries the name as a transport mode.
std::optional<Key> key_of(std::string_view name) {
  if (const Key* key = kKeys.find(name)) return *key;
  return std::nullopt;
}

// Reads N numbers in file order, the first into out[0]. N has to match the block's layout, or the
// next keyword search starts at the wrong line.
template <std::size_t N>
std::array<float, N> floats(CfgReader& r) {
  std::array<float, N> out{};
  for (float& f : out) f = r.f32();
  return out;
}

// A box's first three values are its extents, so their sign is dropped.
std::array<float, 6> box(CfgReader& r) {
  // The last three values keep their sign: -2.5, 12, 3, 0, -1, 1.6 becomes 2.5, 12, 3, 0, -1, 1.6.
  std::array<float, 6> b = floats<6>(r);
  for (std::size_t i = 0; i < 3; ++i) b[i] = std::fabs(b[i]);
  return b;
}

// Reads N text lines in file order; the text form of floats.
template <std::size_t N>
std::array<std::string, N> text_lines(CfgReader& r) {
  std::array<std::string, N> out;
  for (std::string& s : out) s = r.str();
  return out;
}

// The coupled file's name, then an optional flag line "true"/"false"; any
// other line stays for the next keyword search.
std::pair<std::string, bool> coupled(CfgReader& r) {
  std::string name = r.str();
  // Noted after the name is read and before the flag, so going back returns the flag line alone
  // and not the name.
  const std::size_t at = r.pos;
  const std::string word = r.word();
  if (ruvo_cfg::equals_ascii_nocase(word, "true")) return {std::move(name), true};
  if (!ruvo_cfg::equals_ascii_nocase(word, "false")) r.pos = at;
  return {std::move(name), false};
}

// The index of the camera added last, so after three cameras it is 2. Without cameras it is 0 as
// well, so a result of 0 does not prove that a camera exists.
std::size_t last_driver_camera(const Vehicle& v) {
  return v.driver_cameras.empty() ? 0 : v.driver_cameras.size() - 1;
}

// Tells where an axle or attachment block ends. It uses the reader's own mode, so it agrees with
// the main search on what a keyword is.
bool keyword_line(const CfgReader& r, std::string_view line) {
  return ruvo_cfg::keyword_with(ruvo_cfg::trim_end(line), r.mode).has_value();
}

// On entry r stands just behind the keyword line, and each case must read its own values and no
// more. folder is the vehicle file's folder, from which script and list paths are resolved. name
// is needed only where one Key covers several keywords that mean different things.
void apply(Vehicle& v, std::string_view name, Key key, CfgReader& r, const fs::path& folder) {
  switch (key) {
    case Key::Number: v.number_file = r.str(); break;
    case Key::Sound: v.sound = r.str(); break;
    case Key::SoundAi: v.sound_ai = r.str(); break;
    case Key::Model: v.model = r.str(); break;
    case Key::Paths: v.paths = r.str(); break;
    case Key::PassengerCabin: v.passenger_cabin = r.str(); break;
    case Key::RailClass: v.rail_class = r.str(); break;
    case Key::PantographVar: v.pantograph_var = r.str(); break;
    case Key::PantographTrigger: v.pantograph_trigger = r.str(); break;

    case Key::Mass: v.mass = r.f32(); break;
    case Key::Schwerpunkt: v.schwerpunkt = r.f32(); break;
    case Key::Rollwiderstand: v.rollwiderstand = r.f32(); break;
    case Key::RotPntLong: v.rot_pnt_long = r.f32(); break;
    case Key::InvMinTurnradius: v.inv_min_turnradius = r.f32(); break;
    case Key::AiDeltaheight: v.ai_deltaheight = r.f32(); break;
    case Key::Boogies: v.boogies = r.f32(); break;
    // Held between 0 and 20, so 25 is stored as 20; the other single numbers here are stored as
    // read.
    case Key::DirtRate: v.procedural_dirt_rate = std::clamp(r.f32(), 0.0F, 20.0F); break;

    case Key::Type: v.vehicle_type = r.i32(); break;
    case Key::AiVehType: v.ai_veh_type = r.i32(); break;
    case Key::SetCameraStd: v.standard_camera = r.usize(); break;

    case Key::Cog: v.cog = floats<3>(r); break;
    case Key::CouplingFront: v.coupling_front = floats<3>(r); break;
    case Key::CouplingBack: v.coupling_back = floats<3>(r); break;
    case Key::MomentOfInertia: v.moment_of_inertia = floats<3>(r); break;
    case Key::OutsideCameraCenter: v.outside_camera_center = floats<3>(r); break;
    case Key::Sinus: v.sinus = floats<4>(r); break;
    case Key::CouplingFrontCharacter: v.coupling_front_character = floats<4>(r); break;
    case Key::AiBrakePerformance: v.ai_brake_performance = floats<5>(r); break;
    case Key::RailBodyOsc: v.rail_body_osc = floats<7>(r); break;
    case Key::RowdyFactor: v.rowdy_factor = floats<2>(r); break;
    case Key::BoundingBox: v.bounding_box = box(r); break;
    case Key::DirtBox: v.procedural_dirt_box = box(r); break;
    case Key::ContactShoe: v.contact_shoes.push_back(floats<6>(r)); break;
    case Key::KmCounterInit: {
      // Both reads move the reader, so the integer is taken in a statement of its own before the
      // number behind it.
      const std::int32_t km = r.i32();
      v.km_counter_init = std::pair{km, r.f32()};
      break;
    }

    case Key::ScriptShare: v.script_share = true; break;
    case Key::DirtOff: v.procedural_dirt_off = true; break;
    case Key::CoupleFrontOpenForSound: v.couple_front_open_for_sound = true; break;
    case Key::Fixed: v.fixed = true; break;
    case Key::RegistrationFree:
      v.registration_free = true;
      // The three registration keywords all set this field, so the last one in the file decides
      // the kind. What the earlier ones stored in their own fields stays.
      v.registration = RegistrationKind::Free;
      break;

    case Key::FriendlyName: {
      auto [maker, type, paint] = text_lines<3>(r);
      v.manufacturer = std::move(maker);
      v.type_name = std::move(type);
      v.default_paint = std::move(paint);
      // Set even when the three lines are empty, so a block without text can be told from no block
      // at all.
      v.has_friendly_name = true;
      break;
    }
    case Key::FriendlyNameInv: {
      auto lines = text_lines<3>(r);
      // assign replaces the lines of an earlier block, where the control cables below add an entry
      // per block.
      v.friendly_name_inv.assign(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
      break;
    }
    case Key::ControlCableFront: v.control_cables_front.push_back({text_lines<5>(r)}); break;
    case Key::ControlCableBack: v.control_cables_back.push_back({text_lines<5>(r)}); break;
    case Key::Description: {
      std::string text;
      // Takes free text up to the "[end]" line, so the lines in between are not looked up as
      // keywords by parse.
      const std::vector<std::string> lines = r.until("[end]");
      for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes between lines and not after the last: "A" and "B" become "A\nB".
        if (i > 0) text += '\n';
        text += lines[i];
      }
      v.description = std::move(text);
      break;
    }
    case Key::RegistrationList: {
      // The list's file name comes first and is trimmed, since Vehicle::number_files resolves it
      // as a path. The two texts after it are kept as param_line returns them.
      std::string list(ruvo_cfg::trim(r.param_line()));
      std::string first = r.param_line();
      std::string second = r.param_line();
      // Copies the two texts; the next statement moves them away, so this one has to come first.
      v.registration_texts = {first, second};
      v.registration_list = std::array{std::move(list), std::move(first), std::move(second)};
      v.registration = RegistrationKind::List;
      break;
    }
    case Key::RegistrationAutomatic: {
      std::string first = r.param_line();
      std::string second = r.param_line();
      // As above, the copy comes before the move.
      v.registration_texts = {first, second};
      v.registration_automatic = std::array{std::move(first), std::move(second)};
      v.registration = RegistrationKind::Automatic;
      break;
    }

    // Adds to what earlier blocks listed, so a vehicle may spread its files over several blocks;
    // their order in the file is kept.
    case Key::VarNameList: std::ranges::move(read_list(r, folder), std::back_inserter(v.scripts.varnamelist)); break;
    case Key::StringVarNameList:
      std::ranges::move(read_list(r, folder), std::back_inserter(v.scripts.stringvarnamelist));
      break;
    case Key::Script: std::ranges::move(read_list(r, folder), std::back_inserter(v.scripts.script)); break;
    case Key::ConstFile: std::ranges::move(read_list(r, folder), std::back_inserter(v.scripts.constfile)); break;
    case Key::VehicleScript: {
      const std::string line = r.str();
      const std::string_view name_text = ruvo_cfg::trim(line);
      // A blank line adds nothing; resolving it would add a path without a file name.
      if (!name_text.empty()) v.vehicle_scripts.push_back(ruvo_cfg::resolve_path(folder, name_text));
      break;
    }

    case Key::CameraDriver: v.driver_cameras.push_back(read_camera(r, false)); break;
    case Key::CameraPax: v.passenger_cameras.push_back(read_camera(r, false)); break;
    case Key::CameraReflexion: v.reflexion_cameras.push_back(read_camera(r, false)); break;
    // The true makes read_camera take one number more than for the other camera keywords. All
    // three reflexion keywords fill the same list, so their indices follow the order in the file.
    case Key::CameraReflexion2: v.reflexion_cameras.push_back(read_camera(r, true)); break;
    case Key::CameraReflexionStatic: {
      Camera c = read_camera(r, false);
      c.is_static = true;
      v.reflexion_cameras.push_back(c);
      break;
    }
    // Refers to the driver camera read just before, so the keyword has to stand behind its camera;
    // cameras added later do not change the stored index.
    case Key::ViewSchedule: v.view_schedule = last_driver_camera(v); break;
    case Key::ViewTicketSelling: v.view_ticketselling = last_driver_camera(v); break;

    case Key::CoupleFront: std::tie(v.couple_front, v.couple_front_flag) = coupled(r); break;
    case Key::CoupleBack: std::tie(v.couple_back, v.couple_back_flag) = coupled(r); break;
    case Key::NewAchse: v.axles.push_back(parse_axle(r)); break;
    case Key::NewAttachment: v.attachments.push_back(parse_attachment(r)); break;

    case Key::RailPower: v.rail_power = PowerKind::from_name(r.str()); break;
    // A second block replaces the whole result of the first: fields it does not name return to
    // their defaults and are not carried over. The brake and coupler blocks work the same way.
    case Key::RailTractionBlock: v.rail_traction = RailTraction::parse(r.rest_of_block()); break;
    case Key::RailBrakeBlock: v.rail_brake = RailBrake::parse(r.rest_of_block()); break;
    case Key::RailCouplerBlock: v.rail_coupler = RailCoupler::parse(r.rest_of_block()); break;
    // Unlike the rail blocks, each suspension block adds an entry of its own, which may name its
    // axle.
    case Key::SuspensionBlock: v.suspensions.push_back(Suspension::parse(r.rest_of_block())); break;
    // All trolley keywords share this Key, so the name is passed on to tell them apart.
    case Key::TrolleyBlock: v.trolley.take_block(name, r.rest_of_block()); break;
  }
}

}  // namespace

// Only reading the file can fail here, and that error is passed on as it is; parse always returns
// a Vehicle, however little the file holds.
ruvo_cfg::Result<Vehicle> Vehicle::load(const fs::path& path) {
  auto file = ruvo_cfg::CfgFile::read(path);
  if (!file) return ruvo_cfg::fail(std::move(file.error()));
  return parse(*file);
}

Vehicle Vehicle::parse(const ruvo_cfg::CfgFile& file) {
  Vehicle v;
  v.path = file.path;
  // Set before the keywords are read, so a "type" block in the file still overrides it. The
  // extension is compared without regard to case, so ".RVH" counts too.
  if (ruvo_cfg::equals_ascii_nocase(file.path.extension().native(), ".rvh")) v.vehicle_type = 0;
  const fs::path folder = file.path.parent_path();

  CfgReader r(file, KeywordMode::Plain, /*skip=*/true);
  // The launcher's own names count only as written, so the name is not lowered.
  while (const auto found = r.next_keyword_as_written()) {
    const std::string_view name = *found;
    if (const auto key = key_of(name)) {
      // The table is asked first, so a name found in both places is taken as a vehicle keyword and
      // not as a transport mode.
      apply(v, name, *key, r, folder);
    } else if (const auto mode = ruvo_cfg::TransportMode::from_keyword(name)) {
      v.modes.insert(*mode);
    } else {
      // Notes the name and the reader's position behind the keyword. The block's lines are not
      // read here; the next search simply runs on over them.
      v.unknown_blocks.emplace_back(std::string(name), r.pos);
    }
  }
  return v;
}

// Reads three numbers of position, then four of view, and with with_extra one more. The order of
// the statements is the order of the lines in the file.
Camera read_camera(CfgReader& r, bool with_extra) {
  Camera c;
  c.position = floats<3>(r);
  c.view = floats<4>(r);
  if (with_extra) c.extra = r.f32();
  return c;
}

// Accepts two layouts: bare numbers in a fixed order, or named "achse_" lines in any order. The
// first line decides which one, and fields that get no line keep the defaults of Axle.
Axle parse_axle(CfgReader& r) {
  Axle a;
  const auto& lines = r.file->lines;
  // Looks at a line without moving the reader, so a line that is no number can be left for whoever
  // reads next.
  const auto strict = [&](std::size_t i) -> std::optional<float> {
    if (i >= lines.size()) return std::nullopt;
    return ruvo_cfg::number::strict_f32(ruvo_cfg::trim(lines[i]));
  };

  if (r.pos < lines.size() && !ruvo_cfg::keyword_with(lines[r.pos], r.mode) && strict(r.pos)) {
    // The order of these pointers is the order of the lines in the file, so it must not follow a
    // change in the order of Axle's fields.
    float* const fields[] = {&a.position, &a.max_width, &a.min_width, &a.wheel_diameter,
                             &a.spring,   &a.max_force, &a.damper};
    std::size_t read = 0;
    // At most nine lines: seven through the pointers, then the driven flag at 7 and inertia_inv at
    // 8. The first line that is no number ends the block unread; after three numbers only
    // position, max_width and min_width are set.
    for (; read < 9; ++read) {
      const auto n = strict(r.pos);
      if (!n) break;
      ++r.pos;
      if (read < 7) *fields[read] = *n;
      if (read == 7) a.driven = *n != 0.0F;
      if (read == 8) a.inertia_inv = *n;
    }
    return a;
  }

  // Lines that are neither a known name nor a keyword are passed over, so comments between the
  // entries do no harm.
  while (r.pos < lines.size()) {
    const std::string_view line = lines[r.pos++];
    const std::string_view key = ruvo_cfg::trim(line);
    const auto is = [&](std::string_view k) { return ruvo_cfg::equals_ascii_nocase(key, k); };
    if (is("achse_long")) a.position = r.f32();
    else if (is("achse_maxwidth")) a.max_width = r.f32();
    else if (is("achse_minwidth")) a.min_width = r.f32();
    else if (is("achse_raddurchmesser")) a.wheel_diameter = r.f32();
    else if (is("achse_feder")) a.spring = r.f32();
    else if (is("achse_maxforce")) a.max_force = r.f32();
    else if (is("achse_daempfer")) a.damper = r.f32();
    else if (is("achse_inertia_inv")) a.inertia_inv = r.f32();
    else if (is("achse_antrieb")) {
      // A number counts as driven unless it is 0; otherwise only "true" in any case does, so "yes"
      // gives false.
      const std::string word = r.word();
      if (const auto n = ruvo_cfg::number::strict_f32(word)) a.driven = *n != 0.0F;
      else a.driven = ruvo_cfg::equals_ascii_nocase(word, "true");
    } else if (keyword_line(r, line)) {
      // Gives the keyword line back, or the main search in parse would miss the block that starts
      // there.
      --r.pos;
      break;
    }
  }
  return a;
}

// Collects the moves and turns in file order, one entry per line name, until a keyword or the end
// of the file.
Attachment parse_attachment(CfgReader& r) {
  Attachment att;
  const auto& lines = r.file->lines;
  for (;;) {
    const std::size_t at = r.pos;
    const std::string_view line = at < lines.size() ? lines[at] : std::string_view();
    // Steps behind the line just taken. The min keeps a position already past the end from
    // growing: with 40 lines, 40 and 45 both give 41, which the end check below catches.
    r.pos = std::min(at, lines.size()) + 1;
    const std::string_view key = ruvo_cfg::trim(line);
    const auto is = [&](std::string_view k) { return ruvo_cfg::equals_ascii_nocase(key, k); };
    if (is("attach_trans")) {
      const auto t = floats<3>(r);
      att.attach_entries.emplace_back("attach_trans", std::vector<float>(t.begin(), t.end()));
    } else if (is("attach_rot_x") || is("attach_rot_y") || is("attach_rot_z")) {
      // The name is stored in lower case, so "ATTACH_ROT_X" and "attach_rot_x" give the same entry
      // name.
      att.attach_entries.emplace_back(ruvo_cfg::ascii_lower(key), std::vector<float>{r.f32()});
    } else if (keyword_line(r, line) || r.pos >= lines.size()) {
      // Goes back to the line that ended the block, so parse can still find a keyword there. The
      // end check comes after the names, so an entry on the last line is still read.
      r.pos = at;
      break;
    }
  }
  return att;
}

// Expects a count line and then that many file names, and returns their paths resolved from
// folder.
std::vector<fs::path> read_list(CfgReader& r, const fs::path& folder) {
  const std::size_t count = r.usize();
  const std::size_t lines = r.file->lines.size();
  // A count from the file may be far beyond what is left; past the end every
  // line would read empty and be dropped anyway.
  const std::size_t n = std::min(count, r.pos < lines ? lines - r.pos : 0);
  std::vector<fs::path> out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string line = r.str();
    // A blank line uses up one of the counted lines but gives no path: a count of 3 with one blank
    // line returns two paths.
    if (ruvo_cfg::trim(line).empty()) continue;
    out.push_back(ruvo_cfg::resolve_path(folder, line));
  }
  return out;
}

}  // namespace ruvo_vehicle
