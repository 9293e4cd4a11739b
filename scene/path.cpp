// The path's values go through the spline's own float arithmetic and the
// project's exact conversions, so that every sampler sees the very camera
// the renderer is given.
#include "scene/path.h"

#include "spline/conversions.h"

#include <new>

CardinalSpline* path_new(std::uint32_t count) {
    auto* path = new (std::nothrow) CardinalSpline(path_key_values, path_tension, count);
    // nothrow covers only the object itself; a path whose maxkeys is not the count asked for is
    // given up as well.
    if (path != nullptr && path->maxkeys != count) {
        delete path;
        return nullptr;
    }
    return path;
}

void path_add_key(CardinalSpline& path, std::uint32_t index, std::uint32_t spacing,
                  const float (&values)[path_key_values]) {
    path.set(index * spacing, values);
}

CardinalSpline* path_build(const std::vector<PathKey>& keys, std::uint32_t spacing) {
    const auto count = static_cast<std::uint32_t>(keys.size());
    CardinalSpline* path = path_new(count);
    if (path == nullptr) {
        throw std::bad_alloc();
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const PathKey& key = keys[i];
        // This order is the one path_camera reads back by index.
        const float values[path_key_values] = {key.x, key.y, key.z, key.heading, key.horizon};
        path_add_key(*path, i, spacing, values);
    }
    // path_add_key reports nothing, so a key that was not stored shows only here, as a short
    // numkeys. The path is a raw pointer and must be deleted before the throw.
    if (path->numkeys != count) {
        delete path;
        throw std::bad_alloc();
    }
    // Only once every key is in; path_new and path_add_key leave this step to their callers.
    path->prepare();
    return path;
}

PathCamera path_camera(const CardinalSpline& path, float t) {
    float values[path_key_values] = {};
    path.get(t, values);
    return {int32_from_float(values[0]), int32_from_float(values[1]), int32_from_float(values[2]),
            int32_from_float(values[3]), int32_from_float(values[4]), values[3]};
}

void path_fly(const CardinalSpline& path, std::uint32_t first_ms, std::uint32_t last_ms,
              void (*visit)(void* context, std::uint32_t ms, const PathCamera& camera),
              void* context) {
    for (std::uint32_t ms = first_ms; ms <= last_ms; ++ms) {
        visit(context, ms, path_camera(path, float_from_uint32(ms)));
        // With last_ms at UINT32_MAX, ++ms would wrap to 0 and the loop would never end. A
        // first_ms above last_ms visits nothing.
        if (ms == UINT32_MAX) {
            break;
        }
    }
}
