#include "ruvo_net/ws_session.hpp"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <thread>

#include <fmt/format.h>

#include "ruvo_net/bridge.hpp"
#include "ruvo_net/session_code.hpp"

namespace ruvo_net::ws::session {

namespace {

using Clock = std::chrono::steady_clock;
using Outcome = ruvo_cfg::Result<ServerInfo>;

// Many senders, one receiver. Shared by the caller and every candidate thread,
// so that a thread finishing after the caller gave up still sends into live
// memory (and nobody reads it).
struct Channel {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Outcome> results;
  int senders = 0;
};

// One sender's hold on the channel; letting go of the last wakes the receiver.
class Sender {
 public:
  explicit Sender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {
    std::lock_guard hold(channel_->lock);
    ++channel_->senders;
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  Sender(Sender&& other) noexcept = default;
  ~Sender() {
    if (!channel_) return;
    std::lock_guard hold(channel_->lock);
    --channel_->senders;
    channel_->changed.notify_all();
  }
  void send(Outcome outcome) {
    std::lock_guard hold(channel_->lock);
    channel_->results.push_back(std::move(outcome));
    channel_->changed.notify_all();
  }

 private:
  std::shared_ptr<Channel> channel_;
};

using Task = std::function<Outcome()>;

void start(Task task, const std::shared_ptr<Channel>& channel) {
  auto sender = std::make_shared<Sender>(channel);
  try {
    std::thread([task = std::move(task), sender]() mutable {
      pthread_setname_np(pthread_self(), "session status");
      try {
        sender->send(task());
      } catch (const std::exception& e) {
        sender->send(ruvo_cfg::fail(e.what()));
      } catch (...) {
        sender->send(ruvo_cfg::fail("the host did not answer"));
      }
      sender.reset();
    }).detach();
  } catch (...) {
    // A thread that cannot start is one candidate fewer.
  }
}

}  // namespace

ruvo_cfg::Result<ServerInfo> query_session(std::string_view code) { return query_session(code, Limits{}); }

ruvo_cfg::Result<ServerInfo> query_session(std::string_view text, const Limits& limits) {
  auto code = SessionCode::decode(text);
  if (!code) return ruvo_cfg::fail(std::move(code.error()));

  std::vector<Task> tasks;
  const auto request = limits.request;
  for (const HostSocket& s : code->addrs()) {
    const unsigned status_port = std::min<unsigned>(s.port + 10U, 65535U);
    std::string target = fmt::format("http://{}:{}", s.ip.text(), status_port);
    tasks.emplace_back([target = std::move(target), request] { return query(target, false, request); });
  }
  const std::uint64_t id = code->id;
  tasks.emplace_back([id, request]() -> Outcome {
    if (auto tunnel = bridge::lookup_tunnel(id)) return query(*tunnel, false, request);
    return ruvo_cfg::fail("the host did not answer");
  });

  const auto deadline = Clock::now() + limits.deadline;
  auto channel = std::make_shared<Channel>();
  for (Task& task : tasks) start(std::move(task), channel);

  std::optional<Outcome> last_error;
  std::unique_lock hold(channel->lock);
  while (true) {
    const bool woke = channel->changed.wait_until(hold, deadline, [&] {
      return !channel->results.empty() || channel->senders == 0;
    });
    if (!woke) break;
    while (!channel->results.empty()) {
      Outcome outcome = std::move(channel->results.front());
      channel->results.pop_front();
      if (outcome) return outcome;
      last_error = std::move(outcome);
    }
    if (channel->senders == 0) {
      if (last_error) return std::move(*last_error);
      return ruvo_cfg::fail("the host did not answer");
    }
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits.deadline).count();
  return ruvo_cfg::fail(fmt::format("the host did not answer within {} seconds", seconds));
}

}  // namespace ruvo_net::ws::session
