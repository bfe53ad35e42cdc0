#include "ruvo_cfg/env.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <unordered_map>

namespace ruvo_cfg::env {

namespace {

using Value = std::optional<std::string>;

// A thread's own table is private to it, so a cheap fixed hash is enough.
struct Fnv1a {
  std::size_t operator()(std::string_view s) const noexcept {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : s) {
      h ^= c;
      h *= 0x100000001b3ULL;
    }
    return static_cast<std::size_t>(h);
  }
};

// The shared table is seeded per process so that nobody can choose names that collide.
struct SeededHash {
  std::uint64_t seed;
  std::size_t operator()(std::string_view s) const noexcept {
    std::uint64_t h = seed;
    for (unsigned char c : s) {
      h ^= c;
      h *= 0x100000001b3ULL;
      h ^= h >> 29;
    }
    return static_cast<std::size_t>(h);
  }
};

struct Equal {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

struct TransparentFnv : Fnv1a {
  using is_transparent = void;
};
struct TransparentSeeded : SeededHash {
  using is_transparent = void;
};

struct Shared {
  std::shared_mutex lock;
  std::unordered_map<std::string, Value, TransparentSeeded, Equal> table;
  Shared() : table(16, TransparentSeeded{{std::random_device{}()}}) {}
};

Shared& shared() {
  static Shared s;
  return s;
}

// Raised by a reset so that every thread drops its table at its next lookup.
std::atomic<std::uint64_t> generation{0};

struct Local {
  std::uint64_t generation = 0;
  std::unordered_map<std::string, Value, TransparentFnv, Equal> table;
};

Local& local() {
  thread_local Local l;
  const auto now = generation.load(std::memory_order_acquire);
  if (l.generation != now) {
    l.table.clear();
    l.generation = now;
  }
  return l;
}

Value read_environment(std::string_view name) {
  const std::string key(name);
  const char* v = std::getenv(key.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

}  // namespace

std::optional<std::string> var_os(std::string_view name) {
  Local& mine = local();
  if (auto it = mine.table.find(name); it != mine.table.end()) return it->second;

  Shared& s = shared();
  Value answer;
  bool found = false;
  {
    std::shared_lock read(s.lock);
    if (auto it = s.table.find(name); it != s.table.end()) {
      answer = it->second;
      found = true;
    }
  }
  if (!found) {
    std::unique_lock write(s.lock);
    // Another thread may have read the variable meanwhile; its answer stands.
    auto [it, inserted] = s.table.try_emplace(std::string(name), Value{});
    if (inserted) it->second = read_environment(name);
    answer = it->second;
  }
  mine.table.emplace(std::string(name), answer);
  return answer;
}

void reset_for_tests() {
  Shared& s = shared();
  std::unique_lock write(s.lock);
  s.table.clear();
  generation.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace ruvo_cfg::env
