// Inside the HTTP client: how libcurl's result codes become failure kinds, and
// the parts of an address as libcurl itself reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruvo_platform/http.hpp"

namespace ruvo_platform::http::detail {

// `code` is libcurl's result; `exchanged` tells whether the request had gone
// out (a time-out before that means no connection was made).
Failure classify(int code, std::string_view message, bool exchanged);

struct Address {
  std::string scheme;  // lower case
  std::string host;    // as libcurl reads it (IPv6 in brackets)
};

// The scheme and host libcurl reads from an absolute address; `any_scheme`
// also accepts schemes libcurl does not fetch (for proxy addresses).
std::optional<Address> parse_address(std::string_view url, bool any_scheme);

void global_init();

}  // namespace ruvo_platform::http::detail
