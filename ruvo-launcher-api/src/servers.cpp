/*
 * Keeps the player's server list, asks servers for their state, fetches the public list and
 * prepares the tunnel program for hosting. Text from a queried server is cleaned and shortened
 * before it goes into JSON. Preparing the tunnel runs on a detached thread, so its caller gets an
 * answer at once; a shared counter under a lock records how many such threads still run.
 */
#include "ruvo_launcher_api/servers.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_cfg/json_read.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/drives/join_check.hpp"
#include "ruvo_net/official.hpp"
#include "ruvo_net/session_code.hpp"
#include "ruvo_net/tunnel.hpp"
#include "ruvo_net/ws.hpp"
#include "ruvo_net/ws_session.hpp"
#include "ruvo_serverlist/client.hpp"
#include "ruvo_serverlist/moderation.hpp"

namespace ruvo_launcher_api {

namespace {

using nlohmann::json;
namespace moderation = ruvo_serverlist::moderation;

constexpr std::string_view kTunnelTarget = "ruvo_launcher_api::servers";

// The threads are not joined; they are only counted, so that tests can wait.
struct TunnelThreads {
  std::mutex lock;
  std::condition_variable ended;
  int running = 0;
};

// Created at first use and shared by the starting code, the threads and the waiting function.
TunnelThreads& tunnel_threads() {
  static TunnelThreads t;
  return t;
}

// The page is never told how it went; launcher.log is.
void prepare_tunnel_in_background() {
  // An exception that left the thread's function would end the whole program, so everything is
  // caught and logged here.
  try {
    if (auto program = ruvo_net::tunnel::ensure_cloudflared()) {
      ruvo_cfg::log::info(kTunnelTarget, "tunnel: the tunnel program is ready for hosting");
    } else {
      ruvo_cfg::log::warn(kTunnelTarget,
                          "tunnel: the tunnel program is not available; hosting works on the local network only");
    }
  } catch (const std::exception& e) {
    ruvo_cfg::log::error(kTunnelTarget, fmt::format("tunnel: preparing the tunnel program failed: {}", e.what()));
  } catch (...) {
    ruvo_cfg::log::error(kTunnelTarget, "tunnel: preparing the tunnel program failed");
  }
}

// Accepts any entry of any shape, because the list comes from a file that may have been edited;
// only an object with a text address can match.
bool names_official(const json& server) {
  if (!server.is_object()) return false;
  const auto address = server.find("address");
  return address != server.end() && address->is_string() && ruvo_net::official::is_alias(address->get<std::string>());
}

// Makes a data address that a page can show without another request.
std::string icon_address(std::string_view png) {
  return "data:image/png;base64," +
         base64(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
}

// A host's icon is shown only as a PNG whose header keeps it small.
json host_icon(std::string_view png) { return moderation::small_png(png) ? json(icon_address(png)) : json(nullptr); }

// The limit for ordinary fields; name, message and version set their own in status_json.
std::string cleaned(std::string_view text) { return moderation::clean(text, 120); }

// Name and message go through the moderator as well as being limited, as they are free text
// written by the host; the other texts are only cleaned. Numbers and the password flag pass
// unchanged.
json status_json(const ruvo_net::ws::ServerInfo& info) {
  const moderation::BuiltinModerator moderator;
  json vehicles = json::array();
  for (const std::string& vehicle : info.vehicles) vehicles.push_back(cleaned(vehicle));
  json fleet = json::array();
  for (const ruvo_net::ws::FleetPaints& bus : info.fleet) {
    json paints = json::array();
    for (const std::string& paint : bus.paints) paints.push_back(cleaned(paint));
    fleet.push_back({{"bus", cleaned(bus.bus)}, {"content", cleaned(bus.content)}, {"paints", std::move(paints)}});
  }
  return {
      {"name", moderation::show_text(moderator, info.name, 48).text},
      {"motd", moderation::show_text(moderator, info.motd, 120).text},
      {"map", cleaned(info.map)},
      {"players", info.players},
      {"max_players", info.max_players},
      {"version", moderation::clean(info.version, 40)},
      {"icon", info.icon.empty() ? json(nullptr) : host_icon(info.icon)},
      {"date", cleaned(info.date)},
      {"time", cleaned(info.time)},
      {"weather", cleaned(info.weather)},
      {"password", info.password},
      {"vehicles", std::move(vehicles)},
      {"fleet_version", info.fleet_version},
      {"fleet", std::move(fleet)},
      {"reached_at", info.reached_at},
  };
}

// Texts are copied as they are: public_servers gives the moderator to fetch, so none is applied a
// second time here.
json entry_json(const ruvo_serverlist::client::Entry& entry) {
  return {
      {"id", entry.id},
      {"address", entry.address},
      {"name", entry.name},
      {"motd", entry.motd},
      {"map", entry.map},
      {"players", entry.players},
      {"max_players", entry.max_players},
      {"version", entry.version},
      {"covered", entry.covered},
      {"icon", entry.icon ? json(icon_address(*entry.icon)) : json(nullptr)},
  };
}

}  // namespace

std::filesystem::path servers_path() { return ruvo_launcher_lib::data_dir() / "servers.json"; }

// A missing, unreadable or malformed file counts as an empty list, so this never fails.
Answer<json> servers_get() {
  json list = json::array();
  if (auto text = ruvo_launcher_lib::read_if_present(servers_path()); text && *text) {
    if (auto parsed = ruvo_cfg::json_read::parse(**text); parsed && parsed->is_array()) list = std::move(*parsed);
  }
  // Puts the official server first when no entry names it, which includes the empty list. The
  // entry is only added to the answer; the file changes when the page saves the list.
  if (std::none_of(list.begin(), list.end(), names_official)) {
    list.insert(list.begin(), json{{"name", "Kelvara | Official Server"}, {"address", "kelvara"}});
  }
  return list;
}

Answer<json> servers_save(const json& list) {
  std::string text;
  // Turning the list into text comes before writing, so text that is not valid UTF-8 gives an
  // error and leaves the old file in place.
  try {
    text = list.dump(2);
  } catch (const std::exception& e) {
    return tl::unexpected(std::string(e.what()));
  }
  if (auto written = ruvo_launcher_lib::write_replacing(servers_path(), text); !written) {
    return tl::unexpected(err(written.error()));
  }
  return json(true);
}

Answer<json> server_query(std::string_view address) {
  // Text that looks like a session code is looked up as a session; anything else is queried as a
  // server address.
  auto info = ruvo_net::looks_like_code(address) ? ruvo_net::ws::session::query_session(address)
                                                 : ruvo_net::ws::query(address, true);
  if (!info) return tl::unexpected(err(info.error()));
  return status_json(*info);
}

Answer<json> public_servers() {
  const moderation::BuiltinModerator moderator;
  auto entries = ruvo_serverlist::client::fetch(ruvo_cfg::endpoints::current()->server_list, moderator);
  // The error is already text here, so it is moved on without err.
  if (!entries) return tl::unexpected(std::move(entries.error()));
  json list = json::array();
  for (const ruvo_serverlist::client::Entry& entry : *entries) list.push_back(entry_json(entry));
  return list;
}

Answer<nlohmann::json> check_join(std::string_view text) { return nlohmann::json(ruvo_launcher_lib::check_join(text)); }

// Returns null as soon as the thread has started; the outcome of the preparation goes only to the
// log. An error means that the thread itself could not be started.
Answer<nlohmann::json> prepare_tunnel() {
  TunnelThreads& t = tunnel_threads();
  {
    std::lock_guard hold(t.lock);
    // Counted before the thread exists. If the thread counted itself, a wait right after this call
    // could see 0 and return too early.
    ++t.running;
  }
  try {
    std::thread([] {
      prepare_tunnel_in_background();
      TunnelThreads& threads = tunnel_threads();
      // Counting down and notifying under the lock means a waiter cannot check the count and then
      // miss the signal. prepare_tunnel_in_background lets no exception out, so this point is
      // always reached.
      std::lock_guard hold(threads.lock);
      --threads.running;
      threads.ended.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    {
      std::lock_guard hold(t.lock);
      // No thread was started to count itself down, so the count is taken back here; otherwise a
      // later wait would never end.
      --t.running;
    }
    ruvo_cfg::log::error(kTunnelTarget, fmt::format("tunnel: the preparation could not start: {}", e.what()));
    return tl::unexpected(fmt::format("the preparation could not start: {}", e.what()));
  }
  return nlohmann::json(nullptr);
}

void wait_tunnel_threads_for_tests() {
  TunnelThreads& t = tunnel_threads();
  std::unique_lock hold(t.lock);
  // The condition is tested before sleeping, so this returns at once when nothing runs, and tested
  // again after each wake-up, so several threads are all waited for.
  t.ended.wait(hold, [&] { return t.running == 0; });
}

}  // namespace ruvo_launcher_api
