/*
 * Puts game files on disk and turns failed system calls into errors that carry the path. A caller
 * makes the parent folder first, because writing a file creates none. The write checks the file
 * type twice, once by path before opening and once on the open descriptor, and closes the
 * descriptor on each way out after a successful open.
 */
#include "game_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "ruvo_cfg/write_all.hpp"

namespace ruvo_content::detail {

namespace {

ruvo_cfg::Error file_error(const std::filesystem::path& path, int errnum) {
  return ruvo_cfg::os_error(errnum).context(path.string());
}

ruvo_cfg::Error not_regular(const std::filesystem::path& path) {
  return ruvo_cfg::Error(fmt::format("{}: not a regular file", path.string()), ruvo_cfg::ErrorKind::InvalidInput);
}

}  // namespace

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass as below 0x20
    // without this cast.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

ruvo_cfg::Error control_character_error() {
  return ruvo_cfg::Error("a line break or other control character cannot be written into a game file",
                         ruvo_cfg::ErrorKind::InvalidInput);
}

ruvo_cfg::Result<void> create_folders(const std::filesystem::path& folder) {
  // The parent of a bare file name is an empty path, which means the current folder and needs no
  // creating.
  if (folder.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return ruvo_cfg::fail(file_error(folder, ec.value()));
  return {};
}

ruvo_cfg::Result<void> write_game_file(const std::filesystem::path& path, std::string_view bytes) {
  struct stat st {};
  // Checked before opening: opening a named pipe for writing waits for a reader.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return ruvo_cfg::fail(not_regular(path));
  // O_NONBLOCK: a pipe put there after the check fails the open instead of blocking it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return ruvo_cfg::fail(file_error(path, errno));
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    const int e = errno;
    ::close(fd);
    return ruvo_cfg::fail(file_error(path, e));
  }
  // Tests what was really opened; the path may have changed since the first check.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return ruvo_cfg::fail(not_regular(path));
  }
  if (!ruvo_cfg::write_all(fd, bytes)) {
    const int e = errno;
    ::close(fd);
    return ruvo_cfg::fail(file_error(path, e));
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) return ruvo_cfg::fail(file_error(path, errno));
  return {};
}

}  // namespace ruvo_content::detail
