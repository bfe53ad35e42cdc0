// The presence worker and the handle that owns it.
#include "ruvo_platform/discord.hpp"

#include <errno.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_cfg/json_read.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_platform::discord {

namespace {

using namespace std::chrono_literals;
using Instant = std::chrono::steady_clock::time_point;

// The rest between passes while there is nothing to do; since stop is looked at once per pass, it
// also sets how soon a stop is noticed.
constexpr auto kPassSleep = 100ms;
constexpr auto kReconnect = 20s;  // between connection attempts, counted from the previous one
constexpr auto kAnswerWait = 5s;  // for READY, for an answer to a request, between requests
constexpr std::size_t kReadChunk = 4096;
constexpr std::string_view kLogTarget = "ruvo_platform::discord";

// Bytes that are not valid UTF-8 become the replacement character; with the library's default
// handler dump() would throw and end the worker.
const nlohmann::json::error_handler_t kReplace = nlohmann::json::error_handler_t::replace;

// The payload length a frame's header announces.
std::size_t announced(std::string_view header) {
  std::size_t length = 0;
  // The length stands in header bytes 4 to 7, lowest byte first, so the loop starts at the
  // highest: 2C 01 00 00 gives 0x012C, which is 300.
  for (int i = 7; i >= 4; --i) length = (length << 8) | static_cast<unsigned char>(header[static_cast<std::size_t>(i)]);
  return length;
}

std::string compact(const nlohmann::json& value) { return value.dump(-1, ' ', false, kReplace); }

// True for an empty text as well, so a caller must test for emptiness itself.
bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The one request still waiting for its answer. The presence is kept so that it can be recorded
// once acknowledged, or sent again in the plain form when refused.
struct Pending {
  std::string nonce;
  std::optional<Presence> presence;
  Instant sent;
  Form form = Form::full;
};

// Runs on one thread and moves through unconnected, connected but not ready, ready, and ready with
// a request pending. Every failure goes back to unconnected through disconnect(). Only shared_ is
// touched by other threads; the remaining state needs no lock.
class PresenceWorker {
 public:
  PresenceWorker(Shared& shared, const std::string& client_id, std::uint64_t start, Hooks& hooks)
      : shared_(shared), hooks_(hooks), client_id_(client_id), start_(start) {
    const Instant begun = hooks_.now();
    // Dated back by the full interval, so the first pass connects at once: the difference is
    // already 20 s, which is not below kReconnect.
    last_attempt_ = begun - kReconnect;
    last_send_ = begun - kAnswerWait;
    pid_ = hooks_.pid ? *hooks_.pid : static_cast<std::uint32_t>(::getpid());
  }

  void run() {
    while (pass()) {
    }
  }

 private:
  // One pass; false once the worker has said goodbye.
  bool pass() {
    if (shared_.stop.load()) {
      goodbye();
      return false;
    }
    if (!socket_) {
      try_connect();
      hooks_.sleep(kPassSleep);
      return true;
    }
    std::optional<Presence> wanted;
    {
      // The wish is copied out so that the lock is not held during socket work, which would block
      // a caller of set().
      std::lock_guard hold(shared_.lock);
      wanted = shared_.wanted;
    }
    const Instant now = hooks_.now();
    if (!ready_) {
      // connected_at_ is set together with socket_ and reset together with it, so it holds a value
      // here.
      if (now - *connected_at_ > kAnswerWait) {
        disconnect();
        return true;
      }
    } else if (pending_) {
      if (now - pending_->sent > kAnswerWait) {
        disconnect();
        return true;
      }
    } else if (update_due(wanted) && now - last_send_ >= kAnswerWait) {
      // The wish is read anew on each pass, so changes made within the five seconds collapse into
      // the latest one. A request that cannot be written ends the connection.
      if (!send_activity(wanted, Form::full, now)) {
        disconnect();
        return true;
      }
      last_send_ = now;
    }

    // Reading goes on even when nothing was sent, because READY, pings and the closing of the
    // socket are only noticed here.
    auto frame = read_frame();
    if (!frame) {
      ruvo_cfg::log::write(ruvo_cfg::log::Level::debug, kLogTarget,
                           fmt::format("Discord: IPC disconnected: {}", ruvo_cfg::err(frame.error())));
      disconnect();
      hooks_.sleep(kPassSleep);
      return true;
    }
    if (!*frame) {
      hooks_.sleep(kPassSleep);
      return true;
    }
    if (handle(**frame)) hooks_.sleep(kPassSleep);
    return true;
  }

