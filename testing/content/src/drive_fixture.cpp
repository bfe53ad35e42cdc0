// The Drive page's fixture: a few maps, buses and weather files written with
// the content writers, so the catalog reads them as it reads a real game.
#include "ruvo_testing/drive_fixture.hpp"

#include <string>
#include <vector>

#include "ruvo_testing/content.hpp"
#include "ruvo_testing/timetable_content.hpp"

namespace ruvo_testing::content {

namespace {

// One bus of a folder: its file name and type name.
struct Bus {
  // Also the key in the folder's file map, so it must be unique within a folder.
  std::string file;
  std::string type;
  // Entries that give only file and type keep this default; a list given as the third value
  // replaces it.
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
  // Must name the folder the paint file is written to below, there with '/' and here with the
  // game's backslash.
  model.ctc = {{"Paints", "Texture\\Paints"}};
  model.borrowed = borrowed;
  v.files["Model/model.cfg"] = model_text(model);
  std::vector<PaintItem> items;
  for (std::size_t i = 0; i < paints.size(); ++i) {
    // The values cycle with the paint's position: the first three paints get Ibis_Type 0, 1, 0 and
    // Ticket_Printer 1, 2, 3, so three paints in one folder all differ in their settings.
    items.push_back({paints[i], {{"Ibis_Type", num(static_cast<std::int64_t>(i % 2))},
                                 {"Ticket_Printer", num(static_cast<std::int64_t>(1 + i % 3))}}});
  }
  // A folder without paints gets no paint file, though its model still names the paint folder.
  if (!items.empty()) v.files["Texture/Paints/paints.cti"] = paint_file_text(items);
  v.files["numbers.txt"] = crlf({"101", "102", "205"});
  // Same order and length as the numbers above, so that each plate stands on the line of its
  // number.
  v.files["plates.txt"] = crlf({"HM-KV 101", "HM-KV 102", "HM-KV 205"});
  v.files["Haselmark Depot.hof"] = hof_text("Haselmark Depot");
  // Here the display name differs from the file name, unlike in the depot file above, so a test
  // can tell which of the two is shown.
  v.files["Kossfeld.hof"] = hof_text("Kossfeld Yard");
  for (const Bus& b : buses) {
    BusSpec file;
    file.manufacturer = maker;
    file.type_name = b.type;
    // front() on an empty list is undefined, hence the check; the default paint is then empty.
    file.default_paint = paints.empty() ? std::string() : paints.front();
    file.description = {b.type + " of " + maker + ".", "Built for the drive tests."};
    // This path and the two list names below must match keys of v.files, or the bus points at
    // nothing.
    file.model = "Model\\model.cfg";
    file.numbers = "numbers.txt";
    file.plates = "plates.txt";
    file.transport = b.transport;
    v.files[b.file] = bus_text(file);
  }
  write_vehicle_folder(root, v);
}

// The one name serves as both name and friendly name; an empty transport list sets no transport
// keyword.
MapFolder map_folder(const std::string& folder, const std::string& name, std::vector<std::string> transport) {
  MapFolder m;
  m.folder = folder;
  m.global.name = name;
  m.global.friendly_name = name;
  m.global.years = std::pair(1985, 2025);
  m.global.transport = std::move(transport);
  // Index, object, tile and name; position and rotation keep their defaults. The middle entry has
  // an empty name.
  m.global.entry_points = {{0, 1, 0, "Depot"}, {1, 2, 0, ""}, {2, 3, 0, "Market"}};
  m.timezone = timezone_text("Europe/Berlin", {"52.4", "13.5"});
  return m;
}

}  // namespace

void write_drive_fixture(const fs::path& game, const fs::path& added) {
  write_map(game, map_folder("Haselmark", "Haselmark", {"bus"}));
  write_map(game, map_folder("Kossfeld-Nord", "Kossfeld-Nord", {"tram"}));
  // Goes into the player's folder, with the en dash in the folder name as well as in the display
  // name.
  write_map(added, map_folder("Oberau\u2013Land", "Oberau \u2013 Land", {}));

  const std::vector<std::string> paints{"Haselmark Red", "Kossfeld Blue", "Night Grey"};
  bus_folder(game, "Brakel_DX4", "Brakel", {{"city12_2.bus", "City 12 two doors"}, {"city12_3.bus", "City 12 three doors"}}, paints);
  bus_folder(game, "Brakel_DX6", "Brakel", {{"line2.bus", "Line 2"}, {"line2f.bus", "Line 2 Facelift"}}, paints);
  bus_folder(game, "Brakel_LF", "Brakel", {{"lf10.bus", "LF 10"}}, {});
  // The borrowed line points into a pack that this fixture does not write, which makes it the
  // missing one. The folder name is plain ASCII while the maker's name has an umlaut.
  bus_folder(game, "Muehlbauer_MB", "M\u00FChlbauer",
             {{"mb_a.bus", "MB 300 - A"}, {"mb_b.bus", "MB 300 - B"}, {"mb_c.bus", "MB 300 - C"}}, {"White"},
             {"..\\..\\Absent_Pack\\door.o3d"});
  bus_folder(game, "Kovar_T3", "Kovar",
             {{"t3.bus", "T3", {"tram"}}, {"t3f.bus", "T3 Facelift", {"tram"}}}, {"Cream"});
  bus_folder(game, "Kovar_TR", "Kovar", {{"tr12.bus", "TR 12", {"trolleybus", "bus"}}}, {"Green"});
  bus_folder(added, "Vetra_Ibex", "Vetra", {{"ibex.bus", "Ibex"}}, {"Sky", "Sand"});

  // Each text holds two values split at '\n', here 24 degrees with a dew point of 12. Designated
  // fields must keep the order in which WeatherSpec declares them.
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

void write_timetable_fixture(const fs::path& game) {
  static const char* const kPlaces[] = {"Market", "Station", "Church", "School", "Park", "Mill", "Bridge", "Harbour",
                                        "Castle", "Garden"};
  static const char* const kSides[] = {"North", "South", "East", "West"};
  TimetableSpec t;
  for (std::int64_t id = 1; id <= 40; ++id) {
    const auto i = static_cast<std::size_t>(id - 1);
    // Id 14 gives i = 13, so place 3 and side 1: "School South". Four sides of ten places cover
    // exactly 40 ids; more stops would need more sides.
    const std::string name = id == 40 ? "Haselmark Depot" : std::string(kPlaces[i % 10]) + " " + kSides[i / 10];
    t.stops.push_back({name, id});
  }
  // Links a to b and back, but leaves out the way back when b is 40. This relies on callers
  // passing the larger id as b, so that 40 never comes in as a.
  auto both = [&t](std::int64_t a, std::int64_t b, double metres) {
    t.links.push_back({a, b, metres});
    if (b != 40) t.links.push_back({b, a, metres});
  };
  for (std::int64_t id = 1; id <= 40; ++id) {
    // An id divisible by 7 ends its column and has no next stop in it. The lengths vary with the
    // id: 250 from stop 1, 300 from stop 2, 200 from stop 3.
    if (id % 7 != 0 && id + 1 <= 40) both(id, id + 1, 200 + static_cast<double>(id % 3) * 50);
    if (id + 7 <= 40) both(id, id + 7, 210);
  }
  // Takes the line before the terminus, while TripSpec holds the terminus first; the empty braces
  // skip the raw stations.
  auto trip = [&t](const std::string& name, const std::string& line, const std::string& terminus,
                   std::vector<std::int64_t> stops, std::vector<ProfileSpec> profiles) {
    t.trips.push_back({name, terminus, line, std::move(stops), {}, std::move(profiles)});
  };
  trip("1_out", "1", "Mill North", {1, 2, 3, 4, 5, 6}, {{"normal", 12}, {"rush", 15}});
  trip("1_back", "1", "Market North", {6, 5, 4, 3, 2, 1}, {{"normal", 12}});
  trip("2_out", "2", "Garden North", {8, 9, 10, 11, 12, 13, 14}, {{"normal", 14}});
  trip("2_back", "2", "", {14, 13, 12, 11, 10, 9, 8}, {{"normal", 14}});
  trip("10_east", "10", "Castle South", {1, 8, 15, 22, 29, 36}, {{"normal", 18}, {"rush", 22}});
  trip("10_west", "10", "Market North", {36, 29, 22, 15, 8, 1}, {{"normal", 18}});
  trip("3_out", "3", "Castle West", {36, 37, 38, 39}, {{"normal", 8}});
  trip("3_back", "3", "Mill West", {39, 38, 37, 36}, {{"normal", 8}});
  trip("Depot_out", "", "Not in service", {40, 39, 38}, {{"normal", 4}});
  trip("Depot_in", "", "Not in service", {38, 39, 40}, {{"normal", 4}});
  // Gives each trip profile number 0. Departures are minutes after midnight, so 360 is 06:00.
  auto runs = [](std::initializer_list<std::pair<const char*, double>> list) {
    std::vector<TourTripSpec> out;
    for (const auto& [name, departure] : list) out.push_back({name, 0, departure});
    return out;
  };
  // The tours run against each other: the first leaves outward at 360, needs 12 minutes in the
  // "normal" profile and turns back at 390, while the second starts with the way back at 375.
  t.lines.push_back({"1", true, 0,
                     {{"1", "Busses", "1023", runs({{"1_out", 360}, {"1_back", 390}, {"1_out", 420}})},
                      {"2", "Busses", "1023", runs({{"1_back", 375}, {"1_out", 405}})}}});
  t.lines.push_back({"2", true, 0, {{"3", "Busses", "1023", runs({{"2_out", 400}, {"2_back", 430}})}}});
  // The times leave room for each "normal" profile: the depot run ends at 354, the trip east runs
  // from 360 to 378, the trip west from 390 to 408, and the run in starts at 412. Tour 7 stays
  // empty.
  t.lines.push_back({"10", true, 0,
                     {{"5", "Solo", "1023", runs({{"Depot_out", 350}, {"10_east", 360}, {"10_west", 390}, {"Depot_in", 412}})},
                      {"7", "Solo", "1023", {}}}});
  // These lines have no tours; "3" still has its two trips above.
  for (const char* name : {"3", "4", "5", "N2", "X1"}) t.lines.push_back({name, true, 0, {}});
  // Must be the folder write_map uses for Haselmark; the map itself is not written here.
  write_timetable(game / "maps" / "Haselmark" / "TTData", t);
}

}  // namespace ruvo_testing::content
