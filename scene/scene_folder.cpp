// The scene folder writer on top of the complete-or-absent folder: which
// names of an existing folder are a scene's own, and the refusals.
#include "scene/scene_folder.h"

#include "scene/atomic_file.h"
#include "scene/names.h"

#include <filesystem>
#include <fstream>

// The two map names of a folder's scene file: its first two words, read as
// the scene loader reads them (separated by any white space). None when the
// file cannot be read; a name with a folder in it is never one of the
// folder's own files.
static std::vector<std::string> map_names(const std::string& dir) {
    std::ifstream file(dir + "/" + scene_file_name, std::ios::binary);
    std::vector<std::string> names;
    std::string word;
    while (names.size() < 2 && file >> word) {
        if (word.find_first_of("/\\:") == std::string::npos) {
            names.push_back(word);
        }
    }
    return names;
}

static std::vector<std::string> own_names(const std::string& dir) {
    std::vector<std::string> names = {scene_file_name, sky_file_name};
    for (const std::string& name : map_names(dir)) {
        names.push_back(name);
    }
    return names;
}

static bool empty_folder(const std::string& dir) {
    std::error_code error;
    return std::filesystem::is_empty(dir, error) && !error;
}

static bool exists(const std::string& dir) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(dir, error));
}

bool scene_folder_check(const std::string& dir, bool force, std::string& message) {
    // A folder holding anything else is refused in the same words with or
    // without force: force would not change it.
    if (!atomic_folder_allowed(dir, own_names(dir), message)) {
        return false;
    }
    if (!force && exists(dir) && !empty_folder(dir)) {
        message = "the folder \"" + dir + "\" exists; --force replaces it";
        return false;
    }
    return atomic_folder_probe(dir, message);
}

bool scene_folder_write(const std::string& dir, bool force,
                        const std::vector<SceneFolderFile>& files, std::string& message) {
    if (!scene_folder_check(dir, force, message)) {
        return false;
    }
    AtomicFolder folder;
    if (!atomic_folder_begin(folder, dir, own_names(dir), message)) {
        return false;
    }
    std::vector<std::string> written;
    for (const SceneFolderFile& file : files) {
        bool twice = false;
        for (const std::string& name : written) {
            twice = twice || name == file.name;
        }
        if (twice) {
            continue;
        }
        if (!atomic_folder_write(folder, file.name, file.data, file.size, message)) {
            return false;
        }
        written.push_back(file.name);
    }
    return atomic_folder_commit(folder, message);
}
