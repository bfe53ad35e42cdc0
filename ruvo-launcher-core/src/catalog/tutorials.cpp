/*
 * Reads the numbered lesson pages from the game's Tutorials folder and turns their HTML into a
 * title and plain text. For each number, tutorials settles on the first language that has a page,
 * reads it under a size limit and passes the bytes to lesson_text. There the order of steps
 * matters: tags that end a line become line feeds, then the remaining markup goes, then entities
 * are decoded, and last the lines are tidied.
 */
#include "ruvo_launcher_lib/catalog/tutorials.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "ruvo_cfg/codepage.hpp"
#include "ruvo_cfg/walk.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_content/tutorial.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/settings/settings.hpp"

namespace ruvo_launcher_lib {

namespace {

namespace fs = std::filesystem;

// A lesson page is a few kilobytes; anything past this is no lesson, and
// reading it whole would only cost memory.
constexpr off_t kMaxLessonBytes = 16 << 20;

// A regular file's bytes, read directly from the disk (not through the
// content layers); none when it cannot be read or is too large.
std::optional<std::string> read_lesson_file(const fs::path& path) {
  // O_NONBLOCK keeps the open from waiting on a named pipe without a writer. The checks then run
  // on the open descriptor, so what is checked is also what is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxLessonBytes) {
    std::string bytes;
    char buf[65536];
    bool ok = true;
    while (true) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n == 0) break;
      // The limit is tested again while reading, since the file can grow after fstat. Past it the
      // result is none, not a shortened page. The test for n < 0 must come first, as the cast
      // would turn -1 into a huge size.
      if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(kMaxLessonBytes)) {
        ok = false;
        break;
      }
      bytes.append(buf, static_cast<std::size_t>(n));
    }
    if (ok) out = std::move(bytes);
  }
  ::close(fd);
  return out;
}

// Every occurrence of `from` replaced, in one pass.
std::string replaced_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    // The search goes on behind the match in the source, so inserted text is not searched again.
    // from must not be empty, or the position would never advance.
    const std::size_t hit = text.find(from, at);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(at, hit - at)).append(to);
    at = hit + from.size();
  }
  out.append(text.substr(at));
  return out;
}

// Everything from a "<" to the next ">" dropped, a stray ">" too; a "<" that
// no ">" closes ends the text there.
std::string without_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') {
      const std::size_t close = text.find('>', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (text[i] != '>') {
      out += text[i];
    }
  }
  return out;
}

// Runs of white space made one blank, none at the ends.
std::string collapsed(std::string_view line) {
  std::string out;
  bool blank = false;
  for (std::size_t i = 0; i < line.size();) {
    if (const std::size_t w = ruvo_cfg::white_space_at(line, i); w > 0) {
      // The blank is only remembered here and written before the next visible character, which
      // keeps both ends free of it.
      blank = !out.empty();
      i += w;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += line[i++];
  }
  return out;
}

}  // namespace

// The first line with text becomes the title and the others the body:
// "<h2>Start</h2><p>Doors</p><li>Brake" gives the title "Start" and a body of two lines, "Doors"
// and a bullet with "Brake".
std::pair<std::string, std::string> lesson_text(std::string_view page) {
  std::string text = ruvo_cfg::codepage::decode(page);
  // Style rules stand between tags, not inside them, so without_markup would leave them in the
  // text.
  if (const std::size_t style = text.find("</style>"); style != std::string::npos) {
    text.erase(0, style + std::string_view("</style>").size());
  }
  // Only these exact spellings make a line break; other tags vanish without one.
  text = replaced_all(text, "</p>", "\n");
  text = replaced_all(text, "<br>", "\n");
  text = replaced_all(text, "</h2>", "\n");
  text = replaced_all(text, "<li>", "\n\u2022 ");
  // Decoding comes after stripping, so that a written "&lt;b&gt;" survives as the text "<b>" and
  // is not dropped as a tag.
  text = ruvo_content::tutorial::decode_html_entities(without_markup(text));

  std::vector<std::string> lines;
  std::string_view rest = text;
  while (true) {
    // For the last line lf is npos, and substr then takes everything that is left.
    const std::size_t lf = rest.find('\n');
    std::string line = collapsed(rest.substr(0, lf));
    if (!line.empty()) lines.push_back(std::move(line));
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  std::pair<std::string, std::string> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 0) {
      out.first = std::move(lines[0]);
      continue;
    }
    if (i > 1) out.second += '\n';
    out.second += lines[i];
  }
  return out;
}

std::vector<Lesson> tutorials() {
  const auto game = root();
  if (!game) return {};
  // In order of preference: the content language, then two fixed fallbacks.
  const std::array<std::string, 3> languages{content_language(), "ENG", "DEU"};
  const fs::path folder = ruvo_cfg::walk::as_on_disk(*game, "Tutorials");
  std::vector<Lesson> out;
  for (std::uint32_t n = 1; n <= 4; ++n) {
    std::optional<fs::path> page;
    for (const std::string& language : languages) {
      const fs::path candidate = folder / fmt::format("menu_{}_{}.html", n, language);
      std::error_code ec;
      // With the error code a missing folder counts as no page; without it the call could throw.
      if (fs::is_regular_file(candidate, ec)) {
        page = candidate;
        break;
      }
    }
    // Gaps are allowed, so a lesson is known by its number n and not by its position in the
    // result.
    if (!page) continue;
    const auto bytes = read_lesson_file(*page);
    if (!bytes) continue;
    auto [title, text] = lesson_text(*bytes);
    out.push_back(Lesson{n, std::move(title), std::move(text)});
  }
  return out;
}

}  // namespace ruvo_launcher_lib
