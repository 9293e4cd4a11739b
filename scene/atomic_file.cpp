// Atomic files: temporary name beside the target, flushed, renamed when
// complete. Plain POSIX calls rather than stdio, so that the errno of the
// very write that failed is the one reported (stdio's buffering would show it
// only at a later flush, with errno long overwritten). Every step on a
// temporary's name is inside the gate of scene/temporaries.h; what differs
// between systems is scene/atomic_file_platform.h.
#include "scene/atomic_file.h"

#include "scene/atomic_file_platform.h"
#include "scene/temporaries.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Held around every step on a temporary's name.
struct Gate {
    Gate() { atomic_gate_enter(); }
    ~Gate() { atomic_gate_leave(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
};

} // namespace

static std::atomic<unsigned> temporary_count{0};

// The prefix of every temporary name; a file of this name inside a scene
// folder was left by a run of ours that was cut off.
static constexpr const char* temporary_prefix = ".korvent-";

static void install_handlers_once() {
    static std::once_flag once;
    std::call_once(once, atomic_install_ending_handlers);
}

// ---- Files -------------------------------------------------------------------

static std::string failure(const std::string& path, int error) {
    return "cannot write \"" + path + "\": " + std::strerror(error);
}

static std::string without_trailing_separators(std::string path) {
    while (path.size() > 1 && std::strchr(atomic_separators, path.back()) != nullptr) {
        path.pop_back();
    }
    return path;
}

static std::string parent_of(const std::string& path) {
    const std::size_t slash = path.find_last_of(atomic_separators);
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

static std::string base_of(const std::string& path) {
    const std::size_t slash = path.find_last_of(atomic_separators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name in target's folder that keeps target's name at its end
// (and so its extension, which some writers go by).
static std::string temporary_beside(const std::string& target) {
    const std::size_t slash = target.find_last_of(atomic_separators);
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
        temporaries_drop(file.slot);
    }
    file.temporary.clear();
    errno = saved;
}

// With the gate held: creates path as a new file, registered. -1 (errno set)
// when it cannot.
static int create_registered(const std::string& path, int& slot) {
    slot = temporaries_add(path, temporary_file);
    if (slot < 0) {
        errno = EMFILE;
        return -1;
    }
    const int fd = open(path.c_str(), atomic_new_file_flags, 0666);
    if (fd < 0) {
        const int saved = errno;
        temporaries_drop(slot);
        errno = saved;
    }
    return fd;
}

bool atomic_file_open(AtomicFile& file, const std::string& target, std::string& reason) {
    atomic_ignore_file_size_signal();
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

bool atomic_file_seek(AtomicFile& file, std::int64_t offset, std::string& reason) {
    if (offset < 0) {
        errno = EINVAL;
    } else if (atomic_seek_file(file.fd, offset) == 0) {
        return true;
    }
    reason = failure(file.target, errno);
    discard(file);
    return false;
}

bool atomic_file_commit(AtomicFile& file, std::string& reason) {
    // The bytes reach the device before the name does, so that a power cut
    // cannot leave an empty file under the target's name. close can report
    // a deferred write error (NFS, some FUSE file systems).
    const bool flushed = atomic_flush_file(file.fd) == 0;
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
        if (atomic_rename_onto(file.temporary.c_str(), file.target.c_str()) != 0) {
            reason = failure(file.target, errno);
            unlink(file.temporary.c_str());
            temporaries_drop(file.slot);
            file.temporary.clear();
            return false;
        }
        temporaries_drop(file.slot);
    }
    file.temporary.clear();
    atomic_flush_folder(parent_of(file.target));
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
                       [&](const std::string& own) { return atomic_same_name(own, name); });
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
    if (atomic_status_of(path.c_str(), &status) != 0) {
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
        slot = temporaries_add(staging, temporary_folder);
        if (slot < 0) {
            errno = EMFILE;
            break;
        }
        if (atomic_make_folder(staging.c_str()) == 0) {
            return true;
        }
        const int error = errno;
        temporaries_drop(slot);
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
    temporaries_drop(slot);
    return true;
}

bool atomic_folder_begin(AtomicFolder& folder, const std::string& target,
                         const std::vector<std::string>& replaceable, std::string& reason) {
    atomic_ignore_file_size_signal();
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
    const bool written = write_all(fd, data, size) && atomic_flush_file(fd) == 0;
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
        if (atomic_rename_onto(from.c_str(), (folder.path + "/" + file.first).c_str()) != 0) {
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
    // One step where there is one: the name never stands empty.
    if (atomic_exchange_folders(folder.staging.c_str(), folder.path.c_str()) == 0) {
        old = folder.staging;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return false;
    }
    // Two steps: the old folder aside, then the new one in; between them the
    // name is free for a moment, and a failed second step brings the old
    // folder back.
    const std::string aside = temporary_beside(folder.path);
    if (atomic_rename_folder(folder.path.c_str(), aside.c_str()) != 0) {
        return false;
    }
    if (atomic_rename_folder(folder.staging.c_str(), folder.path.c_str()) != 0) {
        const int error = errno;
        atomic_rename_folder(aside.c_str(), folder.path.c_str());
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
    if (atomic_status_of(folder.path.c_str(), &status) != 0) {
        if (atomic_rename_folder(folder.staging.c_str(), folder.path.c_str()) != 0) {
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
    atomic_flush_folder(folder.staging);
    {
        const Gate gate;
        // Checked again: the folder may have changed since the start.
        if (!atomic_folder_allowed(folder.target, folder.replaceable, reason) ||
            !put_in_place(folder, reason)) {
            atomic_folder_abandon(folder);
            return false;
        }
        for (auto& file : folder.files) {
            temporaries_drop(file.second);
        }
        temporaries_drop(folder.staging_slot);
        folder.files.clear();
        folder.staging.clear();
    }
    atomic_flush_folder(folder.path);
    atomic_flush_folder(parent_of(folder.path));
    return true;
}

void atomic_folder_abandon(AtomicFolder& folder) {
    const int saved = errno;
    if (!folder.staging.empty()) {
        const Gate gate;
        for (auto& file : folder.files) {
            unlink((folder.staging + "/" + file.first).c_str());
            temporaries_drop(file.second);
        }
        rmdir(folder.staging.c_str());
        temporaries_drop(folder.staging_slot);
    }
    folder.files.clear();
    folder.staging.clear();
    errno = saved;
}
