// The program's answer when a launcher that is updating to it starts it with
// "--self-test": it proves that this build runs on this computer, without a
// window, a display or any write to the player's folders.
#pragma once

#include <optional>
#include <string>

namespace kelvara_launcher_app {

// Checks the window part (its module loads; the embedded page and the
// default settings hold); on success prints
// "self-test ok" on standard output (and into `answer_file` when one is
// named) and answers 0, otherwise says why on standard error and answers 1.
int answer_self_test(const char* answer_file);

// What the self-test checks: none when everything holds, else why not.
std::optional<std::string> self_test_failure();

}  // namespace kelvara_launcher_app
