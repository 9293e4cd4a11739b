// korvent-tool's writers under a file size limit and in a folder it may not
// write to: exit 1, one line naming the file and the system's reason, and no
// file cut short or left behind. Results printed to a full device fail too.
#include "tests/support/folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::folder_names;

namespace {

struct ToolRun {
    int exit_code;
    std::string err;
};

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
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(KORVENT_TOOL));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(KORVENT_TOOL, argv.data());
        _exit(92);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(err_path);
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
        chmod(base.c_str(), 0755);
        dir = base + "/work";
        fs::create_directory(dir);
    }
    void TearDown() override {
        chmod(dir.c_str(), 0755);
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
    std::string base;
    std::string dir;
};

} // namespace

// A PNG frame is about 20 KB, a raw frame 153600 bytes and the sky 263 KB:
// a limit of 100000 bytes lets a PNG through and stops the others.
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
    const ToolRun scene = run_tool(dir, {"gen", "--out", ".", "--duration", "10"}, 0, true);
    EXPECT_EQ(scene.exit_code, 1);
    EXPECT_EQ(scene.err, "korvent-tool gen: cannot write \"./colormap.bmp\": Permission denied\n");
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
