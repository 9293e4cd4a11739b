// The one platform header of the demo's portable code (demosys/, bmpload/,
// spline/, voxel/): the Win32 calls the demo makes, under their Win32 names.
// On Windows they are the real thing (<process.h> brings _beginthreadex);
// elsewhere platform/win32.h declares them and the stand-in in platform/
// provides them.
#pragma once

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include "platform/win32.h"
#endif
