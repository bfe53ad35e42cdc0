/*
 * Starts and stops games, shows their command arguments and logs, and reports how a game ended. A
 * duty from the page is first read into a typed record, which both launching and the argument
 * preview require. For a game that has ended, game_ended examines the log and yields an event name
 * with its JSON, or nothing when there is nothing to tell.
 */
#include "ruvo_launcher_api/games.hpp"

#include <fmt/format.h>

#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_api/startup.hpp"
#include "ruvo_launcher_lib/drives/crash.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/drives/duty.hpp"
#include "ruvo_launcher_lib/drives/duty_args.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/drives/launch.hpp"

namespace ruvo_launcher_api {

namespace {

using nlohmann::json;
namespace lib = ruvo_launcher_lib;

// The reader's own message, without the argument's name in front: the page
// shows why the duty does not fit, not which argument carried it.
Answer<lib::duty::Duty> read_duty(const json& value) {
  auto duty = lib::duty::read_duty(value);
  if (!duty) return tl::unexpected(err(duty.error()));
  return std::move(*duty);
}

}  // namespace

Answer<json> launch(const json& duty_value, Platform& host) {
  auto duty = read_duty(duty_value);
  if (!duty) return tl::unexpected(std::move(duty.error()));
  auto launched = lib::launch(*duty);
  if (!launched) return tl::unexpected(err(launched.error()));
  lib::log_line(fmt::format("game {}: {}", launched->pid, launched->command));
  // The host is told only after a successful start, so a refused duty or a failed launch never
  // reaches it.
  host.launched();
  return json(lib::launched_json(*launched));
}

Answer<json> duty_args(const json& duty_value) {
  auto duty = read_duty(duty_value);
  if (!duty) return tl::unexpected(std::move(duty.error()));
  auto args = lib::duty::duty_args(*duty);
  if (!args) return tl::unexpected(err(args.error()));
  return json(*args);
}

Answer<json> stop_game(std::uint32_t pid) {
  auto ended = lib::instances::stop(pid);
  if (!ended) return tl::unexpected(err(ended.error()));
  // The flag comes from the library's stop and is passed on, so the page can tell the two kinds of
  // ending apart.
  return json{{"ended_by_itself", *ended}};
}

Answer<json> game_log(std::uint32_t pid, std::optional<std::uint64_t> lines) {
  auto tail = lib::instances::log_tail(pid, lines.value_or(80));
  if (!tail) return tl::unexpected(err(tail.error()));
  return json(*tail);
}

// The flags come from searching for fixed English phrases in what, so it must arrive untranslated;
// a change to those phrases where they are written has to be made here too.
json crash_json(std::string_view what, std::string_view tail) {
  const bool silent = what.find("closed without a word") != std::string_view::npos;
  return {{"what", what},
          {"tail", tail},
          {"gap", lib::crash::kGap},
          {"lost", what.find("graphics device was lost") != std::string_view::npos},
          {"silent", silent},
          {"vulkan", silent && lib::crash::died_compiling_on_vulkan(tail)},
          {"version", kVersion},
          {"os", kPlatform}};
}

std::optional<std::pair<std::string, json>> game_ended(const lib::instances::Instance& game) {
  // A game still running has no ending yet, and one that is being stopped or was killed did not
  // end unexpectedly, so its log is not searched.
  if (game.running || game.stopping || game.killed) return std::nullopt;
  // The disconnect is looked for first, so a log that matches both is reported as a disconnect and
  // not as a crash.
  if (auto why = lib::crash::disconnect_of(game.log)) {
    return std::pair<std::string, json>("game-disconnected", json{{"why", lib::tr_said(*why)}});
  }
  if (auto crash = lib::crash::crash_of(game.log)) {
    return std::pair<std::string, json>("game-crashed", crash_json(crash->what, crash->tail));
  }
  return std::nullopt;
}

}  // namespace ruvo_launcher_api
