// The session query of a code whose three addresses include two that never
// answer, beside a direct status query of the one that answers (goal: within
// 1.2x); and the official server's address read from a topic of 1,000 signed
// announcements, beside 1,000 bare Ed25519 verifications of the same
// announcements (goal: within 1.3x). Everything on 127.0.0.x. A third figure
// shows what starting four detached threads and waiting for the first costs
// alone, the part of the session query a direct query does not pay.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <pthread.h>
#include <stdlib.h>

#include <condition_variable>
#include <mutex>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "goals.hpp"
#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_net/official.hpp"
#include "ruvo_net/ws.hpp"
#include "ruvo_net/ws_session.hpp"
#include "ruvo_testing/announcer.hpp"
#include "ruvo_testing/http_server.hpp"
#include "ruvo_testing/session_encoder.hpp"

namespace {

namespace fs = std::filesystem;
namespace http = ruvo_testing::http;
namespace producer = ruvo_testing::net;

// Runs small servers on loopback addresses and times network calls against them. setup() builds
// them once, with a home folder, the session code and the signed messages, and must come before
// any network call, because it also points HOME and the endpoints at these servers. Session and
// direct queries share the answering host; the resolver reads the topic from pubsub, while its
// baseline verifies the same messages already taken apart. The thread-start benchmark needs none
// of this and has no goal.
constexpr int kAnnouncements = 1000;

// Member order matters: silent_a gets its port first, then silent_b and answering take the same
// number on their own addresses, because the session code holds one port for its three addresses.
struct Setup {
  fs::path home;
  http::SilentHost silent_a{"127.0.0.2", 0};
  http::SilentHost silent_b{"127.0.0.3", silent_a.port()};
  http::Server answering{"127.0.0.4", silent_a.port()};
  http::Server pubsub;
  std::string code;
  producer::KeyPair official = producer::key_pair(1);
  std::vector<std::string> bodies;
  std::vector<std::vector<unsigned char>> signatures;

