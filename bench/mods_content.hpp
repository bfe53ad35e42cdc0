// The content folder of the Mods page's benchmarks: 500 vehicles and 50 maps,
// 30,000 files, 300 registry records (every map and half the vehicles).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "ruvo_launcher_lib/install/mods.hpp"

namespace bench {

constexpr int kModsVehicles = 500;
constexpr int kModsMaps = 50;

// `each_map(folder, number)` adds what a benchmark needs in every map folder.
inline void write_mods_content(const std::filesystem::path& c,
                               const std::function<void(const std::filesystem::path&, int)>& each_map = {}) {
  namespace fs = std::filesystem;
  namespace mods = ruvo_launcher_lib::mods;
  constexpr int kFilesPerVehicle = 40;  // 20,000
  constexpr int kFilesPerMap = 200;     // 10,000
  constexpr int kRecordedVehicles = 250;
  // The stream creates no folders, so the parent must exist before each call.
  const auto put = [](const fs::path& p, std::size_t size) { std::ofstream(p, std::ios::binary) << std::string(size, 'x'); };
  mods::Registry registry;
  for (int v = 0; v < kModsVehicles; ++v) {
    const std::string name = "Bus" + std::to_string(v);
    const fs::path folder = c / "Vehicles" / name;
    // Creates the vehicle's folder as well, so both destinations below exist.
    fs::create_directories(folder / "Model");
    // Odd numbers go into Model and even ones beside it, 20 each: f3 becomes Model/f3, f4 stays in
    // the vehicle's folder.
    for (int f = 0; f < kFilesPerVehicle; ++f) put(folder / (f % 2 ? "Model" : ".") / ("f" + std::to_string(f)), 700);
    // Bus0 to Bus249 get a record; the later ones are folders the registry does not know.
    if (v < kRecordedVehicles) registry.mods.push_back({name, name, {"Vehicles/" + name}, true, 1, 0, mods::Kind::Other, false});
  }
  for (int m = 0; m < kModsMaps; ++m) {
    const std::string name = "Map" + std::to_string(m);
    const fs::path folder = c / "maps" / name;
    fs::create_directories(folder / "texture");
    // Every fourth file stays in the map's folder, 50 in all, and the other 150 go into texture.
    for (int f = 0; f < kFilesPerMap; ++f) put(folder / (f % 4 ? "texture" : ".") / ("t" + std::to_string(f)), 1500);
    // An empty function tests false, so the default adds nothing; otherwise the map's own files
    // are already written when it runs.
    if (each_map) each_map(folder, m);
    registry.mods.push_back({name, name, {"maps/" + name}, true, 1, 0, mods::Kind::Other, false});
  }
  // Saved last, once every record is in; without its registry the content would not be what the
  // benchmarks mean to measure, so the process ends.
  if (!mods::save(c, registry)) std::abort();
}

}  // namespace bench
