// Environment lookups behind the flags: each variable is read from the process
// environment once and its value (or its absence) remembered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ruvo_cfg::env {

// The raw bytes of one variable (not necessarily UTF-8), none when it is not set.
// Answers from the calling thread's table, then the process-wide one, and only
// then from the environment; what the environment said is remembered for good.
std::optional<std::string> var_os(std::string_view name);

// Forgets everything remembered, in every thread's table too. Tests only.
void reset_for_tests();

}  // namespace ruvo_cfg::env
