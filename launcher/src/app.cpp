// Process-wide pieces of the program that every mode shares: the self-test
// switch, thread names and the fatal-error handler. No toolkit here: they are
// part of the program itself, not of the window's module.
#include "app.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>

#include <fmt/format.h>

#include "ruvo_launcher_lib/base/data_dir.hpp"

namespace kelvara_launcher_app {

namespace {

thread_local std::optional<std::string> this_thread_name;
std::terminate_handler previous_handler = nullptr;
// The system's name of a thread nobody named: the program's own, which new
// threads inherit. Taken when the handler is installed.
char inherited_name[16] = {};

bool on_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

[[noreturn]] void on_terminate() {
  std::string message;
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      message = x.what();
    } catch (...) {
    }
  }
  const std::optional<std::string> name = current_thread_name();
  ruvo_launcher_lib::log_line(panic_line(name, on_main_thread(), "", message));
  if (previous_handler != nullptr) previous_handler();
  std::abort();
}

}  // namespace

bool selftest() {
  const char* v = std::getenv("KELVARA_LAUNCHER_SELFTEST");
  return v != nullptr && v[0] != '\0' && std::string_view(v) != "0";
}

void name_thread(const char* name) {
  this_thread_name = name;
  // The system keeps 15 bytes of a thread's name.
  const std::string shortened = std::string(name).substr(0, 15);
  ::pthread_setname_np(::pthread_self(), shortened.c_str());
}

std::optional<std::string> current_thread_name() {
  if (this_thread_name) return this_thread_name;
  // Threads of the shell are named by the system call alone ("launcher watch",
  // the service reader). A thread nobody named carries the program's name,
  // which says nothing here.
  if (on_main_thread()) return std::nullopt;
  char system_name[16] = {};
  if (::pthread_getname_np(::pthread_self(), system_name, sizeof system_name) != 0 || system_name[0] == '\0' ||
      std::string_view(system_name) == std::string_view(inherited_name)) {
    return std::nullopt;
  }
  return std::string(system_name);
}

void install_fatal_handler() {
  if (on_main_thread()) (void)::pthread_getname_np(::pthread_self(), inherited_name, sizeof inherited_name);
  previous_handler = std::set_terminate(on_terminate);
}

std::string panic_line(std::optional<std::string_view> thread, bool main_thread, std::string_view place,
                       std::string_view message) {
  const std::string_view name = thread ? *thread : (main_thread ? "main" : "unnamed");
  return fmt::format("the launcher panicked on thread '{}'{}: {}", name, place, message);
}

}  // namespace kelvara_launcher_app
