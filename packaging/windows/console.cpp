// korvent.exe is a GUI program: Windows gives it no console, so a failure
// that ends it with code 1 would say nothing even when it was started from
// cmd or PowerShell. Before anything else runs, standard error (and output)
// go to the console of the program that started it, when there is one. A
// program started by a double click has none and stays silent; one whose
// standard error was redirected keeps that.
#include "platform/win32.h"

#include <cstdio>

namespace {

bool has_handle(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Checked before attaching: attaching may fill in the handles, but the
// run-time's streams were bound at start to what was there then. True when
// the streams now go to the parent's console.
bool attach_parent_console() {
    const bool hasOutput = has_handle(STD_OUTPUT_HANDLE);
    const bool hasError = has_handle(STD_ERROR_HANDLE);
    if ((hasOutput && hasError) || AttachConsole(ATTACH_PARENT_PROCESS) == 0) {
        return false;
    }
    if (!hasOutput) {
        std::freopen("CONOUT$", "w", stdout);
    }
    if (!hasError) {
        std::freopen("CONOUT$", "w", stderr);
    }
    return true;
}

// Runs while the program starts, before WinMain.
const bool onParentConsole = attach_parent_console();

} // namespace
