// The release archive's download: into a partial file beside the archive,
// hashed while it is written, resumed with a Range after each break-off, and
// renamed to the archive only once its size and digest are right.
#include <fcntl.h>
#include <curl/curl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "ruvo_cfg/log.hpp"
#include "ruvo_platform/agent.hpp"
#include "ruvo_platform/updater/install.hpp"
#include "ruvo_platform/updater/resume.hpp"
#include "updater/publish.hpp"

namespace ruvo_platform::updater {

namespace fs = std::filesystem;
using ruvo_cfg::Error;

namespace {

constexpr std::size_t kChunk = 256 * 1024;

fs::path with_extension(const fs::path& archive, const char* ext) {
  fs::path p = archive;
  // Replaces only the last extension: "a.tar.gz" becomes "a.tar.part".
  p.replace_extension(ext);
  return p;
}

// Accepts a whole decimal number with at most one leading plus: "+12" gives 12, while "", "-5",
// "12a" and a value beyond 64 bits give nothing.
std::optional<std::uint64_t> read_count(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string hex_of(const unsigned char* digest, std::size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    // High half first, so the byte 0xA3 becomes "a3".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string finish(crypto_hash_sha256_state& state) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  // Finalizing uses the state up; it must be initialized again before more data is hashed.
  crypto_hash_sha256_final(&state, digest);
  return hex_of(digest, sizeof digest);
}

// Ignores the case of A to Z, since hex_of() writes lower case and a listed digest may not.
bool same_hex(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

Error os_error(int code, const fs::path& path) {
  return Error{fmt::format("{}: {}", path.filename().string(), std::generic_category().message(code))};
}

// The partial file: written through a 256 KiB buffer, hashed as it is fed.
class Partial {
 public:
  explicit Partial(fs::path path) : path_(std::move(path)) { buffer_.reserve(kChunk); }
  // Closes without flushing: bytes still in the buffer are lost and the file stays on disk. Only
  // discard() removes it.
  ~Partial() {
    if (fd_ >= 0) ::close(fd_);
  }
  Partial(const Partial&) = delete;
  Partial& operator=(const Partial&) = delete;

  // Empty, never through a link, and a fresh digest.
  ruvo_cfg::Result<void> restart() {
    // Digest, buffer and file have to go back to zero together, or the digest would cover bytes
    // the file no longer holds.
    crypto_hash_sha256_init(&sha_);
    buffer_.clear();
    if (fd_ < 0) {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd_ < 0) return tl::unexpected(os_error(errno, path_));
      return {};
    }
    // Truncating does not move the write position; without the seek the next write would leave a
    // gap of zeros at the start.
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
      error_ = errno;
      return tl::unexpected(os_error(error_, path_));
    }
    return {};
  }
  // Closes and removes the file this download made.
  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
  }
  bool add(std::string_view bytes) {
    // Hashed when fed, not when written, so the digest runs ahead of the file until the buffer is
    // flushed. False means that a flush failed and error() holds the reason.
    crypto_hash_sha256_update(&sha_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return buffer_.size() < kChunk || flush();
  }
  bool flush() {
    std::size_t at = 0;
    while (at < buffer_.size()) {
      // write() may take only part of the buffer, so the loop goes on from where it stopped.
      const ssize_t n = ::write(fd_, buffer_.data() + at, buffer_.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write of 0 bytes may leave errno at 0; EIO keeps error() nonzero, which is how
        // download() notices the failure.
        error_ = errno != 0 ? errno : EIO;
        return false;
      }
      at += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return true;
  }
  ruvo_cfg::Result<void> close() {
    const bool flushed = flush();
    const int rc = ::close(fd_);
    // Cleared whether or not the flush or the close succeeded, so the destructor does not close
    // the descriptor again. A flush error takes precedence over a close error.
    fd_ = -1;
    if (!flushed) return tl::unexpected(os_error(error_, path_));
    if (rc != 0) return tl::unexpected(os_error(errno, path_));
    return {};
  }
  [[nodiscard]] int error() const { return error_; }
  // Call it once per restart(), as it finalizes the state. close() leaves the digest alone, so it
  // can be asked for afterwards.
  std::string digest() { return finish(sha_); }

 private:
  fs::path path_;
  int fd_ = -1;
  int error_ = 0;
  std::vector<char> buffer_;
  crypto_hash_sha256_state sha_{};
};

void wait_for(const Hooks& hooks, std::chrono::seconds s) {
  if (hooks.wait) {
    hooks.wait(s);
  } else if (s.count() > 0) {
    std::this_thread::sleep_for(s);
  }
}

bool retried(const http::Failure& f) {
  using K = http::Failure::Kind;
  if (f.kind == K::status) return f.status == 429 || f.status >= 500;
  return f.kind == K::name_lookup || f.kind == K::no_connection || f.kind == K::timed_out || f.kind == K::broken;
}

// An answer whose body ended before its announced length.
bool answered_short(const http::Failure& f) {
  // Recognized by its text: kind_name is compared with libcurl's own message for a partial
  // transfer.
  return f.kind == http::Failure::Kind::broken && f.kind_name == curl_easy_strerror(CURLE_PARTIAL_FILE);
}

}  // namespace

// Trusts the archive on the strength of the ".checked" record beside it, which holds the byte
// count, a space and the digest, or "-" when the release listed none. It reads the archive itself
// only in that last case.
bool downloaded(const Release& release) {
  const fs::path archive = download_dir() / release.asset_name;
  std::error_code ec;
  const std::uint64_t s = fs::is_regular_file(archive, ec) ? fs::file_size(archive, ec) : 0;
  if (ec || s == 0) return false;
  std::string t;
  {
    const int fd = ::open(with_extension(archive, ".checked").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char buf[256];
      ssize_t n = 0;
      while ((n = ::read(fd, buf, sizeof buf)) > 0 && t.size() < 4096) t.append(buf, static_cast<std::size_t>(n));
      ::close(fd);
    }
  }
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!t.empty() && blank(t.back())) t.pop_back();
  std::size_t lead = 0;
  while (lead < t.size() && blank(t[lead])) ++lead;
  t.erase(0, lead);
  const std::size_t space = t.find(' ');
  // A missing or unreadable record leaves the text empty and ends here too, so the archive counts
  // as not downloaded.
  if (space == std::string::npos) return false;
  const auto count = read_count(std::string_view(t).substr(0, space));
  const std::string digest = t.substr(space + 1);
  // The recorded count must equal the size on disk, and also the listed size unless that is 0.
  if (!count || *count != s || (release.size != 0 && release.size != s)) return false;
  if (!release.sha256) return true;
  if (digest == *release.sha256) return true;
  if (digest != "-") return false;
  // The record says "-", but the release now lists a digest, so the archive is hashed to settle
  // it.
  const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  crypto_hash_sha256_state sha;
  crypto_hash_sha256_init(&sha);
  std::vector<unsigned char> buf(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    crypto_hash_sha256_update(&sha, buf.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return same_hex(finish(sha), *release.sha256);
}

ruvo_cfg::Result<void> download(const Release& release, SharedStatus& status, const Hooks& hooks) {
  // Without a size nothing bounds what the server sends.
  if (release.size == 0) return tl::unexpected(Error{"the release lists no size for its archive"});
  const fs::path archive = download_dir() / release.asset_name;
  const fs::path partial_path = with_extension(archive, ".part");
  std::error_code ec;
  // Looks at the entry itself and not at a link's target, so only a real file can count as another
  // download.
  const auto kind = fs::symlink_status(partial_path, ec).type();
  if (kind == fs::file_type::regular) {
    const auto changed = fs::last_write_time(partial_path, ec);
    const auto now = hooks.now ? hooks.now() : fs::file_time_type::clock::now();
    // A partial file written 5 seconds ago refuses this download; one 20 seconds old is taken as
    // abandoned and overwritten. A time in the future is ignored, so a clock set back does not
    // block downloads.
    if (!ec && changed <= now && now - changed < std::chrono::seconds(15)) {
      return tl::unexpected(
          Error{fmt::format("another download of Kelvara {} is under way; try again in a moment", release.version)});
    }
  }
  // Removed before any byte arrives: if the process ended between the rename and the new record,
  // the old record would otherwise speak for the new archive.
  fs::remove(with_extension(archive, ".checked"), ec);
  Partial p(partial_path);
  if (auto r = p.restart(); !r) return r;
  const auto clock = [&] { return hooks.clock ? hooks.clock() : Resume::Clock::now(); };
  Resume resume(release.size, clock(), Resume::limit_for(release.size));
  const auto report = [&] {
    // The larger of the two keeps the reported total from falling below the bytes already done.
    install_detail::publish(status, hooks,
                            Status::Downloading{release, resume.done(), std::max(resume.expected(), resume.done())});
  };
  // A write that failed (a full disk, say) leaves no partial file behind to
  // keep the disk full.
  const auto write_failed = [&](int code) {
    p.discard();
    return tl::unexpected(os_error(code, partial_path));
  };

  if (release.asset_url.starts_with("file://")) {
    // A description fetched from a server may not point the download at a file on this machine.
    if (!hooks.local_description) {
      return tl::unexpected(Error{"the release names a local file, but its description did not come from one"});
    }
    const fs::path source = release.asset_url.substr(7);
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return tl::unexpected(os_error(errno, source));
    std::uint64_t expected = release.size;
    struct stat st {};
    // The size on disk replaces the listed one as the length to expect; the listed size remains
    // when fstat() fails.
    if (::fstat(fd, &st) == 0) expected = static_cast<std::uint64_t>(st.st_size);
    resume.begin();
    // Presented as a complete 200 answer, so a local copy goes through the same Resume accounting
    // as a network one.
    resume.head(200, expected);
    std::vector<char> buf(kChunk);
    bool failed = false;
    bool stopped = false;
    for (;;) {
      const ssize_t n = ::read(fd, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed = n < 0;
        break;
      }
      if (!p.add(std::string_view(buf.data(), static_cast<std::size_t>(n)))) break;
      stopped = !resume.add(static_cast<std::uint64_t>(n), clock());
      report();
      if (stopped) break;
    }
    ::close(fd);
    // A failed write also ends the loop early, so it is tested before the short-file message,
    // which would hide the real cause.
    if (p.error() != 0) return write_failed(p.error());
    if (resume.failure()) return tl::unexpected(Error{*resume.failure()});
    if (failed || resume.done() < expected) {
      return tl::unexpected(Error{fmt::format("the file ended at {} of {} bytes", resume.done(), expected)});
    }
    if (resume.end(false, clock()) != Resume::Next::complete) return tl::unexpected(Error{*resume.failure()});
  } else {
    // Each pass fetches one body, from the start or from where the last one broke off. The inner
    // loop makes up to three tries to get an answer at all; resume.end() decides whether another
    // pass follows.
    for (;;) {
      resume.begin();
      bool head_seen = false;
      std::optional<http::Failure> failure;
      for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
          ruvo_cfg::log::info("update", fmt::format("update: downloading: {} - trying again", short_error(*failure)));
          wait_for(hooks, std::chrono::seconds(attempt == 1 ? 3 : 10));
        }
        http::Request request;
        request.url = release.asset_url;
        request.headers.emplace_back("Accept: application/octet-stream");
        // With 1000 bytes already counted this asks for "bytes=1000-", everything from offset 1000
        // on.
        if (resume.from() > 0) request.headers.push_back(fmt::format("Range: bytes={}-", resume.from()));
        head_seen = false;
        int restart_error = 0;
        const auto on_head = [&](const http::Head& head) {
          head_seen = true;
          const auto length = head.header("Content-Length");
          // True means the body starts from the first byte again, so what was written and hashed
          // so far has to go before the first chunk arrives.
          if (resume.head(head.status, length ? read_count(*length) : std::nullopt)) {
            ruvo_cfg::log::info("update", fmt::format("update {}: the server does not continue a download; starting over",
                                                      release.version));
            if (auto r = p.restart(); !r) {
              // The callback can only return false, so the cause is carried out in this variable
              // and turned into an error after stream() returns.
              restart_error = p.error() != 0 ? p.error() : EIO;
              return false;
            }
          }
          return true;
        };
        const auto on_chunk = [&](std::string_view chunk) {
          if (!p.add(chunk)) return false;
          const bool go_on = resume.add(chunk.size(), clock());
          report();
          return go_on;
        };
        auto result = agent().stream(request, on_chunk, on_head);
        // These three come before the stream's own result, so a stop that a callback asked for is
        // reported with its cause and not as a connection failure.
        if (restart_error != 0) return write_failed(restart_error);
        if (p.error() != 0) return write_failed(p.error());
        if (resume.failure()) return tl::unexpected(Error{*resume.failure()});
        if (result) {
          failure.reset();
          break;
        }
        failure = result.error();
        // The body broke off (maybe before its first byte): a break-off, not a failed request.
        if (head_seen || answered_short(*failure)) break;
        // Reached only when no answer began: an error that waiting will not cure, or the third
        // try, ends the download.
        if (!retried(*failure) || attempt == 2) return tl::unexpected(Error{short_error(*failure)});
      }
      const Resume::Next next = resume.end(failure.has_value(), clock());
      if (next == Resume::Next::complete) break;
      if (next == Resume::Next::fail) return tl::unexpected(Error{*resume.failure()});
      ruvo_cfg::log::info("update", fmt::format("update {}: the download broke off at {} of {} bytes ({}) - going on",
                                                release.version, resume.done(), resume.expected(),
                                                failure ? short_error(*failure) : std::string("the body ended early")));
      // Brings a full disk to light before the pause and the next request, not after them.
      if (!p.flush()) return write_failed(p.error());
      wait_for(hooks, std::chrono::seconds(2));
    }
  }

  if (auto r = p.close(); !r) {
    p.discard();
    return r;
  }
  const std::uint64_t done = resume.done();
  std::string computed = "-";
  if (release.sha256) {
    // Covers all bytes fed since the last restart(), across every resumed part.
    computed = p.digest();
    if (!same_hex(computed, *release.sha256)) {
      // Without this, trying again at once would find a fresh partial file and be refused as a
      // second download.
      fs::remove(partial_path, ec);
      return tl::unexpected(Error{
          fmt::format("the downloaded file is damaged (SHA-256 {}, GitHub lists {})", computed, *release.sha256)});
    }
  }
  // Both names are in the same directory, so the archive appears in one step and only when
  // complete. The record is written after it; if that fails, downloaded() answers false and the
  // archive is fetched again.
  if (::rename(partial_path.c_str(), archive.c_str()) != 0) return tl::unexpected(os_error(errno, archive));
  (void)recovery::write_atomic(with_extension(archive, ".checked"), fmt::format("{} {}", done, computed));
  ruvo_cfg::log::info("update", fmt::format("update {}: downloaded {}", release.version, archive.string()));
  return {};
}

}  // namespace ruvo_platform::updater
