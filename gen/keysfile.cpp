/*
 * Passes a finished flight path's keys and spacing, with both map names, to the scene text writer.
 */
#include "gen/scene.h"

#include "scene/scene_text.h"

std::string encode_keys(const std::string& colour_name, const std::string& height_name,
                        const FlightPath& path) {
    return scene_file_text(colour_name, height_name, path.keys,
                           static_cast<std::uint32_t>(path.spacing_ms));
}
