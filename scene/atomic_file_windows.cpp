// The writer's system calls on Windows: no file size signal, a console
// control handler for the ending, mkdir without a mode, a rename that
// replaces an existing file only when told to, and names that differ only in
// case naming one file.
#include "scene/atomic_file_platform.h"

#include "platform/win32.h"
#include "scene/temporaries.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <io.h>

void atomic_ignore_file_size_signal() {}

// Runs on a thread of its own that the system starts for the event, so that
// waiting for the gate cannot wait for itself.
static BOOL WINAPI on_console_event(DWORD event) {
    temporaries_remove_all();
    const UINT code = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 143;
    TerminateProcess(GetCurrentProcess(), code);
    return TRUE;
}

void atomic_install_ending_handlers() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

// No ending signals to hold off: the console handler runs on its own thread
// and waits for the gate.
void atomic_gate_enter() {
    if (temporaries_gate_enter() == 0) {
        Sleep(INFINITE); // the program is ending; the handler ends it
    }
}

void atomic_gate_leave() {
    temporaries_gate_leave();
}

int atomic_make_folder(const char* path) {
    return mkdir(path);
}

static int error_from_windows(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES
           : error == ERROR_DISK_FULL                                       ? ENOSPC
           : error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? ENOENT
           : error == ERROR_DIR_NOT_EMPTY                                   ? ENOTEMPTY
           : error == ERROR_ALREADY_EXISTS                                  ? EEXIST
                                                                            : EIO;
}
int atomic_flush_file(int fd) {
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != 0) {
        return 0;
    }
    errno = error_from_windows(GetLastError());
    return -1;
}

int atomic_seek_file(int fd, std::int64_t offset) {
    return _lseeki64(fd, offset, SEEK_SET) < 0 ? -1 : 0;
}

// Written through before it returns.
int atomic_rename_onto(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
        return 0;
    }
    errno = error_from_windows(GetLastError());
    return -1;
}

int atomic_rename_folder(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH) != 0) {
        return 0;
    }
    errno = error_from_windows(GetLastError());
    return -1;
}

int atomic_exchange_folders(const char*, const char*) {
    errno = ENOSYS;
    return -1;
}

// MoveFileEx with MOVEFILE_WRITE_THROUGH has flushed the entry already.
void atomic_flush_folder(const std::string&) {}

// No symbolic links to tell apart.
int atomic_status_of(const char* path, struct stat* status) {
    return stat(path, status);
}

bool atomic_same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
