/*
 * Finds the cloudflared program on this machine or downloads a pinned release into a folder below
 * the user's home. The search takes a program named by a flag first, then folders beside the
 * running program, PATH and the usual install folders, and a copy of its own last. Only when all
 * of these fail does a download start, under a lock and after a second search. The body is hashed
 * while it is written to a part file, which takes the program's name only once digest and size are
 * right; a marker file, written last, makes the copy count as installed.
 */
#include "ruvo_net/tunnel.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "ruvo_cfg/write_all.hpp"
#include "ruvo_cfg/content_folder.hpp"
#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_cfg/flags.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_platform/http.hpp"
#include "ruvo_platform/proxy.hpp"
#include "ruvo_platform/services.hpp"

namespace ruvo_net::tunnel {

namespace {

constexpr std::string_view kTarget = "ruvo_net::tunnel";

void say(std::string_view text) { ruvo_cfg::log::info(kTarget, text); }
void warn(std::string_view text) { ruvo_cfg::log::warn(kTarget, text); }

// The flags are looked up at each search; being present, with any value, is what counts.
std::optional<std::string> flag_now(const ruvo_cfg::flags::Flag& flag) {
  const char* v = std::getenv(std::string(flag.name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// Links are followed, so a linked program counts. The error_code form makes an unreadable path a
// plain false instead of an exception.
bool existing_file(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

// The marker is written after the program is in place, so both must be there. Only its presence is
// tested, not what it says.
std::optional<fs::path> own_download() {
  const auto own = own_dir();
  if (!own) return std::nullopt;
  const fs::path program = *own / kProgram;
  if (existing_file(*own / kMarker) && existing_file(program)) return program;
  return std::nullopt;
}

// An empty entry of PATH would mean the working folder, and so would a relative
// one: a program lying there is nobody's choice.
std::vector<fs::path> path_folders() {
  std::vector<fs::path> out;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return out;
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') out.emplace_back(std::string(entry));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

// High half first and in lower case: the byte 0x3F becomes "3f".
std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0xF]);
  }
  return out;
}

// Writes a small file whole through a temporary name and a rename.
bool replace_file(const fs::path& target, std::string_view text) {
  fs::path tmp = target;
  tmp += ".new";
  ::unlink(tmp.c_str());
  // O_EXCL needs the name to be free, hence the unlink before it. The temporary file lies beside
  // the target, so the rename stays within one file system and replaces the target in one step.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ruvo_cfg::write_all(fd, text).has_value() && ::fsync(fd) == 0;
  // close stands first in the condition so that the descriptor is released even when the writing
  // failed.
  if (::close(fd) != 0 || !written || ::rename(tmp.c_str(), target.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// The folders a download made, removed again when it installs nothing.
class MadeFolders {
 public:
  // Must run before the folders are created, since it notes which ones do not exist yet. With
  // /home/u present, /home/u/.kelvara/bin notes "bin" and then ".kelvara".
  explicit MadeFolders(const fs::path& own) {
    for (fs::path p = own; !p.empty() && p != p.root_path(); p = p.parent_path()) {
      std::error_code ec;
      if (fs::exists(p, ec) || ec) break;
      made_.push_back(p);
    }
  }
  void undo() const {
    // Innermost first, because a folder can go only once the one inside it is gone.
    for (const fs::path& p : made_) {
      std::error_code ec;
      fs::remove(p, ec);  // only while empty
    }
  }

 private:
  std::vector<fs::path> made_;  // innermost first
};

struct Pin {
  std::string tag;
  std::string digest;
  std::string address;
};

// Downloads into the temporary file while hashing, so that the body is never
// held whole and the checks need no second pass; answers the digest and size.
std::optional<std::pair<std::string, std::uint64_t>> download_to(const Pin& pin, int fd) {
  // sodium_init answers 1 when it was already started, so only a negative value is a failure.
  if (sodium_init() < 0) {
    warn("tunnel: cloudflared is not downloaded: the digest library could not start");
    return std::nullopt;
  }
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::uint64_t size = 0;
  bool disk_ok = true;
  int disk_errno = 0;

  ruvo_platform::http::Settings settings;
  settings.user_agent = fmt::format("Kelvara/{}", ruvo_platform::services::version());
  settings.overall_timeout = std::chrono::seconds(300);
  settings.body_limit = kBodyLimit;
  settings.secure_only = true;
  const ruvo_platform::http::Client client(
      ruvo_platform::proxy::for_caller(ruvo_platform::proxy::Caller::tunnel_download), std::move(settings));
  auto head = client.stream({.url = pin.address}, [&](std::string_view chunk) {
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size());
    size += chunk.size();
    disk_ok = ruvo_cfg::write_all(fd, chunk).has_value();
    // errno is saved at once, as later calls may overwrite it before the message is made.
    if (!disk_ok) disk_errno = errno;
    return disk_ok;
  });
  // Tested before head: a failed write stops the stream from inside, and the cause to report is
  // the disk, not the network.
  if (!disk_ok) {
    warn(fmt::format("tunnel: cloudflared {} could not be written: {}", pin.tag, std::strerror(disk_errno)));
    return std::nullopt;
  }
  if (!head) {
    warn(fmt::format("tunnel: the download of cloudflared {} failed: {}", pin.tag, head.error().text()));
    return std::nullopt;
  }
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256_final(&state, digest.data());
  return std::pair{hex(digest.data(), digest.size()), size};
}

// Installs in a fixed order: part file, digest, size, mode, sync, rename, marker. A failure before
// the rename removes the part file and the folders made here, so an earlier program in that place
// stays as it was.
std::optional<fs::path> download(const fs::path& own, const Pin& pin) {
  MadeFolders made(own);
  std::error_code ec;
  fs::create_directories(own, ec);
  if (ec) {
    warn(fmt::format("tunnel: cloudflared could not be installed: {}", ec.message()));
    made.undo();
    return std::nullopt;
  }
  const fs::path part = own / kPartFile;
  const fs::path program = own / kProgram;
  // Written only by us: a leftover of a broken run goes, and nothing is
  // executable until the digest has been checked.
  ::unlink(part.c_str());
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    warn(fmt::format("tunnel: cloudflared could not be installed: {}", std::strerror(errno)));
    made.undo();
    return std::nullopt;
  }
  // Closes fd, so it may serve only while the descriptor is open; the steps from close onwards
  // clean up by themselves, since a second close could hit a descriptor opened elsewhere
  // meanwhile.
  const auto fail = [&](std::string text) -> std::optional<fs::path> {
    ::close(fd);
    ::unlink(part.c_str());
    made.undo();
    warn(text);
    return std::nullopt;
  };

  say(fmt::format("tunnel: downloading cloudflared {}", pin.tag));
  const auto got = download_to(pin, fd);
  if (!got) return fail(fmt::format("tunnel: cloudflared {} is not installed", pin.tag));
  const auto& [digest, size] = *got;
  // Compared as text, so the pinned digest must be in lower-case hex, as hex writes it.
  if (digest != pin.digest) {
    return fail(fmt::format("tunnel: the downloaded cloudflared {} does not match its pinned digest; nothing is installed",
                            pin.tag));
  }
  if (size < kSizeFloor) {
    return fail(fmt::format("tunnel: the downloaded cloudflared {} has only {} bytes; nothing is installed", pin.tag,
                            size));
  }
  (void)::fchmod(fd, 0755);  // a refused mode change does not stop the install
  // The data reaches the disk before the rename, so that a crash does not leave the program's name
  // on a half-written file.
  if (::fsync(fd) != 0) return fail(fmt::format("tunnel: cloudflared could not be installed: {}", std::strerror(errno)));
  if (::close(fd) != 0) {
    ::unlink(part.c_str());
    made.undo();
    warn(fmt::format("tunnel: cloudflared could not be installed: {}", std::strerror(errno)));
    return std::nullopt;
  }
  if (::rename(part.c_str(), program.c_str()) != 0) {
    // unlink and undo may change errno, so it is kept for the message.
    const int e = errno;
    ::unlink(part.c_str());
    made.undo();
    warn(fmt::format("tunnel: cloudflared could not be installed: {}", std::strerror(e)));
    return std::nullopt;
  }
  // The program is already in place here, so the folders stay; without a marker own_download does
  // not report it.
  if (!replace_file(own / kMarker, marker_line(pin.tag, pin.digest))) {
    warn(fmt::format("tunnel: the marker of cloudflared {} could not be written: {}", pin.tag, std::strerror(errno)));
    return std::nullopt;
  }
  say(fmt::format("tunnel: cloudflared {} downloaded, checked and installed", pin.tag));
  return program;
}

std::mutex& download_lock() {
  static std::mutex m;
  return m;
}

}  // namespace

// The first variable that is set decides: if HOME holds a relative path, USERPROFILE is not tried.
std::optional<fs::path> own_dir() {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    const char* v = std::getenv(name);
    if (v == nullptr) continue;
    const fs::path home(v);
    // An empty or relative home would put the program below the working folder.
    if (!home.is_absolute()) return std::nullopt;
    return home / ".kelvara" / "bin";
  }
  return std::nullopt;
}

std::optional<fs::path> find_cloudflared_for(const std::optional<fs::path>& running) {
  // A named path that is no file is passed over, and the search goes on as if the flag were
  // absent.
  if (auto named = flag_now(ruvo_cfg::flags::RUVO_CLOUDFLARED); named && existing_file(fs::path(*named))) {
    return fs::path(*named);
  }
  const auto own = own_download();
  // With this flag only the own copy counts, and the answer is empty if there is none.
  if (flag_now(ruvo_cfg::flags::RUVO_CLOUDFLARED_OWN)) return own;
  std::vector<fs::path> folders;
  if (running && running->has_parent_path()) {
    folders.push_back(running->parent_path());
    folders.push_back(running->parent_path() / "tools");
  }
  for (fs::path& p : path_folders()) folders.push_back(std::move(p));
  for (const char* p : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"}) folders.emplace_back(p);
  for (const fs::path& folder : folders) {
    if (existing_file(folder / kProgram)) return folder / kProgram;
  }
  return own;
}

std::optional<fs::path> find_cloudflared() { return find_cloudflared_for(ruvo_cfg::running_program()); }

std::optional<fs::path> ensure_cloudflared_for(const std::optional<fs::path>& running) {
  // The first search runs without the lock, so a caller whose program is already there does not
  // wait for another's download.
  if (auto found = find_cloudflared_for(running)) return found;
  std::lock_guard hold(download_lock());
  // Another caller may have finished a download while this one waited.
  if (auto found = find_cloudflared_for(running)) return found;
  const auto own = own_dir();
  if (!own) {
    warn("tunnel: cloudflared is not downloaded: there is no home folder");
    return std::nullopt;
  }
  const auto table = ruvo_cfg::endpoints::current();
  // A SHA-256 digest is 32 bytes, 64 characters in hex; any other length means there is nothing to
  // check a download against, so none is started.
  if (table->tunnel_sha256.size() != 64) {
    warn(fmt::format("tunnel: cloudflared is not downloaded: no digest is pinned for release {}", table->tunnel_release));
    return std::nullopt;
  }
  const Pin pin{table->tunnel_release, table->tunnel_sha256,
                ruvo_cfg::endpoints::tunnel_download_address(*table, kAsset)};
  return download(*own, pin);
}

std::optional<fs::path> ensure_cloudflared() { return ensure_cloudflared_for(ruvo_cfg::running_program()); }

// One line of tag, asset and digest, parted by blanks and ended by a line break.
std::string marker_line(std::string_view tag, std::string_view digest) {
  return fmt::format("{} {} {}\n", tag, kAsset, digest);
}

}  // namespace ruvo_net::tunnel
