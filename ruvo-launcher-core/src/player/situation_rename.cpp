// A save slot renamed: its "[name]" line rewritten and marked as the player's
// choice, the whole file replaced in one rename with its old modification
// time, so the slot keeps its place in the list.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/write_all.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/player/situations.hpp"

namespace ruvo_launcher_lib::situations {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kChosenMarker = "[kelvara_name_chosen]";

// C0 and C1 controls and DEL; C1 controls are U+0080..U+009F, C2 80..C2 9F in UTF-8.
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

void put_unit(std::string& out, char32_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

// UTF-8 (as the decoder gives it) as UTF-16LE; a byte that starts no valid
// sequence becomes U+FFFD.
void append_utf16le_text(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (b0 < 0x80) {
      length = 1;
      c = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
      c = b0 & 0x1F;
      least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      c = b0 & 0x0F;
      least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      c = b0 & 0x07;
      least = 0x10000;
    }
    bool ok = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      ok = (b & 0xC0) == 0x80;
      c = (c << 6) | (b & 0x3F);
    }
    if (!ok || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      put_unit(out, 0xFFFD);
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      put_unit(out, 0xD800 + ((c - 0x10000) >> 10));
      put_unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put_unit(out, c);
    }
    i += length;
  }
}

bool is_keyword_line(std::string_view line, std::string_view keyword) {
  return ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(line), keyword);
}

// The lines with the new name and the marker in place.
std::vector<std::string> renamed_lines(const ruvo_cfg::Lines& old, std::string_view name) {
  std::vector<std::string> lines(old.begin(), old.end());
  std::size_t marker_at = 0;
  const auto found = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& l) { return is_keyword_line(l, "[name]"); });
  if (found == lines.end()) {
    lines.insert(lines.begin(), {"[name]", std::string(name), ""});
    marker_at = 2;
  } else {
    const auto at = static_cast<std::size_t>(found - lines.begin());
    if (at + 1 < lines.size()) {
      lines[at + 1] = std::string(name);
    } else {
      lines.emplace_back(name);
    }
    marker_at = at + 2;
  }
  const bool marked =
      std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return is_keyword_line(l, kChosenMarker); });
  if (!marked) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(marker_at), std::string(kChosenMarker));
  return lines;
}

ruvo_cfg::Error rename_error(const fs::path& path, int errnum) {
  return ruvo_cfg::os_error(errnum).context(path.string());
}

// The bytes to a temporary file beside `target` that carries `modified`, then
// renamed over it; on failure the temporary file goes and `target` stays.
ruvo_cfg::Result<void> replace_keeping_time(const fs::path& target, std::string_view bytes,
                                            const struct timespec& modified) {
  fs::path temporary = target;
  temporary.replace_extension("rsn.renaming");
  ::unlink(temporary.c_str());  // what a broken rename left behind
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return ruvo_cfg::fail(rename_error(temporary, errno));
  const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
  bool done = ruvo_cfg::write_all(fd, bytes).has_value() && ::futimens(fd, times) == 0 && ::fsync(fd) == 0;
  int failure = done ? 0 : errno;
  if (::close(fd) != 0 && done) {
    done = false;
    failure = errno;
  }
  if (done && ::rename(temporary.c_str(), target.c_str()) != 0) {
    done = false;
    failure = errno;
  }
  if (!done) {
    ::unlink(temporary.c_str());
    return ruvo_cfg::fail(rename_error(temporary, failure));
  }
  return {};
}

}  // namespace

ruvo_cfg::Result<bool> rename_situation(std::string_view map, const fs::path& file, std::string_view asked) {
  const std::string_view name = ruvo_cfg::trim(asked);
  if (name.empty() || has_control_character(name)) return false;
  const std::optional<SavedSituation> entry = listed(map, file);
  if (!entry || !entry->slot) return false;
  const fs::path& path = entry->file;

  auto bytes = ruvo_cfg::vfs::read(path);
  if (!bytes) return ruvo_cfg::fail(bytes.error().context(fmt::format("reading {}", path.string())));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ruvo_cfg::fail(rename_error(path, errno));

  const std::string text = ruvo_cfg::decode_text(*bytes);
  const bool ended_with_break = !text.empty() && (text.back() == '\n' || text.back() == '\r');
  const std::vector<std::string> lines = renamed_lines(ruvo_cfg::split_lines(text), name);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += "\r\n";
    joined += lines[i];
  }
  if (ended_with_break) joined += "\r\n";

  std::string encoded;
  if (bytes->size() > 2 && bytes->compare(0, 3, "\xEF\xBB\xBF") == 0) {
    encoded = "\xEF\xBB\xBF" + joined;
  } else {
    // A legacy code page cannot be trusted to hold the new name.
    encoded = "\xFF\xFE";
    append_utf16le_text(encoded, joined);
  }
  if (auto replaced = replace_keeping_time(path, encoded, st.st_mtim); !replaced) {
    return ruvo_cfg::fail(replaced.error());
  }
  return true;
}

}  // namespace ruvo_launcher_lib::situations
