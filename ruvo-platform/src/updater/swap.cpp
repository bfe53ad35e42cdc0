// The swap of a tested release into the install folder. Each new item takes
// its target's place in one atomic exchange, so the target never stands
// empty, even when the process is killed between two steps; every replaced
// item is kept aside, and a record written before the first step lets a
// failed swap be undone, and one cut short by a kill be settled at the next
// start.
#include <fcntl.h>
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
#include "updater/exchange.hpp"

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

bool present(const fs::path& p) { return exchange::id_at(p).has_value(); }

// 0, or the errno of the failed rename.
int move(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno; }

std::string message(int code) { return std::generic_category().message(code); }

// Before each step: the test's pause, then the error it wants this step to
// meet (0: none).
int before_step(const Hooks& hooks, const fs::path& p) {
  if (hooks.pause) hooks.pause(p);
  return hooks.fail_step ? hooks.fail_step(p) : 0;
}

// Renames, unless the test makes the step fail first.
int step(const Hooks& hooks, const fs::path& from, const fs::path& to, const fs::path& at) {
  if (const int e = before_step(hooks, at); e != 0) return e;
  return move(from, to);
}

// Puts one new item in place of its target, the old one going aside.
std::optional<std::string> put_in_place(const fs::path& dir, const exchange::Item& item, const Hooks& hooks) {
  const fs::path staged = dir / exchange::kStaging / item.name;
  const fs::path target = dir / item.target;
  const auto cannot_replace = [&](int e) {
    return fmt::format("{} cannot be replaced ({}) - is the folder writable?", short_path(target), message(e));
  };
  const auto cannot_write = [&](int e) { return fmt::format("{} cannot be written ({})", short_path(target), message(e)); };
  if (!item.old) {
    if (const int e = step(hooks, staged, target, target); e != 0) return cannot_replace(e);
    return std::nullopt;
  }
  const fs::path aside = dir / item.aside;
  int swapped = before_step(hooks, target);
  if (swapped == 0) swapped = exchange::swap_places(staged, target);
  if (swapped == 0) {
    // The old item now sits where the new one was; it goes aside from there.
    if (const int e = step(hooks, staged, aside, aside); e != 0) return cannot_write(e);
    return std::nullopt;
  }
  if (swapped > 0) return cannot_replace(swapped);
  // No exchange on this file system: two renames.
  if (const int e = move(target, aside); e != 0) return cannot_write(e);
  if (const int e = step(hooks, staged, target, aside); e != 0) return cannot_replace(e);
  return std::nullopt;
}

// What the swap will do, with the identity of every item it moves; the aside
// slots are cleared now.
std::optional<exchange::Plan> plan_swap(const Place& place, const std::vector<std::string>& names,
                                        const std::vector<std::string>& stale) {
  const fs::path& dir = place.install_dir;
  exchange::Plan plan;
  for (const std::string& name : names) {
    const fs::path target = target_of(name, place);
    if (target.parent_path() != dir) return std::nullopt;
    const auto fresh = exchange::id_at(dir / exchange::kStaging / name);
    if (!fresh) return std::nullopt;
    exchange::Item item{name, target.filename().string(), {}, *fresh, exchange::id_at(target)};
    if (item.old) item.aside = aside_of(target).filename().string();
    plan.items.push_back(std::move(item));
  }
  for (const std::string& name : stale) {
    if (const auto id = exchange::id_at(dir / name)) plan.stale.push_back({name, *id});
  }
  if (present(dir / exchange::kList)) plan.list_aside = aside_of(dir / exchange::kList).filename().string();
  if (!exchange::recordable(plan)) return std::nullopt;
  return plan;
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
  const fs::path staging = place.install_dir / exchange::kStaging;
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
  const fs::path& dir = place.install_dir;
  const fs::path list = dir / exchange::kList;
  const fs::path record = dir / exchange::kRecord;
  std::vector<std::string> stale;
  for (std::string& old : listed_names(list)) {
    const std::string l = ascii_lower(old);
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return ascii_lower(n) == l; })) {
      stale.push_back(std::move(old));
    }
  }
  const auto plan = plan_swap(place, names, stale);
  if (!plan) {
    remove_any(dir / exchange::kStaging);
    return tl::unexpected(fmt::format("the update of {} cannot be recorded", short_path(dir)));
  }
  const fs::path previous = dir / exchange::kPrevious;
  (void)recovery::write_atomic(previous, running_version);
  // Nothing moves before the record is on the disk.
  if (auto written = recovery::write_atomic(record, exchange::text_of(*plan)); !written) {
    exchange::undo(dir, *plan);
    return tl::unexpected(fmt::format("{} cannot be written ({})", short_path(record), written.error().message));
  }
  if (!plan->list_aside.empty()) (void)move(list, dir / plan->list_aside);

  std::optional<std::string> error;
  for (const exchange::Item& item : plan->items) {
    error = put_in_place(dir, item, hooks);
    if (error) break;
  }
  if (!error) {
    for (const exchange::Stale& s : plan->stale) {
      const fs::path path = dir / s.name;
      remove_any(old_of(path));
      if (const int e = step(hooks, path, old_of(path), path); e != 0) {
        error = message(e);
        break;
      }
    }
  }
  exchange::settle(dir, *plan, !error);
  if (error) return tl::unexpected(*error);
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  ruvo_cfg::log::info("update", fmt::format("update: {} replaced in {}", joined, dir.string()));
  return {};
}

}  // namespace ruvo_platform::updater
