// The three demo hooks the framework calls. Kept apart from the rest of the
// module so that a program with hooks of its own (the host's tests) can link
// the renderer without these.
#include "demosys/demosys.h"
#include "spline/conversions.h"
#include "voxel/voxel.h"

std::int32_t demoinit() {
    Fenster_Modus = 0;
    makesintab();
    return loadmaps("keys2.txt");
}

void demomain() {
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
    delete spline;
    spline = nullptr;
}
