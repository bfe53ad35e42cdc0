// Helpers the document readers share: words at white space, numbers in the
// plain decimal syntax, and ids compared with letters A to Z folded.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ruvo_cfg/white_space.hpp"

namespace ruvo_transit::detail {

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

// The words of `text` that read with `decimal_f64`, in order; the others are skipped.
std::vector<double> decimal_words(std::string_view text);

// Ids with letters A to Z folded and every other byte exact.
class FoldedIds {
 public:
  // True when the id was not there yet.
  bool insert(std::string_view id) { return ids_.insert(ruvo_cfg::ascii_lower(id)).second; }
  bool contains(std::string_view id) const { return ids_.count(ruvo_cfg::ascii_lower(id)) != 0; }

 private:
  std::unordered_set<std::string> ids_;
};

}  // namespace ruvo_transit::detail
