// Installing, updating and removing catalogue plugins. A new version is put
// together in a staging folder beside the plugins folder and swapped in only
// when it is whole; the player's saved data moves over; an update cut off
// between its two renames is repaired by the next install of that id.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/base/process_lock.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/plugins/plugin_catalog.hpp"
#include "ruvo_launcher_lib/plugins/plugins.hpp"

namespace ruvo_launcher_lib::plugin_catalog {

namespace fs = std::filesystem;

namespace {

// Installs and removals of one id share its staging and old folders; one lock,
// across the launcher's processes too, keeps any two of them apart.
std::mutex CATALOG_CHANGE;
// One file in data_dir() serves every id and every plugins folder, so changes to two different
// plugins wait for each other as well.
constexpr std::string_view kLockName = ".plugin-catalog.lock";

// Whether anything is at the path, a link (dangling or not) included.
bool entry_here(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}
// recover asks this before it reads the old folder: listing through a link would move saves out of
// whatever folder the link names.
bool is_planted_link(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

ruvo_cfg::Error catalog_io_error(const std::error_code& ec) {
  ruvo_cfg::Error e(ec.message(), ruvo_cfg::ErrorKind::Os);
  e.os_errno = ec.value();
  return e;
}

// A rename moves a whole folder in one step but cannot cross file systems, which is why the
// staging and old folders stand beside the plugins folder.
ruvo_cfg::Result<void> rename_to(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) {
    return ruvo_cfg::fail(catalog_io_error(ec).context(
        fmt::format("moving {} to {}", detail::path_text(from), detail::path_text(to))));
  }
  return {};
}

// remove_all never follows a link: a planted link goes, never what it names.
void remove_as_found(const fs::path& p) {
  // The error is dropped: a staging folder that stays makes the next mkdir of it fail, and an old
  // folder that stays is met again by recover.
  std::error_code ec;
  fs::remove_all(p, ec);
}

// 32 digest bytes become 64 lowercase digits, high half first: 0xA7 gives "a7". The result is
// compared as text, so the catalogue's sha256 has to be lowercase too.
std::string digest_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::string out;
  out.reserve(2 * sizeof digest);
  constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// A folder made fresh below the staging folder: an existing one is used only
// when it is a real folder, never a link.
ruvo_cfg::Result<void> make_staged_folder(const fs::path& p) {
  if (::mkdir(p.c_str(), 0755) == 0) return {};
  // Kept before lstat, which may overwrite errno. EEXIST is normal here: the second file of a
  // shared folder finds it already made.
  const int e = errno;
  struct stat st {};
  if (e == EEXIST && ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return ruvo_cfg::fail(ruvo_cfg::os_error(e).context(detail::path_text(p)));
}

// A new file, never through a link and never over anything already there.
ruvo_cfg::Result<void> write_new_file(const fs::path& p, std::string_view bytes) {
  // With O_EXCL a path listed twice in an entry fails with EEXIST instead of overwriting the first
  // file.
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno).context(detail::path_text(p)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing would loop forever, so 0 counts as an I/O error; a short write
    // just continues from `done`.
    if (n <= 0) {
      const int e = n < 0 ? errno : EIO;
      ::close(fd);
      return ruvo_cfg::fail(ruvo_cfg::os_error(e).context(detail::path_text(p)));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so the file counts as written only
  // after this succeeds.
  if (::close(fd) != 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno).context(detail::path_text(p)));
  return {};
}

// Below the fresh staging folder: the folders of the (checked) path, then the file.
ruvo_cfg::Result<void> put_staged_file(const fs::path& staging, std::string_view rel, std::string_view bytes) {
  fs::path at = staging;
  std::size_t start = 0;
  // For "lib/ui/a.lua" the loop makes "lib" and then "lib/ui", and "a.lua" is left for the write
  // below. A path without a slash skips the loop.
  for (std::size_t slash = rel.find('/'); slash != std::string_view::npos; slash = rel.find('/', start)) {
    at /= std::string(rel.substr(start, slash - start));
    if (auto made = make_staged_folder(at); !made) return made;
    start = slash + 1;
  }
  return write_new_file(at / std::string(rel.substr(start)), bytes);
}

std::string marker_json_text(const Entry& e) {
  nlohmann::ordered_json marker;
  marker["id"] = e.id;
  marker["version"] = e.version;
  // With `replace`, bytes that are not UTF-8 become U+FFFD; the default handler would throw.
  return marker.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Steps 6 to 9 of an install; the caller clears the staging folder on failure.
ruvo_cfg::Result<void> stage_and_swap(const fs::path& plugins, const Entry& entry, const Fetch& fetch,
                                      std::string_view files_base) {
  const fs::path target = plugins / entry.id;
  const fs::path staging = staging_dir(plugins, entry.id);
  const fs::path old = old_dir(plugins, entry.id);
  // Plain mkdir fails when the folder exists, so files of an earlier attempt never mix with this
  // one.
  if (::mkdir(staging.c_str(), 0755) != 0) {
    return ruvo_cfg::fail(ruvo_cfg::os_error(errno).context(detail::path_text(staging)));
  }
  for (const FileRef& file : entry.files) {
    auto bytes = fetch(fmt::format("{}/{}/{}", files_base, entry.id, file.path));
    if (!bytes) return ruvo_cfg::fail(bytes.error().context(fmt::format("{}: {}", entry.id, file.path)));
    // The size is compared first, so a download of the wrong length is turned down without hashing
    // it.
    if (bytes->size() != file.size || digest_hex(*bytes) != file.sha256) {
      return ruvo_cfg::fail(fmt::format("{}: {} is not the file the catalog names (changed meanwhile? try again)",
                                        entry.id, file.path));
    }
    if (auto put = put_staged_file(staging, file.path, *bytes); !put) return put;
  }
  // The marker is written last, once each listed file has passed its check; it is what later lets
  // installed() recognise the folder.
  if (auto m = write_new_file(staging / std::string(kMarker), marker_json_text(entry)); !m) return m;
  if (!entry_here(target)) return rename_to(staging, target);

  // A folder cannot be renamed over one that has contents, so the present version steps aside
  // first. Until the next rename succeeds the plugin exists only as `old`, the state recover puts
  // back.
  if (auto out = rename_to(target, old); !out) return out;
  if (auto in = rename_to(staging, target); !in) {
    (void)rename_to(old, target);
    return in;
  }
  std::vector<std::pair<fs::path, fs::path>> moved;
  // Saves move only after the new version is in place. If this is cut off, both folders exist and
  // recover moves what is still in `old`.
  for (const std::string& name : carried(old, entry)) {
    const fs::path from = old / name;
    const fs::path to = free_name(target, name);
    if (auto m = rename_to(from, to); !m) {
      // Undone newest first, and before the folders are renamed back: the paths in `moved` are
      // valid only while `target` is the new version and `old` the previous one.
      for (auto it = moved.rbegin(); it != moved.rend(); ++it) (void)rename_to(it->second, it->first);
      (void)rename_to(target, staging);
      (void)rename_to(old, target);
      return m;
    }
    moved.emplace_back(from, to);
  }
  remove_as_found(old);
  return {};
}

}  // namespace

// For "/c/plugins" and id "foo" this is "/c/.plugin-install-foo"; a bare "plugins" has no parent,
// so the folder then goes inside it.
fs::path staging_dir(const fs::path& plugins, std::string_view id) {
  const fs::path base = plugins.has_parent_path() ? plugins.parent_path() : plugins;
  return base / fmt::format(".plugin-install-{}", id);
}

// The name depends on nothing but the folder and the id, so a later run finds what an interrupted
// update left.
fs::path old_dir(const fs::path& plugins, std::string_view id) {
  const fs::path base = plugins.has_parent_path() ? plugins.parent_path() : plugins;
  return base / fmt::format(".plugin-old-{}", id);
}

ruvo_cfg::Result<fs::path> plugins_dir() {
  const auto content = content_dir();
  if (!content) return ruvo_cfg::fail(tr("no game binary configured, so no content folder"));
  // A folder already there is used as child_dir finds it; otherwise the path may name nothing yet,
  // and install creates it.
  if (auto found = plugins::child_dir(*content, "plugins")) return *found;
  return *content / "plugins";
}

ruvo_cfg::Result<fs::path> plugins_dir_to_change() {
  const auto content = content_dir();
  // Without a content folder this check is passed over, and plugins_dir below reports the error.
  if (content && read_only_content(*content)) {
    return ruvo_cfg::fail(tr("the writable content folder is the original RUVO folder; nothing was installed"));
  }
  return plugins_dir();
}

// A folder that cannot be opened gives an empty list, the same as one with nothing saved.
std::vector<std::string> saved(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return names;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    // Its own error code, so that one entry whose kind cannot be read does not end the loop
    // through `ec`.
    std::error_code kind_ec;
    const bool is_folder = fs::is_directory(it->path(), kind_ec);
    std::string name = detail::lossy_utf8(it->path().filename().native());
    if (is_saved(name, is_folder)) names.push_back(std::move(name));
  }
  // These two sort before the rest, which follow in byte order. Moves run in this order, so they
  // also get first pick of the fallback names in free_name.
  const auto first = [](const std::string& n) { return n == "data" || n == "data.save.lua" ? 0 : 1; };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return std::pair(first(a), std::string_view(a)) < std::pair(first(b), std::string_view(b));
  });
  return names;
}

