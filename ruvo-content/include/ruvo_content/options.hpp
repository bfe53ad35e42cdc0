// The game's options file (options.cfg) and its preset files (*.rop): keyword
// lines, each followed by a fixed number of value lines that the file itself
// does not state, so the reader has to know the count of every keyword.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"

namespace ruvo_content::options {

// How many value lines follow the keyword (its ASCII-lower-cased name); 0 for a flag.
std::size_t option_arity(std::string_view keyword);

class Options {
 public:
  // Lower-case keyword -> its value lines (trailing white space cut); a keyword
  // that occurs twice keeps its last occurrence.
  using Map = std::map<std::string, std::vector<std::string>, std::less<>>;

  // Reads the file through the layered file access; the error names the path.
  static ruvo_cfg::Result<Options> load(const std::filesystem::path& path);
  // The same from bytes already in memory.
  static Options from_bytes(std::string_view bytes);

  // The first value line, none when the keyword is missing or has none.
  std::optional<std::string_view> str(std::string_view key) const;
  // The first value line as a lenient number; 0 when it is beyond the float range.
  float f32(std::string_view key, float fallback) const;
  // The first value line as a lenient integer, held within 32 bits.
  std::int32_t i32(std::string_view key, std::int32_t fallback) const;

  bool has(std::string_view key) const { return values_.find(key) != values_.end(); }
  // The value lines of a keyword, none when it is missing.
  const std::vector<std::string>* lines(std::string_view key) const;
  const Map& values() const { return values_; }

 private:
  Map values_;
};

}  // namespace ruvo_content::options
