// The AI-lists editor's fixture: one map with its AI lists and timetable, and
// the vehicles the editor offers, written with the content writers.
#include "ruvo_testing/ai_lists_fixture.hpp"

#include <string>
#include <vector>

#include "ruvo_testing/content.hpp"
#include "ruvo_testing/timetable_content.hpp"

namespace ruvo_testing::content {

// Writes the map first, since write_map answers the folder that the timetable's "TTData" goes
// below, and then the vehicles. The strings tie the parts together: a group's vehicle paths must
// match the folder and file names written further down, and a tour names its group by the exact
// group name. The two files of "Rail" are named in the list only; no such folder is written here.
void write_ai_lists_fixture(const fs::path& game) {
  MapFolder m;
  m.folder = "Lindenau";
  m.global.name = "Lindenau";
  m.global.friendly_name = "Lindenau";
  m.global.years = std::pair(1985, 2025);
  m.global.transport = {"bus"};
  // In a plain group each vehicle line carries its weight after a tab, so the hatch counts 3 to
  // the van's 1. The depot's vehicles carry none and share the three fleet lines instead.
  m.ailists = std::vector<AiGroupSpec>{
      {"Town cars", std::nullopt, false, {"Vehicles\\Cars\\hatch.rvh\t3", "Vehicles\\Cars\\van.rvh\t1"}, {}},
      {"Airport <b>planes</b>", std::nullopt, false, {"Vehicles\\Planes\\jet.bus\t1"}, {}},
      {"Rail", std::nullopt, false, {"Vehicles\\Rail\\loco.zug\t1", "Vehicles\\Rail\\wagon.ZUG\t1"}, {}},
      {"Lindenau Depot", "Lindenau", true, {"Vehicles\\Buses\\city.bus", "Vehicles\\Buses\\solo.bus"},
       {"12\tLI 12\t", "A7\tLI 7\t", "30\tLI 30\t"}},
  };
  const fs::path folder = write_map(game, m);
  TimetableSpec tt;
  // The tours have no trips; they only tie lines to groups. Renaming a group above needs the same
  // change here.
  tt.lines = {{"5", true, 0, {{"1", "Lindenau Depot", "1023", {}}, {"2", "Lindenau Depot", "1023", {}}}},
              {"17", true, 0, {{"1", "Lindenau Depot", "1023", {}}}},
              {"Shuttle", true, 0, {{"1", "Town cars", "1023", {}}}}};
  write_timetable(folder / "TTData", tt);

  VehicleFolder buses;
  buses.folder = "Buses";
  ModelSpec model;
  model.ctc = {{"Paints", "Texture\\Paints"}};
  buses.files["Model/model.cfg"] = model_text(model);
  buses.files["Texture/Paints/paints.cti"] = paint_file_text({{"Lindenau Red", {}}, {"Night Blue", {}}});
  // "artic.bus" is installed but stands in no group above.
  for (const auto& [file, type] : std::vector<std::pair<std::string, std::string>>{
           {"city.bus", "City"}, {"solo.bus", "Solo"}, {"artic.bus", "Artic <i>18</i>"}}) {
    BusSpec b;
    b.manufacturer = "Brakel";
    b.type_name = type;
    b.model = "Model\\model.cfg";
    b.transport = {"bus"};
    buses.files[file] = bus_text(b);
  }
  write_vehicle_folder(game, buses);
  // Without the friendly block these files give no maker or type name.
  write_vehicle_folder(game, {"Cars", {{"hatch.rvh", bus_text({.friendly = false})}, {"van.rvh", bus_text({.friendly = false})}}});
  write_vehicle_folder(game, {"Planes", {{"jet.bus", bus_text({.friendly = false, .more = "[type]\r\n3\r\n"})}}});
}

}  // namespace ruvo_testing::content
