/*
 * Answers a join entry as JSON: whether the passed-in `describe` accepts it, the description or
 * error message translated, and the statuses of LAN games hosted from this machine, which are
 * listed even for a refused entry.
 */
#include "ruvo_launcher_lib/drives/join_check.hpp"

#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"

namespace ruvo_launcher_lib {

nlohmann::ordered_json check_join(std::string_view text, const join_target::DescribeJoin& describe) {
  const auto said = describe(text);
  nlohmann::ordered_json local = nlohmann::ordered_json::array();
  for (auto& host : instances::local_hosts()) local.push_back(std::move(host));
  return nlohmann::ordered_json{{"ok", said.has_value()},
                                {"text", tr(said ? *said : said.error().message)},
                                {"local", std::move(local)}};
}

}  // namespace ruvo_launcher_lib
