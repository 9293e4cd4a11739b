// The state shared by the window, the render thread and the demo. All of it
// is zero or null at program start.
#include "demosys/demosys.h"

HWND DemoHWND = nullptr;
HDC DemoHDC = nullptr;
std::int32_t Fenster_Modus = 0;

std::atomic<std::int32_t> DemoRunning{0};
std::atomic<std::uint32_t> DemoStartTime{0};
