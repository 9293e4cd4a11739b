// A path whose keys all clear flat ground at height 10 but whose spline
// dips below the margin between them: the case only per-millisecond
// sampling sees.
#pragma once

#include "gen/scene.h"

// Five keys 5 cells apart along row 128: two at altitude 100, then a dive
// to three at 30, each 10 units over the ground (height 10 is altitude 20).
// After the dive the spline swings about 5.2 units below the low keys.
inline FlightPath dive_path() {
    const float cell = 65536.0f;
    const float altitudes[] = {100.0f, 100.0f, 30.0f, 30.0f, 30.0f};
    FlightPath path;
    path.spacing_ms = 1000;
    for (int i = 0; i < 5; ++i) {
        path.keys.push_back({(50.0f + 5.0f * static_cast<float>(i)) * cell, 128.0f * cell,
                             altitudes[i] * cell, 0.0f, 96.0f});
    }
    return path;
}
