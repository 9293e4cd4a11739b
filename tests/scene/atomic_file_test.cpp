// Atomic files and folders: complete or absent, with the system's reason, under
// a file size limit, a full device and a folder the writer may not write to;
// a folder replaced only when it holds its own files, and whole; every
// temporary gone after SIGINT or SIGTERM.
#include "scene/atomic_file.h"

#include "tests/support/folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::folder_names;
using testsupport::read_text;

namespace {

// A fresh empty folder per test, removed afterwards.
class AtomicFileTest : public ::testing::Test {
  protected:
    // mkdtemp writes the finished name over the X's, so it needs a writable array rather than a
    // string literal.
    void SetUp() override {
        char name[] = "/tmp/korvent-atomic-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        // Some tests take away write permission, and without it an ordinary user could not remove
        // the folder's entries. The error code keeps a failed removal from throwing.
        chmod(dir.c_str(), 0700);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string dir;
};

// The temporary stream is flushed and closed at the end of the statement, so the text can be read
// back on the next line.
void write_plain(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Crosses the pipe as one character, 1 or 0, followed by the reason.
struct ChildResult {
    bool wrote;
    std::string reason;
};

// Runs write in a child process (so that a file size limit or a changed user
// stays there) and brings back its result and reason. A child killed by a
// signal (SIGXFSZ not ignored, say) fails the test.
ChildResult in_child(const std::function<bool(std::string&)>& write,
                     const std::function<void()>& prepare) {
    // Made before the fork so that both processes hold its ends.
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        // Runs in the child, before the write, because neither a lowered hard limit nor a dropped
        // user can be undone by an unprivileged process. The size limit does not apply to the
        // pipe, so the result still gets through.
        prepare();
        std::string reason;
        const bool wrote = write(reason);
        const std::string message = (wrote ? "1" : "0") + reason;
        // The :: is needed: the parameter named write hides the system call.
        const ssize_t sent = ::write(pipe_ends[1], message.data(), message.size());
        // _exit leaves without the exit handlers and static destructors copied from the test
        // program. Code 3 marks a result that was not sent in full.
        _exit(sent == static_cast<ssize_t>(message.size()) ? 0 : 3);
    }
    // The parent's copy of the write end must go, or the read loop would never see the end of the
    // data and would hang.
    close(pipe_ends[1]);
    std::string message;
    char buffer[256];
    ssize_t got;
    // Reads to the end before waiting, so a child whose message fills the pipe is not left blocked
    // while the parent waits for it.
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
        message.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "the writer was killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Also guards the lines below: substr(1) throws on an empty string.
    if (message.empty()) {
        return {false, "(no result from the child)"};
    }
    return {message[0] == '1', message.substr(1)};
}

void limit_file_size(rlim_t bytes) {
    // Sets the soft and the hard limit. Crossing it raises SIGXFSZ, which kills by default; with
    // that signal ignored the write fails with EFBIG, the "File too large" the tests expect. A
    // failed setup ends with code 4, which in_child reports.
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        _exit(4);
    }
}

// Root writes anywhere; as the unprivileged "nobody" the folder's mode holds.
void become_unprivileged() {
    // The group has to change first, since after setuid the process may no longer do so. A test
    // run that is not root skips both calls and keeps its own user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        _exit(5);
    }
}

// Five times the 1000-byte limit used below, while the other files of a scene are far under it, so
// the limit strikes at this one.
const std::string big(5000, 'x');

} // namespace

TEST_F(AtomicFileTest, CompleteFileReplacesTheOldOneAndLeavesNothingElse) {
    const std::string target = dir + "/frame-0000.png";
    write_plain(target, "old");
    std::string reason;
    ASSERT_TRUE(atomic_write_file(target, big.data(), big.size(), reason)) << reason;
    EXPECT_EQ(read_text(target), big);
    // Lists the whole folder rather than looking for one name, so a temporary left behind would
    // show.
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"frame-0000.png"});

    // Bare names land in the current folder, beside themselves.
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    const bool bare = atomic_write_file("bare.raw", "ab", 2, reason);
    // The current folder belongs to the whole process. It is restored before the assertion, which
    // may leave the test early.
    fs::current_path(before);
    ASSERT_TRUE(bare) << reason;
    EXPECT_EQ(read_text(dir + "/bare.raw"), "ab");
    EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"bare.raw", "frame-0000.png"}));
}

