// Threads on pthreads. POSIX cannot stop another thread where it stands, so
// TerminateThread asks the thread to stop and waits until it reaches its next
// standin_checkpoint, where it parks for good.
//
// A handle is the address of its thread's record. Records are never freed (a
// parked thread sleeps on its own); CloseHandle only makes the handle
// unknown, so a closed or foreign handle is refused, never dereferenced.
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

struct ThreadRecord {
    UINT(WINAPI* start)(void*) = nullptr;
    void* arg = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    bool running = true;           // guarded by lock
    DWORD exitCode = STILL_ACTIVE; // guarded by lock
    DWORD stopCode = 0;            // set before stopRequested: the code to park with
    std::atomic<bool> stopRequested{false};
    bool open = true;             // guarded by registryLock: not closed yet
    ThreadRecord* next = nullptr; // guarded by registryLock
};

std::mutex registryLock;
ThreadRecord* registryHead = nullptr;
thread_local ThreadRecord* currentThread = nullptr;

} // namespace

static ThreadRecord* find_open(HANDLE thread) {
    std::lock_guard<std::mutex> guard(registryLock);
    ThreadRecord* record = registryHead;
    while (record != nullptr && (reinterpret_cast<HANDLE>(record) != thread || !record->open)) {
        record = record->next;
    }
    return record;
}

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

// Only what the host asks for: no security, no suspended start, no id.
std::uintptr_t _beginthreadex(void* security, UINT stackSize, UINT(WINAPI* start)(void*), void* arg,
                              UINT initFlag, UINT* threadId) {
    auto* record = security == nullptr && initFlag == 0 && threadId == nullptr && start != nullptr
                       ? new (std::nothrow) ThreadRecord
                       : nullptr;
    if (record == nullptr) {
        return 0;
    }
    record->start = start;
    record->arg = arg;
    std::lock_guard<std::mutex> guard(registryLock); // held: the thread may end at once
    if (!start_detached(record, stackSize)) {
        delete record;
        return 0;
    }
    record->next = registryHead;
    registryHead = record;
    return reinterpret_cast<std::uintptr_t>(record);
}

void _endthreadex(UINT exitCode) {
    if (currentThread != nullptr) {
        leave(currentThread, exitCode);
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

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    ThreadRecord* record = find_open(handle);
    if (record == nullptr) {
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> guard(record->lock);
    auto ended = [record] { return !record->running; };
    if (milliseconds == INFINITE) {
        record->changed.wait(guard, ended);
    }
    return record->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), ended)
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle) {
    ThreadRecord* record = find_open(handle);
    std::lock_guard<std::mutex> guard(registryLock);
    return record != nullptr ? (record->open = false, TRUE) : FALSE;
}
