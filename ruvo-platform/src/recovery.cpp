/*
 * Keeps the local list of versions that must not be installed again, and reads the published list
 * of broken ones. Locally, mark_bad reads the whole list, adds a version and replaces the file
 * through write_atomic, while is_bad reads the file anew on each call. The published list comes
 * from a file or over HTTP in health, and broken_in takes the versions out of its JSON. Versions
 * added to either list pass through plain_version, so "v1.2" and "1.2" count as the same.
 */
#include "ruvo_platform/recovery.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_cfg/json_read.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_cfg/write_all.hpp"
#include "ruvo_platform/http.hpp"
#include "ruvo_platform/services.hpp"
#include "utf8_check.hpp"

namespace ruvo_platform::recovery {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxBadVersions = 20;
// The lists are a few lines; anything far larger is not one.
constexpr std::uint64_t kMaxListBytes = 1u << 20;

// The whole of a regular file of at most `limit` bytes; none otherwise. Opened
// without blocking and without following a final link (a pipe or a device
// must never be read).
std::optional<std::string> read_small_file(const fs::path& path, std::uint64_t limit, bool follow) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st {};
  // Checked on the open descriptor, not the path, so the file tested is the very one read even if
  // the path is replaced meanwhile.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= limit) {
    std::string bytes;
    char buf[16384];
    // The file can grow after its size was checked, so the limit is enforced here again; going
    // past it leaves text unset.
    while (bytes.size() <= limit) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      if (n == 0) {
        // Set only at the end of the file: a read error gives none rather than a shortened list.
        text = std::move(bytes);
        break;
      }
      bytes.append(buf, static_cast<std::size_t>(n));
    }
    if (text && text->size() > limit) text.reset();
  }
  ::close(fd);
  return text;
}

}  // namespace

// None without a data folder. A failure to create the folder is not reported here; it shows when a
// file in it is opened.
std::optional<fs::path> guard_dir() {
  const std::optional<fs::path> data = services::data_dir();
  if (!data || data->empty()) return std::nullopt;
  fs::path dir = *data / "guard";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

std::optional<fs::path> bad_file() {
  auto dir = guard_dir();
  if (!dir) return std::nullopt;
  return *dir / "bad-versions";
}

// Trims first, so that a leading space cannot shield the prefix, then drops every leading v: "
// vV1.2 " becomes "1.2".
std::string plain_version(std::string_view version) {
  std::string_view v = ruvo_cfg::trim(version);
  while (!v.empty() && (v.front() == 'v' || v.front() == 'V')) v.remove_prefix(1);
  return std::string(v);
}

// A missing, oversized or unreadable file gives an empty list, the same as no bad versions.
std::vector<std::string> bad_versions() {
  std::vector<std::string> out;
  const auto file = bad_file();
  if (!file) return out;
  const auto text = read_small_file(*file, kMaxListBytes, /*follow=*/true);
  if (!text) return out;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    // Steps over the newline if there is one. For "1.0\n2.0" it removes 4 characters, then min(4,
    // 3) = 3, so a last line without a newline still counts.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = ruvo_cfg::trim(line);
    if (!line.empty()) out.emplace_back(line);
  }
  return out;
}

bool is_bad(std::string_view version) {
  const std::string v = plain_version(version);
  for (const std::string& line : bad_versions()) {
    // Only the argument is put in plain form; lines are compared as they stand, which fits what
    // mark_bad writes.
    if (line == v) return true;
  }
  return false;
}

void mark_bad(std::string_view version) {
  const std::string v = plain_version(version);
  // Keeps empty entries and duplicates out, so a repeated mark neither rewrites the file nor
  // pushes out an older version.
  if (v.empty() || is_bad(v)) return;
  const auto file = bad_file();
  if (!file) return;
  std::vector<std::string> list = bad_versions();
  list.push_back(v);
  // New versions go to the end, so the oldest are dropped: with 21 entries first is 1 and entry 0
  // is left out.
  const std::size_t first = list.size() > kMaxBadVersions ? list.size() - kMaxBadVersions : 0;
  std::string text;
  for (std::size_t i = first; i < list.size(); ++i) text.append(list[i]).push_back('\n');
  if (write_atomic(*file, text)) {
    ruvo_cfg::log::warn("ruvo_platform::recovery",
                        fmt::format("guard: version {} is marked broken on this computer; it will not be installed again", v));
  }
}

ruvo_cfg::Result<void> write_atomic(const fs::path& path, std::string_view bytes) {
  fs::path temporary = path;
  // Same folder as the target, because rename replaces a file in one step only within a file
  // system. The process id keeps two processes from writing one temporary file: "bad-versions"
  // gives "bad-versions.tmp" and the id.
  temporary.replace_extension(fmt::format("tmp{}", ::getpid()));
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno).context(temporary.string()));
  auto written = ruvo_cfg::write_all(fd, bytes);
  // Flushed before the rename, so that a crash never leaves a renamed but empty list.
  if (written && ::fsync(fd) != 0) written = ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  // The descriptor is closed even after a failed write, but an earlier error is kept as the one
  // reported.
  if (::close(fd) != 0 && written) written = ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  if (!written) return ruvo_cfg::fail(written.error().context(temporary.string()));
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return ruvo_cfg::fail(ruvo_cfg::os_error(errno).context(path.string()));
  }
  return {};
}

std::optional<std::string> health() {
  const std::string address = ruvo_cfg::endpoints::broken_list_address();
  if (address.starts_with("file://")) {
    auto text = read_small_file(fs::path(address.substr(7)), kMaxListBytes, /*follow=*/true);
    if (!text || !detail::valid_utf8(*text)) return std::nullopt;
    return text;
  }
  http::Settings settings;
  settings.user_agent = fmt::format("Kelvara/{} (guard)", services::version());
  settings.connect_timeout = std::chrono::seconds(4);
  settings.read_timeout = std::chrono::seconds(4);
  settings.max_redirects = 5;
  settings.body_limit = kMaxListBytes;
  // Goes direct whatever proxy the environment names, and with the same size limit as a list read
  // from a file.
  const http::Client client(http::Proxy::direct(), std::move(settings));
  auto answer = client.fetch({.url = address});
  if (!answer || !detail::valid_utf8(answer->body)) return std::nullopt;
  return std::move(answer->body);
}

// Lenient by entry: {"bad": ["v1.2", 3, ""]} gives just "1.2". Text that does not parse, or has no
// "bad" array, gives an empty list.
std::vector<std::string> broken_in(std::string_view text) {
  std::vector<std::string> out;
  const auto value = ruvo_cfg::json_read::parse(text);
  if (!value || !value->is_object()) return out;
  const auto bad = value->find("bad");
  if (bad == value->end() || !bad->is_array()) return out;
  for (const auto& item : *bad) {
    if (!item.is_string()) continue;
    std::string v = plain_version(item.get_ref<const std::string&>());
    if (!v.empty()) out.push_back(std::move(v));
  }
  return out;
}

// An empty result also stands for a list that could not be fetched; a caller that must tell the
// two apart has to use health() and broken_in() itself.
std::vector<std::string> listed_broken() {
  const auto text = health();
  if (!text) return {};
  return broken_in(*text);
}

}  // namespace ruvo_platform::recovery
