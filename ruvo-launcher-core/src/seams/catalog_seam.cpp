// MINIMAL STAND-IN: see seams/catalog_lists.hpp (the vehicles; maps, weather,
// lines and IBIS data are the catalog's own).
#include "ruvo_launcher_lib/seams/catalog_lists.hpp"

namespace ruvo_launcher_lib {

ruvo_cfg::Result<std::vector<VehicleInfo>> list_vehicles() { return std::vector<VehicleInfo>{}; }

}  // namespace ruvo_launcher_lib
