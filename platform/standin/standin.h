// What the stand-in's files share among themselves; nothing outside
// platform/standin/ includes it. Calls go one way: messages.cpp into
// window.cpp, both into threads.cpp.
#pragma once

#include "platform/win32.h"

// ---- threads.cpp -----------------------------------------------------------

// Every call a render thread makes passes here first: a thread that
// TerminateThread has asked to stop parks here for good. One atomic load
// otherwise.
void standin_checkpoint();

// ---- window.cpp (main thread) ----------------------------------------------

// The window's procedure while the handle names the live window, else null.
WNDPROC standin_procedure(HWND window);
// The live window, or null.
HWND standin_window();
// The window is gone: its handle and device context mean nothing any more.
void standin_forget_window();
// The backend reported a new client size.
void standin_set_client_size(std::int32_t width, std::int32_t height);
