// Text fetched from other hosts and from the pub/sub service: one GET, the body
// read to a bound and taken as UTF-8 (broken sequences replaced), so that no
// peer can make the launcher hold more than the bound or pass on bytes that
// are not text.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "ruvo_platform/http.hpp"

namespace ruvo_net::detail {

struct TextFailure {
  bool body = false;  // the request was answered, but its body could not be read
  std::string text;   // the HTTP client's description
};

ruvo_platform::http::Client web_client(ruvo_platform::http::Proxy proxy, std::chrono::milliseconds overall,
                                       std::uint64_t body_limit);

tl::expected<std::string, TextFailure> get_text(const ruvo_platform::http::Client& client, const std::string& url);

// Broken UTF-8 sequences each replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace ruvo_net::detail
