// Helpers the document readers share: words at white space, numbers in the
// plain decimal syntax, and ids compared with letters A to Z folded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_transit/doc.hpp"

namespace ruvo_transit::detail {

// ruvo_cfg's Unicode trim, inline: its character tests decide ASCII (nearly
// all of every document) without a call, and the parsers trim every line.
inline std::string_view trim(std::string_view text) {
  std::size_t start = 0;
  while (const std::size_t n = ruvo_cfg::white_space_at(text, start)) start += n;
  text.remove_prefix(start);
  std::size_t end = text.size();
  while (const std::size_t n = ruvo_cfg::white_space_before(text, end)) end -= n;
  return text.substr(0, end);
}

// The trimmed text with letters A to Z lower-cased.
inline std::string trimmed_lower(std::string_view text) {
  std::string out(trim(text));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Calls `f` with every word of `text`, words being cut at Unicode white space.
template <class F>
void for_each_word(std::string_view text, F&& f) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (const std::size_t n = ruvo_cfg::white_space_at(text, i)) i += n;
    const std::size_t start = i;
    while (i < text.size() && ruvo_cfg::white_space_at(text, i) == 0) ++i;
    if (i > start) f(text.substr(start, i - start));
  }
}

// A number in the plain decimal syntax: an optional sign ("+" too), digits with
// an optional point, an optional exponent, and nothing else (no white space, no
// comma, no "inf" or "nan"). A value too small for the type reads as zero, one
// too large as none, so every answer is finite.
std::optional<float> decimal_f32(std::string_view text);
std::optional<double> decimal_f64(std::string_view text);

// The point given by the words of `text` that read with `decimal_f64` (the
// others skipped), when exactly three of them read.
std::optional<Point> exactly_three(std::string_view text);

// Ids with letters A to Z folded and every other byte exact, in an open
// table sized once: a file of 200,000 ids checks without a node per id. The
// set keeps views, so the records that own the texts must outlive it.
class FoldedIds {
 public:
  explicit FoldedIds(std::size_t expected) {
    std::size_t size = 16;
    while (size < expected * 2) size *= 2;
    slots_.resize(size);
  }

  // True when the id was not there yet.
  bool insert(std::string_view id) {
    const std::size_t h = hash(id);
    Slot& slot = find(id, h);
    if (slot.hash != 0) return false;
    slot = Slot{id, h};
    // Never more than half full, so every probe ends at an empty slot.
    if (++count_ * 2 > slots_.size()) grow();
    return true;
  }
  bool contains(std::string_view id) const { return const_cast<FoldedIds*>(this)->find(id, hash(id)).hash != 0; }

 private:
  // A slot is empty while its hash is 0; a stored hash is never 0. Comparing
  // hashes first keeps most probes from reading the id's text elsewhere.
  struct Slot {
    std::string_view id;
    std::size_t hash = 0;
  };

  static std::size_t hash(std::string_view id) {
    std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a over the folded bytes
    for (char c : id) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    return static_cast<std::size_t>(h ^ (h >> 29)) | 1U;
  }

  Slot& find(std::string_view id, std::size_t h) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = (h >> 1) & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.hash == 0 || (slot.hash == h && doc::Block::same_key(slot.id, id))) return slot;
    }
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.hash != 0) find(slot.id, slot.hash) = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace ruvo_transit::detail
