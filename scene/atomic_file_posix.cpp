// The writer's system calls on POSIX systems and on Emscripten's file system
// (the web page's, which has no signals and no power to lose).
#include "scene/atomic_file_platform.h"

#include "scene/temporaries.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <unistd.h>

void atomic_ignore_file_size_signal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

#ifdef __EMSCRIPTEN__
// The page's file system: no signals reach it.
void atomic_install_ending_handlers() {}

void atomic_gate_enter() {
    temporaries_gate_enter();
}

void atomic_gate_leave() {
    temporaries_gate_leave();
}
#else
extern "C" void on_ending_signal(int signal_number) {
    temporaries_remove_all();
    // Ended by the signal itself, as without the handler: the parent sees
    // the signal, a shell says 130 or 143. It is blocked while this runs
    // and arrives as soon as the handler returns.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal_number, &plain, nullptr);
    raise(signal_number);
}

void atomic_install_ending_handlers() {
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    for (const int signal_number : {SIGINT, SIGTERM}) {
        struct sigaction before {};
        // A program started with the signal ignored (nohup, a background
        // job) keeps ignoring it.
        if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            sigaction(signal_number, &action, nullptr);
        }
    }
}

// The signal mask this thread had before its outermost entry into the gate.
static thread_local sigset_t signals_before;

// Inside, this thread holds the ending signals off, so the handler never
// runs on a thread it would wait for; on a closed gate (the program is
// ending) the thread waits for the end.
void atomic_gate_enter() {
    sigset_t ending_signals;
    sigemptyset(&ending_signals);
    sigaddset(&ending_signals, SIGINT);
    sigaddset(&ending_signals, SIGTERM);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending_signals, &before);
    const int depth = temporaries_gate_enter();
    if (depth == 0) {
        for (;;) {
            pause(); // the program is ending; the handler ends it
        }
    }
    if (depth == 1) {
        signals_before = before;
    }
}

void atomic_gate_leave() {
    if (temporaries_gate_leave() == 0) {
        pthread_sigmask(SIG_SETMASK, &signals_before, nullptr);
    }
}
#endif

int atomic_make_folder(const char* path) {
    return mkdir(path, 0777);
}

int atomic_flush_file(int fd) {
    return fsync(fd);
}

int atomic_seek_file(int fd, std::int64_t offset) {
    return lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? -1 : 0;
}

int atomic_rename_onto(const char* from, const char* to) {
    return rename(from, to);
}

int atomic_rename_folder(const char* from, const char* to) {
    return rename(from, to);
}

int atomic_exchange_folders(const char* a, const char* b) {
#ifdef __linux__
    return renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
#else
    (void)a;
    (void)b;
    errno = ENOSYS;
    return -1;
#endif
}

// Best effort: some file systems cannot flush a folder, and the rename has
// happened.
void atomic_flush_folder(const std::string& path) {
#ifndef __EMSCRIPTEN__
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
#else
    (void)path;
#endif
}

// A symbolic link is not the folder it points to: it is not replaced.
int atomic_status_of(const char* path, struct stat* status) {
    return lstat(path, status);
}

bool atomic_same_name(const std::string& a, const std::string& b) {
    return a == b;
}
