/*
 * Puts process-wide state of the launcher core and the configuration library back in one call,
 * such as the data folder, the game lookup, the texts, the mounts and the content roots, so that a
 * test does not depend on what ran before it in the same process.
 */
#include "ruvo_launcher_lib/base/test_state.hpp"

#include <optional>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_lookup.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/content/index.hpp"
#include "ruvo_launcher_lib/install/map_uses.hpp"

namespace ruvo_launcher_lib {

void reset_core_state_for_tests() {
  reset_data_dir_for_tests();
  forget_found_root();
  reset_launcher_program_for_tests();
  reset_game_lookup_for_tests();
  reset_registration_for_tests();
  index::reset_store_for_tests();
  reset_texts_for_tests();
  set_text_source_for_tests(std::nullopt);
  ruvo_cfg::vfs::reset_mounts();
  ruvo_cfg::reset_content_roots();
  map_uses::forget();
}

}  // namespace ruvo_launcher_lib
