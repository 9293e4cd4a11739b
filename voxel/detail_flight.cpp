// korvent --detail's frame loops: the frame sized to the client area before
// each frame, drawn by the pool, presented by BlitPixels.
#include "voxel/detail_flight.h"

#include "demosys/demosys.h"
#include "spline/conversions.h"
#include "voxel/detail.h"
#include "voxel/detail_pool.h"
#include "voxel/freeflight.h"
#include "voxel/voxel.h"

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

// Render thread between detail_flight_begin and detail_flight_end.
static DetailView* flight_view = nullptr; // null: not begun, or ended
static std::vector<std::uint32_t> flight_pixels;

bool detail_flight_begin(std::string& message) {
    detail_flight_end();
    flight_view = new (std::nothrow) DetailView;
    const unsigned cores = std::thread::hardware_concurrency();
    const std::size_t threads =
        std::clamp<std::size_t>(cores, 1, detail_pool_most_threads); // 0: not known
    if (flight_view == nullptr || !detail_pool_start(threads)) {
        delete flight_view;
        flight_view = nullptr;
        message = "cannot start " + std::to_string(threads) + " threads to draw the frames";
        return false;
    }
    flight_view->width = 0;
    flight_view->height = 0;
    return true;
}

// The client area's size, clamped to the renderer's range; the frame's size
// kept while the window has no size (minimised, or gone at shutdown). False
// when a new size's memory cannot be had: the frame is then skipped.
static bool size_to_client() {
    std::int32_t width = 0;
    std::int32_t height = 0;
    GetDemoClientSize(width, height);
    if (width <= 0 || height <= 0) {
        if (flight_view->width != 0) {
            return true;
        }
        width = detail_min_width;
        height = detail_min_height;
    }
    width = std::clamp(width, detail_min_width, detail_max_width);
    height = std::clamp(height, detail_min_height, detail_max_height);
    if (width == flight_view->width && height == flight_view->height) {
        return true;
    }
    try {
        flight_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                             0u);
    } catch (const std::bad_alloc&) {
        flight_view->width = 0;
        flight_view->height = 0;
        return false;
    }
    detail_view_set(*flight_view, width, height, true);
    return true;
}

// The camera as it stands, drawn and presented.
static void draw_and_present() {
    if (!size_to_client()) {
        return;
    }
    detail_pool_draw(*flight_view, flight_pixels.data());
    BlitPixels(flight_pixels.data(), flight_view->width, flight_view->height);
}

void detail_flight_main() {
    const std::uint32_t t0 = GetDemoTime();
    while (DemoRunning != 0) {
        const std::uint32_t elapsed = GetDemoTime() - t0;
        Lenkung(int32_from_float(float_from_uint32(elapsed)));
        draw_and_present();
    }
}

void detail_free_flight_main() {
    while (freeflight_going()) {
        freeflight_steer(GetDemoTime());
        if (freeflight_exact_shown()) {
            draw_frame_at_camera();
            BlitGraphic(screen);
        } else {
            draw_and_present();
        }
    }
}

void detail_flight_end() {
    if (flight_view == nullptr) {
        return;
    }
    detail_pool_stop();
    delete flight_view;
    flight_view = nullptr;
    std::vector<std::uint32_t>().swap(flight_pixels);
}

void detail_flight_size(std::int32_t& width, std::int32_t& height) {
    width = flight_view != nullptr ? flight_view->width : 0;
    height = flight_view != nullptr ? flight_view->height : 0;
}
