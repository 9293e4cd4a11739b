// The file calls on POSIX: an HFILE is the file descriptor.
#include "platform/win32.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

HFILE _lopen(LPCSTR path, INT /*access*/) {
    if (path == nullptr) {
        return HFILE_ERROR;
    }
    int fd;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? HFILE_ERROR : fd;
}

// Chunks of at most 1 GiB stay below SSIZE_MAX on every system.
static constexpr UINT max_chunk = UINT{1} << 30;

// A short read from a pipe or an interrupted call must not look like the end
// of the file to a caller that checks the count.
UINT _lread(HFILE file, void* buffer, UINT count) {
    auto* out = static_cast<unsigned char*>(buffer);
    UINT done = 0;
    while (done < count) {
        const UINT want = count - done < max_chunk ? count - done : max_chunk;
        const ssize_t got = read(file, out + done, want);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return static_cast<UINT>(HFILE_ERROR);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<UINT>(got);
    }
    return done;
}

HFILE _lclose(HFILE file) {
    return close(file) == 0 ? 0 : HFILE_ERROR;
}
