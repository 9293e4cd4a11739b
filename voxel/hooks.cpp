// The three demo hooks the framework calls. Kept apart from the rest of the
// module so that a program with hooks of its own (the host's tests) can link
// the renderer without these. With free flight on (korvent --free) the same
// hooks start, run and end the steered flight instead of the path's; with
// --detail they draw it with the detail renderer (voxel/detail_flight.h).
#include "demosys/demosys.h"
#include "scene/names.h"
#include "spline/conversions.h"
#include "voxel/demo_options.h"
#include "voxel/detail_flight.h"
#include "voxel/freeflight.h"
#include "voxel/voxel.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// korvent --free: refused (exit 1) before anything is loaded when the record
// folder may not be written.
static void configure_free_flight() {
    if (!DemoFreeFlight) {
        return;
    }
    FreeFlightSettings settings;
    settings.record_dir = DemoRecordDir.empty() ? nullptr : DemoRecordDir.c_str();
    settings.spacing = DemoKeySpacing;
    settings.force = DemoRecordForce;
    std::string message;
    if (!freeflight_configure(settings, message)) {
        std::fprintf(stderr, "korvent: %s\n", message.c_str());
        std::exit(1);
    }
}

// The command line first: --help, --version and a bad line end the program
// before anything is loaded (demoinit not ready, with their code).
std::int32_t demoinit() {
    Fenster_Modus = 0;
    std::int32_t exitCode = 0;
    if (!demo_options_read(DemoCommandLine, exitCode)) {
        DemoQuitCode = exitCode;
        return 0;
    }
    makesintab();
    configure_free_flight();
    const std::int32_t ready = loadmaps(scene_file_name);
    if (ready == 0) {
        DemoQuitCode = 1; // no frame buffer: loadmaps said so
        return 0;
    }
    if (ready == 1 && freeflight_active()) {
        std::string message;
        if (!freeflight_begin(scene_file_name, message)) {
            std::fprintf(stderr, "korvent: %s\n", message.c_str());
            std::exit(1);
        }
    }
    if (ready == 1 && DemoDetail) {
        std::string message;
        if (!detail_flight_begin(message)) {
            std::fprintf(stderr, "korvent: %s\n", message.c_str());
            std::exit(1);
        }
    }
    return ready;
}

void demomain() {
    if (freeflight_active()) {
        DemoDetail ? detail_free_flight_main() : freeflight_main();
        return;
    }
    if (DemoDetail) {
        detail_flight_main();
        return;
    }
    const std::uint32_t t0 = GetDemoTime();
    while (DemoRunning != 0) {
        const std::uint32_t elapsed = GetDemoTime() - t0;
        ZeichneVoxel(float_from_uint32(elapsed));
        BlitGraphic(screen);
    }
}

void demoquit() {
    static std::int32_t quitted = 0;
    if (quitted != 0) {
        return;
    }
    quitted = 1;
    detail_flight_end(); // its threads read the camera state and the scene
    delete spline;
    spline = nullptr;
    std::string message;
    if (freeflight_end(message) < 0) {
        DemoQuitCode = 1; // the flight is over, but its recording was lost
    }
    if (!message.empty()) {
        std::fprintf(stderr, "korvent: %s\n", message.c_str());
    }
}
