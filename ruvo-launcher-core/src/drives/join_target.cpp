/*
 * Describes what a join entry means. It is trimmed first, so "  -5" is refused as invalid input
 * just like "-5"; anything else, an empty entry included, goes trimmed to ruvo_net's
 * describe_join, whose answer is returned unchanged.
 */
#include "ruvo_launcher_lib/drives/join_target.hpp"

#include <fmt/format.h>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_net/join_target.hpp"

namespace ruvo_launcher_lib::join_target {

ruvo_cfg::Result<std::string> describe_join(std::string_view text) {
  const std::string_view trimmed = ruvo_cfg::trim(text);
  if (trimmed.starts_with('-')) {
    return ruvo_cfg::fail(fmt::format("the entry '{}' is neither a session code (RUVO-XXXX-…), an address "
                                      "(192.168.1.20 or 192.168.1.20:27015), a port, nor empty (search)",
                                      trimmed),
                          ruvo_cfg::ErrorKind::InvalidInput);
  }
  return ruvo_net::join_target::describe_join(trimmed);
}

}  // namespace ruvo_launcher_lib::join_target
