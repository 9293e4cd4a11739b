/*
 * Runs programs as child processes through fork and exec. start forks, and become sets up the
 * child and replaces it with the program. The returned id goes to wait_exit, which polls for the
 * exit code, and to stop, which kills a child that still runs and collects it.
 */
#include "tests/support/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

[[noreturn]] static void become(const Launch& launch, pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers a parent that dies after the prctl call; one that died before it is
    // noticed here, because the child then has a different parent id.
    if (getppid() != parent) {
        _exit(127);
    }
    // Opened before the chdir below, so a relative outputFile is resolved from the test's own
    // directory.
    const char* out = launch.outputFile.empty() ? "/dev/null" : launch.outputFile.c_str();
    int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
    }
    if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0) {
        _exit(126);
    }
    for (const auto& [name, value] : launch.env) {
        if (value.empty()) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    for (const std::string& name : launch.setEmpty) {
        setenv(name.c_str(), "", 1);
    }
    std::vector<char*> args;
    for (const std::string& a : launch.argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

pid_t start(const Launch& launch) {
    if (launch.argv.empty()) {
        return -1;
    }
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
        become(launch, parent);
    }
    return child;
}

std::optional<int> wait_exit(pid_t child, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void stop(pid_t child) {
    if (child <= 0) {
        return;
    }
    // Zero means still running. A child that wait_exit has already reaped gives -1 here, so
    // calling stop after it sends no signal.
    if (waitpid(child, nullptr, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace e2e
