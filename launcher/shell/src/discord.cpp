/*
 * Keeps a Discord client in step with the settings and the running games. Each pass reads both
 * afresh, works out the presence to show and then stops, starts or feeds the client. A client is
 * never dropped before its worker has finished, so stopping or replacing one can take several
 * passes. The thread's loop logs a pass that throws and goes on with the next.
 */
#include "kelvara_launcher_app/discord.hpp"

#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "service_child.hpp"

namespace kelvara_launcher_app::discord {

namespace {

using namespace std::chrono_literals;
using ruvo_launcher_lib::instances::Instance;

constexpr std::chrono::milliseconds kPassEvery = 2s;
constexpr auto kStartEvery = 5s;        // a missing client costs one attempt per this
constexpr std::uint64_t kStartingFor = 15;  // seconds a record not yet running counts as a drive being started

// The pointer leads into the settings passed in, so it is valid only while they live. Settings
// that are not an object count as having no members.
const nlohmann::json* member(const nlohmann::json& settings, const char* key) {
  if (!settings.is_object()) return nullptr;
  const auto it = settings.find(key);
  return it == settings.end() ? nullptr : &*it;
}

// Times before 1970 become 0 instead of wrapping to a huge unsigned number.
std::uint64_t seconds_since_1970(std::chrono::system_clock::time_point t) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

}  // namespace

// The clock is read from the member, as the parameter has been moved from by then; this needs
// hooks_ declared before next_start_. The first pass may start a client at once.
Loop::Loop(LoopHooks hooks) : hooks_(std::move(hooks)), next_start_(hooks_.now()) {}

void Loop::pass() {
  // Unreadable settings switch the presence off for this pass.
  auto read = hooks_.settings();
  const nlohmann::json settings = read ? std::move(*read) : nlohmann::json::object();
  const nlohmann::json* status = member(settings, "discord_status");
  const nlohmann::json* buttons_flag = member(settings, "discord_buttons");
  const nlohmann::json* app_id = member(settings, "discord_app_id");
  const bool show = status != nullptr && status->is_boolean() && status->get<bool>();
  // Buttons are on unless the setting is explicitly false, whereas the presence itself needs an
  // explicit true.
  const bool buttons = !(buttons_flag != nullptr && buttons_flag->is_boolean() && !buttons_flag->get<bool>());

  const std::uint64_t clock = seconds_since_1970(hooks_.wall());
  bool playing = false;
  bool starting = false;
  for (const Instance& i : hooks_.instances()) {
    playing = playing || i.running;
    // A start in the future counts as just now.
    const std::uint64_t age = i.started >= clock ? 0 : clock - i.started;
    // A record 14 seconds old still counts as starting, one of 15 seconds no longer does.
    starting = starting || (!i.running && !i.stopping && age < kStartingFor);
  }

  std::optional<Presence> presence = Presence::for_launcher(show, starting, playing, buttons);
  if (!presence) {
    if (client_) {
      // The client is kept until its worker has finished, so later passes come back here to drop
      // it.
      client_->request_stop();
      if (client_->finished()) client_.reset();
    }
    return;
  }
  // A new client waits until the old worker has said goodbye. A worker that
  // ended by itself (it failed) is replaced the same way.
  if (client_ && (client_->stop_requested() || client_->finished())) {
    if (!client_->finished()) return;
    client_.reset();
  }
  const auto now = hooks_.now();
  if (!client_ && now >= next_start_) {
    // Set before the attempt, so a failed start also waits. With passes about 2 seconds apart, the
    // next try comes roughly 6 seconds later.
    next_start_ = now + kStartEvery;
    client_ = hooks_.start_client(app_id != nullptr && app_id->is_string() ? app_id->get<std::string>() : "");
  }
  if (client_) hooks_.hand(*client_, std::move(presence));
}

void run(LoopHooks hooks) {
  // Copied first, because the hooks are moved into the loop on the next line.
  const auto sleep = hooks.sleep;
  Loop loop(std::move(hooks));
  for (;;) {
    try {
      loop.pass();
    } catch (const std::exception& e) {
      ruvo_launcher_lib::log_line(fmt::format("Discord: the presence loop failed a pass: {}", e.what()));
    } catch (...) {
      ruvo_launcher_lib::log_line("Discord: the presence loop failed a pass");
    }
    // Outside the try block, so a failing pass waits as well and cannot spin.
    sleep(kPassEvery);
  }
}

void start() {
  try {
    std::thread([] {
      service::detail::name_this_thread("discord");
      run();
    }).detach();
  } catch (const std::system_error& e) {
    ruvo_launcher_lib::log_line(fmt::format("Discord: the presence loop could not start: {}", e.what()));
  }
}

}  // namespace kelvara_launcher_app::discord
