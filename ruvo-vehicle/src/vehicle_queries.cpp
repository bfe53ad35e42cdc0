#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_vehicle/vehicle.hpp"

namespace ruvo_vehicle {

namespace {

using ruvo_cfg::ModeSet;
using ruvo_cfg::TransportMode;

std::optional<std::string> real_path(const fs::path& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string out(real);
  ::free(real);
  return out;
}

// The path with links, "." and ".." resolved by the file system, or the path
// itself when that fails. Compared as bytes: names that are not UTF-8 (a
// Windows code page's umlauts) stay apart instead of all meeting as U+FFFD.
const std::string& canonical_bytes(const std::optional<std::string>& real, const fs::path& path) {
  return real ? *real : path.native();
}

// ASCII lower-casing keeps the length, so equal keys mean equal length and
// equal bytes but for ASCII case: the comparison `same_file` makes.
std::string same_file_key(const std::optional<std::string>& real, const fs::path& path) {
  return ruvo_cfg::ascii_lower(canonical_bytes(real, path));
}

// The same-file keys of many paths of few folders. A file that is no link is
// its folder's canonical form and its own name, so each path costs one
// `lstat` and each folder one walk, where a walk per path would cost a system
// call per component; a path asked again costs nothing.
class SameFileKeys {
 public:
  const std::string& of(const fs::path& path) {
    auto [it, fresh] = keys_.try_emplace(path.native());
    if (fresh) it->second = same_file_key(real(path), path);
    return it->second;
  }

 private:
  std::optional<std::string> real(const fs::path& path) {
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return real_path(path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) return real_path(path);
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    auto [it, fresh] = folders_.try_emplace(parent.native());
    if (fresh) it->second = real_path(parent);
    if (!it->second) return std::nullopt;
    std::string out = *it->second;
    if (out.back() != '/') out += '/';
    out += name.native();
    return out;
  }

  std::unordered_map<std::string, std::string> keys_;
  std::unordered_map<std::string, std::optional<std::string>> folders_;
};

bool has_vehicle_extension(const fs::path& path) {
  const fs::path ext_path = path.extension();
  const std::string& ext = ext_path.native();
  return ruvo_cfg::equals_ascii_nocase(ext, ".bus") || ruvo_cfg::equals_ascii_nocase(ext, ".rvh");
}

}  // namespace

bool same_file(const fs::path& a, const fs::path& b) {
  const auto real_a = real_path(a);
  const auto real_b = real_path(b);
  return ruvo_cfg::equals_ascii_nocase(canonical_bytes(real_a, a), canonical_bytes(real_b, b));
}

std::vector<std::pair<fs::path, Vehicle>> offered_vehicles(std::span<const fs::path> files) {
  std::vector<std::pair<fs::path, Vehicle>> loaded;
  for (const fs::path& file : files) {
    if (!has_vehicle_extension(file)) continue;
    if (auto v = Vehicle::load(file)) loaded.emplace_back(file, std::move(*v));
  }

  // Every file's canonical form is taken once, not once per pair of files.
  SameFileKeys keys;
  std::unordered_set<std::string> rear;
  for (const auto& [path, v] : loaded) {
    if (const auto back = v.couple_back_path()) rear.insert(keys.of(*back));
  }

  std::vector<std::pair<fs::path, Vehicle>> offered;
  for (auto& [path, v] : loaded) {
    if (!v.has_friendly_name) continue;
    const bool own_front_part =
        !v.is_rail() && v.coupling_front && !rear.empty() && rear.contains(keys.of(path));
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
