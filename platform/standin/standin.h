// Shared by the stand-in's files only.
#pragma once

#include "platform/seam.h"
#include "platform/win32.h"

// threads.cpp. Every call a render thread makes passes here first: a thread
// asked to stop by TerminateThread parks here for good.
void standin_checkpoint();
