/*
 * Reads a game log to find out whether its last session crashed or was disconnected, and builds
 * the text of a crash report. crash_of decodes the last part of the log, cuts out the last session
 * and looks for the crash line; then it streams the whole file for context lines, which may lie
 * long before that part. The lines are views into the decoded text, so that string has to outlive
 * them. disconnect_of shares the first steps, while died_compiling_on_vulkan judges a log tail
 * handed to it.
 */
#include "ruvo_launcher_lib/drives/crash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "ruvo_cfg/codepage.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/drives/redact.hpp"

namespace ruvo_launcher_lib::crash {

namespace {

constexpr std::string_view kSessionStart = "starting the game:";
constexpr std::string_view kSaferGraphics = "starting again with safer graphics";
constexpr std::string_view kDeviceLost = "the graphics device was lost";
constexpr std::string_view kGameEnds = "game ends";
constexpr std::string_view kStoppedOnError = "the game stopped on an error";
constexpr std::string_view kError = " ERROR ";
constexpr std::array<std::string_view, 3> kNotFatal = {"the game goes on", "left out", "could not be recorded"};
constexpr std::string_view kDisconnected = "LAN: disconnected from the server: ";
// Every context phrase begins with "]", which lets the scan of a whole log
// look only at the bytes after each "]".
constexpr std::array<std::string_view, 4> kContext = {"] system: ", "] graphics adapter: ",
                                                      "] opening graphics device: ", "] command line: "};
// The length of "] opening graphics device: ". It has to grow with any longer phrase in kContext,
// or context_lines would miss that phrase where it is split between two chunks.
constexpr std::size_t kLongestContext = 27;
constexpr std::size_t kEndLines = 150;
constexpr std::size_t kMaxWhat = 600;
constexpr std::size_t kMaxReason = 300;
constexpr std::size_t kChunk = 1 << 20;

bool has(std::string_view line, std::string_view phrase) { return line.find(phrase) != std::string_view::npos; }
bool blank(std::string_view s) { return ruvo_cfg::trim(s).empty(); }

// Owns the descriptor and cannot be copied, so it is closed once. A failed open leaves -1, which
// read_window turns into no result.
class Fd {
 public:
  explicit Fd(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

// Up to `max` bytes from `offset` on (fewer at the end of the file); none on a
// read error.
std::optional<std::string> read_at(int fd, off_t offset, std::size_t max) {
  std::string out(max, '\0');
  std::size_t got = 0;
  while (got < max) {
    // A read may bring fewer bytes than asked for, so the loop goes on until max bytes or the end
    // of the file. pread leaves the file offset where it was.
    const ssize_t n = ::pread(fd, out.data() + got, max - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

// The last kWindowBytes of the log, decoded; none when it cannot be read.
std::optional<std::string> read_window(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
  const off_t size = st.st_size;
  // In a log longer than the window, this can fall in the middle of a line, so the first line may
  // be a fragment.
  const off_t from = size > static_cast<off_t>(kWindowBytes) ? size - static_cast<off_t>(kWindowBytes) : 0;
  auto bytes = read_at(fd, from, kWindowBytes);
  if (!bytes) return std::nullopt;
  return ruvo_cfg::codepage::decode_as(ruvo_cfg::CodePage::Utf8, *bytes);
}

// Lines split at LF, a CR before the LF dropped, no empty line after a last LF.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

// Searches from the end, so the latest start wins. When no start is in the window, as in a session
// with a very long log, the whole window counts as the session.
std::size_t session_start(const std::vector<std::string_view>& lines) {
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (has(lines[i], kSessionStart)) return i;
  }
  return 0;
}

// The first `n` characters (Unicode scalar values) of valid UTF-8.
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes are not counted, so the cut falls before the first byte of a character.
    // For "aéb" and n = 2, the count reaches 2 at byte 3, and the result is "aé".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count == n) return std::string(text.substr(0, i));
    ++count;
  }
  return std::string(text);
}

std::string join(const std::vector<std::string_view>& lines, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (i > from) out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

// An error line is no crash when it also holds one of the kNotFatal phrases, but the
// stopped-on-error phrase counts whatever else the line says.
bool crash_phrase(std::string_view line) {
  if (has(line, kStoppedOnError)) return true;
  if (!has(line, kError)) return false;
  return std::none_of(kNotFatal.begin(), kNotFatal.end(), [&](std::string_view p) { return has(line, p); });
}

// The order of the checks matters. A lost graphics device counts even when the game then ended in
// the normal way; otherwise a "game ends" line rules out a crash, whatever errors were logged.
// Only after that is the last crash phrase taken.
std::optional<std::size_t> crash_line(const std::vector<std::string_view>& session) {
  for (std::size_t i = session.size(); i-- > 0;) {
    if (has(session[i], kDeviceLost)) return i;
  }
  if (std::any_of(session.begin(), session.end(), [](std::string_view l) { return has(l, kGameEnds); })) {
    return std::nullopt;
  }
  for (std::size_t i = session.size(); i-- > 0;) {
    if (crash_phrase(session[i])) return i;
  }
  return std::nullopt;
}

// Drops the log prefix up to the first "] " and joins up to six following lines, as a message can
// span several. "[12:00:01 ERROR app] boom" followed by "  at load" gives "boom at load". A blank
// line, one starting with "0:" or one starting with "[" ends the message.
std::string message_of(const std::vector<std::string_view>& session, std::size_t at) {
  std::string_view head = session[at];
  if (const std::size_t mark = head.find("] "); mark != std::string_view::npos) head.remove_prefix(mark + 2);
  std::string message(ruvo_cfg::trim(head));
  for (std::size_t i = at + 1; i < session.size() && i <= at + 6; ++i) {
    const std::string_view line = session[i];
    if (blank(line) || ruvo_cfg::trim_start(line).starts_with("0:") || line.starts_with('[')) break;
    message.push_back(' ');
    message.append(ruvo_cfg::trim(line));
  }
  return message;
}

// Holds file offsets instead of text, so that a line of any length costs the same while streaming.
struct Span {
  off_t begin = 0;
  off_t end = 0;  // before the LF
  bool found = false;
};

// The last line of the whole log holding each context phrase, found by
// streaming the file so that memory stays bounded whatever its size. Each
// line is then read back, at most kWindowBytes of it.
std::optional<std::vector<std::string>> context_lines(int fd) {
  std::array<Span, kContext.size()> last{};
  // At most kLongestContext - 1 bytes are carried over from one round to the next, so a read of
  // kChunk bytes fits behind them.
  std::string buf(kChunk + kLongestContext, '\0');
  std::size_t have = 0;
  off_t base = 0;        // file offset of buf[0]
  off_t line_begin = 0;  // file offset where the current line began
  unsigned in_line = 0;  // bit i: the current line holds phrase i
  bool eof = false;
  // Only at its end is a line's full extent known, so the phrases found in it are noted in in_line
  // until then. A later line replaces an earlier one with the same phrase.
  const auto end_line = [&](off_t end) {
    for (std::size_t i = 0; i < kContext.size(); ++i) {
      if ((in_line & (1U << i)) != 0) last[i] = Span{line_begin, end, true};
    }
    in_line = 0;
  };
  while (!eof) {
    const ssize_t n = ::read(fd, buf.data() + have, kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    // The round that reads nothing still runs the scan below, this time over the bytes held back
    // before.
    eof = n == 0;
    have += static_cast<std::size_t>(n);
    // A phrase is tried only where it fits in what was read; the rest waits
    // for the next chunk unless the file has ended.
    const std::size_t limit = eof ? have : (have >= kLongestContext ? have - (kLongestContext - 1) : 0);
    std::size_t pos = 0;
    while (pos < limit) {
      const char* data = buf.data();
      const void* nl = std::memchr(data + pos, '\n', limit - pos);
      const std::size_t seg_end = nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - data) : limit;
      for (std::size_t p = pos; p < seg_end;) {
        const void* br = std::memchr(data + p, ']', seg_end - p);
        if (br == nullptr) break;
        p = static_cast<std::size_t>(static_cast<const char*>(br) - data);
        for (std::size_t i = 0; i < kContext.size(); ++i) {
          const std::string_view phrase = kContext[i];
          // The comparison may look past seg_end but not past the bytes held. No phrase contains a
          // line feed, so a match cannot reach into the next line.
          if (have - p >= phrase.size() && std::memcmp(data + p, phrase.data(), phrase.size()) == 0) in_line |= 1U << i;
        }
        ++p;
      }
      if (nl != nullptr) {
        end_line(base + static_cast<off_t>(seg_end));
        line_begin = base + static_cast<off_t>(seg_end) + 1;
        pos = seg_end + 1;
      } else {
        pos = seg_end;
      }
    }
    // Moves the unscanned bytes to the front and advances base with them, so buf[0] stays at file
    // offset base. With 100 bytes held before the end of the file, limit is 74: positions 0 to 73
    // were tried, each with at least 27 bytes to compare, and 26 bytes move.
    std::memmove(buf.data(), buf.data() + pos, have - pos);
    base += static_cast<off_t>(pos);
    have -= pos;
  }
  // A last line without a line feed is still open here; after a final line feed, both sides are
  // equal and nothing is added.
  if (base + static_cast<off_t>(have) > line_begin) end_line(base + static_cast<off_t>(have));

  std::vector<std::string> out;
  for (const Span& s : last) {
    if (!s.found) continue;
    const auto size = static_cast<std::size_t>(s.end - s.begin);
    auto bytes = read_at(fd, s.begin, std::min(size, kWindowBytes));
    if (!bytes) return std::nullopt;
    // Only a line read in full ends at its own CR; in one cut at kWindowBytes, the last byte lies
    // inside the line.
    if (bytes->size() == size && !bytes->empty() && bytes->back() == '\r') bytes->pop_back();
    out.push_back(ruvo_cfg::codepage::decode_as(ruvo_cfg::CodePage::Utf8, *bytes));
  }
  return out;
}

}  // namespace

std::optional<Crash> crash_of(const std::filesystem::path& log) {
  const Fd fd(log);
  const auto window = read_window(fd.get());
  if (!window) return std::nullopt;
  const std::vector<std::string_view> lines = lines_of(*window);
  const std::vector<std::string_view> session(lines.begin() + static_cast<std::ptrdiff_t>(session_start(lines)),
                                              lines.end());
  // A session in which the game was started again with safer graphics gives no crash, even if it
  // holds a device-lost line.
  if (std::any_of(session.begin(), session.end(), [](std::string_view l) { return has(l, kSaferGraphics); })) {
    return std::nullopt;
  }
  const auto at = crash_line(session);
  if (!at) return std::nullopt;
  const std::string message = message_of(session, *at);

  // context_lines reads on from the file offset, so it has to stand at the beginning of the log.
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) return std::nullopt;
  const auto context = context_lines(fd.get());
  if (!context) return std::nullopt;
  std::string tail;
  for (const std::string& c : *context) {
    tail.append(c);
    tail.push_back('\n');
  }
  if (!context->empty()) {
    tail.append(kGap);
    tail.push_back('\n');
  }
  // Taken from the whole window, not just the session, so lines from before the start may be
  // included. With 200 lines, it begins at index 50.
  tail.append(join(lines, lines.size() > kEndLines ? lines.size() - kEndLines : 0));
  // The message is redacted before it is cut to kMaxWhat characters; cutting first could leave
  // half of something that redact would no longer recognise.
  return Crash{first_chars(redact(message), kMaxWhat), redact(tail)};
}

std::optional<std::string> disconnect_of(const std::filesystem::path& log) {
  const Fd fd(log);
  const auto window = read_window(fd.get());
  if (!window) return std::nullopt;
  const std::vector<std::string_view> lines = lines_of(*window);
  if (lines.empty()) return std::nullopt;
  const std::size_t start = session_start(lines);
  // Goes backwards and stops at the session start, so the latest disconnect wins and those of
  // earlier sessions are ignored.
  for (std::size_t i = lines.size(); i-- > start;) {
    const std::size_t at = lines[i].find(kDisconnected);
    if (at == std::string_view::npos) continue;
    const std::string_view reason = ruvo_cfg::trim(lines[i].substr(at + kDisconnected.size()));
    if (reason.empty()) return std::string("sent away by the host");
    return first_chars(reason, kMaxReason);
  }
  return std::nullopt;
}

// Both signs are needed: the last line that is not blank names a compiling step, which means
// nothing was logged after it, and some line of the tail names Vulkan. A blank tail leaves the
// last line empty and gives false.
bool died_compiling_on_vulkan(std::string_view tail) {
  const std::vector<std::string_view> lines = lines_of(tail);
  std::string_view last;
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (!blank(lines[i])) {
      last = lines[i];
      break;
    }
  }
  constexpr std::array<std::string_view, 4> kCompiling = {"renderer: compiling", "cloud noise made",
                                                          "opening graphics device", "compiling renderer pipelines"};
  const bool compiling =
      std::any_of(kCompiling.begin(), kCompiling.end(), [&](std::string_view p) { return has(last, p); });
  // Renderer and device lines must hold "(Vulkan" in exactly this spelling, while a "graphics: "
  // line may name it in any letter case.
  const auto vulkan = [](std::string_view l) {
    if ((has(l, "renderer: ") || has(l, "opening graphics device")) && has(l, "(Vulkan")) return true;
    if (!has(l, "graphics: ")) return false;
    std::string upper(l);
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return has(upper, "VULKAN");
  };
  return compiling && std::any_of(lines.begin(), lines.end(), vulkan);
}

}  // namespace ruvo_launcher_lib::crash