  Setup() {
    std::string pattern = (fs::temp_directory_path() / "kelvara-bench-net-XXXXXX").string();
    home = ::mkdtemp(pattern.data());
    fs::create_directories(home / ".kelvara");
    std::ofstream(home / ".kelvara" / "endpoints.json")
        << fmt::format(R"({{"pubsub_base": "{}", "official_topic": "bench-official", "official_key": "{}"}})",
                       pubsub.url(""), official.public_hex());
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("RUVO_NO_BRIDGE", "1", 1);
    // A proxy set in the caller's environment, in either spelling, could receive the requests
    // meant for the loopback servers.
    for (const char* v : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy"}) {
      ::unsetenv(v);
    }
    // Has to follow the new HOME and the written file, so that the endpoints come from them and
    // not from earlier values.
    ruvo_cfg::endpoints::reset_for_tests();

    answering.route("/status", {.body = R"({"name":"Bench depot","players":3,"max_players":16})"});
    // The port put into the code is ten below the listening one: hosts on 40010 give 40000.
    code = producer::encode_session({18,
                                     {{127, 0, 0, 2}, {127, 0, 0, 3}, {127, 0, 0, 4}},
                                     static_cast<std::uint16_t>(silent_a.port() - 10),
                                     77,
                                     producer::CodeForm::masked_multi});

    const std::uint64_t now = producer::unix_now();
    std::vector<std::string> messages;
    for (int i = 0; i < kAnnouncements; ++i) {
      // Times rise with i from 1,000 seconds ago to 1 second ago, so official-999 is the newest
      // and none lies in the future.
      const std::uint64_t time = now - 1000 + static_cast<std::uint64_t>(i);
      const std::string address = fmt::format("https://official-{}.example", i);
      messages.push_back(producer::official_message(official, address, time));
      // Has to equal the signed text byte for byte, or the baseline's verification fails.
      bodies.push_back(fmt::format("OFFICIAL {} {}", address, time));
      const std::string& m = messages.back();
      signatures.emplace_back();
      // The signature is the hex after the last #, two digits to a byte: 0aff gives 10 and 255.
      // Searching from the end keeps an earlier # from being taken for the separator.
      for (std::size_t at = m.rfind('#') + 1; at + 1 < m.size(); at += 2) {
        signatures.back().push_back(static_cast<unsigned char>(std::stoi(m.substr(at, 2), nullptr, 16)));
      }
    }
    // The path has to carry the official_topic name written to endpoints.json above.
    pubsub.route("/bench-official/json", {.body = producer::topic_answer(messages)});
  }
  ~Setup() {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_SessionQueryTwoOfThreeSilent(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    auto got = ruvo_net::ws::session::query_session(s.code);
    if (!got) state.SkipWithError(got.error().message.c_str());
    benchmark::DoNotOptimize(got);
    // Hanging up is not part of a query, so it goes untimed; doing it every round keeps waiting
    // threads from piling up over the 300 rounds.
    state.PauseTiming();
    // The silent candidates' threads end as soon as their hosts hang up.
    s.silent_a.hang_up();
    s.silent_b.hang_up();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SessionQueryTwoOfThreeSilent)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(300);

void BM_DirectQueryBaseline(benchmark::State& state) {
  Setup& s = setup();
  const std::string target = fmt::format("http://127.0.0.4:{}", s.answering.port());
  for (auto _ : state) {
    auto got = ruvo_net::ws::query(target, false);
    if (!got) state.SkipWithError(got.error().message.c_str());
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_DirectQueryBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(300);

struct FirstOfFour {
  std::mutex lock;
  std::condition_variable done;
  int ended = 0;
};

void* end_one(void* shared) {
  auto* first = static_cast<FirstOfFour*>(shared);
  std::lock_guard hold(first->lock);
  ++first->ended;
  first->done.notify_all();
  return nullptr;
}

void BM_FourThreadStartsBaseline(benchmark::State& state) {
  for (auto _ : state) {
    FirstOfFour first;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    std::vector<pthread_t> threads(4);
    for (pthread_t& t : threads) pthread_create(&t, &attr, end_one, &first);
    pthread_attr_destroy(&attr);
    {
      // The predicate covers a thread that ended before the wait began. The braces around this
      // matter: the lock must be released before the joins, or threads still waiting for it in
      // end_one would never end.
      std::unique_lock hold(first.lock);
      first.done.wait(hold, [&] { return first.ended > 0; });
    }
    state.PauseTiming();
    // All four threads must have left before first goes out of scope, though only the wait for the
    // first is timed.
    for (pthread_t& t : threads) pthread_join(t, nullptr);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FourThreadStartsBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(300);

void BM_OfficialResolveOf1000(benchmark::State& state) {
  // Called only for its effects: HOME, the endpoints and the filled topic.
  setup();
  for (auto _ : state) {
    auto got = ruvo_net::official::resolve();
    if (!got) state.SkipWithError(got.error().message.c_str());
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_OfficialResolveOf1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Verify1000Baseline(benchmark::State& state) {
  Setup& s = setup();
  if (sodium_init() < 0) state.SkipWithError("libsodium did not start");
  for (auto _ : state) {
    int good = 0;
    for (int i = 0; i < kAnnouncements; ++i) {
      const std::string& body = s.bodies[static_cast<std::size_t>(i)];
      // The call returns 0 for a valid signature, so each one adds 1 and a full round must reach
      // 1,000.
      good += crypto_sign_verify_detached(s.signatures[static_cast<std::size_t>(i)].data(),
                                          reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                                          s.official.public_key.data()) == 0;
    }
    if (good != kAnnouncements) state.SkipWithError("an announcement did not verify");
    benchmark::DoNotOptimize(good);
  }
}
BENCHMARK(BM_Verify1000Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void goals(const bench::Figures& f) {
  bench::within("query_session, two of three hosts silent", f.ms("BM_SessionQueryTwoOfThreeSilent"),
                f.ms("BM_DirectQueryBaseline"), 1.2, "a direct status query");
  bench::within("official server from 1,000 announcements", f.ms("BM_OfficialResolveOf1000"),
                f.ms("BM_Verify1000Baseline"), 1.3, "1,000 bare verifications");
}

}  // namespace

int main(int argc, char** argv) { return bench::main_with_goals(argc, argv, goals); }
