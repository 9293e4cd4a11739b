// The tick count and sleeping on the POSIX monotonic clock.
#include "platform/posix/posix_time.h"

DWORD GetTickCount() {
    return monotonic_milliseconds();
}

void Sleep(DWORD milliseconds) {
    sleep_milliseconds(milliseconds);
}
