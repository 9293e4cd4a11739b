// The demo clock.
#include "demosys/demosys.h"

// Unsigned subtraction: right across a wrap of the tick count.
std::uint32_t GetDemoTime() {
    return GetTickCount() - DemoStartTime.load();
}
