// What switching and removing share: the locks held for the whole change,
// the checks made before anything moves, and the test for a path reached
// through a symbolic link. Internal to the launcher core.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_launcher_lib/install/content_lock.hpp"
#include "install/mods_detail.hpp"
#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"

namespace ruvo_launcher_lib::mods::detail {

// The install lock, taken without waiting, the content lock that orders the
// launcher processes (waiting a little for another one's change), then the
// registry's lock; `busy` holds the refusal when the install lock was taken,
// a job is unfinished or another launcher kept the content lock.
class ChangeLocks {
 public:
  explicit ChangeLocks(const std::filesystem::path& content);
  [[nodiscard]] std::optional<ruvo_cfg::Error> busy() const { return busy_; }

 private:
  std::unique_lock<std::mutex> running_;
  std::optional<install::ContentLock> content_;
  std::optional<RegistryLock> registry_;
  std::optional<ruvo_cfg::Error> busy_;
};

// Refuses a record whose id is not one plain name ("no mod {id}", the id being
// joined to Mods/disabled) or with a recorded path that is not a plain
// content-relative path (the check's own text).
ruvo_cfg::Result<void> check_record(const Mod& mod);

// The first folder between `base` (excluded) and `base`/`rel` (excluded) that
// is a symbolic link; none when every one is a real folder or missing.
std::optional<std::filesystem::path> link_above(const std::filesystem::path& base, std::string_view rel);

// Refuses, naming the link, when a folder above one of `paths` in the content
// folder or in the disabled folder `dis_rel` is a symbolic link that leads out
// of the content folder: the files there belong to wherever it points.
ruvo_cfg::Result<void> check_no_link_out(const std::filesystem::path& content, const std::vector<std::string>& paths,
                                         std::string_view dis_rel);

// content/Mods/disabled/<id> as a path relative to the content folder.
std::string disabled_rel(std::string_view id);

// Adds to `kept` the record's paths that are the launcher's own files (judged
// where they lie: in the content folder, or aside while switched off), which
// switching off and removing leave where they are; answers how many there are.
std::size_t keep_own(const std::filesystem::path& content, const Mod& mod, std::vector<std::string>& kept);

// The refusal of found content that is no mod, and of switching off a record
// whose every path is the launcher's own.
ruvo_cfg::Error not_a_mod_error(std::string_view name);

}  // namespace ruvo_launcher_lib::mods::detail
