// Pieces the install pipeline and the in-place path share: the byte copy with
// its running disk check, and the putting away of an inbox item.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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

// Copies the plain file `from` (never through a link) to a new file at `to`
// in 1 MiB blocks, each counted by the meter. Contexts "reading {from}",
// "writing {to}".
ruvo_cfg::Result<void> copy_counted(const std::filesystem::path& from, const std::filesystem::path& to,
                                    WriteMeter& meter, std::string& buffer);

// Moves an installed inbox item to content/Mods/installed under its own name;
// an older copy of that name is renamed to a free name beside it first
// ("Bus (2).zip"), so nothing of the inbox is lost. False when the item could
// not be moved (it then stays where it is).
bool put_away(const std::filesystem::path& content, const std::filesystem::path& item);

}  // namespace ruvo_launcher_lib::install::pipeline_parts
