// The bookkeeping of one archive download over all its requests: where the
// next request starts, what an answer's head means for the bytes kept so far,
// and when the download must give up. Only the listed number of bytes is ever
// taken, a server that keeps cutting off without bringing a new byte is left
// after five tries, and the whole download has a time limit, so that no
// server, however it answers, keeps the download running for ever.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ruvo_platform::updater {

class Resume {
 public:
  using Clock = std::chrono::steady_clock;

  // A listed size of 0 is refused before any request; `started` and `limit`
  // bound the whole download.
  Resume(std::uint64_t listed, Clock::time_point started, Clock::duration limit);

  // The time a download of `listed` bytes may take: 15 minutes, and one more
  // second for every 32 KiB.
  static Clock::duration limit_for(std::uint64_t listed);

  // A request is about to go out; it asks from `from()` on (0: no Range).
  void begin();
  [[nodiscard]] std::uint64_t from() const { return begin_at_; }

  // The head of the answer: true when the server did not continue, so that
  // the bytes kept so far must be thrown away (the partial file starts over).
  bool head(int status, std::optional<std::uint64_t> length);

  // Bytes of the body arrived; false when the download must stop now (past the
  // listed size, or out of time): `failure()` says why.
  bool add(std::uint64_t n, Clock::time_point now);

  enum class Next { complete, again, fail };
  // The body ended, whole or `broken` off: complete (exactly the listed bytes),
  // again (ask for the rest after a wait) or fail (`failure()` says why).
  Next end(bool broken, Clock::time_point now);

  [[nodiscard]] const std::optional<std::string>& failure() const { return failure_; }
  [[nodiscard]] std::uint64_t done() const { return done_; }
  // The size the status shows: the announced length, else the listed one.
  [[nodiscard]] std::uint64_t expected() const { return expected_; }
  // Break-offs in a row: 1 for one that brought a byte beyond the farthest
  // one reached before, one more for each that brought none.
  [[nodiscard]] int breaks() const { return breaks_; }

 private:
  bool out_of_time(Clock::time_point now);

  std::uint64_t listed_;
  Clock::time_point deadline_;
  Clock::duration limit_;
  std::uint64_t done_ = 0;
  std::uint64_t expected_;
  // The farthest byte any request reached: a server that starts over and cuts
  // off at the same place brings nothing new, however many bytes it sends.
  std::uint64_t reached_ = 0;
  std::uint64_t reached_before_ = 0;
  std::uint64_t begin_at_ = 0;
  int breaks_ = 0;
  std::optional<std::string> failure_;
};

}  // namespace ruvo_platform::updater
