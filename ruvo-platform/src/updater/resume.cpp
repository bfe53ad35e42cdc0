/*
 * Keeps the account of one download that may need several requests: how far it got, when it must
 * be over and whether another request is worth making. A request runs through `begin`, `head`,
 * `add` for its blocks and then `end`, whose answer decides what follows. Once `failure_` is set,
 * `add` refuses further bytes and `end` answers `fail`.
 */
#include "ruvo_platform/updater/resume.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace ruvo_platform::updater {

namespace {

constexpr int kMostBreaks = 4;

}  // namespace

Resume::Resume(std::uint64_t listed, Clock::time_point started, Clock::duration limit)
    : listed_(listed), deadline_(started + limit), limit_(limit), expected_(listed) {}

Resume::Clock::duration Resume::limit_for(std::uint64_t listed) {
  // One second is granted per full 32 KiB: 96 MiB gives 3072 s on top of the 15 minutes, which the
  // failure text rounds up to 67 minutes.
  return std::chrono::minutes(15) + std::chrono::seconds(listed / (32 * 1024));
}

void Resume::begin() {
  begin_at_ = done_;
  reached_before_ = reached_;
}

bool Resume::head(int status, std::optional<std::uint64_t> length) {
  const bool ranged = begin_at_ > 0;
  const bool continued = ranged && status == 206;
  const bool start_over = ranged && !continued;
  if (start_over) done_ = 0;
  // The length of a 206 covers just the remaining part, so the earlier whole size stays.
  if (!continued) expected_ = length.value_or(listed_);
  return start_over;
}

bool Resume::out_of_time(Clock::time_point now) {
  if (now < deadline_) return false;
  const auto minutes = std::chrono::ceil<std::chrono::minutes>(limit_).count();
  failure_ = fmt::format(
      "the download did not finish within {} minutes ({} of {} bytes) - the connection to GitHub is too slow; it is "
      "tried again later",
      minutes, done_, listed_);
  return true;
}

bool Resume::add(std::uint64_t n, Clock::time_point now) {
  if (failure_) return false;
  done_ += n;
  reached_ = std::max(reached_, done_);
  // More than the listed size can never be right; stopping there also ends a
  // body that never ends.
  if (done_ > listed_) {
    failure_ = fmt::format("the download stopped at {} of {} bytes", done_, listed_);
    return false;
  }
  return !out_of_time(now);
}

Resume::Next Resume::end(bool broken, Clock::time_point now) {
  if (failure_ || out_of_time(now)) return Next::fail;
  if (!broken && done_ >= expected_) {
    if (done_ == listed_) return Next::complete;
    failure_ = fmt::format("the download stopped at {} of {} bytes", done_, listed_);
    return Next::fail;
  }
  // Only bytes past the furthest point so far reset the count. After a break with progress (1),
  // fruitless requests count 2, 3, 4, and the next one fails.
  breaks_ = reached_ > reached_before_ ? 1 : breaks_ + 1;
  if (breaks_ > kMostBreaks) {
    failure_ = fmt::format(
        "the download kept breaking off at {} of {} bytes - the connection to GitHub is too unsteady; it is tried "
        "again later",
        done_, expected_);
    return Next::fail;
  }
  return Next::again;
}

}  // namespace ruvo_platform::updater
