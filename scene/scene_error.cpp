/*
 * Formats a problem's words straight into the caller's SceneError; vsnprintf cuts them at 511
 * characters and still ends them with a zero.
 */
#include "scene/scene_error.h"

#include <cstdarg>
#include <cstdio>

void scene_error_set(SceneError& error, SceneProblem problem, const char* format, ...) {
    error.problem = problem;
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(error.text, sizeof error.text, format, arguments);
    va_end(arguments);
}

void scene_error_clear(SceneError& error) {
    error.problem = SceneProblem::none;
    error.text[0] = '\0';
}
