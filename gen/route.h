// Route planning for the flight path: where the camera goes over the map,
// before altitude, heading and horizon are given to it.
#pragma once

#include "gen/scene.h"

#include <cstdint>
#include <vector>

struct Point {
    double x, y; // map cells, unwrapped: the route may cross the map's edges
};

// A polyline through cell centres, at least `wanted_length` cells long and
// some spare, from a low start over waypoints the seed chooses. `sea` is the
// height byte of the water.
std::vector<Point> plan_route(const std::vector<std::uint8_t>& height, int sea, std::uint64_t seed,
                              double wanted_length);

double route_length(const std::vector<Point>& route);
// Points at equal arc-length spacing along a polyline.
std::vector<Point> resample(const std::vector<Point>& line, double spacing);
// Repeated 1-2-1 averaging; the two ends stay put.
void smooth(std::vector<Point>& line, int passes);
