// The program's way to the window part: the module beside the program's own
// file (links resolved, so a link to the program finds it too), opened with
// every symbol bound at once, so that a module that does not fit fails here
// with the loader's reason instead of later, half-way through a window.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include "ruvo_launcher_lib/base/version.hpp"
#include "window_entry.hpp"

namespace kelvara_launcher_app {

namespace {

namespace fs = std::filesystem;

tl::expected<const WindowEntry*, std::string> open_module() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return tl::unexpected(fmt::format("the program's own file cannot be found: {}", ec.message()));
  const fs::path module = program.parent_path() / kWindowModule;
  // Never closed: the window's libraries stay until the process ends.
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return tl::unexpected(why != nullptr ? std::string(why) : fmt::format("{} cannot be loaded", module.string()));
  }
  using Find = const WindowEntry* (*)();
  auto find = reinterpret_cast<Find>(::dlsym(handle, "kelvara_window_entry"));
  const WindowEntry* entry = find != nullptr ? find() : nullptr;
  if (entry == nullptr || entry->size != sizeof(WindowEntry) || entry->version == nullptr) {
    return tl::unexpected(fmt::format("{} is not this launcher's window module", module.string()));
  }
  if (std::string_view(entry->version) != ruvo_launcher_lib::kLauncherVersion) {
    return tl::unexpected(fmt::format("{} belongs to launcher {}, not {}", module.string(), entry->version,
                                      ruvo_launcher_lib::kLauncherVersion));
  }
  return entry;
}

}  // namespace

tl::expected<const WindowEntry*, std::string> window_part() {
  static std::once_flag once;
  static tl::expected<const WindowEntry*, std::string> part = tl::unexpected(std::string());
  std::call_once(once, [] { part = open_module(); });
  return part;
}

}  // namespace kelvara_launcher_app
