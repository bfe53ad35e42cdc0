/*
 * Writes files below one root folder held open as a descriptor. Each path is walked part by part
 * from that descriptor, with every folder opened relative to the one before, so a link on the way
 * stops the walk instead of being followed. The file is then created in the last folder and filled
 * through a callback that is held to the declared size. Paths must arrive already cleaned, since
 * the walk itself does not refuse "..".
 */
#include "install/staged_writer.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "ruvo_cfg/write_all.hpp"

namespace ruvo_launcher_lib::install::unpacking {

namespace {

// O_NOFOLLOW guards only the last part of a path, which is why folders below the root are opened
// one name at a time.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// An existing entry is no error for mkdirat; the open that follows decides whether it is a real
// folder. The caller owns the descriptor returned.
ruvo_cfg::Result<int> open_or_make_folder(int parent, const std::string& name) {
  if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  const int fd = ::openat(parent, name.c_str(), kFolderFlags);
  // A link where a folder should be gives ELOOP, a file ENOTDIR: both refuse.
  if (fd < 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  return fd;
}

// Owns one descriptor and closes it on every early return; -1 means it holds none.
class StagedFd {
 public:
  explicit StagedFd(int fd) : fd_(fd) {}
  ~StagedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  StagedFd(const StagedFd&) = delete;
  StagedFd& operator=(const StagedFd&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

ruvo_cfg::Result<StagedWriter> StagedWriter::open(const std::filesystem::path& root) {
  const int fd = ::open(root.c_str(), kFolderFlags);
  if (fd < 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  return StagedWriter(fd);
}

// The source is left with -1, so only one of the two destructors closes the descriptor.
StagedWriter::StagedWriter(StagedWriter&& other) noexcept : root_fd_(std::exchange(other.root_fd_, -1)) {}

StagedWriter::~StagedWriter() {
  if (root_fd_ >= 0) ::close(root_fd_);
}

// For "a/b/c.txt" without create_leaf, opens or makes "a" and "b", sets leaf to "c.txt" and
// returns the descriptor of "b". With create_leaf the last part becomes a folder too and leaf
// stays empty. The caller must close the result, and leaf points into rel.
ruvo_cfg::Result<int> StagedWriter::parent_of(std::string_view rel, std::string_view& leaf, bool create_leaf) {
  // Starts from a duplicate, because the walk closes each folder it leaves and the root must stay
  // open for the next call.
  StagedFd at(::dup(root_fd_));
  if (at.get() < 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = rel.find('/', start);
    const std::string_view part = rel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (slash == std::string_view::npos && !create_leaf) {
      leaf = part;
      return at.release();
    }
    if (!part.empty()) {
      auto next = open_or_make_folder(at.get(), std::string(part));
      if (!next) return ruvo_cfg::fail(next.error());
      at.reset(*next);
    }
    if (slash == std::string_view::npos) {
      leaf = {};
      return at.release();
    }
    start = slash + 1;
  }
}

ruvo_cfg::Result<void> StagedWriter::make_folders(std::string_view rel) {
  std::string_view leaf;
  auto folder = parent_of(rel, leaf, true);
  if (!folder) return ruvo_cfg::fail(folder.error());
  ::close(*folder);
  return {};
}

ruvo_cfg::Result<std::uint64_t> StagedWriter::write_file(
    std::string_view rel, std::uint64_t size, const std::function<ruvo_cfg::Result<void>(const BlockWriter&)>& fill) {
  std::string_view leaf;
  auto parent = parent_of(rel, leaf, false);
  if (!parent) return ruvo_cfg::fail(parent.error());
  StagedFd folder(*parent);
  const std::string name(leaf);
  // A repeated name replaces the earlier file; whatever was there (a link
  // included) is removed, never written through.
  if (::unlinkat(folder.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    return ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  }
  // O_EXCL makes the open fail if anything has taken the name since the removal.
  StagedFd file(::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (file.get() < 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  std::uint64_t written = 0;
  const BlockWriter put = [&](std::string_view block) -> ruvo_cfg::Result<void> {
    // Compared by subtraction, which cannot wrap because written never exceeds size. With size 10
    // and 8 written, a block of 3 is refused before any of it reaches the file.
    if (block.size() > size - written) {
      return ruvo_cfg::fail(fmt::format("{}: more data than the {} bytes the archive declares - the archive is damaged",
                                        rel, size),
                            ruvo_cfg::ErrorKind::InvalidData);
    }
    auto done = ruvo_cfg::write_all(file.get(), block);
    if (done) written += block.size();
    return done;
  };
  if (auto filled = fill(put); !filled) return ruvo_cfg::fail(filled.error());
  // Released first so that the destructor does not close it again; closing by hand lets a late
  // write error be reported. Fewer bytes than size are no error here, so the fill callback has to
  // check for that.
  if (::close(file.release()) != 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  return written;
}

}  // namespace ruvo_launcher_lib::install::unpacking
