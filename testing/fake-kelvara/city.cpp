// The answers the page draws: a preview frame with a real JPEG, the route map
// of a generated city and that city's ground. See service_mode.cpp for how a
// request and the file in FAKE_SERVICE_SCRIPT steer them.
//
// The city is a square grid of `blocks` blocks of 200 m (FAKE_SERVICE_CITY,
// default 4) starting at (0, 0): streets along every block edge, 7 m wide,
// every fourth one a 10 m main road. The trip "T1" runs east along y = 200
// from x = 0 to the city's far side with one repeated point; its first stop
// stands 39 m north of the lane at x = 100, its second 41 m south at x = 300.
// Entry points sit at the crossings (0, 0), (200, 0) and (0, 200).
#include "city.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace fake_city {

using nlohmann::json;

namespace {

constexpr double kBlock = 200.0;

json flat_line(std::initializer_list<double> xy) { return json(std::vector<double>(xy)); }

// At least one block long, so the city cannot shrink to a point; 4 blocks give 800 m.
double side(int blocks) { return kBlock * std::max(1, blocks); }

json roads(int blocks) {
  json out = json::array();
  const double far = side(blocks);
  for (int i = 0; i <= blocks; ++i) {
    const double at = kBlock * i;
    const bool main = i % 4 == 0;
    const double w = main ? 10.0 : 7.0;
    out.push_back({{"p", flat_line({0, at, far, at})}, {"w", w}, {"main", main}});
    out.push_back({{"p", flat_line({at, 0, at, far})}, {"w", w}, {"main", main}});
  }
  return out;
}

// Two triangles of a rectangle, as a flat list x, y.
void rect(json& list, double x0, double y0, double x1, double y1) {
  // The triangles share the diagonal from (x0, y0) to (x1, y1) and turn the same way. Each
  // rectangle adds 12 numbers.
  for (double v : {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1}) list.push_back(v);
}

json surface_package(int blocks) {
  json fills = json::array();
  // A fill's position in this array is its class. Classes 0 to 2 get rectangles below, and the
  // other lists stay in the answer empty.
  for (int c = 0; c < 7; ++c) fills.push_back(json::array());
  for (int bx = 0; bx < blocks; ++bx) {
    for (int by = 0; by < blocks; ++by) {
      const double x = kBlock * bx + 8;
      const double y = kBlock * by + 8;
      // Built-up blocks with a park in every third one and water in the corner.
      const int c = (bx == 0 && by == 0) ? 0 : ((bx + by) % 3 == 0 ? 1 : 2);
      rect(fills[c], x, y, x + kBlock - 16, y + kBlock - 16);
    }
  }
  const double far = side(blocks);
  return {{"fills", fills},
          {"lines", json::array({{{"c", 0}, {"w", 8}, {"p", flat_line({0, -30, far, -30})}},
                                 {{"c", 1}, {"w", 2}, {"p", flat_line({-30, 0, -30, far})}},
                                 {{"c", 2}, {"w", 1}, {"p", flat_line({-60, -60, far + 60, -60})}}})},
          {"colors", {{"water", "#6fb6ef"}, {"built", "#f0e6d6"}, {"green", "#bfe3a5"}}},
          {"credit", "generated city"}};
}

json surface_layers(int blocks) {
  json land = json::array();
  for (int c = 0; c < 6; ++c) land.push_back(json::array());
  json paved = json::array({json::array(), json::array(), json::array()});
  json houses = json::array();
  for (int bx = 0; bx < blocks; ++bx) {
    for (int by = 0; by < blocks; ++by) {
      const double x = kBlock * bx;
      const double y = kBlock * by;
      // Lists 0 and 2 alternate like a chessboard, and the other four stay empty.
      rect(land[(bx + by) % 2 == 0 ? 0 : 2], x + 10, y + 10, x + kBlock - 10, y + kBlock - 10);
      rect(paved[1], x + 5, y + 5, x + kBlock - 5, y + 10);
      const double hx = x + 40;
      const double hy = y + 40;
      // A footprint of 30 by 20 m as four corners, not closed by repeating the first. The height
      // grows by one per column, so column 3 gets 15.
      houses.push_back({{"p", flat_line({hx, hy, hx + 30, hy, hx + 30, hy + 20, hx, hy + 20})}, {"h", 12 + bx}});
    }
  }
  const double far = side(blocks);
  // Only the streets running along x are paved here, each 3.5 m to either side of its line.
  for (int i = 0; i <= blocks; ++i) rect(paved[0], 0, kBlock * i - 3.5, far, kBlock * i + 3.5);
  return {{"land", land},
          {"paved", paved},
          {"houses", houses},
          {"lines", json::array({{{"c", 0}, {"p", flat_line({-20, 0, -20, far})}},
                                 {{"c", 1}, {"p", flat_line({0, far + 20, far, far + 20})}}})}};
}

json trip_route(int blocks) {
  const double far = side(blocks);
  // The repeated point is a segment of length 0.
  return json::array({flat_line({0, kBlock, 100, kBlock, 100, kBlock, far, kBlock})});
}

// These positions do not grow with the city: it takes at least two blocks for the route to reach x
// = 300, where the second stop stands.
json trip_stops() {
  return json::array({{{"at", {100.0, kBlock + 39.0}}, {"k", 0}}, {{"at", {300.0, kBlock - 41.0}}, {"k", 1}}});
}

json entries() {
  return json::array({{{"at", {0.0, 0.0}}, {"index", 0}, {"name", "Depot North"}},
                      {{"at", {kBlock, 0.0}}, {"index", 1}, {"name", "Market"}},
                      {{"at", {0.0, kBlock}}, {"index", 2}, {"name", "Station \u2013 West"}}});
}

// One stop near each crossing, (blocks + 1) squared in all, so 4 blocks give 25. Ids count up
// along y first: id 2 is at (20, 206).
json busstops(int blocks) {
  json out = json::array();
  int id = 1;
  for (int bx = 0; bx <= blocks; ++bx) {
    for (int by = 0; by <= blocks; ++by) {
      out.push_back({{"at", {kBlock * bx + 20, kBlock * by + 6}},
                     {"id", id},
                     {"name", "Stop " + std::to_string(id)}});
      ++id;
    }
  }
  return out;
}

// The value goes through its unsigned form so that the shift works on the plain bits: -2 is 0xFFFE
// and is written as FE FF.
void put_u16(std::string& out, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  out.push_back(static_cast<char>(u & 0xff));
  out.push_back(static_cast<char>(u >> 8));
}

// Clamping keeps a distant point at the edge of the 16-bit range instead of letting it wrap to the
// opposite side.
std::int16_t units(double metres, double step) {
  return static_cast<std::int16_t>(std::clamp(std::lround(metres / step), -32767L, 32767L));
}

struct Rgba {
  std::uint8_t r, g, b, a;
};

void put_colour(std::string& out, Rgba c) {
  for (std::uint8_t v : {c.r, c.g, c.b, c.a}) out.push_back(static_cast<char>(v));
}

}  // namespace

