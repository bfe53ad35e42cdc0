// The 7z and RAR readers behind a small interface of the installer's own: the
// members' headers one after another, and each member's data handed over in
// blocks. Nothing of the library behind it shows, and nothing here writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::install::unpacking {

struct ArchiveMember {
  std::string name;                   // as the archive gives it, in UTF-8
  std::optional<std::uint64_t> size;  // unpacked size, when the archive tells it
  bool is_dir = false;
  bool is_symlink = false;
  bool is_hardlink = false;
  bool encrypted = false;  // the reader knows the data is encrypted
};

class ArchiveReader {
 public:
  enum class Format : std::uint8_t { SevenZ, Rar };

  // Opens the archive (no password) and reads what it needs to list it.
  static ruvo_cfg::Result<std::unique_ptr<ArchiveReader>> open(const std::filesystem::path& path, Format format);

  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  ~ArchiveReader();

  // The next member's header (the data of the one before is passed over), or
  // none after the last.
  ruvo_cfg::Result<std::optional<ArchiveMember>> next();

  // The current member's data, in order, in blocks of at most 1 MiB; an error
  // of `sink` stops the read and is answered.
  ruvo_cfg::Result<void> read(const std::function<ruvo_cfg::Result<void>(std::string_view)>& sink);

  // Reads the current member's data to its end and drops it.
  ruvo_cfg::Result<void> skip();

 private:
  struct State;
  explicit ArchiveReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ruvo_launcher_lib::install::unpacking
