// Saved situations of a map: where they are looked for, their heads, the list
// and the deletion.
#include "ruvo_launcher_lib/player/situations.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "player/situations_detail.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_cfg/walk.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"

namespace ruvo_launcher_lib::situations {

namespace {

namespace fs = std::filesystem;

// The keyword lines a listing needs stand at the start of a save.
constexpr std::size_t kHeadBytes = 8192;

bool is_regular_situation(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The line after the first line that is `keyword` (trimmed, ASCII case aside).
std::optional<std::string_view> line_after(const ruvo_cfg::Lines& lines, std::string_view keyword) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(lines[i]), keyword)) continue;
    if (i + 1 < lines.size()) return lines[i + 1];
    return std::nullopt;
  }
  return std::nullopt;
}

// The first bytes of the file decoded; the empty text when it cannot be read.
// Never more than one read of kHeadBytes, however big the save.
std::optional<std::string> read_head(const fs::path& path) {
  auto bytes = read_prefix(path, kHeadBytes);
  if (!bytes) return std::nullopt;
  return ruvo_cfg::decode_text(detail::head_for_decoding(std::move(*bytes), kHeadBytes));
}

std::string slot_name(const fs::path& path) {
  const std::optional<std::string> head = read_head(path);
  if (head) {
    const ruvo_cfg::Lines lines = ruvo_cfg::split_lines(*head);
    if (const auto after = line_after(lines, "[name]")) {
      const std::string_view name = ruvo_cfg::trim(*after);
      if (!name.empty()) return std::string(name);
    }
  }
  return ruvo_cfg::path_text(path.stem());
}

std::vector<fs::path> base_folders() {
  const fs::path data_content = data_dir() / "content";
  const std::optional<fs::path> content = content_dir();
  if (!content) return {data_content};
  if (ruvo_cfg::paths_equal(*content, data_content)) return {*content};
  return {*content, data_content};
}

std::optional<SavedSituation> quicksave_of(const fs::path& base, std::string_view map) {
  const fs::path path = ruvo_cfg::walk::as_on_disk(base, "Situations/quicksave.rsn");
  if (!is_regular_situation(path)) return std::nullopt;
  const std::optional<std::string> head = read_head(path);
  if (!head) return std::nullopt;
  const std::optional<std::string> saved_on = situation_map(*head);
  if (!saved_on || saved_on->empty() || same_map(*saved_on) != same_map(map)) return std::nullopt;
  return SavedSituation{path, "Quicksave", modified_secs(path), false};
}

// A listed path goes to the page as JSON text, which must be UTF-8: such an
// entry is left out rather than failing the whole list. Each is logged once.
bool utf8_path(const fs::path& path) {
  if (ruvo_cfg::path_text(path) == path.native()) return true;
  static std::mutex lock;
  static std::set<std::string> logged;
  std::lock_guard hold(lock);
  if (logged.insert(path.native()).second) {
    ruvo_cfg::log::warn("ruvo_launcher_lib::situations",
                        fmt::format("saved situation {} is left out: its path is not UTF-8", ruvo_cfg::path_text(path)));
  }
  return false;
}

}  // namespace

namespace detail {

std::string head_for_decoding(std::string bytes, std::size_t limit) {
  const bool utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                     static_cast<unsigned char>(bytes[1]) == 0xFE;
  if (utf16) {
    bytes.resize(bytes.size() & ~std::size_t{1});
    return bytes;
  }
  if (bytes.size() < limit) return bytes;  // the whole file
  // A head cut inside a UTF-8 sequence would read as a legacy code page: the
  // cut sequence goes, so that a UTF-8 save still decodes as UTF-8.
  std::size_t lead = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((b & 0xC0) != 0x80) {
      lead = bytes.size() - back;
      break;
    }
  }
  if (lead < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[lead]);
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (lead + length > bytes.size()) bytes.resize(lead);
  }
  return bytes;
}

bool plain_relative(std::string_view map) {
  std::string slashed(map);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const fs::path p(slashed);
  if (p.has_root_path()) return false;
  return std::none_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
}

std::optional<fs::path> map_folder(std::string_view map) {
  std::string slashed(map);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  fs::path folder = fs::path(slashed).parent_path();
  if (folder.empty()) return std::nullopt;
  return folder;
}

}  // namespace detail

void to_json(nlohmann::json& out, const SavedSituation& s) {
  out = nlohmann::json{{"file", ruvo_cfg::path_text(s.file)}, {"name", s.name}, {"saved", s.saved}, {"slot", s.slot}};
}

