// Choosing the code page a timetable file is written in, and replacing the file
// whole. The folder is read on the real file system: saves go to the editor's
// own copy of a timetable, never into a mounted archive.
#include "ruvo_timetable/write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <string>
#include <vector>

#include "file_names.hpp"
#include "ruvo_cfg/write_all.hpp"
#include "ruvo_cfg/codepage.hpp"
#include "ruvo_cfg/vfs.hpp"

namespace ruvo_timetable {

namespace fs = std::filesystem;
using ruvo_cfg::CodePage;
using ruvo_cfg::Error;
using ruvo_cfg::Result;

namespace {

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The whole of a regular file no larger than the readers accept; none for
// anything else. Named pipes are refused before opening, which would wait.
std::optional<std::string> read_regular_file(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(st.st_size) > ruvo_cfg::vfs::kMaxFileSize) return std::nullopt;
  const OpenFile fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string out;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > ruvo_cfg::vfs::kMaxFileSize) return std::nullopt;
  }
  return out;
}

bool has_high_byte(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::optional<CodePage> code_page_of_file(const fs::path& path) {
  const std::optional<std::string> bytes = read_regular_file(path);
  if (!bytes || !has_high_byte(*bytes)) return std::nullopt;
  return ruvo_cfg::codepage::detect(*bytes);
}

Error file_error(const fs::path& path, int errnum) {
  return ruvo_cfg::os_error(errnum).context(detail::path_text(path));
}

// A fresh file beside the target, opened exclusively so that nothing already
// there (a link above all) is ever written through.
Result<std::pair<fs::path, int>> open_temporary(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  const std::string name = target.filename().native().substr(0, 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string tmp_name = "." + name + ".";
    char digits[24];
    tmp_name.append(digits, std::to_chars(digits, digits + sizeof digits, ::getpid()).ptr);
    tmp_name += '-';
    tmp_name.append(digits, std::to_chars(digits, digits + sizeof digits, counter++).ptr);
    tmp_name += ".tmp";
    fs::path tmp = target.parent_path() / tmp_name;
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return std::pair(std::move(tmp), fd);
    if (errno != EEXIST) return ruvo_cfg::fail(file_error(tmp, errno));
  }
  return ruvo_cfg::fail(file_error(target, EEXIST));
}

// Replaces the target whole: written and flushed beside it, then renamed over it.
Result<void> replace_file(const fs::path& target, std::string_view bytes) {
  auto opened = open_temporary(target);
  if (!opened) return ruvo_cfg::fail(std::move(opened.error()));
  const fs::path tmp = std::move(opened->first);
  OpenFile fd(opened->second);
  const auto give_up = [&](const fs::path& about, int errnum) {
    const int still_open = fd.release();
    if (still_open >= 0) ::close(still_open);
    ::unlink(tmp.c_str());
    return ruvo_cfg::fail(file_error(about, errnum));
  };
  // A file the player made readable by others keeps its permissions.
  struct stat old {};
  if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd.get(), old.st_mode & 07777);
  if (!ruvo_cfg::write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) return give_up(tmp, errno);
  if (::close(fd.release()) != 0) return give_up(tmp, errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return give_up(target, errno);
  return {};
}

}  // namespace

std::optional<CodePage> timetable_code_page(const fs::path& path) {
  const fs::path folder = path.parent_path();
  if (folder.empty()) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename().native());
  }
  std::sort(names.begin(), names.end());  // one folder: ordering the names orders the paths
  for (const std::string& name : names) {
    const fs::path sibling = folder / name;
    const std::string ext = detail::path_extension_key(sibling);
    if (ext != "ttp" && ext != "ttl" && ext != "cfg") continue;
    if (const auto page = code_page_of_file(sibling)) return page;
  }
  return std::nullopt;
}

Result<void> write_text(const fs::path& path, std::string_view text) {
  std::vector<CodePage> candidates;
  if (const auto own = code_page_of_file(path)) candidates.push_back(*own);
  if (const auto siblings = timetable_code_page(path)) candidates.push_back(*siblings);
  candidates.insert(candidates.end(), {CodePage::Windows1252, CodePage::Windows1250, CodePage::Windows1251});

  for (const CodePage page : candidates) {
    const Result<std::string> bytes = ruvo_cfg::codepage::encode(page, text);
    if (!bytes) continue;
    // The readers detect the code page again; bytes they would read as another
    // text are no faithful copy, however well they encode.
    if (ruvo_cfg::decode_text(*bytes) != text) continue;
    return replace_file(path, *bytes);
  }
  return ruvo_cfg::fail("its texts fit in no code page the map's timetable is written in",
                        ruvo_cfg::ErrorKind::InvalidData);
}

}  // namespace ruvo_timetable
