// A vehicle file (".bus" for a bus, ".rvh" for any other vehicle) as one
// record, and what the catalog asks of it: which files of a folder are
// offered, which transport modes a vehicle serves, which fleet numbers and
// plates it carries. The reader keeps no state and logs nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/transport.hpp"
#include "ruvo_trolley/def.hpp"
#include "ruvo_vehicle/rail_spec.hpp"

namespace ruvo_vehicle {

namespace fs = std::filesystem;

enum class RegistrationKind : std::uint8_t { NotSet, Free, List, Automatic };

struct Camera {
  std::optional<float> extra;  // only a second-style reflexion camera has it
  std::array<float, 3> position{};
  std::array<float, 4> view{};
  bool is_static = false;
};

struct Axle {
  float position = 0.0F;        // achse_long
  float max_width = 2.0F;       // achse_maxwidth
  float min_width = 1.5F;       // achse_minwidth
  float wheel_diameter = 1.0F;  // achse_raddurchmesser
  float spring = 0.0F;          // achse_feder
  float max_force = 0.0F;       // achse_maxforce
  float damper = 0.0F;          // achse_daempfer
  float inertia_inv = 0.0F;     // achse_inertia_inv
  bool driven = false;          // achse_antrieb
};

struct Attachment {
  // ("attach_trans", three numbers) or ("attach_rot_x" / "_y" / "_z", one number), in file order.
  std::vector<std::pair<std::string, std::vector<float>>> attach_entries;
};

struct ControlCable {
  std::array<std::string, 5> cable_lines;
};

// Resolved paths, each list filled by the keyword of its name.
struct ScriptSet {
  std::vector<fs::path> varnamelist;
  std::vector<fs::path> stringvarnamelist;
  std::vector<fs::path> script;
  std::vector<fs::path> constfile;
};

// How a vehicle's suspension behaves; one byte.
struct SuspensionKind {
  enum Value : std::uint8_t { Coil, Leaf, Air, Progressive };

  Value value = Coil;

  constexpr SuspensionKind() = default;
  constexpr SuspensionKind(Value v) : value(v) {}  // NOLINT: a kind is its value
  constexpr operator Value() const { return value; }

  // "coil", "leaf_spring", "bellows" and their kin (trimmed, any ASCII case); none for other words.
  static std::optional<SuspensionKind> from_name(std::string_view text);
};

struct Suspension {
  std::optional<std::size_t> axle;
  float friction = 0.0F;
  float progression = 0.0F;
  float level_time = 4.0F;
  SuspensionKind kind = SuspensionKind::Coil;

  static Suspension parse(std::span<const std::string> lines);
};

// (fleet number, plate) in the order of the number file; shared, never changed.
using NumberList = std::vector<std::pair<std::string, std::string>>;

struct Vehicle {
  // Identity and texts.
  fs::path path;
  std::string manufacturer;
  std::string type_name;
  std::string default_paint;
  bool has_friendly_name = false;
  std::vector<std::string> friendly_name_inv;
  std::string description;
  std::optional<std::string> number_file;
  std::optional<std::array<std::string, 3>> registration_list;  // list file, then two texts
  std::optional<std::array<std::string, 2>> registration_automatic;
  std::array<std::string, 2> registration_texts;
  bool registration_free = false;
  RegistrationKind registration = RegistrationKind::NotSet;
  std::optional<std::int32_t> vehicle_type;  // starts as 0 for a ".rvh" file
  std::int32_t ai_veh_type = 0;
  std::optional<std::pair<std::int32_t, float>> km_counter_init;
  ruvo_cfg::ModeSet modes;
  // Keywords the reader does not know: the name as written and the index of the line after it.
  std::vector<std::pair<std::string, std::size_t>> unknown_blocks;

  // Referenced files.
  std::optional<std::string> sound;
  std::optional<std::string> sound_ai;
  std::optional<std::string> model;
  std::optional<std::string> paths;
  std::optional<std::string> passenger_cabin;
  ScriptSet scripts;
  bool script_share = false;
  std::vector<fs::path> vehicle_scripts;

  // Cameras.
  std::vector<Camera> driver_cameras;
  std::vector<Camera> passenger_cameras;
  std::vector<Camera> reflexion_cameras;
  std::optional<std::size_t> view_schedule;
  std::optional<std::size_t> view_ticketselling;
  std::size_t standard_camera = 0;
  std::array<float, 3> outside_camera_center{};

