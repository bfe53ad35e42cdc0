// The swap of a tested release into the install folder. Each new item takes
// its target's place in one atomic exchange, so the target never stands
// empty, even when the process is killed between two steps; every replaced
// item is kept aside and a journal lets a failed swap be undone.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "ruvo_cfg/log.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_platform/updater/install.hpp"
#include "ruvo_platform/updater/unpack.hpp"

namespace ruvo_platform::updater {

namespace fs = std::filesystem;

namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// 0, or the errno of the failed rename.
int move(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno; }

// Exchanges two existing items in one step; -1 when the file system cannot.
int exchange(const fs::path& a, const fs::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return 0;
  return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? -1 : errno;
}

std::string message(int code) { return std::generic_category().message(code); }

void sync_folder(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

struct Entry {
  fs::path target;
  std::optional<fs::path> aside;
  bool stale = false;  // an old item moved to its `old_of` path
};

void pause_at(const Hooks& hooks, const fs::path& p) {
  if (hooks.pause) hooks.pause(p);
}

// Puts one new item in place of its target, the old one going aside.
std::optional<std::string> put_in_place(const fs::path& item, const fs::path& target, const Hooks& hooks,
                                        std::vector<Entry>& journal) {
  std::error_code ec;
  const bool existed = present(target);
  if (!existed) {
    pause_at(hooks, target);
    if (const int e = move(item, target); e != 0) {
      return fmt::format("{} cannot be replaced ({}) - is the folder writable?", short_path(target), message(e));
    }
    journal.push_back({target, std::nullopt});
    return std::nullopt;
  }
  const fs::path aside = aside_of(target);
  pause_at(hooks, target);
  const int swapped = exchange(item, target);
  if (swapped == 0) {
    // The old item now sits where the new one was; it goes aside from there.
    pause_at(hooks, aside);
    if (const int e = move(item, aside); e != 0) {
      exchange(item, target);
      return fmt::format("{} cannot be written ({})", short_path(target), message(e));
    }
    journal.push_back({target, aside});
    return std::nullopt;
  }
  if (swapped > 0) {
    return fmt::format("{} cannot be replaced ({}) - is the folder writable?", short_path(target), message(swapped));
  }
  // No exchange on this file system: two renames.
  if (const int e = move(target, aside); e != 0) {
    return fmt::format("{} cannot be written ({})", short_path(target), message(e));
  }
  journal.push_back({target, aside});
  pause_at(hooks, aside);
  if (const int e = move(item, target); e != 0) {
    return fmt::format("{} cannot be replaced ({}) - is the folder writable?", short_path(target), message(e));
  }
  return std::nullopt;
}

void undo(const std::vector<Entry>& journal) {
  for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
    if (it->aside) {
      // Swapped back in one step when it can be, so the target stays present.
      if (present(it->target) && exchange(*it->aside, it->target) == 0) {
        remove_any(*it->aside);
      } else {
        remove_any(it->target);
        move(*it->aside, it->target);
      }
    } else if (it->stale) {
      if (present(old_of(it->target))) move(old_of(it->target), it->target);
    } else {
      // Nothing stood there before: an aside copy of an earlier update is not
      // brought back in its place.
      remove_any(it->target);
    }
  }
}

std::vector<std::string> listed_names(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (std::getline(in, line)) {
    while (!line.empty() && blank(line.back())) line.pop_back();
    std::size_t lead = 0;
    while (lead < line.size() && blank(line[lead])) ++lead;
    line.erase(0, lead);
    if (line.empty() || line == "." || line == ".." || line.find_first_of("/\\") != std::string::npos) continue;
    out.push_back(line);
  }
  return out;
}

}  // namespace

tl::expected<void, InstallError> install_archive(const fs::path& archive, const Place& place) {
  return install_archive_with(archive, place, Hooks{}, services::version());
}

