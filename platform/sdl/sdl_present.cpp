// Bitmap output and presentation.
//
// SetDIBitsToDevice and StretchDIBits run on the render thread, which may not
// touch SDL's video: they copy the visible part of the picture into the
// window's hand-over buffer under the window's lock and note where it goes.
// The main thread, while it waits for messages or sleeps, uploads the newest
// hand-over under the same lock and shows it at the display's rate. A shown
// frame is therefore always one whole frame, never parts of two.
//
// Accepted pictures: 16-bit RGB565 (BI_BITFIELDS with masks F800, 07E0,
// 001F), top-down or bottom-up, given whole (first scan line 0, all scan
// lines), colours DIB_RGB_COLORS, raster operation SRCCOPY, positive sizes.
// Anything else draws nothing and returns 0.
#include "platform/sdl/sdl_layer.h"
#include "platform/threads/thread_control.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::int32_t largestPicture = 16384;
constexpr std::int64_t largestCoordinate = 32768;
constexpr std::int32_t fallbackRefreshHz = 60;

struct Picture {
    const std::uint8_t* bits;
    std::int32_t width;
    std::int32_t height;
    bool topDown;
    std::size_t pitch; // bytes per row, rows padded to 4 bytes
};

// Source and destination rectangles in 64 bits, so that no sum overflows.
struct Span {
    std::int64_t x, y, width, height;
};

using Clock = std::chrono::steady_clock;
Clock::time_point nextPresent{}; // main thread only

} // namespace

static DWORD read_dword(const BITMAPINFO* info, std::size_t offset) {
    DWORD value = 0;
    std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(info) + offset, sizeof value);
    return value;
}

// The masks follow a 40-byte header; larger headers carry them at the same
// offset.
static bool read_picture(const void* bits, const BITMAPINFO* info, UINT colorUse, Picture* out) {
    if (bits == nullptr || info == nullptr || colorUse != DIB_RGB_COLORS) {
        return false;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, info, sizeof header);
    if (header.biSize < sizeof header || header.biPlanes != 1 || header.biBitCount != 16 ||
        header.biCompression != BI_BITFIELDS || header.biWidth < 1 ||
        header.biWidth > largestPicture || header.biHeight == 0 ||
        header.biHeight < -largestPicture || header.biHeight > largestPicture) {
        return false;
    }
    if (read_dword(info, BITMAPINFO_MASKS_OFFSET) != 0xF800 ||
        read_dword(info, BITMAPINFO_MASKS_OFFSET + 4) != 0x07E0 ||
        read_dword(info, BITMAPINFO_MASKS_OFFSET + 8) != 0x001F) {
        return false;
    }
    out->bits = static_cast<const std::uint8_t*>(bits);
    out->width = header.biWidth;
    out->topDown = header.biHeight < 0;
    out->height = out->topDown ? -header.biHeight : header.biHeight;
    out->pitch = (static_cast<std::size_t>(out->width) * 2 + 3) / 4 * 4;
    return true;
}

// The source rectangle counts rows from the top of a top-down picture and
// from the bottom of a bottom-up one; the result counts from the top.
static Span source_from_top(const Picture& picture, Span source) {
    if (!picture.topDown) {
        source.y = picture.height - source.y - source.height;
    }
    return source;
}

// Cuts the source to the picture and the destination by the same share.
static bool clip_to_picture(const Picture& picture, Span* source, Span* destination) {
    std::int64_t left = std::max<std::int64_t>(source->x, 0);
    std::int64_t top = std::max<std::int64_t>(source->y, 0);
    std::int64_t right = std::min<std::int64_t>(source->x + source->width, picture.width);
    std::int64_t bottom = std::min<std::int64_t>(source->y + source->height, picture.height);
    if (left >= right || top >= bottom) {
        return false;
    }
    Span cut{left, top, right - left, bottom - top};
    destination->x += (left - source->x) * destination->width / source->width;
    destination->y += (top - source->y) * destination->height / source->height;
    destination->width = cut.width * destination->width / source->width;
    destination->height = cut.height * destination->height / source->height;
    *source = cut;
    return destination->width > 0 && destination->height > 0;
}

