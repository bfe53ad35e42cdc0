// Test main: every test process runs with a temporary HOME of its own, so that
// nothing outside it and the build folder is ever written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace ruvo_testing {
void set_test_home(const std::filesystem::path& home);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvara-test-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  if (made == nullptr) return 2;
  std::filesystem::path home(made);
  ::setenv("HOME", made, 1);
  ::unsetenv("USERPROFILE");
  ruvo_testing::set_test_home(home);
  int code = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return code;
}
