// Descriptions: the small language files beside a content file (for X.ext in
// language LLL the file X_LLL.dsc in the same folder) that hold its names and
// its description for the player. Read synchronously, never cached here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo_launcher_lib {

struct Dsc {
  std::vector<std::string> names;  // in file order, trimmed
  std::string description;         // empty when the file has none

  friend bool operator==(const Dsc&, const Dsc&) = default;
};

// The description files to try, in order: the language, then "ENG" (not for
// "ENG" or "DEU" themselves, compared exactly).
std::vector<std::filesystem::path> dsc_candidates(const std::filesystem::path& content_file, std::string_view language);

// The first candidate that can be read, parsed; none when none can.
std::optional<Dsc> find_dsc(const std::filesystem::path& content_file, std::string_view language);

// Bytes to text: UTF-16 after its byte-order mark (little or big endian; a last
// odd byte ignored, unpaired surrogates as U+FFFD); valid UTF-8 holding at
// least one multi-byte sequence as UTF-8 (a UTF-8 mark dropped); anything else
// as Latin-1.
std::string encoding_latin1(std::string_view bytes);

// The names and description of a decoded description text.
Dsc parse_dsc(std::string_view text);

}  // namespace ruvo_launcher_lib
