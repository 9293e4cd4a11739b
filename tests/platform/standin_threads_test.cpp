// The stand-in's threads: start with a stack size, exit codes, waiting, and the cooperative
// TerminateThread that returns only once the thread has stopped at its next call into the stand-in.
#include "platform/headless/headless.h"
#include "platform/win32.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace {

// A one-shot gate between the test and its thread.
struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;

    void release() {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        opened.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> guard(lock);
        opened.wait(guard, [this] { return open; });
    }
};

struct Worker {
    Gate started;
    Gate proceed;
    std::atomic<int> calls{0};
    int stepsAfterCall = 0; // plain on purpose: a step after the park is a race
    HANDLE self = nullptr;  // published through `proceed`
    std::size_t stackSize = 0;
};

HANDLE start(UINT(WINAPI* body)(void*), UINT stackSize, Worker* worker) {
    return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, stackSize, body, worker, 0, nullptr));
}

UINT WINAPI call_the_standin_for_ever(void* arg) {
    auto* worker = static_cast<Worker*>(arg);
    worker->started.release();
    for (;;) {
        GetTickCount(); // a call the render thread makes every frame
        worker->calls.fetch_add(1);
        ++worker->stepsAfterCall;
    }
}

UINT WINAPI end_with_code_7(void* arg) {
    static_cast<Worker*>(arg)->started.release();
    _endthreadex(7);
    return 99; // never reached
}

UINT WINAPI return_code_9(void* arg) {
    static_cast<Worker*>(arg)->started.release();
    return 9;
}

UINT WINAPI wait_then_end(void* arg) {
    auto* worker = static_cast<Worker*>(arg);
    worker->started.release();
    worker->proceed.wait();
    return 0;
}

UINT WINAPI terminate_self(void* arg) {
    auto* worker = static_cast<Worker*>(arg);
    worker->proceed.wait();
    TerminateThread(worker->self, 31);
    ++worker->stepsAfterCall; // never reached
    return 0;
}

UINT WINAPI measure_stack(void* arg) {
    auto* worker = static_cast<Worker*>(arg);
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &worker->stackSize);
        pthread_attr_destroy(&attributes);
    }
    return 0;
}

DWORD exit_code(HANDLE thread) {
    DWORD code = 12345;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    return code;
}

TEST(StandinThreads, StillActiveUntilItEndsThenWaitSucceeds) {
    Worker worker;
    HANDLE thread = start(wait_then_end, 1048576, &worker);
    ASSERT_NE(thread, nullptr);
    worker.started.wait();
    EXPECT_EQ(exit_code(thread), STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);

    worker.proceed.release();
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(exit_code(thread), 0u);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(StandinThreads, EndedThreadsKeepTheirCodeAndTerminateChangesNothing) {
    struct Case {
        const char* name;
        UINT(WINAPI* body)(void*);
        DWORD code;
    };
    const Case cases[] = {{"_endthreadex", end_with_code_7, 7}, {"return", return_code_9, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Worker worker;
        HANDLE thread = start(c.body, 0, &worker);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        EXPECT_TRUE(TerminateThread(thread, 99));
        EXPECT_EQ(exit_code(thread), c.code);
        EXPECT_TRUE(CloseHandle(thread));
    }
}

TEST(StandinThreads, TerminateReturnsOnlyOnceTheThreadHasStopped) {
    Worker worker;
    HANDLE thread = start(call_the_standin_for_ever, 1048576, &worker);
    ASSERT_NE(thread, nullptr);
    worker.started.wait();
    while (worker.calls.load() < 3) {
        sched_yield();
    }
    EXPECT_EQ(exit_code(thread), STILL_ACTIVE);

    EXPECT_TRUE(TerminateThread(thread, 77));
    // Stopped: touching its plain counter now is no race, and it carries the
    // code it was given; a terminated thread counts as ended for a wait.
    int steps = worker.stepsAfterCall;
    worker.stepsAfterCall = steps + 1000;
    EXPECT_EQ(worker.calls.load(), steps);
    EXPECT_EQ(exit_code(thread), 77u);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    // A second request finds it stopped and changes nothing.
    EXPECT_TRUE(TerminateThread(thread, 5));
    EXPECT_EQ(exit_code(thread), 77u);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(StandinThreads, TerminatingItselfStopsTheThread) {
    Worker worker;
    HANDLE thread = start(terminate_self, 0, &worker);
    ASSERT_NE(thread, nullptr);
    worker.self = thread;
    worker.proceed.release();
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(exit_code(thread), 31u);
    EXPECT_EQ(worker.stepsAfterCall, 0);
    EXPECT_TRUE(CloseHandle(thread));
}

// The shutdown path's handle is null when the thread could not start.
TEST(StandinThreads, NullHandleIsRefused) {
    DWORD code = 4242;
    EXPECT_FALSE(GetExitCodeThread(nullptr, &code));
    EXPECT_EQ(code, 4242u);
    EXPECT_FALSE(TerminateThread(nullptr, 0));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST(StandinThreads, StackHasTheSizeAskedFor) {
    struct Case {
        UINT asked;
        std::size_t atLeast;
        std::size_t atMost;
    };
    // Not the 8 MiB default: glibc hands out a cached stack only up to four
    // times the size asked for. Sizes below the minimum are raised to it.
    const std::size_t minimum = PTHREAD_STACK_MIN;
    const Case cases[] = {{1048576, 1048576, 4 * 1048576}, {1, minimum, 4 * 1048576}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        Worker worker;
        HANDLE thread = start(measure_stack, c.asked, &worker);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        EXPECT_GE(worker.stackSize, c.atLeast);
        EXPECT_LE(worker.stackSize, c.atMost);
        CloseHandle(thread);
    }
}

} // namespace
