/*
 * Decides which relative names may be written or recorded, and makes names fit to show in
 * messages. Names from archives and folders go through the strict cleaning, which either gives a
 * normalized path with forward slashes or refuses the name whole. One check demands that a path is
 * already in that cleaned form; a looser one serves installed paths and leaves out the Windows
 * naming rules. Both checks put the refused name in quotes with its control characters escaped.
 */
#include "ruvo_launcher_lib/install/safe_names.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "install/texts.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_launcher_lib::install {

namespace {

// Measured on the whole name before cleaning, so dropped "." parts and doubled slashes count as
// well.
constexpr std::size_t kMaxNameBytes = 1024;
constexpr std::size_t kMaxParts = 64;

// A line feed in a name would add a line to the install record, which later
// removal takes for a path of its own; no control character ever passes.
bool has_control(std::string_view text) {
  // The cast to unsigned matters: with a signed char, UTF-8 bytes from 0x80 up would be negative
  // and pass as less than 0x20.
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7F;
  });
}

// Keeps empty parts, so callers can see doubled, leading and trailing separators: "a//b" gives
// "a", "" and "b", and an empty text gives one empty part. The parts are views into the text,
// which must outlive them.
std::vector<std::string_view> split_at(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find_first_of(separators, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, and COM or LPT with one digit (the
// superscripts one to three count as digits too): Windows opens a device
// whatever extension follows.
bool is_device_name(std::string_view part) {
  // Cut at the first dot, not the last, then freed of trailing spaces: "nul .tar.gz" is judged as
  // "nul".
  std::string_view stem = part.substr(0, part.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string upper = [&] {
    std::string u(stem);
    for (char& c : u) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return u;
  }();
  static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view d : kPlain) {
    if (upper == d) return true;
  }
  if (upper.size() < 4 || (!upper.starts_with("COM") && !upper.starts_with("LPT"))) return false;
  const std::string_view digit = std::string_view(upper).substr(3);
  if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
  // The superscript digits take two bytes each in UTF-8, so the one-byte test above cannot match
  // them.
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace

// Backslashes count as separators, empty and "." parts are dropped, and one bad part refuses the
// whole name: "a\.\b//c" becomes "a/b/c", while "a/../b" gives nothing. A name with no part left,
// such as "" or "./", is refused too.
std::optional<std::string> safe_rel(std::string_view name) {
  std::string slashed(name);
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  // Tested after the backslashes are turned, so a name starting with "\" is refused as absolute
  // too.
  if (slashed.starts_with('/') || has_control(slashed) || slashed.size() > kMaxNameBytes) {
    return std::nullopt;
  }
  std::string out;
  std::size_t kept = 0;
  for (std::string_view part : split_at(slashed, "/")) {
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.find(':') != std::string_view::npos || part.back() == '.' || part.back() == ' ' ||
        is_device_name(part)) {
      return std::nullopt;
    }
    if (++kept > kMaxParts) return std::nullopt;
    if (!out.empty()) out.push_back('/');
    out.append(part);
  }
  if (kept == 0) return std::nullopt;
  return out;
}

ruvo_cfg::Result<void> check_rel(std::string_view rel) {
  const auto clean = safe_rel(rel);
  // Cleaning must change nothing: "a//b" is refused here although safe_rel would accept it as
  // "a/b".
  if (clean && *clean == rel) return {};
  return ruvo_cfg::fail(tr_holes("refused to write {}: it is not a plain path inside the mod", {quoted(rel)}),
                        ruvo_cfg::ErrorKind::InvalidInput);
}

// Splits at both kinds of slash and refuses empty parts, so "a/" and "a\\b" with a doubled
// separator fail. Device names, trailing dots or spaces and long names pass here, unlike in
// safe_rel.
ruvo_cfg::Result<void> check_installed_rel(std::string_view rel) {
  const auto refuse = [&] {
    return ruvo_cfg::fail(tr_holes("refused {}: it is not a plain path inside the content folder", {quoted(rel)}),
                          ruvo_cfg::ErrorKind::InvalidInput);
  };
  if (rel.empty() || rel.front() == '/' || rel.front() == '\\' || has_control(rel)) {
    return refuse();
  }
  for (std::string_view part : split_at(rel, "/\\")) {
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string_view::npos) return refuse();
  }
  return {};
}

// One matching part anywhere is enough, so everything below a "__MACOSX" folder is junk. Splits at
// forward slashes only and so expects a cleaned path.
bool is_junk(std::string_view rel) {
  if (rel.empty()) return false;
  for (std::string_view part : split_at(rel, "/")) {
    if (part.size() < 2) continue;
    if (part == "__MACOSX" || part == ".DS_Store" || part.starts_with("._") ||
        ruvo_cfg::equals_ascii_nocase(part, "thumbs.db") || ruvo_cfg::equals_ascii_nocase(part, "desktop.ini")) {
      return true;
    }
  }
  return false;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace ruvo_launcher_lib::install