std::vector<std::string> carried(const fs::path& folder, const Entry& entry) {
  std::vector<std::string> names = saved(folder);
  std::erase_if(names, [&](const std::string& name) {
    return std::any_of(entry.files.begin(), entry.files.end(), [&](const FileRef& f) {
      // A name the new version ships is not carried, whether as a file or as a folder: "data" is
      // matched by "data/x.lua" but not by "database.lua", where the next character is no slash.
      return f.path == name || (f.path.size() > name.size() && f.path.starts_with(name) && f.path[name.size()] == '/');
    });
  });
  return names;
}

// When "data.save.lua" is taken, the next tries are "data.before-update.save.lua" and
// "data.before-update-2.save.lua". The name is only found, not reserved, so the caller must hold
// the lock until it is used.
fs::path free_name(const fs::path& folder, std::string_view name) {
  // A path whose metadata cannot be read (a dangling link too) counts as free.
  const auto free_at = [](const fs::path& p) {
    std::error_code ec;
    return !fs::exists(p, ec);
  };
  if (fs::path p = folder / std::string(name); free_at(p)) return p;
  constexpr std::string_view kSaveLua = ".save.lua";
  // The length is tested first because the subtraction would wrap for a shorter name and substr
  // would throw.
  const bool lua = name.size() >= kSaveLua.size() && name.substr(name.size() - kSaveLua.size()) == kSaveLua;
  const std::string_view ending = lua ? kSaveLua : std::string_view();
  if (fs::path p = folder / fmt::format("data.before-update{}", ending); free_at(p)) return p;
  for (std::uint64_t n = 2;; ++n) {
    if (fs::path p = folder / fmt::format("data.before-update-{}{}", n, ending); free_at(p)) return p;
  }
}

