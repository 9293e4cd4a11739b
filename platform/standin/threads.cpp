// Threads on pthreads, with the waiting and cooperative termination the
// demo's host relies on.
//
// POSIX has no safe way to stop another thread where it stands, so
// TerminateThread asks the thread to stop and waits until it reaches its next
// checkpoint (standin_checkpoint, at the start of every call a render thread
// makes), where it parks for good and runs none of its caller's code again.
//
// A handle is the address of its thread's record. Records are never freed (a
// parked thread sleeps on its record until the process ends); CloseHandle
// only makes the handle unknown, so a closed or foreign handle is refused
// and never dereferenced.
#include "platform/standin/standin.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>

namespace {

enum class ThreadState { running, ended, parked };

struct ThreadRecord {
    UINT(WINAPI* start)(void*) = nullptr;
    void* arg = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    ThreadState state = ThreadState::running; // guarded by lock
    DWORD exitCode = STILL_ACTIVE;            // guarded by lock
    DWORD stopCode = 0;                       // guarded by lock: for the park
    std::atomic<bool> stopRequested{false};
    bool open = true;             // guarded by registryLock: not yet closed
    ThreadRecord* next = nullptr; // guarded by registryLock
};

std::mutex registryLock;
ThreadRecord* registryHead = nullptr;

thread_local ThreadRecord* currentThread = nullptr;

} // namespace

static ThreadRecord* find_open(HANDLE thread) {
    std::lock_guard<std::mutex> guard(registryLock);
    for (ThreadRecord* record = registryHead; record != nullptr; record = record->next) {
        if (reinterpret_cast<HANDLE>(record) == thread && record->open) {
            return record;
        }
    }
    return nullptr;
}

// The first way out wins: ending on its own, or parking when asked to stop.
static void leave(ThreadRecord* record, ThreadState how, DWORD code) {
    std::lock_guard<std::mutex> guard(record->lock);
    if (record->state == ThreadState::running) {
        record->state = how;
        record->exitCode = code;
    }
    record->changed.notify_all();
}

[[noreturn]] static void park(ThreadRecord* record, DWORD code) {
    leave(record, ThreadState::parked, code);
    std::unique_lock<std::mutex> guard(record->lock);
    record->changed.wait(guard, [] { return false; });
    __builtin_unreachable();
}

static void* run_thread(void* opaque) {
    auto* self = static_cast<ThreadRecord*>(opaque);
    currentThread = self;
    leave(self, ThreadState::ended, self->start(self->arg));
    return nullptr;
}

static bool start_detached(ThreadRecord* record, UINT stackSize) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    std::size_t size = std::max<std::size_t>(stackSize, PTHREAD_STACK_MIN);
    pthread_t id;
    bool started = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                   (stackSize == 0 || pthread_attr_setstacksize(&attributes, size) == 0) &&
                   pthread_create(&id, &attributes, run_thread, record) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

std::uintptr_t _beginthreadex(void* security, UINT stackSize, UINT(WINAPI* start)(void*), void* arg,
                              UINT initFlag, UINT* threadId) {
    if (security != nullptr || initFlag != 0 || threadId != nullptr || start == nullptr) {
        return 0;
    }
    auto* record = new (std::nothrow) ThreadRecord;
    if (record == nullptr) {
        return 0;
    }
    record->start = start;
    record->arg = arg;
    {
        // Registered first: the thread may end before pthread_create returns.
        std::lock_guard<std::mutex> guard(registryLock);
        record->next = registryHead;
        registryHead = record;
    }
    if (!start_detached(record, stackSize)) {
        std::lock_guard<std::mutex> guard(registryLock);
        record->open = false; // stays listed, never started
        return 0;
    }
    return reinterpret_cast<std::uintptr_t>(record);
}

void _endthreadex(UINT exitCode) {
    if (currentThread != nullptr) {
        leave(currentThread, ThreadState::ended, exitCode);
    }
    pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    ThreadRecord* record = find_open(thread);
    if (record == nullptr || exitCode == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(record->lock);
    *exitCode = record->exitCode;
    return TRUE;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
    ThreadRecord* record = find_open(thread);
    if (record == nullptr) {
        return FALSE;
    }
    if (record == currentThread) {
        park(record, exitCode);
    }
    std::unique_lock<std::mutex> guard(record->lock);
    if (record->state == ThreadState::running) {
        record->stopCode = exitCode;
        record->stopRequested.store(true, std::memory_order_release);
        record->changed.wait(guard, [record] { return record->state != ThreadState::running; });
    }
    return TRUE;
}

void standin_checkpoint() {
    ThreadRecord* self = currentThread;
    if (self != nullptr && self->stopRequested.load(std::memory_order_acquire)) {
        DWORD code = 0;
        {
            std::lock_guard<std::mutex> guard(self->lock);
            code = self->stopCode;
        }
        park(self, code);
    }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    ThreadRecord* record = find_open(handle);
    if (record == nullptr) {
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> guard(record->lock);
    auto ended = [record] { return record->state != ThreadState::running; };
    if (milliseconds == INFINITE) {
        record->changed.wait(guard, ended);
        return WAIT_OBJECT_0;
    }
    bool done = record->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), ended);
    return done ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle) {
    ThreadRecord* record = find_open(handle);
    if (record == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(registryLock);
    record->open = false;
    return TRUE;
}
