// The records of content installation as the command API and the poll carry
// them: one install job's progress, what a source holds, the install mode the
// player chose, and what removing a mod does to its scenery. All are written to
// JSON with every field, in their own order, and never read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruvo_launcher_lib::install {

// The install mode, written as "extract", "inplace" or "auto".
class InstallMode {
 public:
  enum Value : std::uint8_t { Extract, InPlace, Auto };

  constexpr InstallMode(Value v = Extract) : value_(v) {}  // NOLINT: modes convert from their names

  // Trimmed and ASCII-lower-cased: "auto" gives Auto; "mount", "inplace" and
  // "in-place" give InPlace; anything else, the empty text included, Extract.
  static InstallMode parse(std::string_view text);

  [[nodiscard]] constexpr Value value() const { return value_; }
  [[nodiscard]] std::string_view word() const;
  friend constexpr bool operator==(InstallMode, InstallMode) = default;

 private:
  Value value_;
};

// One install job as the page sees it.
struct Progress {
  std::uint64_t id = 0;
  std::string source;  // the source path as text
  std::string name;    // its file name (the whole path when it has none)
  std::string state;
  InstallMode mode;
  std::uint64_t files_done = 0;
  std::uint64_t files_total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
  std::uint64_t free_bytes = 0;  // 2^64 - 1 when the free space cannot be measured
  std::uint64_t needed_bytes = 0;
  std::string message;
  std::vector<std::string> report;
  std::vector<std::string> warnings;
  std::vector<std::string> installed;
  std::vector<std::string> kept_aside;
  bool from_inbox = false;
  std::uint64_t started = 0;                // Unix seconds
  std::optional<std::uint64_t> finished;    // none while the job has not ended
};

// What a source holds: the answer of the inspection before an install.
struct SourceInfo {
  bool is_archive = false;
  bool is_zip = false;
  std::uint64_t files = 0;
  std::uint64_t unpacked_bytes = 0;
  std::uint64_t archive_bytes = 0;
  std::uint64_t needed_bytes = 0;
  std::uint64_t free_bytes = 0;
  bool fits = false;
  std::string in_place;  // why it cannot be used in place; empty when it can
  bool in_place_ok = false;
  InstallMode suggested;
};

nlohmann::ordered_json to_json(InstallMode mode);
nlohmann::ordered_json to_json(const Progress& progress);
nlohmann::ordered_json to_json(const SourceInfo& info);

}  // namespace ruvo_launcher_lib::install

namespace ruvo_launcher_lib::map_uses {

// What removing a mod does to its scenery-object and spline folders.
struct Plan {
  std::vector<std::string> kept;   // stay: other maps still use them
  std::vector<std::string> freed;  // go with the mod
  std::uint64_t bytes = 0;         // bytes freed
};

nlohmann::ordered_json to_json(const Plan& plan);

}  // namespace ruvo_launcher_lib::map_uses
