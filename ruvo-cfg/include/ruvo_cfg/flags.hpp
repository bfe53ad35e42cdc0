// The environment variables that steer the launcher, declared in one table with
// their defaults and descriptions. Code refers to a flag record, never to a bare
// variable name, so that every such variable is documented here.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ruvo_cfg::flags {

class Flag {
 public:
  constexpr Flag(std::string_view name, std::string_view default_text, std::string_view description,
                 std::array<std::uint8_t, 3> codes)
      : name(name), default_text(default_text), description(description), codes(codes) {}
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

  // The variable's raw bytes as first read in this process; none when unset.
  // Later changes of the environment are not seen.
  [[nodiscard]] std::optional<std::string_view> os() const;
  // The remembered value when it is valid UTF-8; other bytes read as absent.
  [[nodiscard]] std::optional<std::string_view> var() const;
  // The remembered value as a path. An empty value counts as unset: a path flag
  // set to nothing must not turn into "the folder the program was started from".
  [[nodiscard]] std::optional<std::filesystem::path> path() const;

 private:
  mutable std::atomic<bool> ready_{false};
  mutable std::mutex init_;
  mutable std::optional<std::string> value_;

  friend void reset_for_tests();

 public:
  const std::string_view name;          // starts with RUVO_
  const std::string_view default_text;  // what applies when unset, for people
  const std::string_view description;   // one line, for people
  // Classification kept with the flag for documentation; nothing reads it.
  const std::array<std::uint8_t, 3> codes;
};

// Declaration order is the table's order.
extern Flag RUVO_CONTENT;
extern Flag RUVO_NO_BRIDGE;
extern Flag RUVO_NO_UPDATE;
extern Flag RUVO_HEALTH_URL;
extern Flag RUVO_UPDATE_URL;
extern Flag RUVO_CLOUDFLARED;
extern Flag RUVO_OLD_WORLD_GRID;
extern Flag RUVO_CLOUDFLARED_OWN;
extern Flag RUVO_ROOT;

// The whole table, in declaration order.
std::span<const Flag* const> all();

// For readers that look their variable up at each use instead of remembering it:
// the value in the environment now, as a path; an empty value counts as unset.
std::optional<std::filesystem::path> current_path(const Flag& flag);
// Whether the variable is in the environment now, whatever its value (empty too).
bool is_set_now(const Flag& flag);

// Forgets every remembered value, so that a test can read flags afresh.
void reset_for_tests();

}  // namespace ruvo_cfg::flags
