// Reads RUVO_CONTENT through its flag, changes the environment, and reads it
// again through the flag and by name: one line each, "-" for unset.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ruvo_cfg/flags.hpp"

namespace {
void print(const std::optional<std::string_view>& v) {
  std::string line = v ? std::string(*v) : std::string("-");
  std::printf("%s\n", line.c_str());
}
}  // namespace

int main() {
  using ruvo_cfg::flags::RUVO_CONTENT;
  print(RUVO_CONTENT.os());
  ::setenv("RUVO_CONTENT", "changed", 1);
  print(RUVO_CONTENT.os());
  auto now = ruvo_cfg::flags::current_path(RUVO_CONTENT);
  print(now ? std::optional<std::string_view>(now->native()) : std::nullopt);
  return 0;
}