  void try_connect() {
    const Instant now = hooks_.now();
    if (now - last_attempt_ < kReconnect) return;
    // Noted before the attempt, so a failed one also waits out the 20 s, and so does a connection
    // lost soon after it was made.
    last_attempt_ = now;
    std::optional<Socket> socket = hooks_.connect();
    if (!socket) return;
    const nlohmann::json hello = {{"v", 1}, {"client_id", client_id_}};
    // Until the handshake is written the socket is only a local, so this return closes it and the
    // worker stays unconnected.
    if (!write_frame(*socket, kHandshake, compact(hello))) return;
    socket_ = std::move(socket);
    connected_at_ = now;
    ready_ = false;
    pending_.reset();
    last_sent_.reset();
    last_send_ = now - kAnswerWait;
  }

  // Nothing sent yet, or what was last acknowledged differs from what is wanted.
  bool update_due(const std::optional<Presence>& wanted) const { return !last_sent_ || *last_sent_ != wanted; }

  // Sends one activity request and makes it the pending one.
  bool send_activity(const std::optional<Presence>& presence, Form form, Instant now) {
    ++counter_;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, counter_).ptr;
    std::string id(digits, end);
    nlohmann::json args = {{"pid", pid_}};
    // A null activity clears what the client shows.
    args["activity"] = presence ? activity(*presence, start_, form) : nlohmann::json(nullptr);
    const nlohmann::json request = {{"cmd", "SET_ACTIVITY"}, {"args", std::move(args)}, {"nonce", id}};
    if (!write_frame(*socket_, kFrame, compact(request))) return false;
    pending_ = Pending{std::move(id), presence, now, form};
    return true;
  }

