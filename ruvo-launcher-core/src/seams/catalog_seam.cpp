// MINIMAL STAND-IN: see seams/catalog_lists.hpp (the lines and IBIS data;
// maps, weather and vehicles are the catalog's own).
#include "ruvo_launcher_lib/seams/catalog_lists.hpp"

#include "seams/unavailable.hpp"

namespace ruvo_launcher_lib {

ruvo_cfg::Result<std::vector<LineInfo>> list_lines(std::string_view, std::string_view) {
  return std::vector<LineInfo>{};
}
ruvo_cfg::Result<IbisInfo> ibis_info(std::string_view, std::string_view, std::string_view, std::string_view,
                                     const std::vector<std::string>&) {
  return ruvo_cfg::fail(detail::unavailable("IBIS data"));
}

}  // namespace ruvo_launcher_lib
