// Requests to the engine's preview service, which the host reaches through
// `Platform::renderer`, and content pictures read without the engine.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

struct LookRequest {
  std::string bus, paint, map, weather;
  std::int32_t time = 0;
  std::string date;
};
Answer<nlohmann::json> preview_look(Platform& host, const LookRequest& look);
Answer<nlohmann::json> preview_warm(Platform& host);

struct FrameRequest {
  std::uint32_t w = 0, h = 0;
  std::optional<bool> force;
  std::optional<double> dx, dy, zoom;
  std::optional<std::uint8_t> quality;
  std::optional<std::string> view;
};
// Four bytes of JSON length (little-endian), the JSON answer, then the picture.
Answer<Bytes> preview_frame(Platform& host, const FrameRequest& frame);

struct RouteMapRequest {
  std::string map, date, trip;
  std::optional<bool> surface, editor, route_only;
};
Answer<Bytes> route_map_bytes(Platform& host, const RouteMapRequest& route);
Answer<nlohmann::json> route_map(Platform& host, const RouteMapRequest& route);

// The whole arguments value is the request.
Answer<Bytes> map_ground(Platform& host, const nlohmann::json& args);

struct KeyboardActionsRequest {
  std::optional<std::string> lang;
  std::optional<std::vector<std::string>> actions, vehicles;
  std::optional<bool> catalog, scan;
  std::optional<std::string> have;
};
Answer<nlohmann::json> keyboard_actions(Platform& host, const KeyboardActionsRequest& request);

// The one handler of the controller commands: "pads" with the operation, the
// fields, and the service's JSON without "id", "len" and "ok".
Answer<nlohmann::json> controllers(Platform& host, std::string_view op, nlohmann::json fields,
                                   std::chrono::seconds limit);

// The bytes of a picture of the game's content (a plain relative path with a
// picture's ending); none for anything else, without touching the disk.
std::optional<Bytes> content_picture(std::string_view path);

}  // namespace ruvo_launcher_api
