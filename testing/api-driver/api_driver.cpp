// ruvo-api-call: calls the command API once from a shell, for tests and for a
// person checking a command by hand. Test-only; never installed.
//
//   ruvo-api-call NAME [JSON]           call(NAME, JSON) -> the answer, indented, on stdout
//   ruvo-api-call --bytes NAME [JSON]   call_bytes(NAME, JSON) -> the raw bytes on stdout
//
// A failure prints "error: TEXT" on stderr and exits 1. JSON that does not
// parse is refused (exit 2). Events the command emits go to stderr as
// "event NAME PAYLOAD". The host's preview service answers from the variables
// RUVO_TEST_RENDERER (its JSON, default {}), RUVO_TEST_RENDERER_BYTES (its
// bytes) and RUVO_TEST_RENDERER_ERROR (an error text instead); each request is
// printed to stderr as "renderer LIMIT REQUEST". RUVO_TEST_SELFTEST names a self-test.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ruvo_launcher_api/api.hpp"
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

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  int at = 1;
  const bool bytes = at < argc && std::string_view(argv[at]) == "--bytes";
  if (bytes) ++at;
  if (at >= argc) {
    std::fputs("usage: ruvo-api-call [--bytes] NAME [JSON]\n", stderr);
    return 2;
  }
  const std::string name = argv[at];
  json args = json::object();
  if (at + 1 < argc) {
    args = json::parse(argv[at + 1], nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded()) {
      std::fputs("ruvo-api-call: the arguments are not JSON\n", stderr);
      return 2;
    }
  }

  ShellPlatform host;
  if (const char* s = env("RUVO_TEST_SELFTEST")) host.answer_selftest(std::string(s));
  host.script([](const json& request, std::chrono::seconds limit) -> ruvo_launcher_api::Answer<ruvo_launcher_api::RendererAnswer> {
    std::fprintf(stderr, "renderer %lld %s\n", static_cast<long long>(limit.count()), dumped(request).c_str());
    if (const char* e = env("RUVO_TEST_RENDERER_ERROR")) return tl::unexpected(std::string(e));
    ruvo_launcher_api::RendererAnswer answer{json::object(), {}};
    if (const char* v = env("RUVO_TEST_RENDERER")) answer.value = json::parse(v, nullptr, false);
    if (const char* b = env("RUVO_TEST_RENDERER_BYTES")) answer.bytes.assign(b, b + std::string_view(b).size());
    return answer;
  });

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
