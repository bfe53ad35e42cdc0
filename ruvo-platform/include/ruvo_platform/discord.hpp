// The player's activity in a Discord client on the same machine. A worker
// thread finds the client's local socket, greets it, sends the wanted activity
// whenever it changes, answers its pings and comes back after the client went
// away. Nothing here ever reaches the player as an error: without a client, or
// with one that misbehaves, the worker simply tries again later.
//
// Frames, both ways: opcode and payload length, each an unsigned 32-bit
// little-endian number, then the payload (UTF-8 JSON, empty for a close).
// Messages are compact JSON with the members of every object in alphabetical
// order (nlohmann's object keeps its keys sorted).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_platform::discord {

inline constexpr std::size_t kHeaderSize = 8;
// The largest payload, in both directions.
inline constexpr std::size_t kMaxPayload = 65536;

enum Opcode : std::uint32_t { kHandshake = 0, kFrame = 1, kClose = 2, kPing = 3, kPong = 4 };

struct Frame {
  std::uint32_t opcode = 0;
  std::string payload;
  bool operator==(const Frame&) const = default;
};

// A connected socket, closed by its owner.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  [[nodiscard]] int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

struct SmallImage {
  std::string key;   // the picture's key
  std::string text;  // its hover text
  bool operator==(const SmallImage&) const = default;
};

struct Party {
  std::string id;
  std::uint64_t size = 0;  // current
  std::uint64_t max = 0;   // largest
  bool operator==(const Party&) const = default;
};

struct Button {
  std::string label;
  std::string url;
  bool operator==(const Button&) const = default;
};

// What to show.
struct Presence {
  std::string details;     // the first line
  std::string state;       // the second line
  std::string large_text;  // the hover text of the large picture
  std::optional<SmallImage> small;
  std::optional<Party> party;
  std::vector<Button> buttons;
  bool operator==(const Presence&) const = default;

  // The launcher's presence: none unless `show` and neither a drive is being
  // started nor one runs. Texts in the player's language; with `buttons`, one
  // to the project's web site and one to its Discord server.
  static std::optional<Presence> for_launcher(bool show, bool starting, bool playing, bool buttons);
};

// Full: with the pictures, the party and the buttons. Plain: only the time,
// details and state, for a client that refused the full one.
enum class Form { full, plain };

// The activity object of a presence, with `start` (seconds since 1970) as the
// time it counts from. Texts are cut to 120 characters (labels to 32), counted
// as Unicode scalar values; a details or state blank after trimming is left out.
nlohmann::json activity(const Presence& presence, std::uint64_t start, Form form);

// Writes header and payload in one piece. A payload over kMaxPayload is refused
// with "Discord frame too large" and nothing is written.
ruvo_cfg::Result<void> write_frame(const Socket& socket, std::uint32_t opcode, std::string_view payload);

// The first frame of the buffer, taken out of it; none while it is incomplete.
// A header announcing more than kMaxPayload is "Discord frame too large" as soon
// as the header is there.
ruvo_cfg::Result<std::optional<Frame>> decode_frame(std::string& buffer);

// The member "nonce" of a message, when the message is an object and it is a text.
std::optional<std::string> nonce(const nlohmann::json& message);

// The folders searched for the client's socket: XDG_RUNTIME_DIR, TMPDIR, TMP,
// TEMP (those set and not empty), then /tmp.
std::vector<std::filesystem::path> candidate_folders();

// The first of folder/"discord-ipc-N" that accepts a connection and read and
// write time-outs of `timeout`: N from 0 to 9, every folder in order for each N.
std::optional<Socket> connect_in(const std::vector<std::filesystem::path>& folders, std::chrono::milliseconds timeout);

// connect_in(candidate_folders(), 100 ms).
std::optional<Socket> connect();

// What the worker takes from its surroundings; tests put in clocks and sleeps
// of their own, so that its rules of seconds pass in milliseconds.
struct Hooks {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<std::chrono::system_clock::time_point()> wall = [] { return std::chrono::system_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
  std::function<std::optional<Socket>()> connect = [] { return discord::connect(); };
  std::optional<std::uint32_t> pid;  // none: this process
  // Tests: the bytes held after each read from the socket.
  std::function<void(std::size_t)> buffered;
};

// What the caller's thread and the worker share.
struct Shared {
  std::mutex lock;
  std::optional<Presence> wanted;  // none: show nothing
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
};

// The worker's body: passes until the stop flag is set; then it clears the
// activity and says goodbye with a close frame.
void run_with(Shared& shared, const std::string& client_id, std::uint64_t start, Hooks& hooks);

// The handle the caller keeps; dropping it stops the worker and waits for it.
class Discord {
 public:
  // The application id trimmed of white space; the empty text stands for the
  // built-in id (`ruvo_cfg::endpoints`). None when the id is empty or holds
  // anything but the digits 0 to 9, or when the worker cannot start.
  static std::optional<Discord> start(std::string_view app_id);
  static std::optional<Discord> start(std::string_view app_id, Hooks hooks);

  // Replaces the wanted presence; the worker sends it on its own schedule.
  void set(std::optional<Presence> presence);
  // Asks the worker to end.
  void request_stop();
  [[nodiscard]] bool stop_requested() const;
  // Whether the worker thread has ended.
  [[nodiscard]] bool finished() const;

  Discord(Discord&& other) noexcept = default;
  Discord& operator=(Discord&& other) noexcept;
  Discord(const Discord&) = delete;
  Discord& operator=(const Discord&) = delete;
  ~Discord();

 private:
  Discord(std::shared_ptr<Shared> shared, std::thread worker);
  void stop_and_join();

  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace ruvo_platform::discord
