// Why a named file cannot be opened, in the few plain words a one-line
// message needs, and a file beside it whose name differs only in case (the
// demo's names come from Windows, where "sky.BMP" and "sky.bmp" are one
// file). Used by the scene's readers and by import. Any thread; reads the
// file system only.
#pragma once

#include <string>

// "no such file", "is a folder", "permission denied", or the system's own
// words for any other reason, lower case. Meant for a path that was just
// found not to open; a path that opens gives "".
std::string file_open_reason(const std::string& path);

// Whether two names differ, but only in the case of ASCII letters: one file
// where names are not case-sensitive.
bool file_names_differ_only_in_case(const std::string& a, const std::string& b);

// The name of an entry in path's folder that differs from path's last part
// only in the case of ASCII letters ("sky.bmp" for "sky.BMP"); "" when
// there is none, or when path itself is there.
std::string file_case_twin(const std::string& path);

// "the WHAT \"PATH\" is missing; the folder holds \"TWIN\", which differs
// only in case: rename it \"PATH\"" when path is not there and its case twin
// is (file_case_twin); "" otherwise. WHAT is "scene file", "sky", ...
std::string file_case_twin_words(const char* what, const std::string& path);
