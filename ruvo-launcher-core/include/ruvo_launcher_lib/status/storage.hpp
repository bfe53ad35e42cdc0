// Keeps the data folder's two engine caches within soft budgets: the local
// cache "cache" (data the engine can rebuild) and the multiplayer download
// store "lan-store". The engine fills them; the launcher only measures and
// trims them, and never while a game runs or another process uses them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::storage {

inline constexpr std::uint64_t kLocalLimit = 1000000000;  // decimal gigabytes
inline constexpr std::uint64_t kLanLimit = 4000000000;

struct Status {
  std::uint64_t local_bytes = 0;
  std::uint64_t local_limit = kLocalLimit;
  std::uint64_t lan_bytes = 0;
  std::uint64_t lan_limit = kLanLimit;
  std::uint64_t reclaimed_local = 0;
  std::uint64_t reclaimed_lan = 0;
  bool busy = false;  // no clean-up is possible now
  bool server_store = false;
};

// The fields in the order above.
nlohmann::ordered_json status_json(const Status& status);

Status status();

// Trims the folders of `scope` ("local", "lan" or "both") to their budgets, or
// to nothing when `clear`; answers the status measured afterwards with what
// was reclaimed. Errors are in the player's language.
ruvo_cfg::Result<Status> cleanup(std::string_view scope, bool clear);

// Whether a game runs, or another process holds the cache maintenance lock.
bool running();

// Starts a clean-up of both folders on a thread of its own, at most once per
// 120 seconds and only while nothing runs. Returns at once.
void automatic_cleanup();

// Tests only: the monotonic clock, and how the clean-up's thread is started
// (none: the defaults); the reset also forgets the last automatic start.
void set_automatic_for_tests(std::function<std::chrono::steady_clock::time_point()> clock,
                             std::function<void(std::function<void()>)> run);
void reset_for_tests();

}  // namespace ruvo_launcher_lib::storage