TEST_F(AtomicFileTest, TheTemporaryNameIsHiddenBesideTheTargetAndKeepsItsExtension) {
    AtomicFile file;
    std::string reason;
    ASSERT_TRUE(atomic_file_open(file, dir + "/clip.mp4", reason)) << reason;
    EXPECT_EQ(fs::path(file.temporary).parent_path(), fs::path(dir));
    EXPECT_EQ(fs::path(file.temporary).filename().string()[0], '.');
    EXPECT_EQ(fs::path(file.temporary).extension(), ".mp4");
    // Opening already creates the temporary; the target appears at the commit. Between the two,
    // the data goes to the temporary.
    EXPECT_TRUE(fs::exists(file.temporary));
    EXPECT_FALSE(fs::exists(dir + "/clip.mp4")); // not before the commit
    ASSERT_TRUE(atomic_file_write(file, "abc", 3, reason)) << reason;
    ASSERT_TRUE(atomic_file_commit(file, reason)) << reason;
    EXPECT_EQ(read_text(dir + "/clip.mp4"), "abc");
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"clip.mp4"});
}

TEST_F(AtomicFileTest, AbandonedFileLeavesTheOldOneAsItWas) {
    write_plain(dir + "/keys2.txt", "old");
    AtomicFile file;
    std::string reason;
    ASSERT_TRUE(atomic_file_open(file, dir + "/keys2.txt", reason)) << reason;
    // The write succeeds, so what protects the old text is the missing commit and not a failed
    // write.
    ASSERT_TRUE(atomic_file_write(file, "new", 3, reason)) << reason;
    atomic_file_abandon(file);
    atomic_file_abandon(file); // twice is harmless
    EXPECT_EQ(read_text(dir + "/keys2.txt"), "old");
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"keys2.txt"});
}

TEST_F(AtomicFileTest, FailuresNameThePathAndTheSystemsReasonAndLeaveNothing) {
    fs::create_directory(dir + "/taken");
    struct Case {
        std::string target;
        std::string reason;
    };
    // The first fails for want of a parent folder, the second because a file cannot take the place
    // of a folder. Both reasons must quote the path the caller asked for, not the temporary's.
    const Case cases[] = {
        {dir + "/missing/frame.png",
         "cannot write \"" + dir + "/missing/frame.png\": No such file or directory"},
        {dir + "/taken", "cannot write \"" + dir + "/taken\": Is a directory"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_FALSE(atomic_write_file(c.target, big.data(), big.size(), reason)) << c.target;
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(folder_names(dir), std::vector<std::string>{"taken"}) << c.target;
        EXPECT_TRUE(fs::is_empty(dir + "/taken"));
    }
}

TEST_F(AtomicFileTest, AFullDeviceRemovesTheStartedFile) {
    // The write goes to /dev/full; the temporary name is a real file that
    // the failure must remove.
    AtomicFile file;
    std::string reason;
    ASSERT_TRUE(atomic_file_open(file, dir + "/frame.raw", reason)) << reason;
    // Swaps the descriptor beneath the open file: file.temporary still names the real one, while
    // writes to /dev/full fail with ENOSPC.
    close(file.fd);
    file.fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(file.fd, 0);
    EXPECT_FALSE(atomic_file_write(file, big.data(), big.size(), reason));
    EXPECT_EQ(reason, "cannot write \"" + dir + "/frame.raw\": No space left on device");
    // The failed write itself closes the descriptor and removes the temporary, so the caller need
    // not abandon the file afterwards.
    EXPECT_EQ(file.fd, -1);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(AtomicFileTest, AFileSizeLimitGivesFileTooLargeAndKeepsTheOldFile) {
    const std::string target = dir + "/frame-0001.png";
    write_plain(target, "old");
    // In a child because the hard limit would otherwise stay in force for the tests that follow.
    const ChildResult result = in_child(
        [&](std::string& reason) {
            return atomic_write_file(target, big.data(), big.size(), reason);
        },
        [] { limit_file_size(1000); });
    EXPECT_FALSE(result.wrote);
    EXPECT_EQ(result.reason, "cannot write \"" + target + "\": File too large");
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"frame-0001.png"});
}

TEST_F(AtomicFileTest, AFolderWithoutWritePermissionGivesPermissionDenied) {
    write_plain(dir + "/frame.png", "old");
    // Reading and searching stay allowed, creating entries does not. The temporary is made beside
    // the target, so it is the folder's mode that counts and not that of the old file.
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const std::string target = dir + "/frame.png";
    const ChildResult result =
        in_child([&](std::string& reason) { return atomic_write_file(target, "new", 3, reason); },
                 become_unprivileged);
    EXPECT_FALSE(result.wrote);
    EXPECT_EQ(result.reason, "cannot write \"" + target + "\": Permission denied");
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"frame.png"});
}

