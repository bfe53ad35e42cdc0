// Inside the updater: the record of one exchange of the program folder,
// written before its first step. It names every item that moves and the
// identity (device and inode) of each, so that whoever reads it, the swap
// itself after a failed step or the next start after a kill, can tell from
// the folder alone how far the exchange came, and put the old version back or
// finish the new one.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo_platform::updater::exchange {

inline constexpr std::string_view kRecord = ".kelvara-exchange";
inline constexpr std::string_view kStaging = ".kelvara-update";
inline constexpr std::string_view kList = ".kelvara-files";
inline constexpr std::string_view kPrevious = ".kelvara-previous";

struct Id {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const Id&) const = default;
};

// The item at a path itself (a link is not followed); none when nothing is there.
std::optional<Id> id_at(const std::filesystem::path& path);

// One new top-level item; every name is a plain name inside the install folder.
struct Item {
  std::string name;        // in the staging folder, and in the list of installed names
  std::string target;      // where it goes
  std::string aside;       // where the item it replaces goes; empty when nothing stood there
  Id fresh;                // the new item
  std::optional<Id> old;   // the item it replaces
};

// An item of the last update that the new one no longer has: it goes to its
// ".old-update" name.
struct Stale {
  std::string name;
  Id id;
};

struct Plan {
  std::vector<Item> items;
  std::vector<Stale> stale;
  std::string list_aside;  // where the last list of installed names goes; empty when there was none
};

std::string text_of(const Plan& plan);
// None when the text is no record of this kind or names anything but plain names.
std::optional<Plan> plan_of(std::string_view text);
// Whether every name can be written into a record (no tab, no line break).
bool recordable(const Plan& plan);

// Every new item already stands in its place.
bool complete(const std::filesystem::path& dir, const Plan& plan);
// Back to the version before: each replaced item in its place again, the new
// ones gone, stale ones back, the list of installed names as it was, the
// staging folder and ".kelvara-previous" removed. Failures are passed over.
void undo(const std::filesystem::path& dir, const Plan& plan);
// The rest of an exchange whose new items all stand in place: replaced items
// aside, stale ones aside, the new list of installed names, no staging folder.
void finish(const std::filesystem::path& dir, const Plan& plan);

// Finishes the exchange (`forward`) or undoes it, then removes its record and
// flushes the folder.
void settle(const std::filesystem::path& dir, const Plan& plan, bool forward);

// Exchanges two items in one step: 0, the error number, or -1 when the file
// system cannot exchange.
int swap_places(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace ruvo_platform::updater::exchange