tl::expected<void, InstallError> install_archive_with(const fs::path& archive, const Place& place, const Hooks& hooks,
                                                      std::string_view running_version) {
  const auto fail = [](std::string text) { return tl::unexpected(InstallError{std::move(text), false}); };
  const fs::path staging = place.install_dir / ".kelvara-update";
  if (auto r = unpack::unpack(archive, staging); !r) {
    return fail(fmt::format("could not unpack the update into {} ({})", short_path(place.install_dir), r.error().message));
  }
  std::vector<std::string> names;
  {
    std::error_code ec;
    fs::directory_iterator it(staging, ec);
    if (ec) return fail(ec.message());
    for (const auto& entry : it) names.push_back(entry.path().filename().string());
  }
  const auto is_app = [](const std::string& n) { return ascii_lower(n).ends_with(".app"); };
  if (place.bundle) std::erase_if(names, [&](const std::string& n) { return !is_app(n); });
  std::sort(names.begin(), names.end());
  const bool has_program = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
    const std::string l = ascii_lower(n);
    return l == "kelvara" || l == "kelvara.exe" || is_app(n);
  });
  if (!has_program) {
    remove_any(staging);
    return fail(names.empty() ? "the update archive is empty" : "the update archive holds no Kelvara program");
  }
  std::vector<fs::path> programs;
  if (auto p = recovery::staged_program(staging)) {
    programs.push_back(*p);
  } else {
    remove_any(staging);
    return fail("the update archive holds no program to start");
  }
  // What starts next is the file named like the running program: it must run too.
  if (!place.bundle) {
    const fs::path next = staging / place.exe.filename();
    std::error_code ec;
    if (fs::is_regular_file(next, ec) && next != programs.front()) programs.push_back(next);
  }
  for (const fs::path& program : programs) {
    if (auto t = recovery::self_test(program, hooks.self_test_limit); !t) {
      remove_any(staging);
      return tl::unexpected(InstallError{t.error().text(), true});
    }
  }

  if (auto r = swap_staged(place, names, hooks, running_version); !r) return fail(r.error());
  return {};
}

tl::expected<void, std::string> swap_staged(const Place& place, const std::vector<std::string>& names,
                                            const Hooks& hooks, std::string_view running_version) {
  const fs::path staging = place.install_dir / ".kelvara-update";
  const fs::path list = place.install_dir / ".kelvara-files";
  std::vector<std::string> stale;
  for (std::string& old : listed_names(list)) {
    const std::string l = ascii_lower(old);
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return ascii_lower(n) == l; })) {
      stale.push_back(std::move(old));
    }
  }
  const fs::path previous = place.install_dir / ".kelvara-previous";
  (void)recovery::write_atomic(previous, running_version);
  std::optional<fs::path> list_aside;
  if (present(list)) {
    const fs::path to = aside_of(list);
    if (move(list, to) == 0) list_aside = to;
  }

  std::vector<Entry> journal;
  std::optional<std::string> error;
  for (const std::string& name : names) {
    error = put_in_place(staging / name, target_of(name, place), hooks, journal);
    if (error) break;
  }
  if (!error) {
    for (const std::string& name : stale) {
      const fs::path path = place.install_dir / name;
      if (!present(path)) continue;
      remove_any(old_of(path));
      pause_at(hooks, path);
      if (const int e = move(path, old_of(path)); e != 0) {
        error = message(e);
        break;
      }
      journal.push_back({path, std::nullopt, true});
    }
  }
  if (error) {
    undo(journal);
    remove_any(staging);
    if (list_aside) move(*list_aside, list);
    std::error_code ec;
    fs::remove(previous, ec);
    return tl::unexpected(*error);
  }
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  (void)recovery::write_atomic(list, text);
  remove_any(staging);
  sync_folder(place.install_dir);
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  ruvo_cfg::log::info("update", fmt::format("update: {} replaced in {}", joined, place.install_dir.string()));
  return {};
}

}  // namespace ruvo_platform::updater
