// The controller service as the game-controllers tab needs it: each "pads"
// request is answered by its "op" from the script's "pads" object, which maps
// an op to a list of steps (a single object is one step that repeats). The
// k-th request of an op takes step k, the last repeating:
//
//   load      the step's "devices", "error" and "pad_buttons"; "path" is the
//             devices file in $HOME/.kelvara unless the step names one
//   state     the step's "connected" and "pressed"
//   save      writes the request's devices to $HOME/.kelvara/controllers.json
//             (a temporary file renamed) and answers its "path"
//   ffb_test  the step's "invert"
//   release, ffb_stop  nothing more
//
// Any step may hold "fail": text (the answer is a failure with that error)
// and "delay_ms": n (the answer comes n ms later).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace fake_pads {

// The request with "reply" (and "delay_ms") set for its answer; `k` counts the
// op's earlier requests since the script last changed.
nlohmann::json answer(nlohmann::json request, const nlohmann::json& pads, long k, const std::string& home);

}  // namespace fake_pads
