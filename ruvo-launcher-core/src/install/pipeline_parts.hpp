// Pieces the install pipeline and the in-place path share: the byte copy with
// its running disk check, which sources are the content folder's own, the
// lock around placing, and the putting away of an inbox item.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_launcher_lib/install/content_lock.hpp"
#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/install/job.hpp"

namespace ruvo_launcher_lib::install::pipeline_parts {

// Every time more than this has been written since the last look, the cancel
// flag and the free space are looked at again.
inline constexpr std::uint64_t kCheckEvery = 67108864ULL;

// Counts the bytes one job writes and, every 64 MiB, stops it when it was
// cancelled or the disk of the content folder falls under the floor.
class WriteMeter {
 public:
  WriteMeter(Job& job, const std::filesystem::path& content) : job_(job), content_(content) {}
  ruvo_cfg::Result<void> wrote(std::uint64_t bytes);

 private:
  Job& job_;
  const std::filesystem::path& content_;
  std::uint64_t since_check_ = 0;
};

// A new file at `to` (whatever was there unlinked first, never followed)
// filled by `fill`, which hands each block to the writer it is given. Errors
// of writing get the context "writing {to}".
using BlockSink = std::function<ruvo_cfg::Result<void>(std::string_view)>;
ruvo_cfg::Result<void> write_new_file(const std::filesystem::path& to,
                                      const std::function<ruvo_cfg::Result<void>(const BlockSink&)>& fill);

// Copies the plain file `from` (never through a link; anything but a regular
// file is refused) to a new file at `to` in 1 MiB blocks, each counted by the
// meter, and never more than the `listed` bytes the listing saw: a file that
// grew since fails. Contexts "reading {from}", "writing {to}".
ruvo_cfg::Result<void> copy_counted(const std::filesystem::path& from, const std::filesystem::path& to,
                                    std::uint64_t listed, WriteMeter& meter, std::string& buffer);

// Whether `item` is the content folder's own entry: not a symbolic link, and
// lying inside the content folder with every link on the way resolved. Only
// such an inbox item is moved (and its files unlinked after their move); one
// that leads elsewhere is copied and left as it is.
bool own_entry(const std::filesystem::path& content, const std::filesystem::path& item);

// The content lock for putting a job's files in place: taken at once, or after
// a wait the job's message explains (another launcher is changing the mods);
// "another Kelvara launcher ..." when it stays taken past `placing_wait()`.
ruvo_cfg::Result<std::unique_ptr<ContentLock>> placing_lock(Job& job, const std::filesystem::path& content);

// Moves an installed inbox item to content/Mods/installed under its own name;
// an older copy of that name is renamed to a free name beside it first
// ("Bus (2).zip"), so nothing of the inbox is lost. False when the item could
// not be moved (it then stays where it is).
bool put_away(const std::filesystem::path& content, const std::filesystem::path& item);

// What is left to do once an inbox item's files are in place (unlink its
// linked files, put it away, note and record it), written into the job's
// staging folder first: a launcher killed part-way leaves it behind, and
// `finish_interrupted` does the rest. Failures to write it are ignored.
void leave_finishing_note(const std::filesystem::path& staging, const std::filesystem::path& content,
                          const std::filesystem::path& source, const std::string& mod_name,
                          const std::vector<std::string>& items);

// Finishes the install whose note lies in the stale staging folder `staging`:
// the inbox item, emptied or not, is put away and noted, and the mod
// recorded, as the install would have done. Answers a line for the clean-up's
// report, none when there is no usable note.
std::optional<std::string> finish_interrupted(const std::filesystem::path& staging,
                                              const std::filesystem::path& content);

}  // namespace ruvo_launcher_lib::install::pipeline_parts
