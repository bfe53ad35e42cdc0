#include "ruvo_launcher_lib/drives/bus_preview.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/base/spawn.hpp"
#include "ruvo_launcher_lib/content/stamp.hpp"

extern char** environ;

namespace ruvo_launcher_lib {

namespace {

namespace fs = std::filesystem;
using ruvo_cfg::Result;

std::atomic<std::uint64_t> export_counter{0};

// An export is seconds of work; a run still going after this is stuck.
constexpr std::chrono::minutes kExportLimit{10};

// How an export run ended: the wait status, or stopped at the time limit.
struct ExportRun {
  int status = 0;
  bool timed_out = false;
};

bool ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Modification time in nanoseconds since 1970; none when it cannot be read.
std::optional<__int128> mtime(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return static_cast<__int128>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Runs the engine to its end or its time limit; its wait status, or the error
// of starting it. Standard output goes to the launcher's standard error: in
// the command-line mode the launcher's standard output is the answer.
Result<ExportRun> run_engine(const fs::path& program, std::vector<std::string> argv) {
  std::vector<std::string> env;
  const std::string level_prefix = std::string(kEngineLogLevel) + "=";
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with(level_prefix)) env.emplace_back(*e);
  }
  env.push_back(level_prefix + "warn");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  pid_t pid = 0;
  const int rc = spawn_program(pid, program, std::move(argv), std::move(env), &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return ruvo_cfg::fail(ruvo_cfg::os_error(rc).context(tr("running the game for the preview")));
  const ChildEnd end = wait_child_until(pid, std::chrono::steady_clock::now() + engine_time_limit(kExportLimit));
  return ExportRun{end.status, end.timed_out};
}

bool regular_file(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string preview_file_name(std::string_view bus, std::string_view paint) {
  const std::string pair = std::string(bus) + "|" + std::string(paint);
  std::string name;
  for (std::size_t i = 0; i < pair.size(); ++i) {
    const auto c = static_cast<unsigned char>(pair[i]);
    if (ascii_alnum(c)) {
      name.push_back(static_cast<char>(c));
      continue;
    }
    name.push_back('_');
    // One "_" per character: the continuation bytes of a UTF-8 sequence add none.
    while (c >= 0xC0 && i + 1 < pair.size() && (static_cast<unsigned char>(pair[i + 1]) & 0xC0) == 0x80) ++i;
  }
  index::StampHasher h;
  h.write_str(bus);
  h.write_str(paint);
  return fmt::format("{}-{:08x}.glb", name, static_cast<std::uint32_t>(h.finish()));
}

Result<std::string> bus_preview(std::string_view bus, std::string_view paint) {
  // An empty bus would have the engine export whatever it makes of the game folder.
  if (ruvo_cfg::trim(bus).empty()) return ruvo_cfg::fail(tr("no bus was given for the preview"), ruvo_cfg::ErrorKind::InvalidInput);
  const auto program = find_game(load_config().game);
  if (!program) return ruvo_cfg::fail(tr("the game binary was not found (set it under Setup)"));
  auto game = root();
  if (!game) return ruvo_cfg::fail(game.error());
  const fs::path cache = data_dir() / "cache";
  const fs::path file = cache / preview_file_name(bus, paint);

  auto resolved = resolve_content(bus);
  if (!resolved) return ruvo_cfg::fail(resolved.error());
  const fs::path source = ruvo_cfg::vfs::archive_of(*resolved).value_or(*resolved);

  std::optional<__int128> newest = mtime(source);
  if (const auto engine_time = mtime(*program); engine_time && (!newest || *engine_time > *newest)) newest = engine_time;
  if (const auto made = mtime(file); made && newest && *made >= *newest) return detail::path_text(file);

  // The engine writes a file of its own, which replaces the model only when the
  // export succeeded: a failed or silent run never leaves a half-written or an
  // older model to be answered as this one.
  std::error_code ec;
  fs::create_directories(cache, ec);
  fs::path part = file;
  part.replace_extension(fmt::format("{}-{}.part.glb", ::getpid(), export_counter.fetch_add(1)));
  std::vector<std::string> argv = {program->native(), "--root", game->native(), "--bus", std::string(bus),
                                   "--export-glb", part.native()};
  if (const auto trimmed = ruvo_cfg::trim(paint); !trimmed.empty()) {
    argv.emplace_back("--paint");
    argv.emplace_back(trimmed);
  }
  auto ran = run_engine(*program, std::move(argv));
  if (!ran) return ruvo_cfg::fail(ran.error());
  if (ran->timed_out) {
    fs::remove(part, ec);
    return ruvo_cfg::fail(trf("the game did not finish the export of {bus} within {seconds} seconds and was ended",
                              {{"bus", bus}, {"seconds", limit_seconds_text(engine_time_limit(kExportLimit))}}));
  }
  const int status = ran->status;
  const bool exported = WIFEXITED(status) && WEXITSTATUS(status) == 0 && regular_file(part);
  if (exported && ::rename(part.c_str(), file.c_str()) == 0) return detail::path_text(file);
  fs::remove(part, ec);
  return ruvo_cfg::fail(trf("the game could not export {bus}", {{"bus", bus}}));
}

}  // namespace ruvo_launcher_lib