// ---- Folders -------------------------------------------------------------------

namespace {

// Kept in the order folder_names reports, because a test compares the two directly.
const std::vector<std::string> scene_names = {"colormap.bmp", "heightmap.bmp", "keys2.txt",
                                              "sky.BMP"};

// Writes the four files of a scene, the sky being big, with the scene's names
// replaceable.
bool write_scene(const std::string& target, std::string& reason) {
    // The chain stops at the first failure and keeps its reason. The big sky comes third, so under
    // the 1000-byte limit two files are already written and keys2.txt is not reached.
    AtomicFolder folder;
    return atomic_folder_begin(folder, target, scene_names, reason) &&
           atomic_folder_write(folder, "colormap.bmp", "colour", 6, reason) &&
           atomic_folder_write(folder, "heightmap.bmp", "height", 6, reason) &&
           atomic_folder_write(folder, "sky.BMP", big.data(), big.size(), reason) &&
           atomic_folder_write(folder, "keys2.txt", "keys", 4, reason) &&
           atomic_folder_commit(folder, reason);
}

// The text "old" lets a test tell an untouched file from a rewritten one.
void make_old_scene(const std::string& folder, const std::vector<std::string>& names) {
    fs::create_directory(folder);
    for (const std::string& name : names) {
        write_plain(folder + "/" + name, "old");
    }
}

} // namespace

TEST_F(AtomicFileTest, ANewFolderAppearsWholeInAFolderThatExists) {
    fs::create_directory(dir + "/scenes");
    // The trailing slash is deliberate input: the folder must still come out as "mine" inside
    // "scenes".
    const std::string target = dir + "/scenes/mine/";
    std::string reason;
    ASSERT_TRUE(write_scene(target, reason)) << reason;
    EXPECT_EQ(folder_names(dir + "/scenes/mine"), scene_names);
    EXPECT_EQ(read_text(dir + "/scenes/mine/sky.BMP"), big);
    // A working folder left beside the target would show up here.
    EXPECT_EQ(folder_names(dir + "/scenes"), std::vector<std::string>{"mine"});
}

TEST_F(AtomicFileTest, ANewFolderThatFailsHalfwayIsNotThere) {
    const std::string target = dir + "/mine";
    const ChildResult result =
        in_child([&](std::string& reason) { return write_scene(target, reason); },
                 [] { limit_file_size(1000); });
    EXPECT_FALSE(result.wrote);
    // The reason gives the path the file would have had in the finished folder, not where it was
    // being written.
    EXPECT_EQ(result.reason, "cannot write \"" + target + "/sky.BMP\": File too large");
    // Two files had been written by then, so an empty parent shows that the started folder was
    // removed with its contents.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(AtomicFileTest, AnOldSceneStaysWholeUntilTheNewOneReplacesItWhole) {
    const std::string target = dir + "/mine";
    // An old scene whose maps had other names, and a temporary of a run that
    // was cut off: all of it the writer's own.
    const std::vector<std::string> old_names = {".korvent-1-2-sky.BMP", "keys2.txt", "old.bmp",
                                                "sky.BMP"};
    // The leftover temporary is not among the replaceable names and has to be recognised by the
    // form of its name; old.bmp is accepted because it is added to the list below.
    make_old_scene(target, old_names);
    std::vector<std::string> replaceable = scene_names;
    replaceable.push_back("old.bmp");
    // Used twice: in a child under the limit, then here without one. Each call starts a fresh
    // AtomicFolder.
    const auto write = [&](std::string& reason) {
        AtomicFolder folder;
        return atomic_folder_begin(folder, target, replaceable, reason) &&
               atomic_folder_write(folder, "keys2.txt", "keys", 4, reason) &&
               atomic_folder_write(folder, "sky.BMP", big.data(), big.size(), reason) &&
               atomic_folder_commit(folder, reason);
    };
    const ChildResult failed = in_child(write, [] { limit_file_size(1000); });
    EXPECT_FALSE(failed.wrote);
    EXPECT_EQ(failed.reason, "cannot write \"" + target + "/sky.BMP\": File too large");
    // keys2.txt had been written when sky.BMP failed, yet the old folder still has all four names,
    // its leftover temporary included.
    EXPECT_EQ(folder_names(target), old_names);
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"mine"});

    std::string reason;
    ASSERT_TRUE(write(reason)) << reason;
    // The folder is replaced and not merged: old.bmp and the leftover are gone, although the new
    // scene has no files of those names.
    EXPECT_EQ(folder_names(target), (std::vector<std::string>{"keys2.txt", "sky.BMP"}));
    EXPECT_EQ(read_text(target + "/keys2.txt"), "keys");
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"mine"});
}

