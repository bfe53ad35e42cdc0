#include <stdlib.h>

#include <unordered_set>

#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_vehicle/vehicle.hpp"

namespace ruvo_vehicle {

namespace {

using ruvo_cfg::ModeSet;
using ruvo_cfg::TransportMode;

// The path with links, "." and ".." resolved by the file system, or the path
// itself when that fails; as text with bytes that are not UTF-8 replaced.
std::string canonical_text(const fs::path& path) {
  std::string native = path.native();
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    native = real;
    ::free(real);
  }
  return ruvo_cfg::utf8_lossy(native);
}

// ASCII lower-casing keeps the length, so equal keys mean equal length and
// equal texts but for ASCII case: the comparison `same_file` makes.
std::string same_file_key(const fs::path& path) { return ruvo_cfg::ascii_lower(canonical_text(path)); }

bool has_vehicle_extension(const fs::path& path) {
  const fs::path ext_path = path.extension();
  const std::string& ext = ext_path.native();
  return ruvo_cfg::equals_ascii_nocase(ext, ".bus") || ruvo_cfg::equals_ascii_nocase(ext, ".rvh");
}

}  // namespace

bool same_file(const fs::path& a, const fs::path& b) {
  const std::string ta = canonical_text(a);
  const std::string tb = canonical_text(b);
  return ruvo_cfg::equals_ascii_nocase(ta, tb);
}

std::vector<std::pair<fs::path, Vehicle>> offered_vehicles(std::span<const fs::path> files) {
  std::vector<std::pair<fs::path, Vehicle>> loaded;
  for (const fs::path& file : files) {
    if (!has_vehicle_extension(file)) continue;
    if (auto v = Vehicle::load(file)) loaded.emplace_back(file, std::move(*v));
  }

  // Every file's canonical form is taken once, not once per pair of files.
  std::unordered_set<std::string> rear;
  for (const auto& [path, v] : loaded) {
    if (const auto back = v.couple_back_path()) rear.insert(same_file_key(*back));
  }

  std::vector<std::pair<fs::path, Vehicle>> offered;
  for (auto& [path, v] : loaded) {
    if (!v.has_friendly_name) continue;
    const bool own_front_part =
        !v.is_rail() && v.coupling_front && !rear.empty() && rear.contains(same_file_key(path));
    if (!own_front_part) offered.emplace_back(std::move(path), std::move(v));
  }
  return offered;
}

bool Vehicle::is_rail() const {
  return (vehicle_type && *vehicle_type == 2) || boogies || !contact_shoes.empty() || rail_body_osc;
}

std::optional<fs::path> Vehicle::couple_back_path() const {
  if (!couple_back) return std::nullopt;
  return ruvo_cfg::resolve_path(path.parent_path(), *couple_back);
}

ModeSet Vehicle::transport_modes() const {
  if (!modes.empty()) return modes;
  ModeSet set;
  if (const auto rail = rail_mode()) {
    set.insert(*rail);
  } else if (!trolley.poles.empty()) {
    set.insert(TransportMode::Bus);
    set.insert(TransportMode::Trolleybus);
  } else {
    set.insert(TransportMode::Bus);
  }
  return set;
}

std::optional<TransportMode> Vehicle::rail_mode() const {
  if (!is_rail()) return std::nullopt;
  if (rail_class) {
    const auto named = TransportMode::from_name(*rail_class);
    if (named && (*named == TransportMode::Tram || *named == TransportMode::Railway ||
                  *named == TransportMode::Metro)) {
      return named;
    }
  }
  if (!contact_shoes.empty() && !pantograph_var) return TransportMode::Metro;
  if (mass * 1000.0F > 45000.0F) return TransportMode::Railway;
  return TransportMode::Tram;
}

}  // namespace ruvo_vehicle