static bool within_screen_range(const Span& span) {
    return span.x > -largestCoordinate && span.x < largestCoordinate &&
           span.y > -largestCoordinate && span.y < largestCoordinate && span.width > 0 &&
           span.width < largestCoordinate && span.height > 0 && span.height < largestCoordinate;
}

static void copy_rows(const Picture& picture, const Span& source, std::uint16_t* to) {
    for (std::int64_t row = 0; row < source.height; ++row) {
        std::int64_t fromTop = source.y + row;
        std::int64_t stored = picture.topDown ? fromTop : picture.height - 1 - fromTop;
        const std::uint8_t* from = picture.bits + static_cast<std::size_t>(stored) * picture.pitch +
                                   static_cast<std::size_t>(source.x) * 2;
        std::memcpy(to + row * source.width, from, static_cast<std::size_t>(source.width) * 2);
    }
}

// Copies the visible source into the window's hand-over; false when the
// context is not a window's live, taken device context.
static bool hand_over(HDC dc, const Picture& picture, const Span& source, const Span& destination) {
    LayerWindow* window = layer_find_window_of_dc(dc);
    if (window == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(window->lock);
    if (!window->alive || window->dcTaken == 0) {
        return false;
    }
    FrameHandover& h = window->handover;
    // Grows once for the picture size; later frames reuse the buffer.
    h.pixels.resize(static_cast<std::size_t>(source.width * source.height));
    copy_rows(picture, source, h.pixels.data());
    h.width = static_cast<std::int32_t>(source.width);
    h.height = static_cast<std::int32_t>(source.height);
    h.destination =
        SDL_Rect{static_cast<int>(destination.x), static_cast<int>(destination.y),
                 static_cast<int>(destination.width), static_cast<int>(destination.height)};
    ++h.sequence;
    return true;
}

// Counts the source from the top, cuts both rectangles to the picture and
// hands the visible part over; false when nothing is to be drawn.
static bool clip_and_hand_over(HDC dc, const Picture& picture, Span* source, Span destination) {
    *source = source_from_top(picture, *source);
    return clip_to_picture(picture, source, &destination) && within_screen_range(destination) &&
           hand_over(dc, picture, *source, destination);
}

std::int32_t SetDIBitsToDevice(HDC dc, std::int32_t xDest, std::int32_t yDest, DWORD width,
                               DWORD height, std::int32_t xSrc, std::int32_t ySrc, UINT startScan,
                               UINT scanLines, const void* bits, const BITMAPINFO* info,
                               UINT colorUse) {
    thread_checkpoint();
    Picture picture{};
    if (!read_picture(bits, info, colorUse, &picture) || startScan != 0 ||
        scanLines < static_cast<UINT>(picture.height) || width == 0 || height == 0 ||
        width > INT32_MAX || height > INT32_MAX) {
        return 0;
    }
    Span source{xSrc, ySrc, width, height};
    if (!clip_and_hand_over(dc, picture, &source, {xDest, yDest, width, height})) {
        return 0;
    }
    return picture.height;
}

std::int32_t StretchDIBits(HDC dc, std::int32_t xDest, std::int32_t yDest, std::int32_t destWidth,
                           std::int32_t destHeight, std::int32_t xSrc, std::int32_t ySrc,
                           std::int32_t srcWidth, std::int32_t srcHeight, const void* bits,
                           const BITMAPINFO* info, UINT usage, DWORD rop) {
    thread_checkpoint();
    Picture picture{};
    if (!read_picture(bits, info, usage, &picture) || rop != SRCCOPY || srcWidth <= 0 ||
        srcHeight <= 0 || destWidth <= 0 || destHeight <= 0) {
        return 0;
    }
    Span source{xSrc, ySrc, srcWidth, srcHeight};
    if (!clip_and_hand_over(dc, picture, &source, {xDest, yDest, destWidth, destHeight})) {
        return 0;
    }
    return static_cast<std::int32_t>(source.height);
}

// ---- Presentation (main thread) --------------------------------------------------

static bool fit_texture(LayerWindow* window, std::int32_t width, std::int32_t height) {
    if (window->texture != nullptr && window->textureWidth == width &&
        window->textureHeight == height) {
        return true;
    }
    layer_release_presentation(window);
    window->texture = SDL_CreateTexture(window->renderer, SDL_PIXELFORMAT_RGB565,
                                        SDL_TEXTUREACCESS_STREAMING, width, height);
    if (window->texture == nullptr) {
        return false;
    }
    window->textureWidth = width;
    window->textureHeight = height;
    return true;
}

// Uploads the newest hand-over, if there is one not shown yet. True when the
// window has something new to show.
static bool take_newest_frame(LayerWindow* window) {
    std::lock_guard<std::mutex> guard(window->lock);
    const FrameHandover& h = window->handover;
    if (!window->alive || h.sequence == 0 || h.sequence == window->presentedSequence) {
        return false;
    }
    window->presentedSequence = h.sequence;
    if (!fit_texture(window, h.width, h.height)) {
        window->hasPicture = false;
        return true;
    }
    SDL_UpdateTexture(window->texture, nullptr, h.pixels.data(), h.width * 2);
    window->presentedDestination = h.destination;
    window->hasPicture = true;
    return true;
}

static void draw(LayerWindow* window) {
    SDL_SetRenderDrawColor(window->renderer, window->background.r, window->background.g,
                           window->background.b, 255);
    SDL_RenderClear(window->renderer);
    if (window->hasPicture) {
        SDL_RenderCopy(window->renderer, window->texture, nullptr, &window->presentedDestination);
    }
}

static std::int32_t refresh_interval_ms(LayerWindow* window) {
    SDL_DisplayMode mode{};
    int hz = fallbackRefreshHz;
    if (SDL_GetWindowDisplayMode(window->sdlWindow, &mode) == 0 && mode.refresh_rate > 0) {
        hz = mode.refresh_rate;
    }
    return std::max(1, 1000 / hz);
}

void layer_present_due() {
    if (!layer_on_video_thread()) {
        return;
    }
    Clock::time_point now = Clock::now();
    bool due = now >= nextPresent;
    std::int32_t interval = 1000 / fallbackRefreshHz;
    static std::vector<LayerWindow*> windows;
    layer_list_windows(&windows);
    for (LayerWindow* window : windows) {
        if (window->sdlWindow == nullptr || !window->visible) {
            continue;
        }
        bool fresh = due && take_newest_frame(window);
        if (fresh || window->needsRedraw) {
            window->needsRedraw = false;
            draw(window);
            SDL_RenderPresent(window->renderer);
            interval = refresh_interval_ms(window);
        }
    }
    if (due) {
        nextPresent = now + std::chrono::milliseconds(interval);
    }
}

std::int32_t layer_ms_until_present_due() {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(nextPresent - Clock::now()).count();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 1, 1000));
}

void layer_release_presentation(LayerWindow* window) {
    if (window->texture != nullptr) {
        SDL_DestroyTexture(window->texture);
        window->texture = nullptr;
    }
    window->textureWidth = 0;
    window->textureHeight = 0;
    window->hasPicture = false;
}

bool layer_capture(HWND handle, std::vector<std::uint32_t>* argb, std::int32_t* width,
                   std::int32_t* height) {
    LayerWindow* window = layer_find_window(handle);
    if (window == nullptr || window->renderer == nullptr || !layer_on_video_thread()) {
        return false;
    }
    take_newest_frame(window);
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(window->renderer, &w, &h);
    draw(window);
    argb->assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    if (SDL_RenderReadPixels(window->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, argb->data(),
                             w * 4) != 0) {
        return false;
    }
    *width = w;
    *height = h;
    return true;
}
