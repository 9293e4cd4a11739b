// What the stand-in's files share among themselves; nothing outside
// platform/standin/ includes it. Calls go one way: messages.cpp into
// window.cpp, both into threads.cpp.
#pragma once

#include "platform/win32.h"

// threads.cpp. Every call a render thread makes passes here first: a thread
// that TerminateThread has asked to stop parks here for good.
void standin_checkpoint();

// window.cpp, main thread. The procedure while the handle names the live
// window (else null); the live window (or null); the window is gone (its
// handle and device context mean nothing more); a new client size.
WNDPROC standin_procedure(HWND window);
HWND standin_window();
void standin_forget_window();
void standin_set_client_size(std::int32_t width, std::int32_t height);
