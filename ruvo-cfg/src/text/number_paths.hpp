// The lenient number readers without their fast paths, so that tests can hold
// the fast paths to the same answers. Internal to ruvo_cfg.
#pragma once

#include <cstdint>
#include <string_view>

namespace ruvo_cfg::number::detail {

double parse_f64_general(std::string_view text);
std::int64_t parse_i64_general(std::string_view text);

}  // namespace ruvo_cfg::number::detail
