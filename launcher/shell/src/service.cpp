#include "kelvara_launcher_app/service.hpp"

#include <atomic>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/content/game_lookup.hpp"
#include "service_child.hpp"

namespace kelvara_launcher_app::service {

using Clock = std::chrono::steady_clock;
using detail::Child;
using detail::Exit;
using detail::Waiters;

namespace {

struct Running {
  std::shared_ptr<Child> child;
  std::shared_ptr<Waiters> waiters;
};

// Lock order: SERVICE, then LOOK or RELEASED (or a child's table).
std::mutex SERVICE;
std::optional<Running> running;
std::mutex LOOK;
std::optional<nlohmann::json> look;
std::mutex RELEASED;
std::optional<Clock::time_point> released;
std::atomic<std::uint64_t> NEXT{1};
std::atomic<bool> PLAYING{false};

std::mutex limits_lock;
Limits limits_in_use;

Limits limits() {
  std::lock_guard<std::mutex> hold(limits_lock);
  return limits_in_use;
}

const nlohmann::json& quit_line() {
  static const nlohmann::json q = {{"cmd", "quit"}};
  return q;
}

std::string line_of(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Kills and reaps a child that still runs; only a child that had to be killed
// leaves a stale placement file behind.
void end(Running& r) {
  r.child->close_input();
  const Exit state = r.child->poll();
  if (state != Exit::Running) return;
  r.child->kill_and_reap();
  detail::remove_placement();
}

// Waits while `busy` holds and less than `until` has passed since `t0`.
template <class Busy>
void wait_while(Busy busy, Clock::time_point t0, std::chrono::milliseconds until, std::chrono::milliseconds step) {
  while (Clock::now() - t0 < until && busy()) std::this_thread::sleep_for(step);
}

bool exited_or_unknown(Running& r) { return r.child->poll() != Exit::Running; }

void let_go(Running& r) {
  const Limits l = limits();
  const Clock::time_point t0 = Clock::now();
  wait_while([&] { return r.waiters->size() > 0; }, t0, l.drain, l.release_poll);
  r.child->write_line(line_of(quit_line()), l.write);
  wait_while([&] { return !exited_or_unknown(r); }, t0, l.kill_after, l.release_poll);
  end(r);
}

Answer<Running> start_child() {
  const auto program = ruvo_launcher_lib::lookup_engine_program();
  if (!program) return tl::unexpected(std::string("the game program was not found"));
  auto child = Child::spawn(*program, ruvo_launcher_lib::data_dir() / "launcher-service.log");
  if (!child) return tl::unexpected(child.error());
  Running r{*child, std::make_shared<Waiters>()};
  if (auto reader = detail::start_reader(r.child, r.waiters); !reader) {
    r.child->kill_and_reap();
    return tl::unexpected(reader.error());
  }
  ruvo_launcher_lib::log_line(fmt::format("launcher service started: {}", program->string()));
  return r;
}

const nlohmann::json& short_answer() {
  static const nlohmann::json a = {
      {"ok", true}, {"busy", false}, {"failed", false}, {"moving", false}, {"picture", true}};
  return a;
}

// The failure an answer reports with "ok" false, none otherwise.
std::optional<std::string> failure_of(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  auto ok = answer.find("ok");
  if (ok == answer.end() || !ok->is_boolean() || ok->get<bool>()) return std::nullopt;
  auto error = answer.find("error");
  if (error != answer.end() && error->is_string()) return error->get<std::string>();
  return std::string("the preview helper failed");
}

// Under SERVICE: the child to send to, started when there is none (or the one
// there has ended or can no longer answer).
Answer<Running*> child_in_service() {
  if (running && (running->waiters->closed() || running->child->poll() == Exit::Exited)) {
    end(*running);
    running.reset();
  }
  if (running) return &*running;
  auto started = start_child();
  if (!started) return tl::unexpected(started.error());
  {
    std::lock_guard<std::mutex> hold(LOOK);
    // A new child first shows the bus that was looked at last.
    if (look) started->child->write_line(line_of(*look), limits().write);
  }
  running = std::move(*started);
  return &*running;
}

// A request ran out of time. A child that has stopped answering is ended as
// if it had died: every other caller waiting on it fails at once, rather than
// each at its own limit, and the next request starts a fresh one.
void end_if_stopped_answering(const std::shared_ptr<Waiters>& waiters, Clock::time_point sent, const std::string& cmd,
                              std::chrono::milliseconds limit) {
  std::lock_guard<std::mutex> hold(SERVICE);
  if (!running || running->waiters != waiters || !waiters->stopped_answering(sent)) return;
  const auto ms = limit.count();
  const std::string waited = ms % 1000 == 0 ? fmt::format("{} s", ms / 1000) : fmt::format("{} ms", ms);
  ruvo_launcher_lib::log_line(fmt::format("launcher service: no answer to \"{}\" in {}; the helper is ended", cmd, waited));
  end(*running);
  running.reset();
}

}  // namespace

Answer<RendererAnswer> renderer(const nlohmann::json& request, std::chrono::milliseconds limit) {
  if (!request.is_object()) return tl::unexpected(std::string("the preview helper failed"));
  std::string cmd;
  if (auto it = request.find("cmd"); it != request.end() && it->is_string()) cmd = it->get<std::string>();
  const bool candidate = cmd == "look" || cmd == "warm" || cmd == "frame";
  nlohmann::json sent = request;
  const std::uint64_t id = NEXT.fetch_add(1);
  sent["id"] = id;

  std::shared_ptr<detail::Slot> slot;
  std::shared_ptr<Waiters> waiters;
  {
    std::lock_guard<std::mutex> hold(SERVICE);
    if (candidate && PLAYING.load()) {
      if (cmd == "look") {
        std::lock_guard<std::mutex> hold_look(LOOK);
        look = sent;
      }
      return RendererAnswer{short_answer(), {}};
    }
    auto target = child_in_service();
    if (!target) return tl::unexpected(target.error());
    if (cmd == "look") {
      std::lock_guard<std::mutex> hold_look(LOOK);
      look = sent;
    }
    waiters = (*target)->waiters;
    slot = waiters->add(id);
    if (!slot || !(*target)->child->write_line(line_of(sent), limits().write)) {
      // A child that takes no more input is ended here, not left running.
      waiters->remove(id);
      end(**target);
      running.reset();
      return tl::unexpected(std::string("the preview helper ended"));
    }
  }

  std::unique_lock<std::mutex> wait(slot->lock);
  slot->ready.wait_for(wait, limit, [&] { return slot->answer.has_value() || slot->closed; });
  if (!slot->answer) {
    wait.unlock();
    // The caller is gone: its entry goes too, so the table never keeps it and
    // a release does not wait for an answer nobody reads.
    waiters->remove(id);
    wait.lock();
    if (!slot->answer) {
      wait.unlock();
      end_if_stopped_answering(waiters, slot->sent, cmd, limit);
      return tl::unexpected(std::string("the preview helper did not answer"));
    }
  }
  RendererAnswer answer = std::move(*slot->answer);
  if (auto failed = failure_of(answer.value)) return tl::unexpected(std::move(*failed));
  return answer;
}

void release() {
  std::optional<Running> taken;
  {
    std::lock_guard<std::mutex> hold(SERVICE);
    PLAYING = true;
    {
      std::lock_guard<std::mutex> hold_released(RELEASED);
      released = Clock::now();
    }
    taken.swap(running);
  }
  if (!taken) return;
  auto r = std::make_shared<Running>(std::move(*taken));
  detail::background_started();
  try {
    std::thread([r] {
      let_go(*r);
      detail::background_ended();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to wait for it: the child goes at once rather than never.
    end(*r);
    detail::background_ended();
  }
}

void stop() {
  std::lock_guard<std::mutex> hold(SERVICE);
  if (!running) return;
  Running r = std::move(*running);
  running.reset();
  const Limits l = limits();
  // The program is ending: a child that reads nothing gets no longer than the wait below.
  r.child->write_line(line_of(quit_line()), l.stop_wait);
  wait_while([&] { return !exited_or_unknown(r); }, Clock::now(), l.stop_wait, l.stop_poll);
  end(r);
}

void clear_playing_if_released_before(Clock::time_point pass_start) {
  std::lock_guard<std::mutex> hold(SERVICE);
  std::lock_guard<std::mutex> hold_released(RELEASED);
  if (!released || *released < pass_start) PLAYING = false;
}

bool playing() { return PLAYING.load(); }

void set_limits_for_tests(std::optional<Limits> l) {
  std::lock_guard<std::mutex> hold(limits_lock);
  limits_in_use = l.value_or(Limits{});
}

void reset_for_tests() {
  stop();
  detail::wait_background(std::chrono::seconds(60));
  std::lock_guard<std::mutex> hold(SERVICE);
  NEXT = 1;
  PLAYING = false;
  std::lock_guard<std::mutex> hold_look(LOOK);
  look.reset();
  std::lock_guard<std::mutex> hold_released(RELEASED);
  released.reset();
}

bool wait_background_for_tests(std::chrono::milliseconds limit) { return detail::wait_background(limit); }

std::optional<pid_t> child_for_tests() {
  std::lock_guard<std::mutex> hold(SERVICE);
  if (!running) return std::nullopt;
  return running->child->pid();
}

std::size_t waiting_for_tests() {
  std::lock_guard<std::mutex> hold(SERVICE);
  return running ? running->waiters->size() : 0;
}

}  // namespace kelvara_launcher_app::service
