/*
 * Works out the page zoom from the window's size, its scale factor and a size setting, then
 * applies it.
 */
#include <algorithm>
#include <cmath>

#include "kelvara_launcher_app/commands.hpp"

namespace kelvara_launcher_app::commands {

double zoom_for(double scale, double width, double height, double size) {
  // fmin and fmax pass over a term that is not a number.
  const double fit = std::fmin((height / scale) / 820.0, (width / scale) / 1440.0);
  // At scale 1, 2880 by 1640 gives a fit of 2, and 2 to the power 0.7 times 0.9 is about 1.46.
  // Smaller windows stay at 0.9.
  const double growth = std::fmin(std::pow(std::fmax(fit, 1.0), 0.7) * 0.9, 1.8);
  return std::clamp(size, 0.7, 1.5) * growth;
}

Answer<nlohmann::json> fit_zoom(ZoomWindow& window, double size) {
  auto scale = window.scale_factor();
  if (!scale) return tl::unexpected(scale.error());
  auto inner = window.inner_size();
  if (!inner) return tl::unexpected(inner.error());
  const double zoom = zoom_for(*scale, inner->first, inner->second, size);
  if (auto set = window.set_zoom(zoom); !set) return tl::unexpected(set.error());
  return zoom;
}

}  // namespace kelvara_launcher_app::commands
