// Files written below one staging folder and nowhere else: every folder on the
// way is created or opened one by one without following a link, and every file
// is created new (an earlier file of the same name removed first), so nothing
// an archive holds can make a write land outside the folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::install::unpacking {

class StagedWriter {
 public:
  // The folder must exist and must not be a link.
  static ruvo_cfg::Result<StagedWriter> open(const std::filesystem::path& root);

  StagedWriter(StagedWriter&& other) noexcept;
  StagedWriter& operator=(StagedWriter&&) = delete;
  StagedWriter(const StagedWriter&) = delete;
  StagedWriter& operator=(const StagedWriter&) = delete;
  ~StagedWriter();

  // Creates the folders of a clean relative path (as `safe_rel` gives it).
  ruvo_cfg::Result<void> make_folders(std::string_view rel);

  // Creates the file of a clean relative path, its folders first, and fills it
  // from `fill`, which gets a writer of blocks; more than `size` bytes fail as
  // a damaged member. Answers the bytes written.
  using BlockWriter = std::function<ruvo_cfg::Result<void>(std::string_view)>;
  ruvo_cfg::Result<std::uint64_t> write_file(std::string_view rel, std::uint64_t size,
                                             const std::function<ruvo_cfg::Result<void>(const BlockWriter&)>& fill);

 private:
  explicit StagedWriter(int root_fd) : root_fd_(root_fd) {}
  // The folder that holds the last part of `rel`, opened; its name in `leaf`.
  ruvo_cfg::Result<int> parent_of(std::string_view rel, std::string_view& leaf, bool create_leaf);

  int root_fd_ = -1;
};

}  // namespace ruvo_launcher_lib::install::unpacking
