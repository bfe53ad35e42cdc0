// Writers of vehicle folders: vehicle files, models, paint scheme files, HOFs.
#include <random>

#include "ruvo_testing/content.hpp"

namespace ruvo_testing::content {

// Sections appear only for fields that are set, and the plate list is followed by two empty
// values. `more` comes before the padding, and encoding is applied to the finished text.
std::string bus_text(const BusSpec& b) {
  std::string s;
  if (b.friendly) s += crlf({"[friendlyname]", b.manufacturer, b.type_name, b.default_paint});
  if (!b.description.empty()) s += crlf({"[description]"}) + crlf(b.description) + crlf({"[end]"});
  if (b.model) s += crlf({"[model]", *b.model});
  if (b.numbers) s += crlf({"[number]", *b.numbers});
  if (b.plates) s += crlf({"[registration_list]", *b.plates, "", ""});
  for (const std::string& mode : b.transport) s += crlf({"[" + mode + "_transport]"});
  s += b.more;
  // Adds whole axle and camera blocks until the text reaches `pad_to`, measured before encoding.
  // Positions cycle from 0 to 3.0 in steps of 0.5.
  for (std::size_t i = 0; s.size() < b.pad_to; ++i) {
    const double at = static_cast<double>(i % 7) * 0.5;
    s += crlf({"[newachse]", "achse_long", num(-at), "achse_maxwidth", "2.1", "achse_minwidth", "1.6",
               "achse_raddurchmesser", "0.95", "achse_feder", "300000", "achse_antrieb", num(std::int64_t(i % 2))});
    s += crlf({"[add_camera_driver]", num(at), "1.2", "0.8", "0", "65", "0", "0"});
  }
  return encoded(s, b.encoding);
}

std::string model_text(const ModelSpec& m) {
  std::string s;
  for (const std::string& mesh : m.meshes) s += crlf({"[mesh]", mesh});
  for (const auto& [name, folder] : m.ctc) s += crlf({"[CTC]", name, folder, "4"});
  for (const std::string& line : m.borrowed) s += crlf({"[mesh]"}) + crlf({line});
  // Numbers the padding parts from 0 without repeating, so a larger model also names more distinct
  // meshes.
  for (std::size_t i = 0; s.size() < m.pad_to; ++i) {
    s += crlf({"[mesh]", "part_" + num(static_cast<std::int64_t>(i)) + ".o3d", "[matl]", "body.dds", "0",
               "[matl_alpha]", "1"});
  }
  return s;
}

// Variables follow the item they belong to; an item without any is just its tag and name.
std::string paint_file_text(const std::vector<PaintItem>& items) {
  std::string s;
  for (const PaintItem& item : items) {
    s += crlf({"[item]", item.name});
    for (const auto& [variable, value] : item.setvars) s += crlf({"[setvar]", variable, value});
  }
  return s;
}

// A minimal HOF with one fixed terminus of code 1; the overload taking a spec writes full lists
// instead.
std::string hof_text(std::string_view name) {
  return crlf({"[name]", std::string(name), "", "[terminus]", "1", "Depot", "Depot", "Depot", "Depot"});
}

// The keys in `files` are paths relative to the vehicle folder, and the bytes must already be
// encoded.
fs::path write_vehicle_folder(const fs::path& root, const VehicleFolder& v) {
  const fs::path folder = root / "Vehicles" / v.folder;
  fs::create_directories(folder);
  for (const auto& [relative, bytes] : v.files) write_bytes(folder / relative, bytes);
  return folder;
}

// The same size and seed give the same bytes, as the standard fixes this engine's output. The
// filler covers all byte values, zero included.
std::string binary_texture(std::size_t bytes, unsigned seed) {
  std::string s = "DDS |";
  std::mt19937 rnd(seed);
  while (s.size() < bytes) s += static_cast<char>(rnd() & 0xFF);
  // Sets the exact length, which matters when `bytes` is shorter than the prefix: 3 leaves "DDS".
  s.resize(bytes);
  return s;
}

}  // namespace ruvo_testing::content