std::uint64_t modified_secs(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec);
}

std::optional<std::string> situation_map(std::string_view text) {
  const ruvo_cfg::Lines lines = ruvo_cfg::split_lines(text);
  const auto after = line_after(lines, "[map]");
  if (!after) return std::nullopt;
  return std::string(ruvo_cfg::trim(*after));
}

std::string same_map(std::string_view map) {
  std::string form = ruvo_cfg::ascii_lower(ruvo_cfg::trim(map));
  std::replace(form.begin(), form.end(), '\\', '/');
  if (const std::size_t at = form.rfind("maps/"); at != std::string::npos) form.erase(0, at);
  return form;
}

std::optional<fs::path> last_situation(std::string_view map) {
  if (!detail::plain_relative(map)) return std::nullopt;
  const std::optional<fs::path> folder = detail::map_folder(map);
  if (!folder) return std::nullopt;
  // The map's folder in each place as that place spells it ("maps" or "MAPS").
  const std::string file = folder->generic_string() + "/laststn.rsn";
  std::vector<fs::path> candidates;
  if (auto content = content_dir()) candidates.push_back(ruvo_cfg::walk::as_on_disk(*content, file));
  if (auto game = root()) candidates.push_back(ruvo_cfg::walk::as_on_disk(*game, file));
  for (const fs::path& c : candidates) {
    if (is_regular_situation(c)) return c;
  }
  return std::nullopt;
}

std::vector<SavedSituation> save_slots(const fs::path& saves) {
  std::vector<SavedSituation> slots;
  std::error_code ec;
  for (fs::directory_iterator it(saves, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (ruvo_cfg::ascii_lower(path.extension().native()) != ".rsn") continue;
    // A pipe or a folder named like a slot is never opened.
    if (!is_regular_situation(path)) continue;
    slots.push_back(SavedSituation{path, slot_name(path), modified_secs(path), true});
  }
  std::sort(slots.begin(), slots.end(), [](const SavedSituation& a, const SavedSituation& b) {
    if (a.saved != b.saved) return a.saved > b.saved;
    return a.name > b.name;
  });
  return slots;
}

std::vector<SavedSituation> saved_situations(std::string_view map) {
  std::vector<SavedSituation> list;
  // A path from outside never leads out of the base folders.
  if (!detail::plain_relative(map)) return list;
  if (auto last = last_situation(map)) {
    const std::uint64_t saved = modified_secs(*last);
    list.push_back(SavedSituation{std::move(*last), "Last situation", saved, false});
  }
  const std::size_t first_sorted = list.size();
  if (const std::optional<fs::path> folder = detail::map_folder(map)) {
    const std::vector<fs::path> bases = base_folders();
    const std::string saves = folder->generic_string() + "/Saves";
    for (const fs::path& base : bases) {
      std::vector<SavedSituation> slots = save_slots(ruvo_cfg::walk::as_on_disk(base, saves));
      std::move(slots.begin(), slots.end(), std::back_inserter(list));
    }
    for (const fs::path& base : bases) {
      if (auto quick = quicksave_of(base, map)) list.push_back(std::move(*quick));
    }
    std::stable_sort(list.begin() + static_cast<std::ptrdiff_t>(first_sorted), list.end(),
                     [](const SavedSituation& a, const SavedSituation& b) { return a.saved > b.saved; });
  }
  std::erase_if(list, [](const SavedSituation& s) { return !utf8_path(s.file); });
  return list;
}

std::optional<SavedSituation> listed(std::string_view map, const fs::path& file) {
  if (!detail::plain_relative(map)) return std::nullopt;
  for (SavedSituation& s : saved_situations(map)) {
    if (ruvo_cfg::paths_equal(s.file, file)) return std::move(s);
  }
  return std::nullopt;
}

ruvo_cfg::Result<bool> delete_situation(std::string_view map, const fs::path& file) {
  const std::optional<SavedSituation> entry = listed(map, file);
  if (!entry) return false;
  if (::unlink(entry->file.c_str()) != 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno).context(entry->file.string()));
  // The engine's script textures of that save; whatever stays of them is harmless.
  fs::path textures = entry->file;
  textures += ".scripttex";
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(textures, ec))) fs::remove_all(textures, ec);
  return true;
}

}  // namespace ruvo_launcher_lib::situations
