// Thread start, end and cooperative termination for the platform layer.
//
// POSIX offers no safe way to stop another thread where it stands, so the
// layer stops its threads cooperatively: thread_terminate asks the thread to
// stop and waits until it has reached its next checkpoint, where it parks for
// good and runs no further code of its caller. Every layer call a render
// thread makes (the tick count, the bitmap output, the client-size query and
// PostMessageA) passes a checkpoint, so a thread that draws frames stops within
// one frame.
//
// Handles are the addresses of records that live until the process ends, so
// a handle stays valid (and reports its exit status) after its thread is gone.
// Unknown handles and null are rejected, never dereferenced.
#pragma once

#include "platform/win32.h"

// Starts start(arg) on a new detached thread with the given stack size (0:
// the system default; sizes below the system minimum are raised to it).
// Returns the thread's handle, or null when no thread could be started.
HANDLE thread_begin(void (*start)(void*), UINT stackSize, void* arg);

// Ends the calling thread with exit code 0. A thread that returns from its
// start function ends the same way.
[[noreturn]] void thread_end();

// STILL_ACTIVE while the thread runs, then its exit code. FALSE (and
// *exitCode untouched) for a null or unknown handle or a null exitCode.
BOOL thread_exit_code(HANDLE thread, DWORD* exitCode);

// Returns once the thread runs no further code: at once if it has already
// ended, otherwise when it has parked at its next checkpoint; its exit code
// becomes exitCode. A thread that terminates itself parks and never returns.
// FALSE for a null or unknown handle.
BOOL thread_terminate(HANDLE thread, DWORD exitCode);

// Parks the calling thread for good if thread_terminate has asked it to stop;
// otherwise returns at once. Cheap: one atomic load for a running thread.
// Threads the layer did not start are never parked.
void thread_checkpoint();