  // The next frame: from what is held, else from the socket. Only the first
  // read of a pass waits (at most the socket's time-out); the reads after it
  // take what is already there. No read goes past the frame begun, so the
  // buffer never holds more than one frame's bytes.
  ruvo_cfg::Result<std::optional<Frame>> read_frame() {
    for (int flags = 0;; flags = MSG_DONTWAIT) {
      // An error here means an announced length above the limit; the caller then disconnects,
      // since the start of the next frame can no longer be found.
      auto held = decode_frame(buffer_);
      if (!held || *held) return held;
      // First the rest of the header, then the rest of the payload in chunks: 10000 announced
      // bytes are read as at most 4096, 4096 and 1808. It is never 0, as a whole frame was
      // returned above; a zero-byte read would look like a closed socket.
      const std::size_t want = buffer_.size() < kHeaderSize
                                   ? kHeaderSize - buffer_.size()
                                   : std::min(kReadChunk, kHeaderSize + announced(buffer_) - buffer_.size());
      char chunk[kReadChunk];
      const ssize_t n = ::recv(socket_->fd(), chunk, want, flags);
      if (n == 0) return ruvo_cfg::fail("Discord IPC closed");
      if (n < 0) {
        // Nothing more for now. A partial frame stays in buffer_ and is continued on the next
        // pass.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return std::optional<Frame>();
        return tl::unexpected(ruvo_cfg::os_error(errno));
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
      if (hooks_.buffered) hooks_.buffered(buffer_.size());
    }
  }

  // Handles one frame; true when the worker should rest before the next pass.
  bool handle(const Frame& frame) {
    // A ping goes back with its own payload. If that write fails, control falls to the opcode test
    // below, which disconnects.
    if (frame.opcode == kPing && write_frame(*socket_, kPong, frame.payload)) return false;
    const std::optional<nlohmann::json> message = ruvo_cfg::json_read::parse(frame.payload);
    if (!message || frame.opcode != kFrame) {
      disconnect();
      return false;
    }
    // A missing key, a value that is no string and a message that is no object all give an empty
    // text, so the comparisons below need no further checks.
    const auto text_of = [&](const char* key) -> std::string {
      const auto it = message->is_object() ? message->find(key) : message->end();
      return it != message->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::optional<std::string> id = nonce(*message);
    if (text_of("evt") == "READY") {
      ready_ = true;
      // With nothing recorded as sent, update_due() holds even when no presence is wanted, so the
      // next pass sends the present wish, a clearing included.
      last_sent_.reset();
      last_send_ = hooks_.now() - kAnswerWait;
      ruvo_cfg::log::info(kLogTarget, "Discord: connected");
      return false;
    }
    if (text_of("evt") == "ERROR" || text_of("cmd") == "ERROR") {
      const auto data = message->is_object() ? message->find("data") : message->end();
      ruvo_cfg::log::warn(kLogTarget, fmt::format("Discord: IPC request failed: {}",
                                                  compact(data != message->end() ? *data : *message)));
      std::optional<Pending> refused = std::exchange(pending_, std::nullopt);
      // A refused full request is repeated once without images, party and buttons. The repeat
      // carries Form::plain, so a second refusal fails this test and ends the connection instead
      // of looping.
      if (refused && refused->form == Form::full && refused->presence && id == refused->nonce) {
        if (send_activity(refused->presence, Form::plain, hooks_.now())) return false;
      }
      disconnect();
      return false;
    }
    // Only the answer with the pending nonce counts; a late answer to an earlier request must not
    // mark the newer presence as shown.
    if (pending_ && id == pending_->nonce) {
      last_sent_ = pending_->presence;
      pending_.reset();
    }
    return true;
  }

  // Every end of a connection forgets it whole, the bytes held included: they
  // would otherwise be read as the start of the next connection's frames.
  void disconnect() {
    socket_.reset();
    buffer_.clear();
    buffer_.shrink_to_fit();
    connected_at_.reset();
    ready_ = false;
    pending_.reset();
    last_sent_.reset();
  }

  void goodbye() {
    // The clearing request is written but its answer is not awaited, so stopping does not hang on
    // a silent client.
    if (socket_ && ready_) (void)send_activity(std::nullopt, Form::full, hooks_.now());
    if (socket_) (void)write_frame(*socket_, kClose, "");
    disconnect();
  }

  Shared& shared_;
  Hooks& hooks_;
  const std::string client_id_;
  const std::uint64_t start_;
  std::uint32_t pid_ = 0;

  std::optional<Socket> socket_;
  std::string buffer_;
  Instant last_attempt_;
  std::optional<Instant> connected_at_;
  bool ready_ = false;
  // Outer none: nothing sent yet on this connection; inner none: cleared.
  std::optional<std::optional<Presence>> last_sent_;
  std::optional<Pending> pending_;
  Instant last_send_;
  std::uint64_t counter_ = 0;  // behind the nonces, kept across connections
};

std::uint64_t seconds_since_1970(std::chrono::system_clock::time_point t) {
  // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

}  // namespace

void run_with(Shared& shared, const std::string& client_id, std::uint64_t start, Hooks& hooks) {
  PresenceWorker(shared, client_id, start, hooks).run();
}

std::optional<Discord> Discord::start(std::string_view app_id) { return start(app_id, Hooks{}); }

std::optional<Discord> Discord::start(std::string_view app_id, Hooks hooks) {
  std::string id(ruvo_cfg::trim(app_id));
  if (id.empty()) id = ruvo_cfg::endpoints::current()->discord_app_id;
  // Emptiness is tested first because all_digits() accepts an empty text.
  if (id.empty() || !all_digits(id)) return std::nullopt;
  // Taken once per start, so the time shown keeps counting across reconnects.
  const std::uint64_t start = seconds_since_1970(hooks.wall());
  // Owned by both the handle and the thread, so the flags and the lock live as long as either of
  // them.
  auto shared = std::make_shared<Shared>();
  try {
    std::thread worker([shared, id = std::move(id), start, hooks = std::move(hooks)]() mutable {
      ::pthread_setname_np(::pthread_self(), std::string("discord-rich-presence").substr(0, 15).c_str());
      // An exception leaving a thread's function would terminate the whole program. It is caught
      // inside, so that ended is set on this way out too.
      try {
        run_with(*shared, id, start, hooks);
      } catch (...) {
        ruvo_cfg::log::error(kLogTarget, "Discord: presence worker panicked");
      }
      shared->ended.store(true);
    });
    return Discord(std::move(shared), std::move(worker));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

Discord::Discord(std::shared_ptr<Shared> shared, std::thread worker)
    : shared_(std::move(shared)), worker_(std::move(worker)) {}

Discord& Discord::operator=(Discord&& other) noexcept {
  if (this != &other) {
    // The own worker must be joined first: assigning to a std::thread that is still joinable
    // terminates the program.
    stop_and_join();
    shared_ = std::move(other.shared_);
    worker_ = std::move(other.worker_);
  }
  return *this;
}

Discord::~Discord() { stop_and_join(); }

// Blocks until the worker has finished its present pass and its goodbye. On a handle that was
// moved from, both tests fail and nothing happens.
void Discord::stop_and_join() {
  if (shared_) shared_->stop.store(true);
  if (worker_.joinable()) worker_.join();
}

// Only stores the wish; the worker picks it up on a later pass. The handle must not have been
// moved from, as shared_ is used unchecked.
void Discord::set(std::optional<Presence> presence) {
  std::lock_guard hold(shared_->lock);
  shared_->wanted = std::move(presence);
}

void Discord::request_stop() { shared_->stop.store(true); }

bool Discord::stop_requested() const { return shared_->stop.load(); }

bool Discord::finished() const { return shared_->ended.load(); }

}  // namespace ruvo_platform::discord
