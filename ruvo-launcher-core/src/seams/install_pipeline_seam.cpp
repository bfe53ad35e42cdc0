// MINIMAL STAND-IN for the install pipeline: every job fails, saying that
// nothing was installed, until the pipeline replaces this file.
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/install/pipeline.hpp"

namespace ruvo_launcher_lib::install {

ruvo_cfg::Result<void> run(Job&, const std::filesystem::path&, const std::optional<std::filesystem::path>&) {
  return ruvo_cfg::fail(tr("this build has no mod installer; nothing was installed"));
}

}  // namespace ruvo_launcher_lib::install
