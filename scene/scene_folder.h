// The one writer of scene folders: the recorder (korvent --free --record),
// gen and import hand it their files' bytes.
//
// A scene folder appears whole or not at all (scene/atomic_file.h). Where
// the folder exists already it is refused unless empty or forced, and even
// forced it is replaced only when it holds nothing but a scene's own files:
// keys2.txt, sky.BMP, the two maps that its keys2.txt names, and temporaries
// of a run of ours that was cut off. Then it is replaced whole: the old
// scene's files go, and nothing else is ever deleted.
//
// Main thread (or any one thread at a time); the messages name the folder as
// given, without a program name, for the caller to print.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct SceneFolderFile {
    std::string name; // a plain name, no folder
    const void* data;
    std::size_t size;
};

// Whether dir may take a scene, checked before any work is done: false with
// message when it exists and is not a folder; when it is a folder that is not
// empty and force is not given; when it holds anything but a scene's own
// files; when its parent folder does not exist; or when nothing can be made
// beside it (the system's reason: no permission, a read-only device).
bool scene_folder_check(const std::string& dir, bool force, std::string& message);

// Checks as above, then writes the files (a name given twice is written
// once) and puts the folder in place. False with message, and nothing left
// behind and dir as it was, when it cannot.
bool scene_folder_write(const std::string& dir, bool force,
                        const std::vector<SceneFolderFile>& files, std::string& message);
