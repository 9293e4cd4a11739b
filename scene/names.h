// The names of a scene's own files. A scene is a folder: the scene
// description, the sky, and the two maps that the description names.
#pragma once

// The scene description: the two map names, the key count, the spacing and
// the keys. The demo reads it from its working directory.
inline constexpr const char* scene_file_name = "keys2.txt";
// The sky; the scene description names only the two maps.
inline constexpr const char* sky_file_name = "sky.BMP";
