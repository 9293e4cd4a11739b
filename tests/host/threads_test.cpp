// The layer's threads: start with a stack size, exit status, and the
// cooperative TerminateThread that returns only once the thread has stopped.
#include "platform/threads/thread_control.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace {

// Waits for a thread that ends on its own; bounded by the test's timeout.
void wait_until_ended(HANDLE thread) {
    DWORD code = STILL_ACTIVE;
    while (GetExitCodeThread(thread, &code) && code == STILL_ACTIVE) {
        sched_yield();
    }
}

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
    std::atomic<int> checkpoints{0};
    int stepsAfterCheckpoint = 0; // plain on purpose: a step after the park is a race
    HANDLE self = nullptr;        // published through `proceed`
    DWORD selfCode = 0;
    std::size_t stackSize = 0;
};

void run_checkpoint_loop(void* arg) {
    Worker* worker = static_cast<Worker*>(arg);
    worker->started.release();
    for (;;) {
        thread_checkpoint();
        worker->checkpoints.fetch_add(1);
        ++worker->stepsAfterCheckpoint;
    }
}

void end_through_endthread(void* arg) {
    static_cast<Worker*>(arg)->started.release();
    _endthread();
}

void return_from_start(void* arg) {
    static_cast<Worker*>(arg)->started.release();
}

void wait_then_end(void* arg) {
    Worker* worker = static_cast<Worker*>(arg);
    worker->started.release();
    worker->proceed.wait();
    _endthread();
}

void terminate_self(void* arg) {
    Worker* worker = static_cast<Worker*>(arg);
    worker->proceed.wait();
    TerminateThread(worker->self, worker->selfCode);
    ++worker->stepsAfterCheckpoint; // never reached
}

void measure_stack(void* arg) {
    Worker* worker = static_cast<Worker*>(arg);
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &worker->stackSize);
        pthread_attr_destroy(&attributes);
    }
}

} // namespace

TEST(Threads, StillActiveWhileRunningThenZeroAfterEndthread) {
    Worker worker;
    HANDLE thread = _beginthread(wait_then_end, 1048576, &worker);
    ASSERT_NE(thread, nullptr);
    worker.started.wait();
    DWORD code = 12345;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    worker.proceed.release();
    wait_until_ended(thread);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 0u);
}

TEST(Threads, EndedThreadsReportZeroAndTerminateReturnsAtOnce) {
    struct Case {
        const char* name;
        void (*start)(void*);
    };
    const Case cases[] = {{"_endthread", end_through_endthread}, {"return", return_from_start}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Worker worker;
        HANDLE thread = _beginthread(c.start, 0, &worker);
        ASSERT_NE(thread, nullptr);
        wait_until_ended(thread);
        // An ended thread keeps its own exit code; the code given here is not taken.
        EXPECT_TRUE(TerminateThread(thread, 99));
        DWORD code = 12345;
        ASSERT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, 0u);
    }
}

TEST(Threads, TerminateReturnsOnlyOnceTheThreadHasParked) {
    Worker worker;
    HANDLE thread = _beginthread(run_checkpoint_loop, 1048576, &worker);
    ASSERT_NE(thread, nullptr);
    worker.started.wait();
    while (worker.checkpoints.load() < 3) {
        sched_yield();
    }
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    ASSERT_EQ(code, STILL_ACTIVE);

    EXPECT_TRUE(TerminateThread(thread, 77));
    // The thread is parked: touching its plain counter now is no race, and the
    // terminated thread carries the code it was given.
    int steps = worker.stepsAfterCheckpoint;
    worker.stepsAfterCheckpoint = steps + 1000;
    EXPECT_EQ(worker.checkpoints.load(), steps);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 77u);
    // A second request finds it stopped and changes nothing.
    EXPECT_TRUE(TerminateThread(thread, 5));
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 77u);
}

TEST(Threads, TerminatingItselfParksTheThread) {
    Worker worker;
    worker.selfCode = 31;
    HANDLE thread = _beginthread(terminate_self, 0, &worker);
    ASSERT_NE(thread, nullptr);
    worker.self = thread;
    worker.proceed.release();
    wait_until_ended(thread);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 31u);
    EXPECT_EQ(worker.stepsAfterCheckpoint, 0);
}

TEST(Threads, NullAndUnknownHandlesAreRejectedHarmlessly) {
    int notAThread = 0;
    const HANDLE handles[] = {nullptr, reinterpret_cast<HANDLE>(&notAThread)};
    for (HANDLE handle : handles) {
        DWORD code = 4242;
        EXPECT_FALSE(GetExitCodeThread(handle, &code));
        EXPECT_EQ(code, 4242u);
        EXPECT_FALSE(TerminateThread(handle, 0));
    }
    Worker worker;
    HANDLE thread = _beginthread(return_from_start, 0, &worker);
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(GetExitCodeThread(thread, nullptr));
    wait_until_ended(thread);
    EXPECT_EQ(_beginthread(nullptr, 0, nullptr), nullptr);
}

TEST(Threads, StackHasTheSizeAskedFor) {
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
        HANDLE thread = _beginthread(measure_stack, c.asked, &worker);
        ASSERT_NE(thread, nullptr);
        wait_until_ended(thread);
        EXPECT_GE(worker.stackSize, c.atLeast);
        EXPECT_LE(worker.stackSize, c.atMost);
    }
}
