// How the launcher's own vehicle blocks hold a number to its range. Internal.
#pragma once

namespace ruvo_vehicle::detail {

// Below `lo` becomes `lo`, above `hi` becomes `hi`; not-a-number stays as it is.
inline float clamped(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The larger of the two; not-a-number counts as `lo`, so no such value survives a floor.
inline float at_least(float v, float lo) { return v > lo ? v : lo; }

}  // namespace ruvo_vehicle::detail
