// Shared by the stand-in's files only. messages.cpp hands the seam's input to
// window.cpp, which posts it back as the window's messages.
#pragma once

#include "platform/seam.h"
#include "platform/win32.h"

// threads.cpp. Every call a render thread makes passes here first: a thread
// asked to stop by TerminateThread parks here for good.
void standin_checkpoint();

// window.cpp, main thread: an input event from the seam, posted as the
// window's messages.
void standin_input(const SeamEvent& event);
