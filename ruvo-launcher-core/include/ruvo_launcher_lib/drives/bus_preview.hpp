// A bus in one paint exported by the engine as a GLB model into the data
// folder's "cache", reused while it is newer than the bus and the engine.
#pragma once

#include <string>
#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib {

// The engine's variable from which its logging takes its level filter.
inline constexpr const char* kEngineLogLevel = "RUST_LOG";

// "{bus}|{paint}" with every character but ASCII letters and digits turned
// into "_", then "-" and eight hexadecimal digits of a hash of the exact pair
// (so that pairs that read alike never share a file), then ".glb".
std::string preview_file_name(std::string_view bus, std::string_view paint);

// The path of the model of `bus` (a game path) in `paint` (possibly empty).
// The engine's own output goes to the launcher's standard error, never to
// its standard output, which may carry an answer.
ruvo_cfg::Result<std::string> bus_preview(std::string_view bus, std::string_view paint);

}  // namespace ruvo_launcher_lib
