// Atomic files: temporary name beside the target, flushed, renamed when
// complete. Plain POSIX calls rather than stdio, so that the errno of the
// very write that failed is the one reported (stdio's buffering would show it
// only at a later flush, with errno long overwritten).
//
// The table of temporaries and the signal handlers: a temporary is added to
// the table, created, renamed or removed, and the table entry dropped, only
// inside the "gate" (a count of threads at work on names, with the ending
// signals blocked in that thread). The handler closes the gate, waits until
// no thread is inside, so that no temporary is half-made or half-renamed
// while it looks, and then removes what the table holds with unlink and
// rmdir alone: nothing in it allocates or takes a lock.
#include "scene/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

static std::atomic<unsigned> temporary_count{0};

// The prefix of every temporary name; a file of this name inside a scene
// folder was left by a run of ours that was cut off.
static constexpr const char* temporary_prefix = ".korvent-";

// ---- The table of temporaries ------------------------------------------------

namespace {

enum SlotState : int { slot_free = 0, slot_taken = 1, slot_file = 2, slot_folder = 3 };

struct Slot {
    std::atomic<int> state{slot_free};
    char path[4096];
};

} // namespace

// Enough for one frame per worker (at most 256) and a folder's files.
static constexpr int slot_count = 300;
static Slot slots[slot_count];
static std::atomic<int> gate_users{0};
static std::atomic<int> ending{0};
// How deep this thread is in the gate: only the outermost entry waits for a
// closed gate, so that a step inside another never holds the handler off.
[[maybe_unused]] static thread_local int gate_depth = 0;

static_assert(std::atomic<int>::is_always_lock_free);

// Removes everything in the table: files first, then the folders they were in.
// Async-signal-safe: atomics, nanosleep, unlink and rmdir only.
[[maybe_unused]] static void remove_temporaries() {
    ending.store(1);
    // A thread inside the gate finishes its step in microseconds; a bound
    // keeps a stuck device from holding the program.
    for (int waited = 0; gate_users.load() > 0 && waited < 5000; ++waited) {
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    for (Slot& slot : slots) {
        if (slot.state.load() == slot_file) {
            unlink(slot.path);
        }
    }
    for (Slot& slot : slots) {
        if (slot.state.load() == slot_folder) {
            rmdir(slot.path);
        }
    }
}

#if defined(_WIN32)
// Windows: files opened in binary mode (text mode would turn every 0x0A
// byte into two), handles not inherited unless asked for, no file size
// signal, mkdir without a mode, and a rename that replaces an existing file
// only when told to.
#include "platform/win32.h"
#include <io.h>

static constexpr int new_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
static constexpr const char* separators = "/\\";

static void ignore_file_size_signal() {}

// Runs on a thread of its own that the system starts for the event, so that
// waiting for the gate cannot wait for itself.
static BOOL WINAPI on_console_event(DWORD event) {
    remove_temporaries();
    const UINT code = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 143;
    TerminateProcess(GetCurrentProcess(), code);
    return TRUE;
}

static void install_ending_handlers() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

namespace {

// Windows has no ending signals to hold off: the console handler runs on its
// own thread and waits for the gate.
struct Gate {
    Gate() {
        gate_users.fetch_add(1);
        if (gate_depth++ == 0 && ending.load() != 0) {
            gate_users.fetch_sub(1);
            Sleep(INFINITE); // the program is ending; the handler ends it
        }
    }
    ~Gate() {
        --gate_depth;
        gate_users.fetch_sub(1);
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
};

} // namespace

static int make_folder(const char* path) {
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

static int flush_file(int fd) {
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != 0) {
        return 0;
    }
    errno = error_from_windows(GetLastError());
    return -1;
}

// Files: the replacing rename, written through before it returns.
static int rename_onto(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
        return 0;
    }
    errno = error_from_windows(GetLastError());
    return -1;
}

// Folders: onto a name that nothing holds.
static int rename_folder(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH) != 0) {
        return 0;
    }
    errno = error_from_windows(GetLastError());
    return -1;
}

// MoveFileEx with MOVEFILE_WRITE_THROUGH has flushed the entry already.
static void flush_folder(const std::string&) {}

// No symbolic links to tell apart.
static int status_of(const char* path, struct stat* status) {
    return stat(path, status);
}

static bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

#else

static constexpr int new_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
static constexpr const char* separators = "/";

static void ignore_file_size_signal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

#ifdef __EMSCRIPTEN__
// The page's file system: no signals reach it.
static void install_ending_handlers() {}

namespace {

struct Gate {
    Gate() { gate_users.fetch_add(1); }
    ~Gate() { gate_users.fetch_sub(1); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
};

} // namespace
#else
extern "C" void on_ending_signal(int signal_number) {
    remove_temporaries();
    // Ended by the signal itself, as without the handler: the parent sees
    // the signal, a shell says 130 or 143. It is blocked while this runs
    // and arrives as soon as the handler returns.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal_number, &plain, nullptr);
    raise(signal_number);
}

static void install_ending_handlers() {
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

namespace {

// Inside, this thread holds the ending signals off, so the handler never
// runs on a thread it would wait for; on a closed gate (the program is
// ending) the thread waits for the end.
struct Gate {
    sigset_t before;
    Gate() {
        sigset_t ending_signals;
        sigemptyset(&ending_signals);
        sigaddset(&ending_signals, SIGINT);
        sigaddset(&ending_signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &ending_signals, &before);
        gate_users.fetch_add(1);
        if (gate_depth++ == 0 && ending.load() != 0) {
            gate_users.fetch_sub(1);
            for (;;) {
                pause(); // the program is ending; the handler ends it
            }
        }
    }
    ~Gate() {
        --gate_depth;
        gate_users.fetch_sub(1);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
};

} // namespace
#endif

static int make_folder(const char* path) {
    return mkdir(path, 0777);
}

static int flush_file(int fd) {
    return fsync(fd);
}

static int rename_onto(const char* from, const char* to) {
    return rename(from, to);
}

static int rename_folder(const char* from, const char* to) {
    return rename(from, to);
}

// The folder's entries (a rename, a new file) reach the device. Best effort:
// some file systems cannot flush a folder, and the rename has happened.
static void flush_folder(const std::string& path) {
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
static int status_of(const char* path, struct stat* status) {
    return lstat(path, status);
}

static bool same_name(const std::string& a, const std::string& b) {
    return a == b;
}

#endif

static void install_handlers_once() {
    static std::once_flag once;
    std::call_once(once, install_ending_handlers);
}

// With the gate held: a slot for path, or -1 when the table is full or the
// path too long.
static int table_add(const std::string& path, SlotState kind) {
    std::error_code error;
    // Absolute, so that a later change of working folder cannot send the
    // handler's unlink elsewhere.
    const std::string absolute = fs::absolute(path, error).string();
    const std::string& kept = error ? path : absolute;
    if (kept.size() >= sizeof slots[0].path) {
        return -1;
    }
    for (int i = 0; i < slot_count; ++i) {
        int expected = slot_free;
        if (slots[i].state.compare_exchange_strong(expected, slot_taken)) {
            std::memcpy(slots[i].path, kept.c_str(), kept.size() + 1);
            slots[i].state.store(kind);
            return i;
        }
    }
    return -1;
}

static void table_drop(int& slot) {
    if (slot >= 0) {
        slots[slot].state.store(slot_free);
        slot = -1;
    }
}

// ---- Files -------------------------------------------------------------------

static std::string failure(const std::string& path, int error) {
    return "cannot write \"" + path + "\": " + std::strerror(error);
}

static std::string without_trailing_separators(std::string path) {
    while (path.size() > 1 && std::strchr(separators, path.back()) != nullptr) {
        path.pop_back();
    }
    return path;
}

static std::string parent_of(const std::string& path) {
    const std::size_t slash = path.find_last_of(separators);
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

static std::string base_of(const std::string& path) {
    const std::size_t slash = path.find_last_of(separators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name in target's folder that keeps target's name at its end
// (and so its extension, which some writers go by).
static std::string temporary_beside(const std::string& target) {
    const std::size_t slash = target.find_last_of(separators);
    const std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    return prefix + temporary_prefix + std::to_string(getpid()) + "-" +
           std::to_string(temporary_count.fetch_add(1)) + "-" + base_of(target);
}

// Closes the file and removes its temporary, keeping errno as it was.
static void discard(AtomicFile& file) {
    const int saved = errno;
    if (file.fd >= 0) {
        close(file.fd);
        file.fd = -1;
    }
    if (!file.temporary.empty()) {
        const Gate gate;
        unlink(file.temporary.c_str());
        table_drop(file.slot);
    }
    file.temporary.clear();
    errno = saved;
}

// With the gate held: creates path as a new file, registered. -1 (errno set)
// when it cannot.
static int create_registered(const std::string& path, int& slot) {
    slot = table_add(path, slot_file);
    if (slot < 0) {
        errno = EMFILE;
        return -1;
    }
    const int fd = open(path.c_str(), new_file_flags, 0666);
    if (fd < 0) {
        const int saved = errno;
        table_drop(slot);
        errno = saved;
    }
    return fd;
}

bool atomic_file_open(AtomicFile& file, const std::string& target, std::string& reason) {
    ignore_file_size_signal();
    install_handlers_once();
    file.target = target;
    for (int attempt = 0; attempt < 100; ++attempt) {
        file.temporary = temporary_beside(target);
        const Gate gate;
        file.fd = create_registered(file.temporary, file.slot);
        if (file.fd >= 0) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    reason = failure(target, errno);
    file.temporary.clear();
    return false;
}

// Writes all of size bytes to fd; false with errno set when it cannot.
static bool write_all(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const auto written = write(
            fd, bytes, static_cast<unsigned>(std::min<std::size_t>(size, std::size_t{1} << 30)));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A zero-byte write of a non-zero request is a full device.
            if (written == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool atomic_file_write(AtomicFile& file, const void* data, std::size_t size, std::string& reason) {
    if (!write_all(file.fd, data, size)) {
        reason = failure(file.target, errno);
        discard(file);
        return false;
    }
    return true;
}

bool atomic_file_commit(AtomicFile& file, std::string& reason) {
    // The bytes reach the device before the name does, so that a power cut
    // cannot leave an empty file under the target's name. close can report
    // a deferred write error (NFS, some FUSE file systems).
    const bool flushed = flush_file(file.fd) == 0;
    const int error = errno;
    const int closed = close(file.fd);
    file.fd = -1;
    if (!flushed || closed != 0) {
        reason = failure(file.target, flushed ? errno : error);
        discard(file);
        return false;
    }
    {
        const Gate gate;
        if (rename_onto(file.temporary.c_str(), file.target.c_str()) != 0) {
            reason = failure(file.target, errno);
            unlink(file.temporary.c_str());
            table_drop(file.slot);
            file.temporary.clear();
            return false;
        }
        table_drop(file.slot);
    }
    file.temporary.clear();
    flush_folder(parent_of(file.target));
    return true;
}

void atomic_file_abandon(AtomicFile& file) {
    discard(file);
}

bool atomic_write_file(const std::string& target, const void* data, std::size_t size,
                       std::string& reason) {
    AtomicFile file;
    return atomic_file_open(file, target, reason) && atomic_file_write(file, data, size, reason) &&
           atomic_file_commit(file, reason);
}

// ---- Folders -----------------------------------------------------------------

static std::string absolute_folder(const std::string& target) {
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(target), error).lexically_normal();
    return without_trailing_separators(error ? target : absolute.string());
}

// A plain file that may go when the folder is replaced: a replaceable name,
// or a temporary of a run of ours that was cut off.
static bool own_file(const fs::directory_entry& entry,
                     const std::vector<std::string>& replaceable) {
    std::error_code error;
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) {
        return false;
    }
    const std::string name = entry.path().filename().string();
    if (name.rfind(temporary_prefix, 0) == 0) {
        return true;
    }
    return std::any_of(replaceable.begin(), replaceable.end(),
                       [&](const std::string& own) { return same_name(own, name); });
}

// The names in folder that are not its own, sorted; false when it cannot be read.
static bool foreign_names(const std::string& folder, const std::vector<std::string>& replaceable,
                          std::vector<std::string>& foreign, int& error_number) {
    foreign.clear();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!own_file(*it, replaceable)) {
            foreign.push_back(it->path().filename().string());
        }
    }
    error_number = error.value();
    std::sort(foreign.begin(), foreign.end());
    return !error;
}

bool atomic_folder_allowed(const std::string& target, const std::vector<std::string>& replaceable,
                           std::string& reason) {
    const std::string shown = without_trailing_separators(target);
    const std::string path = absolute_folder(target);
    struct stat status;
    if (status_of(path.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            reason = failure(shown, errno);
            return false;
        }
        const std::string parent = parent_of(shown);
        if (stat(parent.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            reason = "the folder \"" + parent + "\" does not exist";
            return false;
        }
        return true;
    }
    if (!S_ISDIR(status.st_mode)) {
        reason = "\"" + shown + "\" exists and is not a folder; it is not replaced";
        return false;
    }
    std::vector<std::string> foreign;
    int error = 0;
    if (!foreign_names(path, replaceable, foreign, error)) {
        reason = "cannot read \"" + shown + "\": " + std::strerror(error);
        return false;
    }
    if (foreign.empty()) {
        return true;
    }
    reason = "will not replace \"" + shown + "\": it holds \"" + foreign[0] + "\"";
    reason += foreign.size() == 1 ? ", which this program did not write"
                                  : " and " + std::to_string(foreign.size() - 1) +
                                        " more that this program did not write";
    return false;
}

// With the gate held: makes the temporary folder beside path, registered.
static bool make_staging(const std::string& path, std::string& staging, int& slot) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        staging = temporary_beside(path);
        slot = table_add(staging, slot_folder);
        if (slot < 0) {
            errno = EMFILE;
            break;
        }
        if (make_folder(staging.c_str()) == 0) {
            return true;
        }
        const int error = errno;
        table_drop(slot);
        errno = error;
        if (errno != EEXIST) {
            break;
        }
    }
    staging.clear();
    return false;
}

// No handlers installed here: the probe's folder lives inside the gate only,
// and korvent probes before its window opens, where SDL's own SIGINT handler
// (which ends the flight and so records it) must still go in.
bool atomic_folder_probe(const std::string& target, std::string& reason) {
    const std::string path = absolute_folder(target);
    const Gate gate;
    std::string staging;
    int slot = -1;
    if (!make_staging(path, staging, slot)) {
        reason = "cannot create \"" + without_trailing_separators(target) +
                 "\": " + std::strerror(errno);
        return false;
    }
    rmdir(staging.c_str());
    table_drop(slot);
    return true;
}

bool atomic_folder_begin(AtomicFolder& folder, const std::string& target,
                         const std::vector<std::string>& replaceable, std::string& reason) {
    ignore_file_size_signal();
    install_handlers_once();
    folder = AtomicFolder{};
    if (!atomic_folder_allowed(target, replaceable, reason)) {
        return false;
    }
    folder.target = without_trailing_separators(target);
    folder.path = absolute_folder(target);
    folder.replaceable = replaceable;
    const Gate gate;
    if (!make_staging(folder.path, folder.staging, folder.staging_slot)) {
        reason = "cannot create \"" + folder.target + "\": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool atomic_folder_write(AtomicFolder& folder, const std::string& name, const void* data,
                         std::size_t size, std::string& reason) {
    const std::string shown = folder.target + "/" + name;
    int fd = -1;
    {
        const Gate gate;
        int slot = -1;
        fd = create_registered(folder.staging + "/" + name, slot);
        if (fd >= 0) {
            folder.files.emplace_back(name, slot);
        }
    }
    if (fd < 0) {
        reason = failure(shown, errno);
        atomic_folder_abandon(folder);
        return false;
    }
    const bool written = write_all(fd, data, size) && flush_file(fd) == 0;
    const int error = errno;
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        reason = failure(shown, written ? errno : error);
        atomic_folder_abandon(folder);
        return false;
    }
    return true;
}

// With the gate held: removes the own files of a replaced folder, then the
// folder. Anything else in it (put there since the check) stays, and with
// it the folder under its hidden name.
static void remove_replaced(const std::string& old, const std::vector<std::string>& replaceable) {
    std::error_code error;
    std::vector<fs::path> own;
    for (fs::directory_iterator it(old, error), end; !error && it != end; it.increment(error)) {
        if (own_file(*it, replaceable)) {
            own.push_back(it->path());
        }
    }
    for (const fs::path& file : own) {
        unlink(file.string().c_str());
    }
    rmdir(old.c_str());
}

// Whether path is the working folder, which cannot be moved on Windows and,
// moved elsewhere, would leave the program and the shell that started it in
// a removed folder.
static bool is_working_folder(const std::string& path) {
    std::error_code error;
    return fs::equivalent(path, fs::current_path(error), error) && !error;
}

// With the gate held: the working folder replaced file by file. Each new file
// is renamed onto its name (complete, an older one replaced in one step),
// then the old scene's files that the new one does not have are removed.
// Closest to whole that a folder that cannot move allows: a power cut
// between the renames can leave new and old files side by side.
static bool replace_in_place(const AtomicFolder& folder, std::string& reason) {
    for (const auto& file : folder.files) {
        const std::string from = folder.staging + "/" + file.first;
        if (rename_onto(from.c_str(), (folder.path + "/" + file.first).c_str()) != 0) {
            reason = failure(folder.target + "/" + file.first, errno);
            return false;
        }
    }
    std::error_code error;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(folder.path, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        const bool written = std::any_of(folder.files.begin(), folder.files.end(),
                                         [&](const auto& file) { return file.first == name; });
        if (!written && own_file(*it, folder.replaceable)) {
            stale.push_back(it->path());
        }
    }
    for (const fs::path& file : stale) {
        unlink(file.string().c_str());
    }
    rmdir(folder.staging.c_str());
    return true;
}

// With the gate held: the new folder in the old one's place. Sets old to
// where the old folder now is. False with errno set; then the target is as
// it was.
static bool swap_in(const AtomicFolder& folder, std::string& old) {
#ifdef __linux__
    // One step: the name never stands empty.
    if (renameat2(AT_FDCWD, folder.staging.c_str(), AT_FDCWD, folder.path.c_str(),
                  RENAME_EXCHANGE) == 0) {
        old = folder.staging;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return false;
    }
#endif
    // Two steps: the old folder aside, then the new one in; between them the
    // name is free for a moment, and a failed second step brings the old
    // folder back.
    const std::string aside = temporary_beside(folder.path);
    if (rename_folder(folder.path.c_str(), aside.c_str()) != 0) {
        return false;
    }
    if (rename_folder(folder.staging.c_str(), folder.path.c_str()) != 0) {
        const int error = errno;
        rename_folder(aside.c_str(), folder.path.c_str());
        errno = error;
        return false;
    }
    old = aside;
    return true;
}

// With the gate held: the staging folder in the target's place, by the
// step that fits: a rename onto a free name, the working folder's files one
// by one, or a swap with the old folder, whose own files then go.
static bool put_in_place(const AtomicFolder& folder, std::string& reason) {
    struct stat status;
    if (status_of(folder.path.c_str(), &status) != 0) {
        if (rename_folder(folder.staging.c_str(), folder.path.c_str()) != 0) {
            reason = "cannot create \"" + folder.target + "\": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    if (is_working_folder(folder.path)) {
        return replace_in_place(folder, reason);
    }
    std::string old;
    if (!swap_in(folder, old)) {
        reason = "cannot replace \"" + folder.target + "\": " + std::strerror(errno);
        return false;
    }
    remove_replaced(old, folder.replaceable);
    return true;
}

bool atomic_folder_commit(AtomicFolder& folder, std::string& reason) {
    flush_folder(folder.staging);
    {
        const Gate gate;
        // Checked again: the folder may have changed since the start.
        if (!atomic_folder_allowed(folder.target, folder.replaceable, reason) ||
            !put_in_place(folder, reason)) {
            atomic_folder_abandon(folder);
            return false;
        }
        for (auto& file : folder.files) {
            table_drop(file.second);
        }
        table_drop(folder.staging_slot);
        folder.files.clear();
        folder.staging.clear();
    }
    flush_folder(folder.path);
    flush_folder(parent_of(folder.path));
    return true;
}

void atomic_folder_abandon(AtomicFolder& folder) {
    const int saved = errno;
    if (!folder.staging.empty()) {
        const Gate gate;
        for (auto& file : folder.files) {
            unlink((folder.staging + "/" + file.first).c_str());
            table_drop(file.second);
        }
        rmdir(folder.staging.c_str());
        table_drop(folder.staging_slot);
    }
    folder.files.clear();
    folder.staging.clear();
    errno = saved;
}
