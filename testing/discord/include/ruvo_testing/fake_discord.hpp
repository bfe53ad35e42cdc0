// A stand-in for a Discord client on this machine: it listens on the Unix
// socket "discord-ipc-N" in a folder the test names (given to the program as
// XDG_RUNTIME_DIR or TMPDIR), speaks the client's framing, behaves per
// connection as its script says and records every frame it receives.
//
// For the worker's rules of seconds, tests pair it with a StepClock: the
// worker's sleeps advance that clock, and each sleep first lets the fake take
// in everything written so far and answer it (`settle`), so a run is the same
// every time however busy the machine is.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruvo_testing::discord {

using Nanos = std::chrono::nanoseconds;

// A frame's bytes: the little-endian header and the payload.
std::string frame(std::uint32_t opcode, std::string_view payload);
// A header alone, announcing `length` payload bytes.
std::string header(std::uint32_t opcode, std::uint32_t length);

// How the fake behaves on one connection.
struct Script {
  bool ready = true;               // answers the handshake with READY
  bool acknowledge = true;         // answers each SET_ACTIVITY with its nonce
  bool refuse_full = false;        // answers an activity carrying "assets" with ERROR and its nonce
  bool refuse_all = false;         // answers every activity with ERROR and its nonce
  std::vector<std::string> after_ready;  // bytes sent right after READY, in order
  bool close_after_ready = false;  // hangs up once READY and those bytes are out
  bool close_after_ack = false;    // hangs up once the first acknowledgement is out
  bool byte_by_byte = false;       // sends everything one byte per write
  bool never_read = false;         // never reads; sends READY as soon as it takes the connection
};

struct Received {
  std::size_t connection = 0;  // in the order they were taken, from 0
  std::uint32_t opcode = 0;
  std::string payload;
  Nanos at{};
  // The payload as JSON (null when it is none).
  [[nodiscard]] nlohmann::json json() const;
};

struct Connection {
  Nanos opened{};
  std::optional<Nanos> closed;  // when the fake saw it end, by either side
  bool hung_up = false;         // ended by the fake's script
};

struct Record {
  std::vector<Connection> connections;
  std::vector<Received> received;
  // The payloads of one opcode, in order.
  [[nodiscard]] std::vector<Received> of(std::uint32_t opcode) const;
};

class FakeDiscord {
 public:
  struct Options {
    int number = 0;                         // the N of discord-ipc-N
    std::vector<Script> scripts{Script{}};  // by connection, the last one repeating
    std::function<Nanos()> clock;           // stamps; none: real time since the fake started
    bool stepped = false;                   // byte-by-byte bytes go out only in `settle`, a few per call
  };

  explicit FakeDiscord(const std::filesystem::path& folder);
  FakeDiscord(const std::filesystem::path& folder, Options options);
  ~FakeDiscord();
  FakeDiscord(const FakeDiscord&) = delete;
  FakeDiscord& operator=(const FakeDiscord&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const;
  [[nodiscard]] Record record() const;

  // Waits at most `limit` (real time) until the condition holds; whether it did.
  bool wait_until(const std::function<bool(const Record&)>& condition,
                  std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

  // Returns once everything the peers wrote has been taken in and answered
  // (and, in stepped mode, the next few bytes of a byte-by-byte script are out).
  void settle();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// A clock that moves only when the code under test sleeps, and only as far as
// the test lets it: the sleeper blocks at the test's limit until `run_until`
// moves it. `on_sleep` runs at the start of every sleep (the fake's `settle`).
class StepClock {
 public:
  StepClock() = default;
  ~StepClock() { release(); }
  StepClock(const StepClock&) = delete;
  StepClock& operator=(const StepClock&) = delete;

  std::function<void()> on_sleep;

  [[nodiscard]] Nanos elapsed() const;
  [[nodiscard]] std::chrono::steady_clock::time_point now() const;
  [[nodiscard]] std::chrono::system_clock::time_point wall() const;  // 2026-01-01 00:00 UTC + elapsed
  void sleep(std::chrono::milliseconds d);

  // Lets time run up to `t` and returns once the sleeper waits to go past it;
  // false when that did not happen within a minute of real time.
  bool run_until(Nanos t);
  bool run_for(Nanos d) { return run_until(elapsed() + d); }
  // From now on sleeps pass at once (before a handle is dropped).
  void release();

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  Nanos now_{};
  Nanos limit_{};
  std::optional<Nanos> waiting_for_;
  bool released_ = false;
};

}  // namespace ruvo_testing::discord
