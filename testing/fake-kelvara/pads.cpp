/*
 * Picks the scripted step for one controller request and turns it into fields the service loop
 * already understands. The result travels back inside the request itself, and the service merges
 * its "reply" over the default answer. No state is kept here: the caller counts the requests, and
 * only a save touches the disk.
 */
#include "pads.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fake_pads {

using nlohmann::json;

namespace {

// Gives an empty object for a missing op, an empty list or a step that is no object, so the caller
// can look up fields unchecked.
json step_of(const json& pads, const std::string& op, long k) {
  if (!pads.is_object() || !pads.contains(op)) return json::object();
  const json& steps = pads[op];
  if (steps.is_object()) return steps;
  if (!steps.is_array() || steps.empty()) return json::object();
  // With three steps, k = 1 takes index 1 and k = 5 takes min(5, 2) = 2.
  const json& step = steps[std::min<std::size_t>(static_cast<std::size_t>(k), steps.size() - 1)];
  return step.is_object() ? step : json::object();
}

std::string save_devices(const json& devices, const std::string& home) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::path(home) / ".kelvara";
  fs::create_directories(folder, ec);
  const fs::path file = folder / "controllers.json";
  const fs::path temporary = folder / "controllers.json.tmp";
  {
    // The inner block closes and so flushes the stream before the rename, which then puts a fully
    // written file in place.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << devices.dump(1);
  }
  fs::rename(temporary, file, ec);
  return file.string();
}

}  // namespace

json answer(json request, const json& pads, long k, const std::string& home) {
  const std::string op = request.value("op", "");
  const json step = step_of(pads, op, k);
  json reply = json::object();
  // Set before the failure check, so a failing step can be delayed too.
  if (step.contains("delay_ms")) request["delay_ms"] = step["delay_ms"];
  if (step.contains("fail")) {
    request["reply"] = {{"ok", false}, {"error", step["fail"]}};
    return request;
  }
  if (op == "load") {
    reply["devices"] = step.value("devices", json::array());
    reply["error"] = step.value("error", json());
    reply["pad_buttons"] = step.value("pad_buttons", json::array());
    reply["path"] = step.value("path", (std::filesystem::path(home) / ".kelvara" / "controllers.json").string());
  } else if (op == "state") {
    reply["connected"] = step.value("connected", json::array());
    reply["pressed"] = step.value("pressed", json::array());
  } else if (op == "save") {
    reply["path"] = save_devices(request.value("devices", json::array()), home);
  } else if (op == "ffb_test") {
    reply["invert"] = step.value("invert", false);
  }
  // Ops without a branch above get an empty reply, which leaves the default "ok": true standing.
  request["reply"] = reply;
  return request;
}

}  // namespace fake_pads
