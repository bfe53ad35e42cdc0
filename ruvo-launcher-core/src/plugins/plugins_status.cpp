// The plugins page's status record and the off list shared with the engine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/path_text.hpp"
#include "plugins/plugins_detail.hpp"
#include "ruvo_cfg/json_read.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/process_lock.hpp"
#include "ruvo_launcher_lib/plugins/plugin_catalog.hpp"
#include "ruvo_launcher_lib/plugins/plugins.hpp"

namespace ruvo_launcher_lib::plugins {

namespace {

using nlohmann::json;
using ruvo_cfg::fail;
using ruvo_cfg::Result;
using ruvo_launcher_lib::detail::lossy_utf8;
using ruvo_launcher_lib::detail::path_text;

ruvo_cfg::Error plugin_file_error(const fs::path& path, int errnum) {
  return ruvo_cfg::os_error(errnum).context(path_text(path));
}

// The keys of the off list's text, in file order.
std::vector<std::string> off_keys(std::string_view text) {
  // Each line goes through key() here, as plugin names and aliases do before they are looked up,
  // so both sides of the comparison have the same form. A text of "# note", "a", an empty line and
  // "b" gives the keys of "a" and "b" only.
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string k = key(text.substr(0, end));
    if (!k.empty() && !k.starts_with('#')) out.push_back(std::move(k));
    // The last line may lack its newline. Without this break, npos + 1 would wrap to 0,
    // remove_prefix would take nothing off and the loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// The engine's report of a plugin: its name must be written as the plugin's key.
const json* report_of(const json& reports, const Found& plugin) {
  // The reports come from a file, so every level is type-checked before use, and a wrong shape
  // counts as no report. The returned pointer points into the caller's reports and is valid only
  // as long as they are.
  if (!reports.is_object()) return nullptr;
  const auto list = reports.find("plugins");
  if (list == reports.end() || !list->is_array()) return nullptr;
  const std::string name = key(plugin.name);
  for (const json& r : *list) {
    if (!r.is_object()) continue;
    const auto n = r.find("name");
    const auto k = r.find("kind");
    if (n != r.end() && n->is_string() && n->get_ref<const std::string&>() == name && k != r.end() && k->is_string() &&
        k->get_ref<const std::string&>() == plugin.kind) {
      return &r;
    }
  }
  return nullptr;
}

// Passes on the report's "at" only when it is a whole number of zero or more; a fraction, a
// negative number, a text or a missing entry gives null.
json session_of(const std::optional<json>& reports) {
  if (!reports || !reports->is_object()) return nullptr;
  const auto at = reports->find("at");
  if (at == reports->end()) return nullptr;
  if (at->is_number_unsigned()) return *at;
  if (at->is_number_integer() && at->get<std::int64_t>() >= 0) return *at;
  return nullptr;
}

json plugin_record(const Found& plugin, const std::vector<std::string>& off, const std::optional<json>& reports) {
  // A plugin without a data folder, and one whose files are missing or don't parse, both end up
  // with no schema or values. The record is still built, with null in those places.
  const std::optional<json> schema = plugin.data ? read_json(*plugin.data / kSchemaFile) : std::nullopt;
  const std::optional<json> values = plugin.data ? read_json(*plugin.data / kValuesFile) : std::nullopt;
  const json* report = reports ? report_of(*reports, plugin) : nullptr;

  // The fallback title is the file name without its extension for an "rpl" plugin and the alias
  // for other kinds. A "title" string in the schema replaces it.
  json title = plugin.kind == "rpl" ? lossy_utf8(plugin.path.stem().native()) : plugin.alias;
  json settings = nullptr;
  if (schema && schema->is_object()) {
    if (const auto t = schema->find("title"); t != schema->end() && t->is_string()) title = *t;
    // An empty settings array stays null, so the reader sees the same thing as for a plugin with
    // no schema.
    if (const auto s = schema->find("settings"); s != schema->end() && s->is_array() && !s->empty()) settings = *s;
  }
  // One entry in the off list can match by name or by alias, so a single alias entry switches off
  // every plugin that shares it.
  const bool off_by_name = std::find(off.begin(), off.end(), key(plugin.name)) != off.end();
  const bool off_by_alias = std::find(off.begin(), off.end(), key(plugin.alias)) != off.end();

  json state = nullptr;
  std::string error;
  if (report) {
    // The state is copied whatever its JSON type, while an error that isn't a string is dropped
    // and leaves the empty text.
    if (const auto s = report->find("state"); s != report->end()) state = *s;
    if (const auto e = report->find("error"); e != report->end() && e->is_string()) error = *e;
  }
  json catalog = nullptr;
  struct stat st {};
  // Only a "lua" plugin that is a folder is looked up in the catalog. stat follows symbolic links,
  // so a link to a folder counts too.
  if (plugin.kind == "lua" && ::stat(plugin.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (auto version =
            plugin_catalog::installed(plugin.path.parent_path(), lossy_utf8(plugin.path.filename().native()))) {
      catalog = std::move(*version);
    }
  }
  return json{{"catalog", std::move(catalog)},
              {"enabled", !off_by_name && !off_by_alias},
              {"error", std::move(error)},
              {"kind", plugin.kind},
              {"name", plugin.name},
              {"path", path_text(plugin.path)},
              {"settings", std::move(settings)},
              {"state", std::move(state)},
              {"title", std::move(title)},
              {"values", values ? *values : json(nullptr)}};
}

}  // namespace

namespace detail {

// Has three outcomes that callers must keep apart: an error, an empty optional when the file
// doesn't exist, and the text, which may itself be empty.
Result<std::optional<std::string>> read_small_file(const fs::path& path, std::size_t limit) {
  // Non-blocking, so a pipe in the file's place answers at once instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // errno is copied at once, because later calls may overwrite it.
    const int e = errno;
    if (e == ENOENT) return std::optional<std::string>();
    return fail(plugin_file_error(path, e));
  }
  // Closes the descriptor on every return below, including the failures.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(plugin_file_error(path, errno));
  // The check is made on the open descriptor rather than the path, so the file checked is the file
  // read. A folder can be opened read-only and is turned away here.
  if (!S_ISREG(st.st_mode))
    return fail(ruvo_cfg::Error("not a file", ruvo_cfg::ErrorKind::InvalidData).context(path_text(path)));
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    return fail(ruvo_cfg::Error("too large", ruvo_cfg::ErrorKind::InvalidData).context(path_text(path)));
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  // The size from fstat is only a first test and a reservation; the end of the file decides. A
  // file of exactly limit bytes needs one more read to return 0, hence <= and not <.
  while (text.size() <= limit) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(plugin_file_error(path, errno));
    if (n == 0) return std::optional<std::string>(std::move(text));
    text.append(buf, static_cast<std::size_t>(n));
  }
  // It grew while being read.
  return fail(ruvo_cfg::Error("too large", ruvo_cfg::ErrorKind::InvalidData).context(path_text(path)));
}

// A single mutex for the whole process, created on first use. set_enabled_in hands it to
// ProcessLock together with the lock file's path.
std::mutex& write_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace detail

// A missing list and an unreadable one both come back empty, which shows every plugin as enabled.
// Code that rewrites the list must use read_small_file itself to see the error.
std::vector<std::string> off_list(const fs::path& data_folder) {
  auto text = detail::read_small_file(data_folder / kOffFile);
  if (!text || !*text) return {};
  return off_keys(**text);
}

// Missing, unreadable and malformed files all give nullopt; callers can't tell them apart.
std::optional<json> read_json(const fs::path& path) {
  auto text = detail::read_small_file(path);
  if (!text || !*text) return std::nullopt;
  return ruvo_cfg::json_read::parse(**text);
}

json status_in(const fs::path& data_folder, const std::vector<fs::path>& folders) {
  // The off list and the engine's reports are read once, before the loop, so all records in one
  // answer are judged against the same data.
  const std::vector<std::string> off = off_list(data_folder);
  const std::optional<json> reports = read_json(data_folder / kStatusFile);
  json dirs_out = json::array();
  for (const fs::path& folder : folders) dirs_out.push_back(path_text(folder));
  json records = json::array();
  for (const Found& plugin : find_all(folders)) records.push_back(plugin_record(plugin, off, reports));
  return json{{"dirs", std::move(dirs_out)}, {"plugins", std::move(records)}, {"session", session_of(reports)}};
}

json status() { return status_in(data_dir(), dirs()); }

Result<void> set_enabled_in(const fs::path& data_folder, const std::vector<fs::path>& folders, std::string_view name,
                            bool on) {
  const std::string wanted = key(name);
  // The list holds one key per line, so a line break inside a name would turn into two entries.
  if (wanted.empty() || wanted.find_first_of("\r\n") != std::string::npos) {
    return fail("no plugin name", ruvo_cfg::ErrorKind::InvalidInput);
  }
  // Taken before the list is read and held until it is written, so two switches can't both start
  // from the same old list and lose one of the changes.
  ProcessLock hold(detail::write_lock(), data_folder / detail::kLockFile);
  // Unlike the page's view, a switch must not take an unreadable list for an
  // empty one: its rewrite would switch every plugin in it back on.
  const fs::path file = data_folder / kOffFile;
  auto text = detail::read_small_file(file);
  if (!text) return fail(text.error());
  std::vector<std::string> lines = *text ? off_keys(**text) : std::vector<std::string>();

  const auto drop = [&](const std::string& k) { std::erase(lines, k); };
  const std::vector<Found> found = find_all(folders);
  const auto plugin = std::find_if(found.begin(), found.end(), [&](const Found& f) { return key(f.name) == wanted; });
  // Removing a shared alias would switch on its whole group, so the others get entries of their
  // own first. With plugins p1 and p2 under alias a and a list of just a, switching p1 on leaves
  // p2 in the list.
  if (on && plugin != found.end()) {
    const std::string alias = key(plugin->alias);
    if (alias != wanted && std::find(lines.begin(), lines.end(), alias) != lines.end()) {
      // Plugins switched off through the alias they share stay off.
      drop(alias);
      for (const Found& other : found) {
        if (&other != &*plugin && key(other.alias) == alias && key(other.name) != wanted) {
          lines.push_back(key(other.name));
        }
      }
    }
  }
  // Dropping first serves both directions: for on it is the change itself, for off it keeps the
  // key from being listed twice.
  drop(wanted);
  if (!on) lines.push_back(wanted);
  std::sort(lines.begin(), lines.end());
  // std::unique removes only neighbouring duplicates, so it depends on the sort above. Duplicates
  // can come from the alias step, when a plugin was already listed by its own name.
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());

  std::error_code ec;
  fs::create_directories(data_folder, ec);
  if (ec) return fail(ruvo_cfg::os_error(ec.value()).context(path_text(data_folder)));
  // The file is rebuilt from the header and the keys alone, so other comment lines and blank lines
  // in the old file are not carried over.
  std::string out = std::string(kOffHeader) + "\n";
  for (const std::string& line : lines) out += line + "\n";
  return write_replacing(file, out);
}

Result<void> set_enabled(std::string_view name, bool on) { return set_enabled_in(data_dir(), dirs(), name, on); }

}  // namespace ruvo_launcher_lib::plugins
