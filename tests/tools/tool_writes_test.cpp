// korvent-tool's writers under a file size limit and in a folder it may not
// write to: exit 1, one line naming the file and the system's reason, and no
// file cut short or left behind. Results printed to a full device fail too.
#include "tests/support/folder.h"
#include "tests/support/png_read.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::folder_names;

namespace {

// exit_code is the tool's own status, or -1 if a signal ended it. 90, 91 and 92 come from the
// child itself, before the tool got to run.
struct ToolRun {
    int exit_code;
    std::string err;
};

// In a forked child: becomes korvent-tool with args, or exits 92.
[[noreturn]] void exec_tool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KORVENT_TOOL));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execv(KORVENT_TOOL, argv.data());
    _exit(92);
}

// Runs korvent-tool with args in dir, stderr captured, stdout to out, with a
// file size limit (0: none) and, when unprivileged is set and we are root, as
// "nobody".
ToolRun run_tool(const std::string& dir, const std::vector<std::string>& args, rlim_t size_limit,
                 bool unprivileged, const char* out = "/dev/null") {
    const std::string err_path = dir + "/../stderr-" + std::to_string(getpid());
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || !std::freopen(err_path.c_str(), "w", stderr) ||
            !std::freopen(out, "w", stdout)) {
            _exit(90);
        }
        if (size_limit != 0) {
            const rlimit limit{size_limit, size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(91);
        }
        exec_tool(args);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string err = testsupport::read_text(err_path);
    fs::remove(err_path);
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

class ToolWrites : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/korvent-tool-writes-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        base = name;
        // mkdtemp makes the folder 0700. With search permission for everyone, "nobody" can reach
        // dir by its full path, so a refusal comes from dir's own mode.
        chmod(base.c_str(), 0755);
        dir = base + "/work";
        fs::create_directory(dir);
    }
    void TearDown() override {
        // A test may leave dir at 0555, where a plain user could not delete the files in it.
        chmod(dir.c_str(), 0755);
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
    std::string base;
    std::string dir;
};

} // namespace

// A PNG frame is about 20 KB, a raw frame 153600 bytes, the sky 263 KB and
// half a second of lossless video over 200 KB: a limit of 100000 bytes lets
// a PNG through and stops the others.
TEST_F(ToolWrites, AFileSizeLimitStopsTheWriterWithNothingCutShort) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
        std::vector<std::string> left; // what the folder holds afterwards
    };
    const Case cases[] = {
        {{"render", "--format", "raw", "--out", "f%d.raw", "0", "1000"},
         "korvent-tool render: cannot write \"" + dir + "/f0.raw\": File too large\n",
         {}},
        {{"render", "--out", "f%d.png", "0", "1000"}, "", {"f0.png", "f1.png"}},
        {{"gen", "--out", "scene", "--duration", "10"},
         "korvent-tool gen: cannot write \"scene/sky.BMP\": File too large\n",
         {}},
        // The muxer writes through the writer: its reason, naming the file.
        {{"video", "--quiet", "--crf", "0", "--to", "500", "--out", "v.mp4"},
         "korvent-tool video: cannot write \"" + dir + "/v.mp4\": File too large\n",
         {}},
    };
    for (const Case& c : cases) {
        const ToolRun run = run_tool(dir, c.args, 100000, false);
        EXPECT_EQ(run.exit_code, c.message.empty() ? 0 : 1) << c.args[0];
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(folder_names(dir), c.left) << c.args[0];
        for (const std::string& name : c.left) {
            fs::remove(dir + "/" + name);
        }
    }
}

TEST_F(ToolWrites, AFolderWithoutWritePermissionIsReportedAndKeepsItsFiles) {
    std::ofstream(dir + "/f0.raw") << "old";
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const ToolRun frame =
        run_tool(dir, {"render", "--format", "raw", "--out", "f%d.raw", "0"}, 0, true);
    EXPECT_EQ(frame.exit_code, 1);
    EXPECT_EQ(frame.err,
              "korvent-tool render: cannot write \"" + dir + "/f0.raw\": Permission denied\n");
    // Found out before the scene is made, with the system's reason.
    const ToolRun scene = run_tool(dir, {"gen", "--out", "scene", "--duration", "10"}, 0, true);
    EXPECT_EQ(scene.exit_code, 1);
    EXPECT_EQ(scene.err, "korvent-tool gen: cannot create \"scene\": Permission denied\n");
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"f0.raw"});
}

