// The SDL backend's tests, main thread: the client area as the backend shows
// it once it has shown the newest frame, read back as ARGB8888 rows. Under
// SDL's dummy video driver the renderer is SDL's software one, whose window
// surface keeps what was presented.
#pragma once

#include "platform/seam.h"

#include <SDL.h>

#include <cstdint>
#include <vector>

inline bool sdl_capture(std::vector<std::uint32_t>* argb, int* width, int* height) {
    seam_sleep(0); // the main thread shows the newest frame while it sleeps
    SDL_Window* window = SDL_GetWindowFromID(1); // the program's one window
    SDL_Renderer* renderer = window != nullptr ? SDL_GetRenderer(window) : nullptr;
    if (renderer == nullptr || SDL_GetRendererOutputSize(renderer, width, height) != 0) {
        return false;
    }
    argb->assign(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height), 0);
    return SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, argb->data(),
                                *width * 4) == 0;
}
