/*
 * Builds the whole scene text in memory, the head first and then a line per key, and leaves the
 * writing to the caller. Each number is printed so that scanning it gives the same float.
 */
#include "scene/scene_text.h"

#include <cmath>
#include <cstdio>

// The camera's integers as floats are whole numbers, so they print exactly
// and read back to the same float anywhere.
static void print_number(std::string& text, float value) {
    char number[64];
    // 1e10 comes out as 10000000000, without an exponent; 0.1f is not whole and comes out as
    // 0.100000001.
    if (std::nearbyint(value) == value) {
        std::snprintf(number, sizeof number, "%.0f", static_cast<double>(value));
    } else {
        std::snprintf(number, sizeof number, "%.9g", static_cast<double>(value));
    }
    text += number;
}

std::string scene_file_text(const std::string& colour_name, const std::string& height_name,
                            const std::vector<PathKey>& keys, std::uint32_t spacing) {
    std::string text = colour_name + "\n" + height_name + "\n" + std::to_string(keys.size()) +
                       "\n" + std::to_string(spacing) + "\n";
    for (const PathKey& key : keys) {
        // This order must match the one in which scene_file_read_path scans a key.
        const float values[path_key_values] = {key.x, key.y, key.z, key.heading, key.horizon};
        for (std::uint32_t k = 0; k < path_key_values; ++k) {
            if (k > 0) {
                text += ' ';
            }
            print_number(text, values[k]);
        }
        text += '\n';
    }
    return text;
}
