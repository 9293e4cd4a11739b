// Files and folders that are either complete or absent.
//
// Every file and folder korvent and korvent-tool write goes through here: it
// is written under a temporary name beside its target, flushed to the device
// and renamed onto the target only once every byte is down, so a full disk, a
// file size limit, a missing permission, a signal or a power cut never leaves
// a cut-short frame or scene behind, and an older file of the same name stays
// as it was until the new one is complete. A failure removes whatever was
// started and gives a reason of the form
//   cannot write "PATH": No space left on device
// with the system's own words for the error (strerror), for the caller to
// print as it prints its other errors.
//
// Interruption: every temporary (file or folder) is kept in a fixed table
// while it exists. The first temporary installs handlers for SIGINT and
// SIGTERM (not where the signal was ignored when the program started, as
// under nohup) and, on Windows, a console control handler: they remove every
// temporary in the table and end the program as the signal would, so that a
// shell sees 130 and 143 (on Windows the exit code is 130 for Ctrl+C and
// Ctrl+Break, 143 for a closed console). A file already complete under its
// own name stays. The first open also ignores SIGXFSZ for the whole process,
// so that a write beyond the file size limit fails with EFBIG ("File too
// large") instead of killing the process mid-file.
//
// Platforms: POSIX, Windows (MinGW-w64) and Emscripten's file system (which
// has no signals and no power to lose: there only the names' rule holds).
//
// Threads: the calls may run on several threads at once as long as each
// AtomicFile or AtomicFolder is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A file being written: bytes go to `temporary`, which becomes `target` at
// atomic_file_commit. After a failed call, a commit or an abandon the file is
// closed (fd -1) and the temporary name is gone.
struct AtomicFile {
    int fd = -1;
    std::string target;
    std::string temporary;
    int slot = -1; // its entry in the table of temporaries
};

// Creates the temporary file beside target (same folder, a hidden name that
// ends in target's own name, so its extension is kept). False with reason
// when it cannot (no such folder, no permission).
bool atomic_file_open(AtomicFile& file, const std::string& target, std::string& reason);

// Appends size bytes. On failure (ENOSPC, EFBIG, EIO...) the temporary file
// is removed and false returned with reason.
bool atomic_file_write(AtomicFile& file, const void* data, std::size_t size, std::string& reason);

// Moves where the next atomic_file_write goes to offset bytes from the
// file's start, for a format that fills in a size or an index once the rest
// is written (MP4, Matroska). On failure the temporary file is removed and
// false returned with reason, as for a write.
bool atomic_file_seek(AtomicFile& file, std::int64_t offset, std::string& reason);

// Flushes the temporary file to the device (fsync; FlushFileBuffers on
// Windows), closes it and renames it onto the target, replacing a file of
// that name, then flushes the folder's entry. On failure the temporary file
// is removed; the target is untouched.
bool atomic_file_commit(AtomicFile& file, std::string& reason);

// Closes and removes the temporary file; the target is untouched. Harmless on
// a file that is already closed.
void atomic_file_abandon(AtomicFile& file);

// The three steps above for one block of bytes.
bool atomic_write_file(const std::string& target, const void* data, std::size_t size,
                       std::string& reason);

// A folder of files that appear together or not at all (a scene). The files
// are written into a temporary folder beside the target, which takes the
// target's place at commit. An existing target is replaced whole, and only
// when everything it holds is in `replaceable` (or is a temporary of this
// writer's own, left by a run that was cut off): a user's file is never
// deleted.
struct AtomicFolder {
    std::string target;  // as given, for messages
    std::string path;    // absolute, without a trailing separator
    std::string staging; // the temporary folder beside path
    int staging_slot = -1;
    std::vector<std::string> replaceable;
    // Files written so far: {name, table slot}.
    std::vector<std::pair<std::string, int>> files;
};

// Whether target may be written as a folder with these names replaceable:
// false with reason when it is not a folder, holds anything else, or its
// parent folder does not exist. Touches nothing.
bool atomic_folder_allowed(const std::string& target, const std::vector<std::string>& replaceable,
                           std::string& reason);

// Whether the temporary folder could be made beside target: one is made and
// removed again. False with the system's reason (no permission, a read-only
// device) when it cannot.
bool atomic_folder_probe(const std::string& target, std::string& reason);

// Starts a folder: atomic_folder_allowed, then the temporary folder. False
// with reason when either fails.
bool atomic_folder_begin(AtomicFolder& folder, const std::string& target,
                         const std::vector<std::string>& replaceable, std::string& reason);

// Writes one file, name without any slash, into the folder, flushed to the
// device. On failure everything the folder holds so far is removed (as
// atomic_folder_abandon).
bool atomic_folder_write(AtomicFolder& folder, const std::string& name, const void* data,
                         std::size_t size, std::string& reason);

// Puts the folder in the target's place, after checking again that an
// existing target holds only replaceable names. On Linux an existing target
// is exchanged with the new folder in one step (renameat2); elsewhere, and on
// file systems without the exchange, it is moved aside and the new folder
// renamed in, so that for a moment neither is under the name (the old one
// comes back if the second rename fails). The old folder's files are then
// removed. The working folder itself (gen's default ".") is not moved: its
// files are replaced one by one and the old scene's other files removed. On failure everything is
// removed as by abandon; the target is untouched.
bool atomic_folder_commit(AtomicFolder& folder, std::string& reason);

// Removes every file written so far and the temporary folder; the target is
// untouched.
void atomic_folder_abandon(AtomicFolder& folder);