TEST_F(ToolWrites, SeveralFramesIntoOneFileAreRefusedBeforeAnyIsWritten) {
    struct Case {
        std::vector<std::string> times;
        int exit_code;
        std::string message_start; // "" for none
        std::vector<std::string> left;
    };
    const std::string refused = "korvent-tool render: --out \"one.png\" has no %d for the frame's "
                                "index, so 2 frames would overwrite each other";
    // "0:10:10" is a single argument but two frames, 0 and 10, so the refusal has to count frames,
    // not arguments. The case that writes comes last, so the refused ones find the folder empty.
    const Case cases[] = {
        {{"0", "1000"}, 2, refused, {}},
        {{"0:10:10"}, 2, refused, {}},
        {{"500"}, 0, "", {"one.png"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", "--out", "one.png"};
        args.insert(args.end(), c.times.begin(), c.times.end());
        const ToolRun run = run_tool(dir, args, 0, false);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.times[0];
        // Only the start is compared, and with an empty message_start that always matches; the
        // next check then demands an empty stderr.
        EXPECT_EQ(run.err.substr(0, c.message_start.size()), c.message_start);
        EXPECT_EQ(run.err.empty(), c.message_start.empty()) << run.err;
        EXPECT_EQ(folder_names(dir), c.left) << c.times[0];
    }
}

// A command whose result is what it prints fails when the output cannot take
// it, instead of ending with 0 and nothing written.
TEST_F(ToolWrites, AResultThatCannotBePrintedFails) {
    struct Case {
        std::vector<std::string> args;
        std::string name; // the name the message starts with
    };
    const Case cases[] = {
        {{"camera", "0", "1000"}, "korvent-tool camera"},
        {{"check"}, "korvent-tool check"},
        {{"bench", "--seconds", "0.05"}, "korvent-tool bench"},
        {{"bench", "--seconds", "0.05", "--json"}, "korvent-tool bench"},
        {{"check", "--help"}, "korvent-tool check"},
        {{"--help"}, "korvent-tool"},
        {{"--version"}, "korvent-tool"},
    };
    for (const Case& c : cases) {
        const ToolRun run = run_tool(dir, c.args, 0, false, "/dev/full");
        EXPECT_EQ(run.exit_code, 1) << c.args[0];
        EXPECT_EQ(run.err, c.name + ": cannot write the output: No space left on device\n");
        const ToolRun fine = run_tool(dir, c.args, 0, false);
        EXPECT_EQ(fine.exit_code, 0) << c.args[0] << fine.err;
    }
}

// ---- Where a scene may be written ------------------------------------------------

namespace {

const std::vector<std::string> gen_names = {"colormap.bmp", "heightmap.bmp", "keys2.txt",
                                            "sky.BMP"};

// Every file under dir with its bytes, folders marked, for "left as it was".
std::vector<std::string> snapshot(const std::string& dir) {
    std::vector<std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        all.push_back(entry.is_directory() ? name + "/"
                                           : name + "=" + testsupport::read_text(entry.path()));
    }
    std::sort(all.begin(), all.end());
    return all;
}

// A folder of the user's: a note and a folder of photos.
void make_users_folder(const std::string& folder) {
    fs::create_directories(folder + "/photos");
    std::ofstream(folder + "/notes.txt") << "mine";
    std::ofstream(folder + "/photos/a.jpg") << "photo";
}

std::vector<std::string> import_args(const std::string& out) {
    const std::string scene = KORVENT_DEFAULT_SCENE;
    return {"import",
            "--height",
            scene + "/heightmap.bmp",
            "--colour",
            scene + "/colormap.bmp",
            "--duration",
            "30",
            "--out",
            out};
}

std::vector<std::string> with(std::vector<std::string> args, const std::string& more) {
    args.push_back(more);
    return args;
}

} // namespace

// gen and import by one rule: a folder that holds anything is refused unless
// forced, and forced only when it holds a scene's own files; a missing
// parent is refused; the user's folder is left byte for byte as it was.
TEST_F(ToolWrites, AScenesFolderIsReplacedOnlyWhenItHoldsAScenesOwnFiles) {
    const std::string users = dir + "/users";
    make_users_folder(users);
    const std::vector<std::string> before = snapshot(users);
    const std::string holds = "will not replace \"users\": it holds \"notes.txt\" and 1 more that "
                              "this program did not write\n";
    const std::vector<std::string> gen = {"gen", "--duration", "10", "--out", "users"};
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {gen, "korvent-tool gen: " + holds},
        {with(gen, "--force"), "korvent-tool gen: " + holds},
        {{"gen", "--duration", "10"},
         "korvent-tool gen: will not replace \".\": it holds \"users\", which this program did "
         "not write\n"},
        {{"gen", "--duration", "10", "--out", "missing/deep/scene"},
         "korvent-tool gen: the folder \"missing/deep\" does not exist\n"},
        {import_args("users"), "korvent-tool import: " + holds},
        {with(import_args("users"), "--force"), "korvent-tool import: " + holds},
        {import_args("missing/scene"),
         "korvent-tool import: the folder \"missing\" does not exist\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = run_tool(dir, c.args, 0, false);
        EXPECT_EQ(run.exit_code, 1) << c.message;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(snapshot(users), before) << c.message;
        EXPECT_EQ(folder_names(dir), std::vector<std::string>{"users"}) << c.message;
    }

    // A scene folder of its own (here an older one whose maps had other
    // names) is replaced whole; an empty folder is simply written into.
    fs::create_directory(dir + "/mine");
    std::ofstream(dir + "/mine/keys2.txt") << "old-colour.bmp old-height.bmp 2 500\n";
    std::ofstream(dir + "/mine/old-colour.bmp") << "old";
    std::ofstream(dir + "/mine/old-height.bmp") << "old";
    fs::create_directory(dir + "/empty");
    const Case written[] = {
        {{"gen", "--duration", "10", "--out", "mine", "--force"}, ""},
        {{"gen", "--duration", "10", "--out", "empty"}, ""},
        {with(import_args("mine"), "--force"), ""},
    };
    for (const Case& c : written) {
        const ToolRun run = run_tool(dir, c.args, 0, false);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(
            folder_names(dir + "/" + c.args[c.args.size() - (c.args.back() == "--force" ? 2 : 1)]),
            gen_names);
    }
    EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"empty", "mine", "users"}));
    EXPECT_EQ(snapshot(users), before);

    // Its own scene as the working folder (gen's default): the folder stays
    // where it is, so that the shell in it is not left in a removed one;
    // its files are replaced and a temporary left by a cut-off run goes.
    const ToolRun again = run_tool(dir + "/mine", {"gen", "--duration", "10"}, 0, false);
    EXPECT_EQ(again.err, "korvent-tool gen: the folder \".\" exists; --force replaces it\n");
    std::ofstream(dir + "/mine/.korvent-1-1-sky.BMP") << "cut off";
    struct stat was {};
    ASSERT_EQ(stat((dir + "/mine").c_str(), &was), 0);
    const ToolRun here =
        run_tool(dir + "/mine", {"gen", "--duration", "10", "--seed", "3", "--force"}, 0, false);
    EXPECT_EQ(here.exit_code, 0) << here.err;
    struct stat is {};
    ASSERT_EQ(stat((dir + "/mine").c_str(), &is), 0);
    EXPECT_EQ(is.st_ino, was.st_ino);
    EXPECT_EQ(folder_names(dir + "/mine"), gen_names);
    EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"empty", "mine", "users"}));
}

