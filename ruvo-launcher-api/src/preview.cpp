/*
 * Sends preview, map, keyboard and controller requests to the renderer through the Platform, and
 * reads content pictures directly. A request is a JSON object whose "cmd" names the work, with a
 * time limit suited to it. The answer has a JSON value and raw bytes, and the functions differ in
 * which of them they pass on. Failures of the renderer are returned with its own text.
 */
#include "ruvo_launcher_api/preview.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "ruvo_cfg/json_read.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_launcher_lib/content/content.hpp"

namespace ruvo_launcher_api {

namespace {

using nlohmann::json;
using std::chrono::seconds;

// The number as the page sent it, so that the engine reads the shortest text
// of it back as the same number; null when it is not finite.
json finite_or_null(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

// An unset option is sent as an explicit null, so the member is always present in the request.
template <class T>
json or_null(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

// For renderer answers that carry their JSON in the raw bytes and not in the value.
Answer<json> read_json(const Bytes& bytes) {
  auto value = ruvo_cfg::json_read::read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!value) return tl::unexpected(std::move(value.error().message));
  return std::move(*value);
}

// For commands where only success matters; the content of the answer is dropped.
Answer<json> answered_true(Answer<RendererAnswer> answer) {
  if (!answer) return tl::unexpected(std::move(answer.error()));
  return json(true);
}

}  // namespace

Answer<json> preview_look(Platform& host, const LookRequest& look) {
  const json request = {{"cmd", "look"},    {"bus", look.bus},   {"paint", look.paint}, {"map", look.map},
                        {"weather", look.weather}, {"time", look.time}, {"date", look.date}};
  return answered_true(host.renderer(request, seconds(10)));
}

// Gets a minute, six times the limit of preview_look.
Answer<json> preview_warm(Platform& host) { return answered_true(host.renderer({{"cmd", "warm"}}, seconds(60))); }

// Returns one block of bytes: a four-byte length, a JSON head of that length, then the picture
// bytes. The reader needs the length to find where the picture starts.
Answer<Bytes> preview_frame(Platform& host, const FrameRequest& frame) {
  // Width and height are forced into 64 to 4096, so 0 becomes 64 and 9000 becomes 4096. Unset
  // options get values that change nothing: no shift and a zoom of 1.
  const json request = {{"cmd", "frame"},
                        {"w", std::clamp<std::uint32_t>(frame.w, 64, 4096)},
                        {"h", std::clamp<std::uint32_t>(frame.h, 64, 4096)},
                        {"force", frame.force.value_or(false)},
                        {"dx", finite_or_null(frame.dx.value_or(0.0))},
                        {"dy", finite_or_null(frame.dy.value_or(0.0))},
                        {"zoom", finite_or_null(frame.zoom.value_or(1.0))},
                        {"quality", frame.quality.value_or(90)},
                        {"view", or_null(frame.view)}};
  auto answer = host.renderer(request, seconds(30));
  if (!answer) return tl::unexpected(std::move(answer.error()));
  // Invalid UTF-8 in the head is replaced instead of making dump throw. The length is taken from
  // this finished text, in bytes.
  const std::string head = answer->value.dump(-1, ' ', false, json::error_handler_t::replace);
  const auto n = static_cast<std::uint32_t>(head.size());
  Bytes out(4 + head.size() + answer->bytes.size());
  // Lowest byte first, written by shifting so that it does not depend on the machine: a head of
  // 300 bytes gives 44, 1, 0, 0.
  const std::array<std::uint8_t, 4> length = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                              static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
  std::memcpy(out.data(), length.data(), 4);
  std::memcpy(out.data() + 4, head.data(), head.size());
  // An answer without picture bytes is valid and leaves just the length and head; the check avoids
  // passing memcpy a null pointer.
  if (!answer->bytes.empty()) std::memcpy(out.data() + 4 + head.size(), answer->bytes.data(), answer->bytes.size());
  return out;
}

// Gives the route map as the renderer's raw bytes, for callers that can pass them on unparsed;
// route_map parses the same bytes. The surface is drawn unless switched off, while the two other
// flags must be switched on.
Answer<Bytes> route_map_bytes(Platform& host, const RouteMapRequest& route) {
  const json request = {{"cmd", "map"},
                        {"map", route.map},
                        {"date", route.date},
                        {"trip", route.trip},
                        {"surface", route.surface.value_or(true)},
                        {"editor", route.editor.value_or(false)},
                        {"route_only", route.route_only.value_or(false)}};
  auto answer = host.renderer(request, seconds(120));
  if (!answer) return tl::unexpected(std::move(answer.error()));
  return std::move(answer->bytes);
}

Answer<json> route_map(Platform& host, const RouteMapRequest& route) {
  auto bytes = route_map_bytes(host, route);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  return read_json(*bytes);
}

Answer<Bytes> map_ground(Platform& host, const json& args) {
  // Null arguments mean an empty request; any other value that is not an object is refused, since
  // members cannot be set on it.
  json request = args.is_null() ? json::object() : args;
  if (!request.is_object()) return tl::unexpected(std::string("map_ground: the request must be an object"));
  // Set last, so a "cmd" among the arguments cannot turn this into another command.
  request["cmd"] = "map_ground";
  auto answer = host.renderer(request, seconds(120));
  if (!answer) return tl::unexpected(std::move(answer.error()));
  return std::move(answer->bytes);
}

Answer<json> keyboard_actions(Platform& host, const KeyboardActionsRequest& r) {
  const json request = {{"cmd", "key_actions"},        {"lang", or_null(r.lang)},       {"actions", or_null(r.actions)},
                        {"vehicles", or_null(r.vehicles)}, {"catalog", or_null(r.catalog)}, {"scan", or_null(r.scan)},
                        {"have", or_null(r.have)}};
  auto answer = host.renderer(request, seconds(30));
  if (!answer) return tl::unexpected(std::move(answer.error()));
  // The actions arrive as JSON in the bytes; answer->value is not used.
  return read_json(answer->bytes);
}

Answer<json> controllers(Platform& host, std::string_view op, json fields, seconds limit) {
  // Fields that are not an object are ignored here, unlike in map_ground, which refuses them.
  json request = fields.is_object() ? std::move(fields) : json::object();
  // Written over the caller's fields, so "cmd" and "op" always come from this function.
  request["cmd"] = "pads";
  request["op"] = op;
  auto answer = host.renderer(request, limit);
  if (!answer) return tl::unexpected(std::move(answer.error()));
  json out = std::move(answer->value);
  if (out.is_object()) {
    // Removes the members that belong to the renderer's reply itself, leaving the controller data.
    // An answer that is no object is passed on as it is.
    for (const char* key : {"id", "len", "ok"}) out.erase(key);
  }
  return out;
}

// Reads a picture from the game content by relative path. Every refusal and every failed read
// gives the same empty result, so the caller cannot tell a forbidden path from a missing file.
std::optional<Bytes> content_picture(std::string_view path) {
  std::string p(path);
  // Must come before the checks below: only then is "..\x.png" split into elements and its ".."
  // seen.
  std::replace(p.begin(), p.end(), '\\', '/');
  const std::size_t dot = p.rfind('.');
  std::string ending = dot == std::string::npos ? p : p.substr(dot + 1);
  for (char& c : ending) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The file system ends a path at its first NUL: "a.txt\0.png" would be read as a.txt.
  if (p.empty() || p.front() == '/' || p.find('\0') != std::string::npos) return std::nullopt;
  bool first = true;
  for (const auto& element : std::filesystem::path(p)) {
    const std::string& name = element.native();
    // Refuses ".." anywhere but "." only as the first element: "./a.png" fails, while "a/./b.png"
    // goes on.
    if (name == ".." || (first && name == ".")) return std::nullopt;
    first = false;
  }
  constexpr std::array<std::string_view, 6> kPictures = {"jpg", "jpeg", "png", "bmp", "gif", "webp"};
  if (std::find(kPictures.begin(), kPictures.end(), ending) == kPictures.end()) return std::nullopt;

  // Resolving and reading come last, so a refused path never reaches the file system.
  const auto file = ruvo_launcher_lib::resolve_content(p);
  if (!file) return std::nullopt;
  auto bytes = ruvo_cfg::vfs::read(*file);
  if (!bytes) return std::nullopt;
  return Bytes(bytes->begin(), bytes->end());
}

}  // namespace ruvo_launcher_api
