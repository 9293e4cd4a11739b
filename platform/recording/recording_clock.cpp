// The recording stand-in's clock: the tick count is whatever the test set,
// and Sleep only logs, so that no test waits on real time.
#include "platform/recording/recording.h"
#include "platform/threads/thread_control.h"

DWORD GetTickCount() {
    thread_checkpoint();
    return recording::tick_count();
}

void Sleep(DWORD milliseconds) {
    recording::record("Sleep", {recording::as_arg(milliseconds)});
}
