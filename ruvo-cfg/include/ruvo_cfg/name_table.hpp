// A fixed set of names with a value each, found by their exact bytes: what a
// reader looks every keyword of a file up in. Built at compile time; a look-up
// hashes the name's length and its first and last eight bytes, and compares
// those words (and for a name past 16 bytes, the bytes between them).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ruvo_cfg/ascii_words.hpp"

namespace ruvo_cfg {

namespace name_table_detail {
// Not constexpr: reached only while a table with a name twice is built, which
// makes that table no constant expression and so a compile error.
void name_listed_twice();
}  // namespace name_table_detail

template <class Value, std::size_t N>
class NameTable {
 public:
  struct Row {
    std::string_view name;
    Value value;
  };

  constexpr explicit NameTable(const Row (&rows)[N]) : entries_{}, slots_{} {
    for (std::size_t i = 0; i < N; ++i) {
      const Ends e = ends_of(rows[i].name);
      entries_[i] = Entry{e.head, e.tail, rows[i].name, rows[i].value};
      std::size_t at = slot_of(e, rows[i].name.size());
      for (; slots_[at] != 0; at = (at + 1) % kSlots) {
        if (entries_[slots_[at] - 1].name == rows[i].name) name_table_detail::name_listed_twice();
      }
      slots_[at] = static_cast<std::uint16_t>(i + 1);
    }
  }

  // The value of the name, or null when the table does not hold it.
  constexpr const Value* find(std::string_view name) const {
    const Ends e = ends_of(name);
    for (std::size_t at = slot_of(e, name.size()); slots_[at] != 0; at = (at + 1) % kSlots) {
      const Entry& entry = entries_[slots_[at] - 1];
      if (entry.head == e.head && entry.tail == e.tail && entry.name.size() == name.size() &&
          (name.size() <= 16 || entry.name.substr(8, name.size() - 16) == name.substr(8, name.size() - 16))) {
        return &entry.value;
      }
    }
    return nullptr;
  }

 private:
  static_assert(N < 0x8000, "slots hold 16-bit indices");
  static constexpr std::size_t kSlots = std::bit_ceil(4 * N + 4);  // at most a quarter taken

  struct Ends {
    std::uint64_t head;
    std::uint64_t tail;
  };
  struct Entry {
    std::uint64_t head;
    std::uint64_t tail;
    std::string_view name;
    Value value;
  };

  static constexpr Ends ends_of(std::string_view name) {
    const std::size_t n = name.size();
    return Ends{n >= 8 ? ascii_words::load8(name.data()) : ascii_words::load(name.data(), n),
                n > 8 ? ascii_words::load8(name.data() + n - 8) : 0};
  }

  static constexpr std::size_t slot_of(Ends e, std::size_t n) {
    std::uint64_t h = (e.head * 0x9E3779B97F4A7C15ULL) ^ (e.tail * 0xC2B2AE3D27D4EB4FULL) ^ n;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::size_t>((h ^ (h >> 32)) % kSlots);
  }

  // Left without default member values: zero-initialised arrays are what
  // compilers evaluate reliably at compile time.
  std::array<Entry, N> entries_;
  std::array<std::uint16_t, kSlots> slots_;  // one more than an entry's index; 0 is free
};

}  // namespace ruvo_cfg