// Empty text means 4. Text without a leading number reads as 0 and becomes 1, and 1000 becomes
// 400.
int blocks_from(const std::string& text) {
  int n = 4;
  if (!text.empty()) n = std::atoi(text.c_str());
  return std::clamp(n, 1, 400);
}

// Any non-empty trip name gives the same route. Without one, "route" and "stops" are still present
// as empty arrays, and route_only stops before the city is generated.
json route_map(const json& request, int blocks) {
  const std::string trip = request.value("trip", std::string());
  const bool with_trip = !trip.empty();
  json out;
  out["route"] = with_trip ? trip_route(blocks) : json::array();
  out["stops"] = with_trip ? trip_stops() : json::array();
  if (request.value("route_only", false)) return out;
  // The bounds leave 100 m around the city, which also takes in the surface lines drawn up to 60 m
  // outside it.
  out["lo"] = {-100.0, -100.0};
  out["hi"] = {side(blocks) + 100, side(blocks) + 100};
  out["roads"] = roads(blocks);
  out["entries"] = entries();
  if (request.value("editor", false)) out["busstops"] = busstops(blocks);
  if (request.value("surface", false)) {
    out["package"] = surface_package(blocks);
    out["layers"] = surface_layers(blocks);
  }
  return out;
}

// The answer is a 4-byte little-endian length, the JSON head of that length, the flat vertices of
// 8 bytes each and then the wide vertices of 16 bytes each, without padding between them.
// Positions are relative to the anchor (x, y) and counted in steps.
std::string map_ground(const json& request, int blocks) {
  const auto num = [&](const char* key, double fallback) {
    auto it = request.find(key);
    return it != request.end() && it->is_number() ? it->get<double>() : fallback;
  };
  const double cx = num("x", 0);
  const double cy = num("y", 0);
  // The lower bound keeps the step above zero, as units divides by it.
  const double reach = std::max(1.0, num("reach", 500));
  const bool light = request.value("light", false);
  // The reach spans 16000 steps, so 16-bit positions extend to a little over twice the reach. At
  // 500 m a step is 0.03125 m, and clamping begins near 1024 m.
  const double step = reach / 16000.0;
  const Rgba land = light ? Rgba{216, 236, 200, 255} : Rgba{34, 50, 42, 255};
  const Rgba block = light ? Rgba{239, 235, 227, 255} : Rgba{44, 45, 49, 255};
  const Rgba road = light ? Rgba{255, 255, 255, 255} : Rgba{74, 77, 83, 255};

  std::string flat;
  const auto vertex = [&](double x, double y, Rgba c) {
    put_u16(flat, units(x - cx, step));
    put_u16(flat, units(y - cy, step));
    put_colour(flat, c);
  };
  // The ground square, then the blocks within reach.
  const double x0 = cx - reach, y0 = cy - reach, x1 = cx + reach, y1 = cy + reach;
  for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}}) vertex(x, y, land);
  for (int bx = 0; bx < blocks; ++bx) {
    for (int by = 0; by < blocks; ++by) {
      const double bx0 = kBlock * bx + 8, by0 = kBlock * by + 8;
      const double bx1 = bx0 + kBlock - 16, by1 = by0 + kBlock - 16;
      // Blocks that overlap the square are kept whole. With a small reach their corners may be
      // clamped, but the limit lies outside the square, so the part within reach keeps its shape.
      if (bx1 < x0 || bx0 > x1 || by1 < y0 || by0 > y1) continue;
      for (auto [x, y] : {std::pair{bx0, by0}, {bx1, by0}, {bx1, by1}, {bx0, by0}, {bx1, by1}, {bx0, by1}})
        vertex(x, y, block);
    }
  }
  // Each street a widened line: two triangles whose vertices move out along
  // the street's normal by its width.
  std::string wide;
  // Six 16-bit values and a colour make 16 bytes. The normal is scaled by 4096 and the half width
  // by 256, so a 7 m street stores 896 and a 10 m one 1280.
  const auto wide_vertex = [&](double x, double y, double ex, double ey, double w) {
    put_u16(wide, units(x - cx, step));
    put_u16(wide, units(y - cy, step));
    put_u16(wide, static_cast<std::int16_t>(std::lround(ex * 4096)));
    put_u16(wide, static_cast<std::int16_t>(std::lround(ey * 4096)));
    put_u16(wide, static_cast<std::int16_t>(std::lround(w / 2 * 256)));
    put_u16(wide, static_cast<std::int16_t>(std::lround(1.0 * 256)));
    put_colour(wide, road);
  };
  const double far = side(blocks);
  for (int i = 0; i <= blocks; ++i) {
    const double at = kBlock * i;
    const double w = i % 4 == 0 ? 10.0 : 7.0;
    // Direction 0 runs along x with its normal along y, direction 1 the other way round.
    for (int dir = 0; dir < 2; ++dir) {
      const double ax = dir == 0 ? 0 : at, ay = dir == 0 ? at : 0;
      const double bx = dir == 0 ? far : at, by = dir == 0 ? at : far;
      const double nx = dir == 0 ? 0 : 1, ny = dir == 0 ? 1 : 0;
      if (std::max(ax, bx) < x0 || std::min(ax, bx) > x1 || std::max(ay, by) < y0 || std::min(ay, by) > y1) continue;
      // Both triangles use the centre line's end points; only the sign of the normal tells the two
      // edges apart, so the street has no width until the reader applies it.
      wide_vertex(ax, ay, nx, ny, w);
      wide_vertex(bx, by, nx, ny, w);
      wide_vertex(bx, by, -nx, -ny, w);
      wide_vertex(ax, ay, nx, ny, w);
      wide_vertex(bx, by, -nx, -ny, w);
      wide_vertex(ax, ay, -nx, -ny, w);
    }
  }

  const std::string form = request.value("form", std::string());
  json runs = json::array();
  if (form == "no_runs") {
    // Nothing to draw but the background.
  } else if (form == "wide_only") {
    // Clearing the bytes also makes the head's "flat" 0, so the wide vertices begin right after
    // the head.
    flat.clear();
    runs.push_back({1, wide.size() / 16});
  } else {
    // A run is a kind and a vertex count, not a byte count: the ground square alone is 48 bytes,
    // hence 6 vertices.
    runs.push_back({0, flat.size() / 8});
    runs.push_back({1, wide.size() / 16});
  }
  json head = {{"runs", runs},
               {"step", step},
               {"anchor", {cx, cy}},
               {"flat", flat.size()},
               {"palette",
                {{"land", light ? "#d8ecc8" : "#22322a"},
                 {"route", "#0a84ff"},
                 {"route_edge", light ? "#0060df" : "#0a5bd1"},
                 {"card", light ? "rgba(255,255,255,0.96)" : "rgba(44,44,46,0.96)"},
                 {"card_text", light ? "#1c1c1e" : "#f2f2f7"}}}};
  if (form == "broken") head["flat"] = flat.size() + wide.size() + 8;  // more than there is
  // Four vertices do not divide into whole triangles.
  if (form == "odd_run") head["runs"] = json::array({{0, 4}});
  // Serialised after the odd forms have changed the head, so the length written in front matches
  // the text.
  const std::string text = head.dump();
  std::string out;
  const auto n = static_cast<std::uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
  out += text;
  out += flat;
  out += wide;
  return out;
}

