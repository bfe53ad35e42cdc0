#include "spawn.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "ruvo_launcher_lib/base/spawn.hpp"

namespace kelvara_launcher_app::detail {

ruvo_launcher_api::Answer<void> spawn_unwaited(const std::vector<std::string>& argv, bool search_path,
                                               const std::optional<std::filesystem::path>& folder) {
  if (argv.empty()) return tl::unexpected(std::string("no program to start"));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (folder) posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
  pid_t pid = 0;
  // The one spawn helper: no descriptor of the window reaches the program.
  const int rc = ruvo_launcher_lib::spawn_program(pid, argv[0], argv, ruvo_launcher_lib::environment_now(), &actions,
                                                  search_path);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return tl::unexpected(std::error_code(rc, std::generic_category()).message());
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread it stays a zombie until the launcher ends; it was started all the same.
  }
  return {};
}

}  // namespace kelvara_launcher_app::detail
