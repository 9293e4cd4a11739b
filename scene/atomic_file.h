// Files and folders that are either complete or absent.
//
// Every file korvent-tool writes goes through here: it is written under a
// temporary name beside its target and renamed onto the target only once
// every byte is down, so a full disk, a file size limit or a missing
// permission never leaves a cut-short frame or scene behind, and an older
// file of the same name stays as it was until the new one is complete.
// A failure removes whatever was started and gives a reason of the form
//   cannot write "PATH": No space left on device
// with the system's own words for the error (strerror), for the caller to
// print as it prints its other errors.
//
// POSIX only (korvent-tool's platform). The first open ignores SIGXFSZ for
// the whole process, so that a write beyond the file size limit fails with
// EFBIG ("File too large") instead of killing the process mid-file.
//
// Threads: the calls may run on several threads at once as long as each
// AtomicFile or AtomicFolder is used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A file being written: bytes go to `temporary`, which becomes `target` at
// atomic_file_commit. After a failed call, a commit or an abandon the file is
// closed (fd -1) and the temporary name is gone.
struct AtomicFile {
    int fd = -1;
    std::string target;
    std::string temporary;
};

// Creates the temporary file beside target (same folder, a hidden name that
// ends in target's own name, so its extension is kept). False with reason
// when it cannot (no such folder, no permission).
bool atomic_file_open(AtomicFile& file, const std::string& target, std::string& reason);

// Appends size bytes. On failure (ENOSPC, EFBIG, EIO...) the temporary file
// is removed and false returned with reason.
bool atomic_file_write(AtomicFile& file, const void* data, std::size_t size, std::string& reason);

// Closes the temporary file and renames it onto the target, replacing a file
// of that name. On failure the temporary file is removed; the target is
// untouched.
bool atomic_file_commit(AtomicFile& file, std::string& reason);

// Closes and removes the temporary file; the target is untouched. Harmless on
// a file that is already closed.
void atomic_file_abandon(AtomicFile& file);

// The three steps above for one block of bytes.
bool atomic_write_file(const std::string& target, const void* data, std::size_t size,
                       std::string& reason);

// A folder of files that appear together or not at all (a scene: keys2.txt
// and its pictures). When the target folder does not exist yet, the files are
// written into a temporary folder beside it, which is renamed onto the target
// at commit. When it exists already (".", or a scene being rewritten), each
// file is written under a temporary name inside it, and all of them are
// renamed onto their names at commit; until then every older file stays.
struct AtomicFolder {
    std::string target;
    std::string staging; // the temporary folder, or target itself when it existed
    bool fresh = false;  // target did not exist: staging is renamed onto it at commit
    // Files written so far: {temporary path, final path}; in a fresh folder
    // both are the same path inside staging.
    std::vector<std::pair<std::string, std::string>> files;
};

// Starts a folder. Creates the parent folders of target when they are
// missing (as mkdir -p would), but not target itself. False with reason when
// target exists and is not a folder, or cannot be created beside.
bool atomic_folder_begin(AtomicFolder& folder, const std::string& target, std::string& reason);

// Writes one file, name without any slash, into the folder. On failure
// everything the folder holds so far is removed (as atomic_folder_abandon).
bool atomic_folder_write(AtomicFolder& folder, const std::string& name, const void* data,
                         std::size_t size, std::string& reason);

// For a file that its own writer produces (it needs a path, not bytes):
// the path to write name to now. It is registered with the folder, so commit
// renames it and abandon removes it, whether or not the writer created it.
std::string atomic_folder_path(AtomicFolder& folder, const std::string& name);

// Makes every file visible under its name (one rename of the folder, or one
// rename per file). On failure everything is removed as by abandon.
bool atomic_folder_commit(AtomicFolder& folder, std::string& reason);

// Removes every file written so far and the temporary folder; a folder that
// existed before keeps what it had.
void atomic_folder_abandon(AtomicFolder& folder);
