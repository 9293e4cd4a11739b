// What the complete-or-absent writer (scene/atomic_file.cpp) asks of the
// system, one implementation per platform: scene/atomic_file_posix.cpp
// (POSIX and Emscripten's file system) and scene/atomic_file_windows.cpp.
// The int calls return as their POSIX namesakes do: 0, or -1 with errno set.
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#ifdef _WIN32
// Binary mode (text mode would turn every 0x0A byte into two); handles are
// not inherited unless asked for.
inline constexpr int atomic_new_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
inline constexpr const char* atomic_separators = "/\\";
#else
inline constexpr int atomic_new_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
inline constexpr const char* atomic_separators = "/";
#endif

// Ignores the file size signal (SIGXFSZ) for the whole process, once, so
// that a write beyond the limit fails with EFBIG. Nothing where there is none.
void atomic_ignore_file_size_signal();

// Installs the handlers that empty the table of temporaries
// (scene/temporaries.h) and end the program as the signal or the console
// event would. Called once.
void atomic_install_ending_handlers();

// Into and out of the gate of scene/temporaries.h, with what the platform
// holds off meanwhile (POSIX: the ending signals, in this thread). On a
// closed gate, atomic_gate_enter never returns: the program is ending.
void atomic_gate_enter();
void atomic_gate_leave();

int atomic_make_folder(const char* path);
// The file's bytes to the device (fsync, FlushFileBuffers).
int atomic_flush_file(int fd);
// Moves the file's position to offset bytes from its start (lseek,
// _lseeki64 on Windows).
int atomic_seek_file(int fd, std::int64_t offset);
// A file onto to, replacing a file of that name.
int atomic_rename_onto(const char* from, const char* to);
// A folder onto a name that nothing holds.
int atomic_rename_folder(const char* from, const char* to);
// Two folders exchanged in one step; -1 with EINVAL, ENOSYS or EOPNOTSUPP
// where the system or the file system has no such step.
int atomic_exchange_folders(const char* a, const char* b);
// The folder's entries (a rename, a new file) to the device, best effort.
void atomic_flush_folder(const std::string& path);
// What stands under path; a symbolic link is not the folder it points to.
int atomic_status_of(const char* path, struct stat* status);
// Whether two names in a folder name the same file (Windows: in any case).
bool atomic_same_name(const std::string& a, const std::string& b);
