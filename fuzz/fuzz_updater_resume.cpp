// The update download's bookkeeping driven by any sequence of answers, as the
// download drives it: the bytes it counts match a model of the partial file,
// it never takes more than the listed size, a complete download holds exactly
// that size, five break-offs in a row without a new byte end it, and once its
// time is up nothing more is taken. Every input ends: the bookkeeping must
// fail before the model's own bounds are reached.
//
// Input: two bytes of listed size (plus one), then per request a head byte
// (status 200, 206 or another; no length, the listed one or a given one),
// chunk bytes (a chunk of 1 to 127 bytes, the clock moving on by the high
// bit), and an end byte (broken off or not).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "ruvo_platform/updater/resume.hpp"

namespace {

using ruvo_platform::updater::Resume;

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::optional<std::uint8_t> next() {
    if (at >= size) return std::nullopt;
    return data[at++];
  }
};

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  const auto hi = in.next();
  const auto lo = in.next();
  if (!hi || !lo) return 0;
  const std::uint64_t listed = ((std::uint64_t{*hi} << 8) | *lo) + 1;
  const auto start = Resume::Clock::time_point{};
  const auto limit = std::chrono::minutes(15);
  Resume r(listed, start, limit);
  auto now = start;
  std::uint64_t model = 0;    // the partial file's bytes
  std::uint64_t reached = 0;  // the farthest byte ever held
  int breaks = 0;             // break-offs in a row, the first counting 1 when it reached a new byte
  for (;;) {
    const auto head = in.next();
    if (!head) return 0;
    r.begin();
    check(r.from() == model);
    const std::uint64_t reached_before = reached;
    const int kind = *head % 3;
    const int status = kind == 0 ? 200 : kind == 1 ? 206 : 500 + *head % 7;
    const int length_kind = (*head / 3) % 3;
    const std::optional<std::uint64_t> length =
        length_kind == 0 ? std::nullopt : length_kind == 1 ? std::optional(listed) : std::optional<std::uint64_t>(*head);
    const bool start_over = r.head(status, length);
    check(start_over == (model > 0 && status != 206));
    if (start_over) model = 0;
    bool stopped = false;
    for (;;) {
      const auto chunk = in.next();
      if (!chunk || *chunk == 0) break;
      const std::uint64_t n = *chunk & 0x7f;
      if (n == 0) break;
      if ((*chunk & 0x80) != 0) now += std::chrono::minutes(1);
      model += n;
      if (model > reached) reached = model;
      const bool go_on = r.add(n, now);
      check(r.done() == model);
      if (!go_on) {
        check(r.failure().has_value());
        check(model > listed || now >= start + limit);
        stopped = true;
        break;
      }
      check(model <= listed && now < start + limit);
    }
    if (stopped) {
      check(!r.add(1, now));
      return 0;
    }
    const auto end = in.next();
    const bool broken = !end || (*end & 1) != 0;
    const Resume::Next next = r.end(broken, now);
    if (next == Resume::Next::complete) {
      check(!broken && r.done() == listed);
      return 0;
    }
    if (next == Resume::Next::fail) {
      check(r.failure().has_value());
      check(!r.add(1, now));
      return 0;
    }
    check(now < start + limit);
    breaks = reached > reached_before ? 1 : breaks + 1;
    check(breaks <= 4 && r.breaks() == breaks);
  }
}
