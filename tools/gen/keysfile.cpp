#include "tools/gen/scene.h"

#include <cstdio>

// Every key value is a whole number that a float holds exactly, so its
// plain decimal form is what "%f" reads back, bit for bit.
static void append_value(std::string& text, float v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(v));
    text += buffer;
}

std::string encode_keys(const std::string& colour_name, const std::string& height_name,
                        const FlightPath& path) {
    std::string text = colour_name + "\n" + height_name + "\n" + std::to_string(path.keys.size()) +
                       "\n" + std::to_string(path.spacing_ms) + "\n";
    for (const PathKey& key : path.keys) {
        const float values[5] = {key.x, key.y, key.z, key.heading, key.horizon};
        for (int i = 0; i < 5; ++i) {
            if (i > 0) {
                text += ' ';
            }
            append_value(text, values[i]);
        }
        text += '\n';
    }
    return text;
}
