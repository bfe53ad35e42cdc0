/*
 * Keeps the list of radio stations as name and address lines in a config file under the home
 * folder. Reading splits the text into lines and parses each one; saving rereads the file, swaps
 * its station lines for the new list and replaces it through a temporary file. Both directions use
 * parse_line, so the lines that saving replaces are the ones that reading reports as stations.
 * Text that is not valid UTF-8 reads as the default list but makes saving fail, which leaves the
 * player's file as it was.
 */
#include "ruvo_cfg/radio.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <system_error>
#include <unistd.h>

#include "install/discovery_util.hpp"
#include "vfs/plain_file.hpp"
#include "ruvo_cfg/write_all.hpp"
#include "ruvo_cfg/install_search.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "text/utf.hpp"

namespace ruvo_cfg::radio {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

constexpr std::string_view kHeader =
    "# Internet radio for the buses' radios: one station per line, `name = address`\n"
    "# (an MP3, AAC or Ogg stream, or an .m3u/.pls playlist). A radio's station\n"
    "# button n plays the n-th station, a cassette player the first; Shift+R in the\n"
    "# game steps through the list. volume = 0..1.\n"
    "volume = 0.7\n";

// default_text writes these without the cleaning that write_station does, so a name here must not
// contain '=', start with '#' or be "volume".
constexpr std::pair<std::string_view, std::string_view> kDefaultStations[] = {
    {"radioeins", "https://dispatcher.rndfnk.com/rbb/radioeins/live/mp3/mid"},
    {"Berlin 88.8", "https://dispatcher.rndfnk.com/rbb/rbb888/live/mp3/mid"},
    {"Deutschlandfunk", "https://st01.sslstream.dlf.de/dlf/01/128/mp3/stream.mp3"},
    {"SWR3", "https://liveradio.swr.de/sw282p3/swr3/play.mp3"},
    {"Европа Плюс", "https://ep256.hostingradio.ru:8052/europaplus256.mp3"},
    {"Русское Радио", "https://rusradio.hostingradio.ru/rusradio96.aacp"},
    {"Ретро FM", "https://retro.hostingradio.ru:8043/retro256.mp3"},
    {"Наше Радио", "https://nashe1.hostingradio.ru/nashe-256"},
    {"Radio Paradise", "https://stream.radioparadise.com/mp3-192"},
};

// Each line of a text without its line feed (and a carriage return before it);
// a text ending in a line feed has no empty last line.
template <class Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  // An empty line in the middle is still visited, and a carriage return at the very end without a
  // line feed stays part of its line.
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (lf == std::string_view::npos) {
      text = {};
    } else {
      text.remove_prefix(lf + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
    }
    visit(line);
  }
}

// The part of an address a radio plays: what comes before any '|'.
bool playable(std::string_view address) { return !trim_white_space(address.substr(0, address.find('|'))).empty(); }

std::optional<Station> parse_line(std::string_view line) {
  std::string_view t = trim_white_space(line);
  while (t.starts_with(kBom)) t.remove_prefix(kBom.size());
  if (t.empty() || t.front() == '#') return std::nullopt;
  // Only the first '=' separates, so an address may contain more of them: "A = b?x=1" gives the
  // name "A" and the address "b?x=1".
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view name = trim_white_space(t.substr(0, eq));
  std::string_view address = trim_white_space(t.substr(eq + 1));
  // A station whose address the player cleared keeps its name until the
  // player removes it; the game passes over a station it cannot play.
  if (detail::same_ascii_nocase(name, "volume") || (name.empty() && !playable(address))) return std::nullopt;
  return Station{std::string(name), std::string(address)};
}

std::string replaced(std::string_view text, std::string_view chars) {
  std::string out(text);
  for (char& c : out) {
    if (chars.find(c) != std::string_view::npos) c = ' ';
  }
  return out;
}

