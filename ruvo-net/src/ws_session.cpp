#include "ruvo_net/ws_session.hpp"

#include <pthread.h>

#include <condition_variable>
#include <deque>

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
  // The receiver is woken after the lock is let go, so that it never wakes
  // only to wait for the lock (the channel lives as long as a sender holds it).
  ~Sender() {
    if (!channel_) return;
    {
      std::lock_guard hold(channel_->lock);
      --channel_->senders;
    }
    channel_->changed.notify_all();
  }
  void send(Outcome outcome) {
    {
      std::lock_guard hold(channel_->lock);
      channel_->results.push_back(std::move(outcome));
    }
    channel_->changed.notify_all();
  }

 private:
  std::shared_ptr<Channel> channel_;
};

using Task = std::function<Outcome()>;

struct Job {
  Task task;
  Sender sender;
};

// A candidate's stack: far less than the default 8 MiB, so that the C
// library keeps the stacks of ended candidates for the next query instead of
// mapping and unmapping 8 MiB four times per query. The sanitizers' frames are
// several times larger: there the default stays.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RUVO_NET_DEFAULT_STACK 1
#endif
#endif
#ifdef RUVO_NET_DEFAULT_STACK
constexpr std::size_t kCandidateStack = 0;
#else
constexpr std::size_t kCandidateStack = 1 << 20;
#endif

void* run(void* started) {
  std::unique_ptr<Job> job(static_cast<Job*>(started));
  pthread_setname_np(pthread_self(), "session status");
  try {
    job->sender.send(job->task());
  } catch (const std::exception& e) {
    job->sender.send(ruvo_cfg::fail(e.what()));
  } catch (...) {
    job->sender.send(ruvo_cfg::fail("the host did not answer"));
  }
  return nullptr;
}

// A detached thread per candidate; one that cannot start is one candidate fewer.
void start(Task task, const std::shared_ptr<Channel>& channel) {
  auto job = std::make_unique<Job>(Job{std::move(task), Sender(channel)});
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (kCandidateStack != 0) pthread_attr_setstacksize(&attr, kCandidateStack);
  pthread_t thread;
  if (pthread_create(&thread, &attr, run, job.get()) == 0) job.release();
  pthread_attr_destroy(&attr);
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
