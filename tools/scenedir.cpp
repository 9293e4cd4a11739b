// Where a scene's files are found. The demo looks its files up in its
// working directory, so the tool enters the scene's directory and looks them
// up the same way; paths the user gave for output are made absolute before.
#include "tools/tool.h"

#include "demosys/demosys.h"
#include "scene/names.h"
#include "voxel/voxel.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#ifndef KORVENT_SOURCE_SCENE_DIR
#define KORVENT_SOURCE_SCENE_DIR "scenes/default"
#endif
#ifndef KORVENT_INSTALLED_SCENE_DIR
#define KORVENT_INSTALLED_SCENE_DIR "../share/korvent/scenes/default"
#endif

#ifdef _WIN32
static constexpr const char* path_separators = "/\\";

static std::string executable_path() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return length == 0 || length >= sizeof path ? "" : std::string(path, length);
}
#else
static constexpr const char* path_separators = "/";

static std::string executable_path() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length <= 0 ? "" : std::string(path, static_cast<std::size_t>(length));
}
#endif

static std::string tool_directory() {
    const std::string path = executable_path();
    const std::size_t slash = path.find_last_of(path_separators);
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

static bool has_scene_file(const std::string& directory) {
    return access((directory + "/" + scene_file_name).c_str(), F_OK) == 0;
}

// Installed (bin/ beside share/), then built (build/<preset>/ in the source
// tree), then the source tree the tool was built from.
std::string default_scene_dir() {
    const std::string beside = tool_directory();
    // The Windows zip keeps the scene beside the programs.
    if (!beside.empty() && has_scene_file(beside)) {
        return beside;
    }
    if (!beside.empty()) {
        for (const char* relative : {KORVENT_INSTALLED_SCENE_DIR, "../../scenes/default"}) {
            const std::string candidate = beside + "/" + relative;
            if (has_scene_file(candidate)) {
                return candidate;
            }
        }
    }
    return KORVENT_SOURCE_SCENE_DIR;
}

std::string absolute_path(const std::string& path) {
    // On Windows "C:\\x" and "Z:/x" are absolute too.
    if (!path.empty() && (path[0] == '/' || std::filesystem::path(path).is_absolute())) {
        return path;
    }
    char directory[PATH_MAX];
    if (getcwd(directory, sizeof directory) == nullptr) {
        return path;
    }
    return std::string(directory) + "/" + path;
}

bool enter_scene_dir(const std::string& given, std::string& entered, std::string& reason) {
    const std::string directory = given.empty() ? default_scene_dir() : given;
    if (chdir(directory.c_str()) != 0) {
        reason = "cannot enter the scene directory \"" + directory + "\": " + std::strerror(errno);
        return false;
    }
    entered = directory;
    return true;
}

bool load_scene_for_frames(const std::string& given, std::string& entered, std::string& reason) {
    if (!enter_scene_dir(given, entered, reason)) {
        return false;
    }
    InitGraphic();
    makesintab();
    SceneError error;
    if (scene_load(scene_file_name, error) != 1) {
        reason = "scene \"" + entered + "\": " + error.text;
        return false;
    }
    return true;
}

int tool_fail(const OptionCommand& command, const std::string& message) {
    return options_failure(command.name, message);
}

void tool_warn(const std::string& message) {
    std::fprintf(stderr, "korvent-tool: warning: %s\n", message.c_str());
}