// Writes one station so that it reads back as itself; `written` counts the
// stations written so far and names a station that has no usable name.
void write_station(std::string& out, const Station& station, int& written) {
  const std::string address = replaced(station.address, "\r\n");
  // An '=' in the name would move the split on reading, so "A=B" becomes "A B"; the address may
  // keep its own. The name below is a view into this string, which therefore has to stay alive.
  const std::string raw_name = replaced(station.name, "=\r\n");
  // Until nothing changes: "# #x" or a byte-order mark (dropped on reading)
  // before a '#' would otherwise still turn the line into a comment.
  std::string_view name = trim_white_space(raw_name);
  // For "# #x" the first pass leaves "#x", the second "x", and the third changes nothing and ends
  // the loop. Each pass can only shorten the name, so it terminates.
  for (std::string_view before; before != name;) {
    before = name;
    while (name.starts_with('#')) name.remove_prefix(1);
    while (name.starts_with(kBom)) name.remove_prefix(kBom.size());
    name = trim_white_space(name);
  }
  // Neither a name nor anything to play: nothing is left of the station.
  if (name.empty() && !playable(address)) return;
  // Counted after the check above, so a dropped station uses up no number.
  ++written;
  // A station called "volume" would read back as the setting; as the second one written it becomes
  // "Station 2".
  std::string final_name = (name.empty() || detail::same_ascii_nocase(name, "volume")) ? fmt::format("Station {}", written)
                                                                                    : std::string(name);
  // The outer trim removes the space that an empty address leaves after the '='.
  out += fmt::format("{}\n", trim_white_space(fmt::format("{} = {}", final_name, trim_white_space(address))));
}

// The text is written in full under a second name and then renamed over the old file, so a reader
// meets either the old content or the new, not a half-written mix.
Result<void> write_replacing(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::path tmp = path;
  // Turns radio.cfg into radio.cfg.new in the same folder, where rename can replace the original
  // in one step.
  tmp.replace_extension("cfg.new");
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return fail(detail::file_error(tmp, errno));
  // Synced before the rename, so that after a crash the final name does not refer to data that
  // never reached the disk.
  if (!write_all(fd, text) || ::fsync(fd) != 0) {
    // Saved first because close may overwrite errno.
    int e = errno;
    ::close(fd);
    return fail(detail::file_error(tmp, e));
  }
  if (::close(fd) != 0) return fail(detail::file_error(tmp, errno));
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(detail::file_error(path, errno));
  return {};
}

}  // namespace

std::optional<std::filesystem::path> config_path() {
  auto home = install_search::home();
  if (!home) return std::nullopt;
  return *home / ".kelvara" / "radio.cfg";
}

std::string_view default_text() {
  // Built once on first use and kept until the program ends, so the returned view stays valid.
  static const std::string text = [] {
    std::string t(kHeader);
    for (const auto& [name, address] : kDefaultStations) t += fmt::format("{} = {}\n", name, address);
    return t;
  }();
  return text;
}

std::vector<Station> station_lines(std::string_view text) {
  std::vector<Station> out;
  for_each_line(text, [&](std::string_view line) {
    if (auto s = parse_line(line)) out.push_back(std::move(*s));
  });
  return out;
}

// The new list goes where the first station line stood, and later station lines are dropped. With
// the single station "Z = 3", the lines "# a", "X = 1", "volume = 0.5", "Y = 2" become "# a", "Z =
// 3", "volume = 0.5". An empty list removes every station line.
std::string with_stations(std::string_view old_text, const std::vector<Station>& stations) {
  std::string out;
  bool placed = false;
  int written = 0;
  auto place_all = [&] {
    for (const auto& s : stations) write_station(out, s, written);
    placed = true;
  };
  for_each_line(old_text, [&](std::string_view line) {
    if (!parse_line(line)) {
      // Comments, blank lines and settings are kept in place, though a CRLF ending becomes a plain
      // LF.
      out.append(line);
      out += '\n';
    } else if (!placed) {
      place_all();
    }
  });
  // The old text had no station line to mark the place, so the list goes to the end.
  if (!placed) place_all();
  return out;
}

std::vector<Station> own_stations() {
  if (auto path = config_path()) {
    auto text = detail::read_plain_file(*path);
    // A readable file without stations gives an empty list; the defaults are not brought back.
    if (text && utf::is_valid_utf8(*text)) return station_lines(*text);
  }
  return station_lines(default_text());
}

Result<void> save_stations(const std::vector<Station>& stations) {
  auto path = config_path();
  if (!path) return fail("no home folder", ErrorKind::NotFound);

  std::string old_text;
  if (auto text = detail::read_plain_file(*path)) {
    if (!utf::is_valid_utf8(*text)) {
      return fail(Error("stream did not contain valid UTF-8", ErrorKind::InvalidData).context(path->string()));
    }
    old_text = std::move(*text);
  } else if (text.error().kind == ErrorKind::NotFound) {
    // A first save starts from the default text to gain its header and volume line; its stations
    // are replaced like any others.
    old_text = default_text();
  } else {
    // Only a missing file may be treated as new; going on after another read error would replace
    // content that could not be read.
    return fail(text.error());
  }

  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  if (ec) return fail(detail::file_error(path->parent_path(), ec.value()));
  return write_replacing(*path, with_stations(old_text, stations));
}

}  // namespace ruvo_cfg::radio
