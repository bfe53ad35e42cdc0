// A seeded generator of many bus folders, for the vehicle scan at scale.
#include <random>

#include "ruvo_testing/content.hpp"

namespace ruvo_testing::content {

namespace {

// Pads with leading zeros to four digits, so 7 gives "0007" and folder names sort in numeric order
// up to 9999; 12345 stays as it is.
std::string bus_number_text(std::size_t i) {
  std::string n = num(static_cast<std::int64_t>(i));
  if (n.size() < 4) n.insert(0, 4 - n.size(), '0');
  return n;
}

// Picks the last index of each run of n: n = 3 gives 2, 5, 8. A count of 0 picks nothing, and
// testing it first keeps the modulo from dividing by zero.
bool every_nth(std::size_t n, std::size_t i) { return n != 0 && i % n == n - 1; }

}  // namespace

GeneratedBuses generate_bus_folders(const fs::path& root, const BusGeneration& g) {
  GeneratedBuses out;
  std::size_t text_file = 0;
  // The counter runs across all folders and advances once per call, HOF first and then each bus
  // file, so adding or reordering calls changes which later files get Windows-1252.
  const auto encoding_next = [&] {
    return every_nth(g.windows1252_every, text_file++) ? Encoding::Windows1252 : Encoding::Utf8;
  };
  const std::size_t buses = g.buses_per_folder == 0 ? 1 : g.buses_per_folder;
  for (std::size_t i = 0; i < g.folders; ++i) {
    // Each folder has its own generator, so its random values depend on the seed and its index,
    // not on how many folders are made.
    std::mt19937 rnd(g.seed * 7919U + static_cast<unsigned>(i));
    const std::string number = bus_number_text(i);
    VehicleFolder v;
    v.folder = "Bus " + number;
    const fs::path folder = root / "Vehicles" / v.folder;
    std::vector<fs::path> read;
    // A repaint folder holds no bus file: it is listed in `folders`, but adds nothing to
    // `vehicles` or `files_read` and leaves the encoding counter alone.
    if (every_nth(g.repaint_every, i)) {
      v.files["Texture/repaint/red.cti"] = paint_file_text({{"Red " + number, {}}});
      v.files["Texture/repaint/red.dds"] = binary_texture(4096, static_cast<unsigned>(i));
      out.folders.push_back(write_vehicle_folder(root, v));
      continue;
    }
    // A quarter of the text in the model, a tenth in paints, HOFs and lists, the rest in the bus files.
    const std::size_t model_bytes = g.folder_bytes / 4;
    // With 100000 bytes and two buses, the model gets 25000 and each bus (100000 - 25000 - 10000)
    // / 2 = 32500. These are minimum sizes, since padding is added in whole blocks.
    const std::size_t bus_bytes = (g.folder_bytes - model_bytes - g.folder_bytes / 10) / buses;
    ModelSpec model;
    model.ctc = {{"Paints", "Texture\\Paints"}, {"Ads", "Texture\\Ads"}};
    model.pad_to = model_bytes;
    v.files["Model/model.cfg"] = model_text(model);
    read.push_back(folder / "Model" / "model.cfg");
    std::vector<PaintItem> paints;
    for (int p = 0; p < 4; ++p) {
      const std::string paint = "Paint " + num(std::int64_t{p}) + " " + number;
      paints.push_back({paint, {{"Ibis_Type", num(std::int64_t(p % 2))}, {"Ticket_Printer", num(std::int64_t(p % 3))}}});
    }
    v.files["Texture/Paints/paints.cti"] = paint_file_text(paints);
    v.files["Texture/Ads/ads.cti"] = paint_file_text({{"Ads " + number, {{"Ads", "1"}}}});
    read.push_back(folder / "Texture" / "Paints" / "paints.cti");
    read.push_back(folder / "Texture" / "Ads" / "ads.cti");
    v.files["Texture/Paints/body.dds"] = binary_texture(8192, static_cast<unsigned>(rnd()));
    v.files["depot " + number + ".hof"] = encoded(hof_text("Depot " + number), encoding_next());
    read.push_back(folder / ("depot " + number + ".hof"));
    std::string numbers, plates;
    for (int n = 0; n < 40; ++n) {
      // Folder 3 gets 1300 to 1339. The blocks of 100 keep folders apart until index 50 starts
      // again at 1000.
      numbers += crlf({num(static_cast<std::int64_t>(1000 + n + 100 * (i % 50)))});
      plates += crlf({"B-KV " + num(static_cast<std::int64_t>(rnd() % 9000 + 1000))});
    }
    v.files["numbers.txt"] = numbers;
    v.files["plates.txt"] = plates;
    read.push_back(folder / "numbers.txt");
    read.push_back(folder / "plates.txt");
    for (std::size_t b = 0; b < buses; ++b) {
      BusSpec bus;
      // The umlaut follows the folder index but the encoding follows the file counter, so an
      // umlaut does not imply Windows-1252, nor the reverse.
      bus.manufacturer = every_nth(g.windows1252_every, i) ? "M\u00FChlbauer" : "Kelvara";
      bus.type_name = "City " + number + "-" + num(static_cast<std::int64_t>(b));
      bus.default_paint = paints.front().name;
      bus.description = {"A generated bus, number " + number + "."};
      bus.model = "Model\\model.cfg";
      bus.numbers = "numbers.txt";
      bus.plates = "plates.txt";
      bus.pad_to = bus_bytes;
      bus.encoding = encoding_next();
      const std::string name = "city_" + num(static_cast<std::int64_t>(b)) + ".bus";
      v.files[name] = bus_text(bus);
      read.push_back(folder / name);
      ++out.vehicles;
    }
    out.folders.push_back(write_vehicle_folder(root, v));
    out.files_read.insert(out.files_read.end(), read.begin(), read.end());
  }
  return out;
}

}  // namespace ruvo_testing::content
