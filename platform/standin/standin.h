// Shared by the stand-in's files only. Calls go one way: messages.cpp into
// window.cpp, both into threads.cpp.
#pragma once

#include "platform/win32.h"

// threads.cpp. Every call a render thread makes passes here first: a thread
// asked to stop by TerminateThread parks here for good.
void standin_checkpoint();

// window.cpp, main thread: the procedure of the live window (null for any
// other handle); the live window or null; the window is gone; a new client size.
WNDPROC standin_procedure(HWND window);
HWND standin_window();
void standin_forget_window();
void standin_set_client_size(std::int32_t width, std::int32_t height);
