// ruvo-api-call: calls the command API once from a shell, for tests and for a
// person checking a command by hand. Test-only; never installed.
//
//   ruvo-api-call NAME [JSON]           call(NAME, JSON) -> the answer, indented, on stdout
//   ruvo-api-call --bytes NAME [JSON]   call_bytes(NAME, JSON) -> the raw bytes on stdout
//   ruvo-api-call --repeat N NAME JSON  call(NAME, JSON) N times, "@N@" in the JSON text
//                                       standing for the number of the call (0, 1, ...);
//                                       after each answer its number and a line feed on
//                                       stdout, written at once (tests kill it mid-way)
//
// A failure prints "error: TEXT" on stderr and exits 1. JSON that does not
// parse, or nests past the shared reader's limit, is refused (exit 2). Events the command emits go to stderr as
// "event NAME PAYLOAD". The host's preview service answers from the variables
// RUVO_TEST_RENDERER (its JSON, default {}), RUVO_TEST_RENDERER_BYTES (its
// bytes) and RUVO_TEST_RENDERER_ERROR (an error text instead); each request is
// printed to stderr as "renderer LIMIT REQUEST". RUVO_TEST_SELFTEST names a self-test.
// RUVO_TEST_VERSION replaces the running version (what the updater compares).
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#include <sanitizer/lsan_interface.h>
#define RUVO_DRIVER_LEAK_CHECK 1
#endif
#endif

#include "ruvo_cfg/json_read.hpp"
#include "ruvo_launcher_api/api.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_testing/test_platform.hpp"

namespace {

using nlohmann::json;

std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

class ShellPlatform : public ruvo_testing::TestPlatform {
 public:
  void emit(std::string_view event, const json& payload) override {
    std::fprintf(stderr, "event %.*s %s\n", static_cast<int>(event.size()), event.data(), dumped(payload).c_str());
    TestPlatform::emit(event, payload);
  }
  void launched() override {
    std::fputs("launched\n", stderr);
    TestPlatform::launched();
  }
};

const char* env(const char* name) { return std::getenv(name); }

std::optional<json> read_args(std::string_view text) {
  auto value = ruvo_cfg::json_read::parse(text);
  if (!value) std::fputs("ruvo-api-call: the arguments are not JSON (or nest too deep)\n", stderr);
  return value;
}

std::string numbered(std::string text, long n) {
  for (std::size_t at; (at = text.find("@N@")) != std::string::npos;) text.replace(at, 3, fmt::format("{}", n));
  return text;
}

int run(int argc, char** argv) {
  int at = 1;
  const bool bytes = at < argc && std::string_view(argv[at]) == "--bytes";
  if (bytes) ++at;
  long repeat = 0;
  if (!bytes && at + 1 < argc && std::string_view(argv[at]) == "--repeat") {
    const std::string_view n = argv[at + 1];
    std::from_chars(n.data(), n.data() + n.size(), repeat);
    at += 2;
  }
  if (at >= argc || (repeat > 0 && at + 1 >= argc)) {
    std::fputs("usage: ruvo-api-call [--bytes | --repeat N] NAME [JSON]\n", stderr);
    return 2;
  }
  const std::string name = argv[at];
  json args = json::object();
  if (at + 1 < argc && repeat == 0) {
    auto read = read_args(argv[at + 1]);
    if (!read) return 2;
    args = std::move(*read);
  }

  if (const char* v = env("RUVO_TEST_VERSION")) {
    ruvo_platform::services::install({[] { return ruvo_launcher_lib::data_dir(); }, v,
                                      [](std::string_view english) { return ruvo_launcher_lib::tr(english); }});
  }
  ShellPlatform host;
  if (const char* s = env("RUVO_TEST_SELFTEST")) host.answer_selftest(std::string(s));
  host.script([](const json& request, std::chrono::seconds limit) -> ruvo_launcher_api::Answer<ruvo_launcher_api::RendererAnswer> {
    std::fprintf(stderr, "renderer %lld %s\n", static_cast<long long>(limit.count()), dumped(request).c_str());
    if (const char* e = env("RUVO_TEST_RENDERER_ERROR")) return tl::unexpected(std::string(e));
    ruvo_launcher_api::RendererAnswer answer{json::object(), {}};
    if (const char* v = env("RUVO_TEST_RENDERER")) answer.value = ruvo_cfg::json_read::parse(v).value_or(json());
    if (const char* b = env("RUVO_TEST_RENDERER_BYTES")) answer.bytes.assign(b, b + std::string_view(b).size());
    return answer;
  });

  for (long n = 0; n < repeat; ++n) {
    auto read = read_args(numbered(argv[at + 1], n));
    if (!read) return 2;
    auto answer = ruvo_launcher_api::call(name, *read, host);
    if (!answer) {
      std::fprintf(stderr, "error: %s\n", answer.error().c_str());
      return 1;
    }
    const std::string line = fmt::format("{}\n", n);
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) return 1;
  }
  if (repeat > 0) return 0;

  if (bytes) {
    auto answer = ruvo_launcher_api::call_bytes(name, args, host);
    if (!answer) {
      std::fprintf(stderr, "error: %s\n", answer.error().c_str());
      return 1;
    }
    std::fwrite(answer->data(), 1, answer->size(), stdout);
    return 0;
  }
  auto answer = ruvo_launcher_api::call(name, args, host);
  if (!answer) {
    std::fprintf(stderr, "error: %s\n", answer.error().c_str());
    return 1;
  }
  const std::string text = answer->dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace

// A command may leave a thread of its own running (prepare_tunnel's download
// goes on after its answer), so the process leaves as the launcher's window
// does: its output out, then no destructors under that thread's feet.
int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const int code = run(argc, argv);
#if RUVO_DRIVER_LEAK_CHECK
  // Leaving this way skips the leak check that would run at exit: run it here.
  __lsan_do_leak_check();
#endif
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}
