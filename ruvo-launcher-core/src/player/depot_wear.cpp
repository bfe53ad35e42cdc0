// What the saved vehicle variables say about a bus: its parts and faults, the
// odometer, fuel and dirt, and the services that reset them; the depot view.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/player/depot.hpp"

namespace ruvo_launcher_lib::depot {

namespace {

using nlohmann::json;
using ruvo_cfg::equals_ascii_nocase;

// Wear names are looked up without regard to ASCII case, so an entry saved in another case still
// matches these two.
constexpr std::string_view kDirt = "Dirt_Norm";
constexpr std::string_view kTank = "engine_tank_content";

struct BulbKind {
  std::string_view marker, id, label;
};
// The first marker found anywhere in the name wins, so the order decides when a name holds two of
// them. The markers must be lower case, because they are searched for in the lowered name.
constexpr BulbKind kBulbs[] = {
    {"blinker_l", "blinker_l", "Left indicator bulb blown"},
    {"blinker_r", "blinker_r", "Right indicator bulb blown"},
    {"abbl", "headlight", "Headlight bulb blown"},
    {"edge", "side_light", "Side light bulb blown"},
    {"fahrerlicht", "driver_light", "Driver's light bulb blown"},
};

// The system is the text before the first underscore: "elec_failure_general" gives "elec". A
// system not named here still counts as a part, under the id "system". A value of exactly 0.5 is
// already faulty.
std::optional<WearPart> failure_part(std::string_view lower, float value) {
  const std::string_view system = lower.substr(0, lower.find('_'));
  const bool faulty = value >= 0.5F;
  if (system == "elec") return WearPart{"elec", "Electrical failure", faulty};
  if (system == "antrieb") return WearPart{"drive", "Drivetrain failure", faulty};
  if (system == "engine") return WearPart{"engine", "Engine failure", faulty};
  return WearPart{"system", "System failure", faulty};
}

// A bulb is blown once its remaining value falls below zero; exactly zero still counts as working.
WearPart bulb_part(std::string_view lower, float value) {
  const bool faulty = value < 0.0F;
  for (const BulbKind& b : kBulbs) {
    if (lower.find(b.marker) != std::string_view::npos) return WearPart{b.id, b.label, faulty};
  }
  return WearPart{"bulb", "A bulb blown", faulty};
}

// Removes every entry of that name, duplicates included.
void remove_named(std::vector<WearEntry>& wear, std::string_view name) {
  std::erase_if(wear, [&](const WearEntry& e) { return equals_ascii_nocase(e.name, name); });
}

// A float answered as the shortest decimal that reads back as it, so that a
// saved 0.1 shows as 0.1 and not as the double nearest the float.
json shown(std::optional<float> value) {
  // JSON has no NaN or infinity, so these are shown as null, like a missing value.
  if (!value || !std::isfinite(*value)) return nullptr;
  char buf[32];
  const auto written = std::to_chars(buf, buf + sizeof buf, *value);
  // For 0.1F the text is "0.1", which reads back as the double 0.1, while widening gives
  // 0.10000000149011612. The widened value stays only if the parse fails.
  double d = *value;
  std::from_chars(buf, written.ptr, d);
  return d;
}

json run_view(const Run& r) {
  return json{{"time", r.time},     {"map", r.map},          {"line", r.line},     {"tour", r.tour},
              {"metres", r.metres}, {"seconds", r.seconds},  {"stops", r.stops},   {"tickets", r.tickets},
              {"crashes", r.crashes}, {"fuel", r.fuel}};
}

json bus_view(const DepotBus& b) {
  json history = json::array();
  history.get_ptr<json::array_t*>()->reserve(b.history.size());
  for (const Run& r : b.history) history.push_back(run_view(r));
  json faults = json::array();
  for (const Fault& f : b.faults()) faults.push_back(json{{"id", f.id}, {"label", f.label}});
  json odometer = nullptr;
  // A sum that is not finite leaves the odometer null.
  if (const auto km = b.odometer(); km && std::isfinite(*km)) odometer = *km;
  return json{{"id", b.id},
              {"name", b.name},
              {"bus", b.bus},
              {"paint", b.paint},
              {"plate", b.plate},
              {"number", b.number},
              {"added", b.added},
              {"last_used", b.last_used},
              {"sessions", b.sessions},
              {"metres", b.metres},
              {"seconds", b.seconds},
              {"stops", b.stops},
              {"tickets", b.tickets},
              {"takings", b.takings},
              {"crashes", b.crashes},
              {"fuel_used", b.fuel_used},
              {"history", std::move(history)},
              {"group", b.group},
              {"odometer", std::move(odometer)},
              {"fuel", shown(b.wear_var(kTank))},
              {"dirt", shown(b.wear_var(kDirt))},
              {"faults", std::move(faults)}};
}

}  // namespace

// Sorts a wear entry by its name; none means that it is no part, and a repair leaves it alone. An
// intact part is answered too, so callers must look at `faulty`. The id and label come from
// literals and not from `lower`, which ends with this call.
std::optional<WearPart> part(std::string_view name, float value) {
  const std::string lower = ruvo_cfg::ascii_lower(name);
  const std::string_view n = lower;
  if (n.ends_with("_failure_general")) return failure_part(n, value);
  if (n.find("_bulb") != std::string_view::npos && n.ends_with("_lifetime")) return bulb_part(n, value);
  // Any "door_malf_" entry belongs to the door and goes with its repair, but only a negative
  // "_remcyc" one marks it faulty.
  if (n.starts_with("door_malf_")) return WearPart{"door", "Automatic door faulty", value < 0.0F && n.ends_with("_remcyc")};
  if (n.starts_with("collision_energy")) return WearPart{"body", "Body damage", value > 0.0F};
  return std::nullopt;
}

// Lists each id once, in the order of its first faulty entry: two blown left indicator bulbs make
// one fault.
std::vector<Fault> DepotBus::faults() const {
  std::vector<Fault> out;
  for (const WearEntry& e : wear) {
    const auto p = part(e.name, e.value);
    if (!p || !p->faulty) continue;
    if (std::any_of(out.begin(), out.end(), [&](const Fault& f) { return f.id == p->id; })) continue;
    out.push_back(Fault{std::string(p->id), std::string(p->label)});
  }
  return out;
}

// Changes only the wear list. An unknown kind answers false and leaves the list as it was.
bool DepotBus::service(std::string_view kind) {
  if (kind == "wash") {
    // Old entries go first, so that exactly one dirt entry remains, at zero.
    remove_named(wear, kDirt);
    wear.push_back(WearEntry{std::string(kDirt), 0.0F});
  } else if (kind == "refuel") {
    // No level is written: without the entry, wear_var finds none and the view shows the fuel as
    // null.
    remove_named(wear, kTank);
  } else if (kind == "repair") {
    // Intact parts are removed along with faulty ones, since only the name decides here.
    std::erase_if(wear, [](const WearEntry& e) { return part(e.name, e.value).has_value(); });
  } else if (kind.starts_with("repair:")) {
    // Seven is the length of "repair:", so "repair:door" leaves "door".
    const std::string_view id = kind.substr(7);
    std::erase_if(wear, [&](const WearEntry& e) {
      const auto p = part(e.name, e.value);
      return p && p->id == id;
    });
    // The collision energy behind electrical and engine failures goes with them.
    if (id == "elec") remove_named(wear, "collision_energy");
    // part() files this entry under "body", so the id test above does not catch it.
    if (id == "drive" || id == "engine") remove_named(wear, "collision_energy_eng");
  } else {
    return false;
  }
  return true;
}

// With duplicate names the first entry counts.
std::optional<float> DepotBus::wear_var(std::string_view name) const {
  for (const WearEntry& e : wear) {
    if (equals_ascii_nocase(e.name, name)) return e.value;
  }
  return std::nullopt;
}

// Needs the kilometre entry; missing metres count as zero. 12 km and 345 m give 12.345.
std::optional<double> DepotBus::odometer() const {
  const auto km = wear_var("kmcounter_km");
  if (!km) return std::nullopt;
  const double m = wear_var("kmcounter_m").value_or(0.0F);
  return static_cast<double>(*km) + m / 1000.0;
}

json view(const Depot& depot) {
  json buses = json::array();
  buses.get_ptr<json::array_t*>()->reserve(depot.buses.size());
  for (const DepotBus& b : depot.buses) buses.push_back(bus_view(b));
  return json{{"buses", std::move(buses)}, {"groups", depot.group_names()}};
}

}  // namespace ruvo_launcher_lib::depot
