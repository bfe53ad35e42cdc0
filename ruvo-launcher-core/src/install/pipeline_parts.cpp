#include "install/pipeline_parts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "ruvo_cfg/write_all.hpp"
#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_launcher_lib/install/source.hpp"

namespace ruvo_launcher_lib::install::pipeline_parts {

namespace fs = std::filesystem;
using ruvo_cfg::Result;

namespace {

bool exists_unfollowed(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 || errno != ENOENT;
}

// "Bus (2).zip" for a file, "Bus (2)" for a folder: the first such name free.
fs::path free_name_beside(const fs::path& taken, bool is_folder) {
  const std::string stem = is_folder ? taken.filename().native() : taken.stem().native();
  const std::string ext = is_folder ? std::string() : taken.extension().native();
  for (std::uint64_t n = 2;; ++n) {
    fs::path candidate = taken.parent_path() / fmt::format("{} ({}){}", stem, n, ext);
    if (!exists_unfollowed(candidate)) return candidate;
  }
}

}  // namespace

Result<void> WriteMeter::wrote(std::uint64_t bytes) {
  job_.bytes_done.fetch_add(bytes);
  since_check_ += bytes;
  if (since_check_ <= kCheckEvery) return {};
  since_check_ = 0;
  if (job_.cancel.load()) return ruvo_cfg::fail(Cancelled::error());
  return check_space(content_);
}

Result<void> write_new_file(const fs::path& to, const std::function<Result<void>(const BlockSink&)>& fill) {
  const auto writing = [&](int code) {
    return ruvo_cfg::fail(ruvo_cfg::os_error(code).context(fmt::format("writing {}", ruvo_launcher_lib::detail::path_text(to))));
  };
  // Whatever is at the place goes first, a link as a link: the new file is
  // always made here, never through something else.
  if (::unlink(to.c_str()) != 0 && errno != ENOENT) {
    return ruvo_cfg::fail(ruvo_cfg::os_error(errno).context(fmt::format("replacing {}", ruvo_launcher_lib::detail::path_text(to))));
  }
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return writing(errno);
  Result<void> done = fill([&](std::string_view block) -> Result<void> {
    auto put = ruvo_cfg::write_all(fd, block);
    if (!put) return ruvo_cfg::fail(put.error().context(fmt::format("writing {}", ruvo_launcher_lib::detail::path_text(to))));
    return {};
  });
  if (::close(fd) != 0 && done) return writing(errno);
  return done;
}

Result<void> copy_counted(const fs::path& from, const fs::path& to, WriteMeter& meter, std::string& buffer) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno).context(fmt::format("reading {}", ruvo_launcher_lib::detail::path_text(from))));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{in};
  return write_new_file(to, [&](const BlockSink& put) -> Result<void> {
    while (true) {
      const ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno));
      if (n == 0) return {};
      if (auto wrote = put(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !wrote) return wrote;
      if (auto counted = meter.wrote(static_cast<std::uint64_t>(n)); !counted) return counted;
    }
  });
}

bool put_away(const fs::path& content, const fs::path& item) {
  const fs::path folder = content / "Mods" / "installed";
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const fs::path name = item.filename().empty() ? item.parent_path().filename() : item.filename();
  const fs::path place = folder / name;
  struct stat st {};
  if (::lstat(place.c_str(), &st) == 0) {
    // An older copy keeps its place among the installed items under a new name.
    if (::rename(place.c_str(), free_name_beside(place, S_ISDIR(st.st_mode)).c_str()) != 0) return false;
  }
  return ::rename(item.c_str(), place.c_str()) == 0;
}

}  // namespace ruvo_launcher_lib::install::pipeline_parts
