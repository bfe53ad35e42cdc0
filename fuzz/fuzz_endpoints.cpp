// endpoints.json and the proxy variables come from outside: any text reads
// without fault, every address taken passes the client's own check at request
// time, and a proxy address for messages never shows credentials.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_platform/http.hpp"
#include "ruvo_platform/proxy.hpp"

namespace {

bool hex64_or_empty(const std::string& s) {
  return s.empty() || (s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
                         return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                       }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace ep = ruvo_cfg::endpoints;

  std::vector<std::string> complaints;
  const ep::Endpoints table = ep::parse(text, complaints);
  for (const std::string* address : {&table.release_api, &table.project_page, &table.broken_list, &table.server_list,
                                     &table.pubsub_base, &table.tunnel_host, &table.web_site,
                                     &table.discord_invite}) {
    if (!ep::code_address_ok(*address)) std::abort();
  }
  if (!hex64_or_empty(table.official_key) || !hex64_or_empty(table.tunnel_sha256)) std::abort();

  // What the table's check lets through, the client's own reading lets through too.
  if (ep::code_address_ok(text) && !ruvo_platform::http::secure_address(text)) std::abort();

  const std::string shown = ruvo_platform::proxy::redact(text);
  for (std::size_t at = shown.find('@'); at != std::string::npos; at = shown.find('@', at + 1)) {
    if (at < 3 || shown.compare(at - 3, 3, "***") != 0) std::abort();
  }
  if (shown.size() > text.size() + 8) std::abort();
  return 0;
}