// ---- Interrupted ---------------------------------------------------------------

namespace {

struct Interrupted {
    bool signalled; // ended by the signal (a shell says 128 + its number)
    int signal_number;
    int exit_code;
};

// Starts korvent-tool with args in dir and sends it signal_number as soon as
// its first temporary appears there (its work under way), or after 20 s.
Interrupted interrupt_tool(const std::string& dir, const std::vector<std::string>& args,
                           int signal_number) {
    const int watch = inotify_init1(IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout) ||
            !std::freopen("/dev/null", "w", stderr)) {
            _exit(90);
        }
        exec_tool(args);
    }
    bool seen = false;
    alignas(inotify_event) char events[4096];
    pollfd waiting{watch, POLLIN, 0};
    while (!seen && poll(&waiting, 1, 20000) > 0) {
        const ssize_t got = read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            seen = seen || (event->len > 0 && std::string(event->name).rfind(".korvent-", 0) == 0);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    EXPECT_TRUE(seen) << args[0] << " made no temporary";
    kill(pid, signal_number);
    close(watch);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFSIGNALED(status), WIFSIGNALED(status) ? WTERMSIG(status) : 0,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

} // namespace

// SIGINT and SIGTERM in the middle of the work: no temporary left, no file
// cut short, and the end the signal gives (130 and 143 in a shell).
TEST_F(ToolWrites, AnInterruptedWriterLeavesNoTemporaryBehind) {
    struct Case {
        std::vector<std::string> args;
        bool may_finish; // the work can end before the signal arrives
    };
    const Case cases[] = {
        {{"render", "--quiet", "--jobs", "4", "--out", "fr-%06d.png", "0:900000:10"}, false},
        {{"video", "--quiet", "--scale", "8", "--out", "long.mp4"}, false},
        {import_args("scene"), true},
    };
    for (const Case& c : cases) {
        for (const int signal_number : {SIGINT, SIGTERM}) {
            const Interrupted run = interrupt_tool(dir, c.args, signal_number);
            const std::vector<std::string> left = folder_names(dir);
            if (run.signalled || !c.may_finish) {
                EXPECT_TRUE(run.signalled) << c.args[0] << " exit " << run.exit_code;
                EXPECT_EQ(run.signal_number, signal_number) << c.args[0];
            }
            for (const std::string& name : left) {
                EXPECT_NE(name[0], '.') << c.args[0] << " left " << name;
            }
            if (c.args[0] == "render") {
                // The frames finished before the signal stay, each complete.
                for (const std::string& name : left) {
                    EXPECT_EQ(testsupport::frame_png_pixels(dir + "/" + name).size(),
                              std::size_t{320 * 240 * 3})
                        << name;
                }
            } else if (run.signalled) {
                EXPECT_EQ(left, std::vector<std::string>{}) << c.args[0];
            } else {
                EXPECT_EQ(run.exit_code, 0);
                EXPECT_EQ(folder_names(dir + "/scene"), gen_names);
            }
            fs::remove_all(dir);
            fs::create_directory(dir);
        }
    }
}
