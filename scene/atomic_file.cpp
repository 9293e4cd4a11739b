// Atomic files: temporary name beside the target, rename when complete.
// Plain POSIX calls rather than stdio, so that the errno of the very write
// that failed is the one reported (stdio's buffering would show it only at a
// later flush, with errno long overwritten).
#include "scene/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

static std::atomic<unsigned> temporary_count{0};

#ifdef _WIN32
// Windows: files opened in binary mode (text mode would turn every 0x0A
// byte into two), handles not inherited unless asked for, no file size
// signal, mkdir without a mode, and a rename that replaces an existing file
// only when told to.
#include "platform/win32.h"

static constexpr int new_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
static constexpr const char* separators = "/\\";

static void ignore_file_size_signal() {}

static int make_folder(const char* path) {
    return mkdir(path);
}

// Files only: a folder is renamed onto a name that does not exist yet.
static int rename_onto(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0) {
        return 0;
    }
    const DWORD error = GetLastError();
    errno = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES
            : error == ERROR_DISK_FULL                                       ? ENOSPC
            : error == ERROR_PATH_NOT_FOUND                                  ? ENOENT
                                                                             : EIO;
    return -1;
}
#else
static constexpr int new_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
static constexpr const char* separators = "/";

static void ignore_file_size_signal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

static int make_folder(const char* path) {
    return mkdir(path, 0777);
}

static int rename_onto(const char* from, const char* to) {
    return rename(from, to);
}
#endif

static std::string failure(const std::string& path, int error) {
    return "cannot write \"" + path + "\": " + std::strerror(error);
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
    return prefix + ".korvent-" + std::to_string(getpid()) + "-" +
           std::to_string(temporary_count.fetch_add(1)) + "-" + base_of(target);
}

// Closes fd and removes path, keeping errno as it was.
static void discard(int& fd, const std::string& path) {
    const int saved = errno;
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
    if (!path.empty()) {
        unlink(path.c_str());
    }
    errno = saved;
}

bool atomic_file_open(AtomicFile& file, const std::string& target, std::string& reason) {
    ignore_file_size_signal();
    file.target = target;
    for (int attempt = 0; attempt < 100; ++attempt) {
        file.temporary = temporary_beside(target);
        file.fd = open(file.temporary.c_str(), new_file_flags, 0666);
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

bool atomic_file_write(AtomicFile& file, const void* data, std::size_t size, std::string& reason) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(file.fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A zero-byte write of a non-zero request is a full device.
            reason = failure(file.target, written == 0 ? ENOSPC : errno);
            discard(file.fd, file.temporary);
            file.temporary.clear();
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool atomic_file_commit(AtomicFile& file, std::string& reason) {
    // close can report a deferred write error (NFS, some FUSE file systems).
    const int closed = close(file.fd);
    file.fd = -1;
    if (closed != 0 || rename_onto(file.temporary.c_str(), file.target.c_str()) != 0) {
        reason = failure(file.target, errno);
        discard(file.fd, file.temporary);
        file.temporary.clear();
        return false;
    }
    file.temporary.clear();
    return true;
}

void atomic_file_abandon(AtomicFile& file) {
    discard(file.fd, file.temporary);
    file.temporary.clear();
}

bool atomic_write_file(const std::string& target, const void* data, std::size_t size,
                       std::string& reason) {
    AtomicFile file;
    return atomic_file_open(file, target, reason) && atomic_file_write(file, data, size, reason) &&
           atomic_file_commit(file, reason);
}

// ---- Folders -----------------------------------------------------------------

static bool is_folder(const std::string& path, bool& exists) {
    struct stat status;
    exists = stat(path.c_str(), &status) == 0;
    return exists && S_ISDIR(status.st_mode);
}

bool atomic_folder_begin(AtomicFolder& folder, const std::string& target, std::string& reason) {
    ignore_file_size_signal();
    folder = AtomicFolder{};
    folder.target = target;
    // "scene/" names the folder "scene"; its temporary twin goes beside it.
    while (folder.target.size() > 1 && folder.target.back() == '/') {
        folder.target.pop_back();
    }
    bool exists = false;
    if (is_folder(folder.target, exists)) {
        folder.staging = folder.target;
        return true;
    }
    if (exists) {
        reason = failure(folder.target, ENOTDIR);
        return false;
    }
    const std::string parent = parent_of(folder.target);
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) {
        reason = "cannot create \"" + parent + "\": " + std::strerror(error.value());
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        folder.staging = temporary_beside(folder.target);
        if (make_folder(folder.staging.c_str()) == 0) {
            folder.fresh = true;
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    reason = "cannot create \"" + folder.target + "\": " + std::strerror(errno);
    folder.staging.clear();
    return false;
}

std::string atomic_folder_path(AtomicFolder& folder, const std::string& name) {
    const std::string final_path = folder.target + "/" + name;
    const std::string path =
        folder.fresh ? folder.staging + "/" + name : temporary_beside(final_path);
    folder.files.emplace_back(path, final_path);
    return path;
}

bool atomic_folder_write(AtomicFolder& folder, const std::string& name, const void* data,
                         std::size_t size, std::string& reason) {
    const std::string path = atomic_folder_path(folder, name);
    const std::string final_path = folder.target + "/" + name;
    int fd = open(path.c_str(), new_file_flags, 0666);
    if (fd < 0) {
        reason = failure(final_path, errno);
        atomic_folder_abandon(folder);
        return false;
    }
    // Written through AtomicFile for its error handling; the rename to the
    // final name is the folder's, at commit.
    AtomicFile file{fd, final_path, path};
    if (!atomic_file_write(file, data, size, reason)) {
        atomic_folder_abandon(folder);
        return false;
    }
    if (close(file.fd) != 0) {
        reason = failure(final_path, errno);
        atomic_folder_abandon(folder);
        return false;
    }
    return true;
}

bool atomic_folder_commit(AtomicFolder& folder, std::string& reason) {
    if (folder.fresh) {
        if (rename(folder.staging.c_str(), folder.target.c_str()) != 0) {
            reason = "cannot create \"" + folder.target + "\": " + std::strerror(errno);
            atomic_folder_abandon(folder);
            return false;
        }
        folder.files.clear();
        folder.staging.clear();
        return true;
    }
    for (std::size_t i = 0; i < folder.files.size(); ++i) {
        const auto& [path, final_path] = folder.files[i];
        if (rename_onto(path.c_str(), final_path.c_str()) != 0) {
            reason = failure(final_path, errno);
            // The ones renamed already are complete files and stay (their
            // older versions are gone); the rest go.
            folder.files.erase(folder.files.begin(),
                               folder.files.begin() + static_cast<std::ptrdiff_t>(i));
            atomic_folder_abandon(folder);
            return false;
        }
    }
    folder.files.clear();
    return true;
}

void atomic_folder_abandon(AtomicFolder& folder) {
    const int saved = errno;
    for (const auto& file : folder.files) {
        unlink(file.first.c_str());
    }
    folder.files.clear();
    if (folder.fresh && !folder.staging.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder.staging, ignored);
    }
    folder.staging.clear();
    folder.fresh = false;
    errno = saved;
}
