// The one platform header of the portable code (demosys/, bmpload/, spline/,
// voxel/): the Win32 calls the demo makes. Windows has the real thing
// (<process.h> brings _beginthreadex); elsewhere the stand-in provides them.
#pragma once

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include "platform/win32.h"
#endif
