// What a scene file's text does to the flight where it is not what it looks
// like: a word that is not a number in the key list, a line of keys holding
// more or fewer than five numbers, text after the last key, a head number
// the scan reads otherwise than it reads. The demo's loading
// (scene/scenefile.h) reads on past all of these without a word; this is a
// second pass over the same text, split into words with their line numbers,
// for korvent-tool check. It changes nothing in how the demo reads. Any
// thread; keeps no state.
#pragma once

#include <string>
#include <vector>

// One finding: the 1-based line it is on and the words after "FILE ",
// beginning with "line N" ("line 28: \"O.5\" is not a number: ...",
// "line 30 holds 6 numbers, a key has 5: ..."). No newline.
struct SceneLint {
    int line;
    std::string text;
};

// The findings in the scene file's text, in the order of the file. Nothing
// when the head (two names, the key count, the spacing) is not all there:
// the loading reports that itself.
std::vector<SceneLint> scene_file_lint(const std::string& text);
