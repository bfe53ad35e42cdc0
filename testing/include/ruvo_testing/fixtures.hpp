// Small helpers every test uses: temporary folders and files with exact bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo_testing {

namespace fs = std::filesystem;

// A fresh folder below the test's temporary HOME, removed when it goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const fs::path& path() const { return path_; }
  [[nodiscard]] fs::path operator/(const fs::path& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

// Writes exactly these bytes, creating parent folders.
void write_file(const fs::path& path, std::string_view bytes);
void write_file(const fs::path& path, const std::vector<unsigned char>& bytes);

// The whole file, or throws.
std::string read_file(const fs::path& path);

// Bytes from a list of values, for fixtures written in hexadecimal.
std::string bytes(std::initializer_list<unsigned> values);

// The temporary HOME this test process runs with (set up by the test main).
const fs::path& test_home();

}  // namespace ruvo_testing
