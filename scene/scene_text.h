// The text of a scene file (scene_file_name), the one form every writer of a
// scene uses: the recorder, gen and import. The folder it goes into is the
// writer's (scene/atomic_file.h).
#pragma once

#include "scene/path.h"

#include <cstdint>
#include <string>
#include <vector>

// The colour map's name, the height map's name, the key count and the
// spacing on a line each, then one line of five numbers per key. A whole
// value is printed in full ("%.0f"), any other with nine significant digits,
// so that every number reads back to the very float it was.
std::string scene_file_text(const std::string& colour_name, const std::string& height_name,
                            const std::vector<PathKey>& keys, std::uint32_t spacing);
