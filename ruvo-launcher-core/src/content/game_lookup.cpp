/*
 * Routes questions about the game folder and the engine program through one replaceable pair of
 * functions, which starts out as root and game_binary. Both lookups copy the pair under the lock
 * and call the copy after releasing it, so a lookup already under way finishes with the old pair.
 */
#include "ruvo_launcher_lib/content/game_lookup.hpp"

#include <mutex>

#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"

namespace ruvo_launcher_lib {

namespace {

GameLookup installed() {
  return {root, game_binary};
}

std::mutex lookup_lock;
GameLookup connected = installed();

// A copy taken under the lock, so a lookup never runs while holding it.
GameLookup current() {
  std::lock_guard<std::mutex> guard(lookup_lock);
  return connected;
}

}  // namespace

void set_game_lookup(GameLookup lookup) {
  std::lock_guard<std::mutex> guard(lookup_lock);
  connected = std::move(lookup);
}

ruvo_cfg::Result<std::filesystem::path> lookup_game_folder() {
  const GameLookup lookup = current();
  if (!lookup.game_folder) return ruvo_cfg::fail("no RUVO 2 folder configured (set it under Setup)");
  return lookup.game_folder();
}

// An unset function gives the same nullopt as a search that finds no program.
std::optional<std::filesystem::path> lookup_engine_program() {
  const GameLookup lookup = current();
  if (!lookup.engine_program) return std::nullopt;
  return lookup.engine_program();
}

void connect_game_lookup() { set_game_lookup(installed()); }

// Leaves an empty pair, not the installed one; connect_game_lookup brings that back.
void reset_game_lookup_for_tests() { set_game_lookup({}); }

}  // namespace ruvo_launcher_lib