TEST_F(AtomicFileTest, AFolderHoldingAnythingElseIsRefusedAndLeftAsItWas) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string holds;
    };
    // One foreign file is named; with notes.txt and photos the first is named and the other
    // counted. A folder called sky.BMP is refused although the name is on the list, and Keys2.txt
    // because case matters.
    const Case cases[] = {
        {{"keys2.txt", "notes.txt"},
         {},
         "it holds \"notes.txt\", which this program did not write"},
        {{"keys2.txt", "notes.txt", "sky.BMP"},
         {"photos"},
         "it holds \"notes.txt\" and 1 more that this program did not write"},
        {{"keys2.txt"}, {"sky.BMP"}, "it holds \"sky.BMP\", which this program did not write"},
        {{"Keys2.txt"}, {}, "it holds \"Keys2.txt\", which this program did not write"},
    };
    for (const Case& c : cases) {
        const std::string target = dir + "/mine";
        make_old_scene(target, c.files);
        for (const std::string& folder : c.folders) {
            fs::create_directory(target + "/" + folder);
        }
        const std::vector<std::string> before = folder_names(target);
        std::string reason;
        EXPECT_FALSE(write_scene(target, reason));
        EXPECT_EQ(reason, "will not replace \"" + target + "\": " + c.holds);
        EXPECT_EQ(folder_names(target), before);
        // Covers the files on the replaceable list too: one foreign entry must protect the whole
        // folder.
        for (const std::string& name : c.files) {
            EXPECT_EQ(read_text(target + "/" + name), "old") << name;
        }
        EXPECT_EQ(folder_names(dir), std::vector<std::string>{"mine"});
        // The next case builds the same target anew and must not find this one's files in it.
        fs::remove_all(target);
    }
}

// A file put into the folder between the start and the end stops the
// replacement there too.
TEST_F(AtomicFileTest, AFileThatAppearsDuringTheWriteIsNotLost) {
    const std::string target = dir + "/mine";
    make_old_scene(target, {"keys2.txt"});
    AtomicFolder folder;
    std::string reason;
    // Accepted here, as the folder holds just a replaceable file. The check has to be made again
    // at the commit.
    ASSERT_TRUE(atomic_folder_begin(folder, target, scene_names, reason)) << reason;
    ASSERT_TRUE(atomic_folder_write(folder, "keys2.txt", "new", 3, reason)) << reason;
    // Written straight into the target, as another program might do it, while the new keys2.txt
    // waits elsewhere.
    write_plain(target + "/notes.txt", "mine");
    EXPECT_FALSE(atomic_folder_commit(folder, reason));
    EXPECT_EQ(reason, "will not replace \"" + target +
                          "\": it holds \"notes.txt\", which this program did not write");
    EXPECT_EQ(read_text(target + "/keys2.txt"), "old");
    EXPECT_EQ(read_text(target + "/notes.txt"), "mine");
    // The refused commit must also clear away its own working folder.
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"mine"});
}

TEST_F(AtomicFileTest, FolderFailuresBeforeAnyFile) {
    // These entries have to be made before the chmod below, after which an ordinary user could add
    // none.
    write_plain(dir + "/plain", "x");
    fs::create_directory(dir + "/real");
    // Points at a real folder and must still be refused: the link itself is judged, not what it
    // leads to.
    fs::create_symlink(dir + "/real", dir + "/link");
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    struct Case {
        std::string target;
        std::string reason;
    };
    // The last two differ in their parent: one exists but may not be written to, the other is
    // missing and is named in the reason instead of the target.
    const Case cases[] = {
        {dir + "/plain", "\"" + dir + "/plain\" exists and is not a folder; it is not replaced"},
        {dir + "/link", "\"" + dir + "/link\" exists and is not a folder; it is not replaced"},
        {dir + "/new", "cannot create \"" + dir + "/new\": Permission denied"},
        {dir + "/no/new", "the folder \"" + dir + "/no\" does not exist"},
    };
    for (const Case& c : cases) {
        const ChildResult result =
            in_child([&](std::string& reason) { return write_scene(c.target, reason); },
                     become_unprivileged);
        EXPECT_FALSE(result.wrote) << c.target;
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"link", "plain", "real"}));
    }
    // The probe says the same before any work, and leaves nothing.
    const ChildResult probed =
        in_child([&](std::string& reason) { return atomic_folder_probe(dir + "/new", reason); },
                 become_unprivileged);
    EXPECT_FALSE(probed.wrote);
    EXPECT_EQ(probed.reason, "cannot create \"" + dir + "/new\": Permission denied");
    std::string reason;
    // With the owner's write permission back the probe succeeds. The listing that follows shows
    // that it did not leave the folder it was asked about.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    EXPECT_TRUE(atomic_folder_probe(dir + "/new", reason)) << reason;
    EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"link", "plain", "real"}));
}

