// Threads on pthreads. POSIX cannot stop another thread where it stands, so
// TerminateThread asks the thread to stop and waits until it reaches its next
// standin_checkpoint, where it parks for good.
//
// A handle is the address of its thread's record. Records are never freed,
// not even at exit (a parked thread sleeps on its own), but kept in a list,
// so that they stay reachable. The demo's one bad handle is null, from a
// failed start.
#include "platform/standin/standin.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <forward_list>
#include <mutex>

namespace {

struct ThreadRecord {
    UINT(WINAPI* start)(void*);
    void* arg;
    std::mutex lock;
    std::condition_variable changed;
    bool running = true;           // guarded by lock
    DWORD exitCode = STILL_ACTIVE; // guarded by lock
    DWORD stopCode = 0;            // set before stopRequested: the code to park with
    std::atomic<bool> stopRequested{false};
};

} // namespace

static std::mutex recordsLock;
static auto& records = *new std::forward_list<ThreadRecord>; // guarded by recordsLock
static thread_local ThreadRecord* currentThread = nullptr;

// The first way out counts: ending on its own, or parking when stopped.
static void leave(ThreadRecord* record, DWORD code) {
    std::lock_guard<std::mutex> guard(record->lock);
    if (record->running) {
        record->running = false;
        record->exitCode = code;
    }
    record->changed.notify_all();
}

[[noreturn]] static void park(ThreadRecord* record, DWORD code) {
    leave(record, code);
    std::unique_lock<std::mutex> guard(record->lock);
    record->changed.wait(guard, [] { return false; });
    __builtin_unreachable();
}

static void* run_thread(void* opaque) {
    currentThread = static_cast<ThreadRecord*>(opaque);
    leave(currentThread, currentThread->start(currentThread->arg));
    return nullptr;
}

// The host asks for no security, no suspended start and no id.
std::uintptr_t _beginthreadex(void*, UINT stackSize, UINT(WINAPI* start)(void*), void* arg, UINT,
                              UINT*) {
    std::lock_guard<std::mutex> guard(recordsLock);
    ThreadRecord* record = &records.emplace_front();
    record->start = start;
    record->arg = arg;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) {
        pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stackSize, PTHREAD_STACK_MIN));
    }
    pthread_t id;
    bool started = pthread_create(&id, &attributes, run_thread, record) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        records.pop_front();
    }
    return started ? reinterpret_cast<std::uintptr_t>(record) : 0;
}

void _endthreadex(UINT exitCode) {
    leave(currentThread, exitCode);
    pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    auto* record = reinterpret_cast<ThreadRecord*>(thread);
    if (record == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(record->lock);
    *exitCode = record->exitCode;
    return TRUE;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
    auto* record = reinterpret_cast<ThreadRecord*>(thread);
    if (record == nullptr) {
        return FALSE;
    }
    if (record == currentThread) {
        park(record, exitCode);
    }
    std::unique_lock<std::mutex> guard(record->lock);
    if (!record->stopRequested) { // the first request's code counts
        record->stopCode = exitCode;
        record->stopRequested = true;
    }
    record->changed.wait(guard, [record] { return !record->running; });
    return TRUE;
}

void standin_checkpoint() {
    ThreadRecord* self = currentThread;
    if (self != nullptr && self->stopRequested.load(std::memory_order_acquire)) {
        park(self, self->stopCode);
    }
}

// INFINITE is 49 days of milliseconds: long enough.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto* record = reinterpret_cast<ThreadRecord*>(handle);
    if (record == nullptr) {
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> guard(record->lock);
    return record->changed.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                    [record] { return !record->running; })
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
}

// The record outlives the handle: a parked thread still sleeps on it.
BOOL CloseHandle(HANDLE handle) {
    return handle != nullptr ? TRUE : FALSE;
}
