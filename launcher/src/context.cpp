// The window application's generated context and what the window part reads
// of the process before it opens: built in the window's module, never in the
// command-line mode.
#include <pthread.h>

#include <glib.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app.hpp"
#include "assets.hpp"

namespace kelvara_launcher_app {

std::optional<std::string> selftest_name() {
  if (!selftest()) return std::nullopt;
  const char* v = std::getenv("KELVARA_LAUNCHER_SELFTEST");
  if (v == nullptr) return std::string();
  return g_utf8_validate(v, -1, nullptr) ? std::string(v) : std::string();
}

std::optional<std::string> build_context(Context& out) {
  struct Job {
    Context* out;
    std::optional<std::string> failure;
  } job{&out, std::nullopt};
  auto body = [](void* p) -> void* {
    auto* j = static_cast<Job*>(p);
    try {
      if (!assets::has_start_page()) {
        j->failure = "the page's files hold no index.html";
        return nullptr;
      }
      *j->out = Context{std::string(assets::product_name), std::string(assets::version),
                        std::string(assets::start_page), std::string(assets::security_policy())};
    } catch (const std::exception& e) {
      j->failure = e.what();
    } catch (...) {
      j->failure = "unknown failure";
    }
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t thread;
  const int rc = ::pthread_create(&thread, &attr, body, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // Without that thread there is no window to build: a fault of the process,
    // which the fatal-error handler records.
    throw std::system_error(rc, std::generic_category(), "the context thread could not start");
  }
  ::pthread_join(thread, nullptr);
  return job.failure;
}

void prepare_renderer_environment() {
  if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr) return;
  std::error_code ec;
  if (std::filesystem::exists("/proc/driver/nvidia/version", ec) || std::getenv("APPIMAGE") != nullptr) {
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  }
}

}  // namespace kelvara_launcher_app
