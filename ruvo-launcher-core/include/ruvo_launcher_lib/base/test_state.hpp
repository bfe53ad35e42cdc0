// Tests run many homes in one process: this forgets every memory the core
// keeps per process (data folder, found root, program, game lookup, content
// registration and index, texts, mounts and content roots), so the next test
// starts as a fresh program would.
#pragma once

namespace ruvo_launcher_lib {

void reset_core_state_for_tests();

}  // namespace ruvo_launcher_lib
