#include "ruvo_testing/stand_in_launcher.hpp"

#include <string>

#include "ruvo_testing/fixtures.hpp"

namespace ruvo_testing {

namespace {

// It answers only when started as the self-test starts it: one argument
// "--self-test", in its own folder, with nothing on its standard input.
constexpr const char* kAnswering =
    "#!/bin/sh\n"
    "[ \"$#\" -eq 1 ] && [ \"$1\" = \"--self-test\" ] || exit 64\n"
    "[ \"$(pwd -P)\" = \"$(cd \"$(dirname \"$0\")\" && pwd -P)\" ] || exit 65\n"
    "if read -r line; then exit 66; fi\n"
    "echo \"Kelvara launcher: checking its files\"\n"
    "echo \"self-test ok\"\n"
    "exit 0\n";

}  // namespace

fs::path write_stand_in_launcher(const fs::path& folder, StandInLauncher kind) {
  std::string script;
  switch (kind) {
    case StandInLauncher::answers:
    case StandInLauncher::not_executable: script = kAnswering; break;
    case StandInLauncher::answers_then_fails: script = "#!/bin/sh\necho \"self-test ok\"\nexit 1\n"; break;
    case StandInLauncher::silent: script = "#!/bin/sh\nexit 0\n"; break;
    case StandInLauncher::hangs: script = "#!/bin/sh\necho \"starting\"\nexec sleep 600\n"; break;
  }
  const fs::path program = folder / "kelvara";
  write_file(program, script);
  fs::permissions(program,
                  kind == StandInLauncher::not_executable ? fs::perms(0644) : fs::perms(0755),
                  fs::perm_options::replace);
  return program;
}

}  // namespace ruvo_testing
