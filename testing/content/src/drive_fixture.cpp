// The Drive page's fixture: a few maps, buses and weather files written with
// the content writers, so the catalog reads them as it reads a real game.
#include "ruvo_testing/drive_fixture.hpp"

#include <string>
#include <vector>

#include "ruvo_testing/content.hpp"

namespace ruvo_testing::content {

namespace {

// One bus of a folder: its file name and type name.
struct Bus {
  std::string file;
  std::string type;
  std::vector<std::string> transport{"bus"};
};

// A folder of buses sharing one model, its paints (each setting the two
// onboard-computer variables), numbers with plates and a depot file.
void bus_folder(const fs::path& root, const std::string& folder, const std::string& maker,
                const std::vector<Bus>& buses, const std::vector<std::string>& paints,
                const std::vector<std::string>& borrowed = {}) {
  VehicleFolder v;
  v.folder = folder;
  ModelSpec model;
  model.ctc = {{"Paints", "Texture\\Paints"}};
  model.borrowed = borrowed;
  v.files["Model/model.cfg"] = model_text(model);
  std::vector<PaintItem> items;
  for (std::size_t i = 0; i < paints.size(); ++i) {
    items.push_back({paints[i], {{"Ibis_Type", num(static_cast<std::int64_t>(i % 2))},
                                 {"Ticket_Printer", num(static_cast<std::int64_t>(1 + i % 3))}}});
  }
  if (!items.empty()) v.files["Texture/Paints/paints.cti"] = paint_file_text(items);
  v.files["numbers.txt"] = crlf({"101", "102", "205"});
  v.files["plates.txt"] = crlf({"HM-KV 101", "HM-KV 102", "HM-KV 205"});
  v.files["Haselmark Depot.hof"] = hof_text("Haselmark Depot");
  v.files["Kossfeld.hof"] = hof_text("Kossfeld Yard");
  for (const Bus& b : buses) {
    BusSpec file;
    file.manufacturer = maker;
    file.type_name = b.type;
    file.default_paint = paints.empty() ? std::string() : paints.front();
    file.description = {b.type + " of " + maker + ".", "Built for the drive tests."};
    file.model = "Model\\model.cfg";
    file.numbers = "numbers.txt";
    file.plates = "plates.txt";
    file.transport = b.transport;
    v.files[b.file] = bus_text(file);
  }
  write_vehicle_folder(root, v);
}

MapFolder map_folder(const std::string& folder, const std::string& name, std::vector<std::string> transport) {
  MapFolder m;
  m.folder = folder;
  m.global.name = name;
  m.global.friendly_name = name;
  m.global.years = std::pair(1985, 2025);
  m.global.transport = std::move(transport);
  m.global.entry_points = {{0, 1, 0, "Depot"}, {1, 2, 0, ""}, {2, 3, 0, "Market"}};
  m.timezone = timezone_text("Europe/Berlin", {"52.4", "13.5"});
  return m;
}

}  // namespace

void write_drive_fixture(const fs::path& game, const fs::path& added) {
  write_map(game, map_folder("Haselmark", "Haselmark", {"bus"}));
  write_map(game, map_folder("Kossfeld-Nord", "Kossfeld-Nord", {"tram"}));
  write_map(added, map_folder("Oberau\u2013Land", "Oberau \u2013 Land", {}));

  const std::vector<std::string> paints{"Haselmark Red", "Kossfeld Blue", "Night Grey"};
  bus_folder(game, "Brakel_DX4", "Brakel", {{"city12_2.bus", "City 12 two doors"}, {"city12_3.bus", "City 12 three doors"}}, paints);
  bus_folder(game, "Brakel_DX6", "Brakel", {{"line2.bus", "Line 2"}, {"line2f.bus", "Line 2 Facelift"}}, paints);
  bus_folder(game, "Brakel_LF", "Brakel", {{"lf10.bus", "LF 10"}}, {});
  bus_folder(game, "Muehlbauer_MB", "M\u00FChlbauer",
             {{"mb_a.bus", "MB 300 - A"}, {"mb_b.bus", "MB 300 - B"}, {"mb_c.bus", "MB 300 - C"}}, {"White"},
             {"..\\..\\Absent_Pack\\door.o3d"});
  bus_folder(game, "Kovar_T3", "Kovar",
             {{"t3.bus", "T3", {"tram"}}, {"t3f.bus", "T3 Facelift", {"tram"}}}, {"Cream"});
  bus_folder(game, "Kovar_TR", "Kovar", {{"tr12.bus", "TR 12", {"trolleybus", "bus"}}}, {"Green"});
  bus_folder(added, "Vetra_Ibex", "Vetra", {{"ibex.bus", "Ibex"}}, {"Sky", "Sand"});

  write_weather(game, "Summer sun.rwt", {.name = "Summer sun", .description = {"Warm and clear."},
                                          .temp = "24\n12", .fog = "30000\n0", .clouds = "-\n0"});
  write_weather(game, "Spring showers.rwt", {.name = "Spring showers", .description = {"Mild with showers."},
                                              .temp = "12\n8", .fog = "6000\n0", .clouds = "Cumulus\n900",
                                              .precip = {"1", "90"}});
  write_weather(game, "Autumn fog.rwt", {.name = "Autumn fog", .description = {"Grey and damp."},
                                          .temp = "7\n6", .fog = "300\n1", .clouds = "Overcast\n200"});
  write_weather(game, "Winter snow.rwt", {.name = "Winter snow", .description = {"Snow lies."},
                                           .temp = "-3\n-5", .fog = "2500\n0", .clouds = "Overcast\n600",
                                           .precip = {"2", "170"}, .snow = true});
  write_icao(game, {{"EDDB", "Berlin Brandenburg"}, {"EDDH", "Hamburg"}, {"EDDM", "M\u00FCnchen"}});
}

}  // namespace ruvo_testing::content
