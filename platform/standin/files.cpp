// The file calls on POSIX: an HFILE is the file descriptor.
#include "platform/win32.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

HFILE _lopen(LPCSTR path, INT /*access*/) {
    int fd = -1;
    while (path != nullptr && (fd = open(path, O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    return fd < 0 ? HFILE_ERROR : fd;
}

// A short read from a pipe or an interrupted call must not look like the end
// of the file to a caller that checks the count. Chunks of at most 1 GiB stay
// below SSIZE_MAX on every system.
UINT _lread(HFILE file, void* buffer, UINT count) {
    UINT done = 0;
    while (done < count) {
        ssize_t got =
            read(file, static_cast<char*>(buffer) + done, std::min(count - done, 1u << 30));
        if (got == 0 || (got < 0 && errno != EINTR)) {
            return got == 0 ? done : static_cast<UINT>(HFILE_ERROR);
        }
        done += got > 0 ? static_cast<UINT>(got) : 0;
    }
    return done;
}

HFILE _lclose(HFILE file) {
    return close(file) == 0 ? 0 : HFILE_ERROR;
}