// For number 7 the product is 259, so red is 3 and blue 252. As 37 is odd, the colours repeat only
// after 256 frames.
Colour frame_colour(std::uint64_t number) {
  return {static_cast<std::uint8_t>((number * 37) % 256), 128, static_cast<std::uint8_t>(255 - (number * 37) % 256)};
}

// Sizes and quality are clamped rather than refused. An empty string means that the picture could
// not be allocated or encoded.
std::string jpeg(int w, int h, Colour colour, int quality) {
  w = std::clamp(w, 1, 4096);
  h = std::clamp(h, 1, 4096);
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  if (picture == nullptr) return {};
  gdk_pixbuf_fill(picture, (static_cast<guint32>(colour.r) << 24) | (static_cast<guint32>(colour.g) << 16) |
                               (static_cast<guint32>(colour.b) << 8) | 0xffu);
  gchar* buffer = nullptr;
  gsize size = 0;
  const std::string q = std::to_string(std::clamp(quality, 1, 100));
  std::string out;
  // The encoder takes its options as text pairs ended by a null pointer. On success it hands over
  // a buffer that must be released with g_free.
  if (gdk_pixbuf_save_to_buffer(picture, &buffer, &size, "jpeg", nullptr, "quality", q.c_str(), nullptr)) {
    out.assign(buffer, size);
    g_free(buffer);
  }
  g_object_unref(picture);
  return out;
}

}  // namespace fake_city