// ---- Interrupted ---------------------------------------------------------------

namespace {

// In a child: a file and a folder half-written, then the signal. What the
// parent sees of the child's end.
int interrupted_write(const std::string& dir, int signal_number, bool ignored_before) {
    // The signal is meant to end the process, so it is raised in a child and the parent reads how
    // that ended.
    const pid_t pid = fork();
    if (pid == 0) {
        // Comes before the first atomic call, as it would for a program started with the signal
        // already ignored.
        if (ignored_before) {
            std::signal(signal_number, SIG_IGN);
        }
        std::string reason;
        AtomicFile file;
        AtomicFolder folder;
        // Leaves three states behind: done.png complete, clip.mp4 open with data in it, and a
        // scene begun but not committed. Code 3 keeps a failed setup apart from the results the
        // test looks for.
        if (!atomic_write_file(dir + "/done.png", "done", 4, reason) ||
            !atomic_file_open(file, dir + "/clip.mp4", reason) ||
            !atomic_file_write(file, "abc", 3, reason) ||
            !atomic_folder_begin(folder, dir + "/scene", scene_names, reason) ||
            !atomic_folder_write(folder, "keys2.txt", "keys", 4, reason)) {
            _exit(3);
        }
        // Returns only if the signal does not end the process, and then code 0 reports that it
        // went on. _exit runs no destructors, so any cleaning up seen after a deadly signal was
        // done on the signal's account.
        raise(signal_number);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

} // namespace

TEST_F(AtomicFileTest, AnEndingSignalRemovesEveryTemporaryAndEndsAsTheSignalWould) {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        const int status = interrupted_write(dir, signal_number, false);
        // The child must die of the signal itself; cleaning up and then exiting normally, even
        // with an error code, would fail here.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal_number);
        // A file complete under its own name stays; nothing else is there.
        EXPECT_EQ(folder_names(dir), std::vector<std::string>{"done.png"});
        // Removed so that the next signal's round has to produce its own done.png.
        fs::remove(dir + "/done.png");
    }
    // A program started with the signal ignored (nohup) goes on.
    const int status = interrupted_write(dir, SIGINT, true);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Several threads writing frames into one folder at once (the parallel
// export) never share a temporary name.
TEST_F(AtomicFileTest, ThreadsWritingIntoOneFolderKeepTheirFilesApart) {
    constexpr int threads = 4;
    constexpr int files_each = 25;
    std::vector<std::thread> workers;
    // One slot per thread, sized before the threads start, so they can write their reasons without
    // a lock.
    std::vector<std::string> failures(threads);
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, which are joined below.
        workers.emplace_back([&, t] {
            for (int i = 0; i < files_each; ++i) {
                // Gives each thread its own range: thread 2 writes 50 to 74, its file 3 being 53.
                // The number is both name and content, so two threads sharing a temporary would
                // show as a wrong or missing file.
                const std::string text = std::to_string(t * files_each + i);
                if (!atomic_write_file(dir + "/f" + text, text.data(), text.size(),
                                       failures[static_cast<std::size_t>(t)])) {
                    return;
                }
            }
        });
    }
    // All threads have to be done before their reasons and files are read.
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const std::string& failure : failures) {
        EXPECT_EQ(failure, "");
    }
    // 4 * 25 = 100 entries. A lost file lowers the count and a leftover temporary raises it; the
    // loop below then checks each file's content.
    EXPECT_EQ(folder_names(dir).size(), static_cast<std::size_t>(threads * files_each));
    for (int n = 0; n < threads * files_each; ++n) {
        EXPECT_EQ(read_text(dir + "/f" + std::to_string(n)), std::to_string(n));
    }
}