  // Body and physics.
  float mass = 1.0F;
  std::array<float, 3> moment_of_inertia{};
  float schwerpunkt = 0.0F;
  std::optional<std::array<float, 3>> cog;
  float rollwiderstand = 0.0F;
  float rot_pnt_long = 0.0F;
  float inv_min_turnradius = 0.0F;
  float ai_deltaheight = 0.0F;
  std::optional<std::array<float, 5>> ai_brake_performance;
  std::optional<std::array<float, 6>> bounding_box;
  std::optional<std::array<float, 6>> procedural_dirt_box;
  bool procedural_dirt_off = false;
  std::optional<float> procedural_dirt_rate;
  std::vector<Axle> axles;
  std::vector<Suspension> suspensions;
  std::vector<Attachment> attachments;

  // Couplings.
  std::optional<std::array<float, 3>> coupling_front;
  std::optional<std::array<float, 3>> coupling_back;
  std::optional<std::array<float, 4>> coupling_front_character;
  std::optional<std::string> couple_front;
  bool couple_front_flag = false;
  std::optional<std::string> couple_back;
  bool couple_back_flag = false;
  bool couple_front_open_for_sound = false;
  std::vector<ControlCable> control_cables_front;
  std::vector<ControlCable> control_cables_back;

  // Rail vehicles.
  std::optional<float> boogies;
  std::optional<std::array<float, 7>> rail_body_osc;
  std::optional<std::array<float, 2>> rowdy_factor;
  std::optional<std::array<float, 4>> sinus;
  std::vector<std::array<float, 6>> contact_shoes;
  bool fixed = false;
  std::optional<std::string> rail_class;
  std::optional<std::string> pantograph_var;
  std::optional<std::string> pantograph_trigger;
  PowerKind rail_power;
  std::optional<RailTraction> rail_traction;
  std::optional<RailBrake> rail_brake;
  std::optional<RailCoupler> rail_coupler;

  // Trolleybus.
  ruvo_trolley::TrolleyDef trolley;

  // Reads the file through the layered file access; the error names the path.
  static ruvo_cfg::Result<Vehicle> load(const fs::path& path);
  // Never fails: whatever the lines hold gives a vehicle.
  static Vehicle parse(const ruvo_cfg::CfgFile& file);

  // A [type] of 2, bogies, contact shoes or a rail body oscillation.
  [[nodiscard]] bool is_rail() const;
  // The rear coupled vehicle's file, resolved beside this one.
  [[nodiscard]] std::optional<fs::path> couple_back_path() const;
  // The file's own markers, else its rail mode, else bus and trolleybus with a pole, else bus.
  [[nodiscard]] ruvo_cfg::ModeSet transport_modes() const;
  // Tram, railway or metro for a rail vehicle; none for any other.
  [[nodiscard]] std::optional<ruvo_cfg::TransportMode> rail_mode() const;
  // The fleet numbers with their plates, kept per vehicle path until the content
  // changes; what cannot be read gives an empty list. Safe from any thread.
  [[nodiscard]] std::shared_ptr<const NumberList> numbers_with_plates() const;
  // The files those come from, resolved beside the vehicle file: the number
  // list, then the plate list; none without a number list.
  [[nodiscard]] std::vector<fs::path> number_files() const;
};

// The sub-readers of `Vehicle::parse`, each starting just after its keyword line.
Camera read_camera(ruvo_cfg::CfgReader& r, bool with_extra);
Axle parse_axle(ruvo_cfg::CfgReader& r);
Attachment parse_attachment(ruvo_cfg::CfgReader& r);
std::vector<fs::path> read_list(ruvo_cfg::CfgReader& r, const fs::path& folder);

// The ".bus" and ".rvh" files of the list that the folder offers on their own,
// loaded, in the list's order; files that do not load are left out. Never fails.
std::vector<std::pair<fs::path, Vehicle>> offered_vehicles(std::span<const fs::path> files);

// Whether two paths name the same file: their canonical forms (the path itself
// when it has none) as text, equal but for the case of ASCII letters.
bool same_file(const fs::path& a, const fs::path& b);

}  // namespace ruvo_vehicle
