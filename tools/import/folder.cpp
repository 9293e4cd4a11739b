// Writing the scene folder as one step: every file goes into a fresh folder
// beside the target, which is renamed to the target's name only once all of
// them are complete. A failure anywhere removes the fresh folder, so the
// target is either the whole new scene or what it was before.
#include "tools/import/import.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* scene_file_name = "keys2.txt";
constexpr const char* sky_name = "sky.BMP";

} // namespace

static bool write_bytes(const fs::path& path, const void* data, std::size_t size,
                        std::string& reason) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        reason = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(data, 1, size, file) == size;
    ok = std::fflush(file) == 0 && ok;
    ok = fsync(fileno(file)) == 0 && ok;
    const int error = errno;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        reason = "writing " + path.string() + " failed: " + std::strerror(error);
    }
    return ok;
}

static bool write_picture(const fs::path& path, int width, int rows,
                          const std::vector<std::uint8_t>& pixels, const Rgb palette[256],
                          std::string& reason) {
    const std::vector<std::uint8_t> bytes = encode_bmp8(width, rows, pixels.data(), palette);
    return write_bytes(path, bytes.data(), bytes.size(), reason);
}

static bool write_all(const fs::path& folder, const ImportedScene& scene, std::string& reason) {
    Rgb grey[256];
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t v = static_cast<std::uint8_t>(i);
        grey[i] = {v, v, v};
    }
    const std::string keys = encode_keys(imported_colour_name, imported_height_name, scene.path);
    return write_picture(folder / imported_colour_name, map_size, map_size, scene.colour_cells,
                         scene.colour_palette, reason) &&
           write_picture(folder / imported_height_name, map_size, map_size, scene.heights, grey,
                         reason) &&
           write_picture(folder / sky_name, sky_width, sky_rows, scene.sky_pixels,
                         scene.sky_palette, reason) &&
           write_bytes(folder / scene_file_name, keys.data(), keys.size(), reason);
}

// Only a folder that holds nothing but what an import writes may be
// replaced: a mistyped --out with --force must not remove someone's work.
static bool replaceable(const fs::path& dir, std::string& reason) {
    std::error_code error;
    if (!fs::is_directory(dir, error)) {
        reason = dir.string() + " exists and is not a folder";
        return false;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name != scene_file_name && name != imported_colour_name &&
            name != imported_height_name && name != sky_name) {
            reason = dir.string() + " holds \"" + name +
                     "\", which an import does not write; not replaced";
            return false;
        }
    }
    if (error) {
        reason = "cannot read the folder " + dir.string() + ": " + error.message();
        return false;
    }
    return true;
}

// A new empty folder beside `dir` named after it, or empty on failure.
static fs::path folder_beside(const fs::path& dir, const char* what) {
    std::string pattern =
        (dir.parent_path() / ("." + dir.filename().string() + "." + what + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

// Puts the finished folder in place of an existing `dir`: the old one is
// moved aside first and back again should the second rename fail.
static bool swap_in(const fs::path& fresh, const fs::path& dir, std::string& reason) {
    const fs::path old = folder_beside(dir, "old");
    if (old.empty() || std::rename(dir.c_str(), old.c_str()) != 0) {
        reason = "cannot move the old " + dir.string() + " aside: " + std::strerror(errno);
        std::error_code ignored;
        fs::remove(old, ignored);
        return false;
    }
    if (std::rename(fresh.c_str(), dir.c_str()) != 0) {
        reason = "cannot rename the new scene to " + dir.string() + ": " + std::strerror(errno);
        std::rename(old.c_str(), dir.c_str());
        return false;
    }
    std::error_code ignored;
    fs::remove_all(old, ignored);
    return true;
}

bool write_scene_folder(const std::string& target, const ImportedScene& scene, bool replace,
                        std::string& reason) {
    fs::path dir = fs::path(target).lexically_normal();
    if (dir.filename().empty()) {
        dir = dir.parent_path(); // "out/" names the folder "out"
    }
    std::error_code error;
    const bool exists = fs::exists(fs::symlink_status(dir, error));
    if (exists && !replace) {
        reason = dir.string() + " already exists (give --force to replace it)";
        return false;
    }
    if (exists && !replaceable(dir, reason)) {
        return false;
    }
    const fs::path fresh = folder_beside(dir, "import");
    if (fresh.empty()) {
        reason = "cannot make a folder beside " + dir.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = write_all(fresh, scene, reason);
    // mkdtemp makes the folder private; a scene folder is an ordinary one.
    fs::permissions(fresh,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    error);
    if (ok && !exists && std::rename(fresh.c_str(), dir.c_str()) != 0) {
        reason = "cannot rename the new scene to " + dir.string() + ": " + std::strerror(errno);
        ok = false;
    } else if (ok && exists) {
        ok = swap_in(fresh, dir, reason);
    }
    if (!ok) {
        fs::remove_all(fresh, error);
    }
    return ok;
}