ruvo_cfg::Result<void> recover(const fs::path& plugins, const Entry& entry) {
  const fs::path old = old_dir(plugins, entry.id);
  const fs::path target = plugins / entry.id;
  if (!entry_here(old)) return {};
  // A link in the old folder's place was never made by an update: it goes as a link.
  if (is_planted_link(old)) {
    remove_as_found(old);
    return {};
  }
  // Cut off between the two renames: the previous version goes back whole, and the install goes on
  // as an ordinary update.
  if (!entry_here(target)) return rename_to(old, target);
  // Both folders exist, so the new version was already in. Saves moved earlier are no longer in
  // `old`, which makes it fine to repeat this after a failure.
  for (const std::string& name : carried(old, entry)) {
    if (auto m = rename_to(old / name, free_name(target, name)); !m) return m;
  }
  std::error_code ec;
  fs::remove_all(old, ec);
  // Reported here, unlike in remove_as_found, because the coming update has to rename the present
  // version to this very path.
  if (ec) {
    return ruvo_cfg::fail(catalog_io_error(ec).context(fmt::format(
        "{} is left from an earlier update and cannot be removed: close what holds it open, or delete it",
        detail::path_text(old))));
  }
  return {};
}

ruvo_cfg::Result<void> install(const fs::path& plugins, const Entry& entry, const Fetch& fetch,
                               std::string_view files_base) {
  // Checked before the id and the file paths become part of any path on disk.
  if (const auto word = problem(entry)) {
    return ruvo_cfg::fail(fmt::format("{} is not a plugin of the catalog ({})", entry.id, *word));
  }
  ProcessLock hold(CATALOG_CHANGE, data_dir() / std::string(kLockName));
  std::error_code ec;
  fs::create_directories(plugins, ec);
  if (ec) return ruvo_cfg::fail(catalog_io_error(ec).context(detail::path_text(plugins)));
  // Must come before the marker check below, since the repair may bring the plugin's folder back.
  if (auto repaired = recover(plugins, entry); !repaired) return repaired;
  // A folder without a matching marker may be the player's own work and is left as it is.
  if (entry_here(plugins / entry.id) && !installed(plugins, entry.id)) {
    return ruvo_cfg::fail(fmt::format(
        "plugins/{} is there already and did not come from the catalog: rename or remove it first", entry.id));
  }
  const fs::path staging = staging_dir(plugins, entry.id);
  remove_as_found(staging);
  auto done = stage_and_swap(plugins, entry, fetch, files_base);
  if (!done) remove_as_found(staging);
  return done;
}

ruvo_cfg::Result<void> remove(const fs::path& plugins, std::string_view id) {
  ProcessLock hold(CATALOG_CHANGE, data_dir() / std::string(kLockName));
  // id_ok stands first so that a malformed id is never joined to the folder. The marker is read
  // under the lock, so no install can swap the folder between this check and the removal.
  if (!id_ok(id) || !installed(plugins, id)) {
    return ruvo_cfg::fail(fmt::format("plugins/{} did not come from the catalog", id));
  }
  std::error_code ec;
  // The whole folder goes, saved data included; nothing is carried over as in an update.
  fs::remove_all(plugins / std::string(id), ec);
  if (ec) return ruvo_cfg::fail(fmt::format("plugins/{}: {}", id, ec.message()));
  return {};
}

}  // namespace ruvo_launcher_lib::plugin_catalog
