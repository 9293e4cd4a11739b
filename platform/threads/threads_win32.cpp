// The Win32 thread calls on the layer's own threads.
#include "platform/threads/thread_control.h"

HANDLE _beginthread(void (*start)(void*), UINT stackSize, void* arg) {
    return thread_begin(start, stackSize, arg);
}

void _endthread() {
    thread_end();
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    return thread_exit_code(thread, exitCode);
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
    return thread_terminate(thread, exitCode);
}
