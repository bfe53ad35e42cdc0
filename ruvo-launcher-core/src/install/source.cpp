#include "ruvo_launcher_lib/install/source.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <map>

#include "base/path_text.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/install/safe_names.hpp"

namespace ruvo_launcher_lib::install {

namespace fs = std::filesystem;
using ruvo_cfg::Result;

ruvo_cfg::Error Cancelled::error() { return ruvo_cfg::Error("cancelled", ruvo_cfg::ErrorKind::Cancelled); }

bool Cancelled::is(const ruvo_cfg::Error& e) { return e.kind == ruvo_cfg::ErrorKind::Cancelled; }

namespace source {

namespace {

// The zip listing looks at the cancel flag this often.
constexpr std::uint64_t kZipCheckEvery = 512;

std::string relative_text(const std::string& folder_rel, const fs::path& name) {
  const std::string text = detail::lossy_utf8(name.native());
  return folder_rel.empty() ? text : folder_rel + "/" + text;
}

}  // namespace

std::optional<ArchiveKind> archive_kind(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const std::string name = detail::path_text(path.filename());
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string ext = ruvo_cfg::ascii_lower(std::string_view(name).substr(dot + 1));
  if (ext == "zip") return ArchiveKind::Zip;
  if (ext == "7z") return ArchiveKind::SevenZ;
  if (ext == "rar") return ArchiveKind::Rar;
  return std::nullopt;
}

Result<FolderListing> list_folder(const fs::path& root, Job& job) {
  struct Listed {
    Entry entry;
    fs::path path;
  };
  std::vector<Listed> listed;
  FolderListing out;
  // Folders still to read: full path and path relative to the root as text.
  std::vector<std::pair<fs::path, std::string>> stack{{root, std::string()}};
  while (!stack.empty()) {
    const auto [folder, folder_rel] = std::move(stack.back());
    stack.pop_back();
    if (job.cancel.load()) return ruvo_cfg::fail(Cancelled::error());
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
      return ruvo_cfg::fail(ruvo_cfg::os_error(errno).context(fmt::format("reading {}", detail::path_text(folder))));
    }
    // Types and sizes are read relative to the open folder, so they never
    // depend on how long the folder's own path is.
    while (const dirent* d = ::readdir(listing)) {
      const std::string_view name(d->d_name);
      if (name == "." || name == "..") continue;
      struct stat st {};
      const bool known = ::fstatat(::dirfd(listing), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
      const unsigned char type = d->d_type != DT_UNKNOWN ? d->d_type : known ? IFTODT(st.st_mode) : DT_UNKNOWN;
      if (type == DT_UNKNOWN) continue;  // its type cannot be read
      const fs::path path = folder / std::string(name);
      if (type == DT_DIR) {
        stack.emplace_back(path, relative_text(folder_rel, path.filename()));
        continue;
      }
      if (type == DT_LNK) continue;  // never followed, never counted
      const auto clean = safe_rel(relative_text(folder_rel, path.filename()));
      if (!clean) {
        ++out.refused;
        continue;
      }
      if (is_junk(*clean)) continue;
      // A device, pipe or socket has no bytes of a mod: copying one would read
      // without end, and a link to it would place the device itself.
      if (type != DT_REG) {
        out.special.push_back(*clean);
        continue;
      }
      listed.push_back(Listed{Entry{*clean, known ? static_cast<std::uint64_t>(st.st_size) : 0, 0}, path});
    }
    ::closedir(listing);
  }
  std::stable_sort(listed.begin(), listed.end(),
                   [](const Listed& a, const Listed& b) { return a.entry.name < b.entry.name; });
  std::sort(out.special.begin(), out.special.end());
  out.entries.reserve(listed.size());
  out.paths.reserve(listed.size());
  for (Listed& l : listed) {
    l.entry.index = out.entries.size();
    out.entries.push_back(std::move(l.entry));
    out.paths.push_back(std::move(l.path));
  }
  return out;
}

Result<ZipListing> list_zip(const ruvo_cfg::vfs::ZipArchive& zip, Job& job) {
  auto directory = zip.directory();
  if (!directory) return ruvo_cfg::fail(directory.error().context("reading entry 0 of the archive"));
  const std::vector<ruvo_cfg::vfs::ZipRecord>& records = *directory;
  job.set(step::ZipEntries{records.size()});
  ZipListing out;
  std::uint64_t encrypted = 0;
  std::uint64_t unsafe = 0;
  std::map<std::string, std::uint64_t> unsupported;  // by the method's text
  for (std::uint64_t i = 0; i < records.size(); ++i) {
    if (i % kZipCheckEvery == 0) {
      if (job.cancel.load()) return ruvo_cfg::fail(Cancelled::error());
      job.files_done.store(i);
    }
    const ruvo_cfg::vfs::ZipRecord& r = records[i];
    if (r.is_dir()) continue;
    const auto clean = r.enclosed ? safe_rel(detail::lossy_utf8(*r.enclosed)) : std::nullopt;
    if (!clean) {
      ++unsafe;
      continue;
    }
    if (is_junk(*clean)) continue;
    // A link's content is its target's name, no file of the mod.
    if (r.is_symlink()) continue;
    if (r.is_encrypted()) ++encrypted;
    if (r.entry.method != 0 && r.entry.method != 8) ++unsupported[fmt::format("Unsupported({})", r.entry.method)];
    out.entries.push_back(Entry{*clean, r.entry.size, i});
  }
  job.files_done.store(0);
  if (encrypted != 0) {
    out.problems.push_back(trf(
        "password-protected files in the archive: {encrypted} - unpack it with the password first and install the "
        "folder",
        {{"encrypted", encrypted}}));
  }
  for (const auto& [method, count] : unsupported) {
    out.problems.push_back(trf(
        "files packed with {m}, which the launcher cannot unpack: {c} - unpack the archive with the system's tool "
        "and install the folder",
        {{"c", count}, {"m", method}}));
  }
  if (unsafe != 0) {
    out.problems.push_back(
        trf("file names refused because they point outside the archive: {unsafe_names}", {{"unsafe_names", unsafe}}));
  }
  return out;
}

std::optional<fs::path> staged_target(const fs::path& target, std::string_view name) {
  const auto clean = safe_rel(name);
  if (!clean) return std::nullopt;
  fs::path out = target / *clean;
  // A cleaned name has no ".." and no root, so this always holds; kept as the
  // last word on where a file may go.
  if (!detail::starts_with_components(out, target)) return std::nullopt;
  return out;
}

}  // namespace source

}  // namespace ruvo_launcher_lib::install
