/*
 * Runs each thread on a detached pthread with a record that holds its state, exit code and stop
 * request; the record's address is the handle. A started record goes into a linked registry, and
 * calls taking a handle look it up there before touching it. A thread leaves the running state by
 * returning, by thread_end or by parking, and each way wakes those waiting on the record's
 * condition variable. The registry lock is let go before a record's lock is taken, so the two are
 * never held together.
 */
#include "platform/threads/thread_control.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>

namespace {

enum class ThreadState { running, ended, parked };

struct ThreadRecord {
    void (*start)(void*) = nullptr;
    void* arg = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    ThreadState state = ThreadState::running; // guarded by lock
    DWORD exitCode = STILL_ACTIVE;            // guarded by lock
    DWORD stopCode = 0;                       // guarded by lock
    // Atomic so that a checkpoint can test it without taking the lock.
    std::atomic<bool> stopRequested{false};
    ThreadRecord* next = nullptr; // registry link, guarded by registryLock
};

// Records are never freed: a handle must stay answerable after its thread
// has gone. A plain head pointer (not a container) keeps them reachable for
// leak checkers and has nothing to destroy at exit while a parked thread
// still sleeps on its record.
std::mutex registryLock;
ThreadRecord* registryHead = nullptr;

// Stays null on threads not started here, which is how thread_checkpoint and thread_end tell them
// apart.
thread_local ThreadRecord* currentThread = nullptr;

} // namespace

// Compares addresses only, so a stale or made-up handle is never read through. The result can be
// used after the lock is released, as registered records stay allocated.
static ThreadRecord* find_record(HANDLE thread) {
    if (thread == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(registryLock);
    for (ThreadRecord* record = registryHead; record != nullptr; record = record->next) {
        if (reinterpret_cast<HANDLE>(record) == thread) {
            return record;
        }
    }
    return nullptr;
}

static void register_record(ThreadRecord* record) {
    std::lock_guard<std::mutex> guard(registryLock);
    record->next = registryHead;
    registryHead = record;
}

static void mark_ended(ThreadRecord* record) {
    std::lock_guard<std::mutex> guard(record->lock);
    if (record->state == ThreadState::running) {
        record->state = ThreadState::ended;
        record->exitCode = 0;
    }
    record->changed.notify_all();
}

// The lock is held from the state change into the wait, which releases it; only then can a waiting
// thread_terminate go on. The false predicate sends every wake-up back to sleep.
[[noreturn]] static void park(ThreadRecord* record) {
    std::unique_lock<std::mutex> guard(record->lock);
    record->state = ThreadState::parked;
    record->exitCode = record->stopCode;
    record->changed.notify_all();
    // Sleeps until the process ends; the record outlives it.
    record->changed.wait(guard, [] { return false; });
    __builtin_unreachable();
}

static void* run_thread(void* opaque) {
    ThreadRecord* self = static_cast<ThreadRecord*>(opaque);
    currentThread = self;
    self->start(self->arg);
    mark_ended(self);
    return nullptr;
}

// A size the system refuses makes the start fail; there is no falling back to the default.
static bool set_stack_size(pthread_attr_t* attributes, UINT stackSize) {
    if (stackSize == 0) {
        return true;
    }
    std::size_t size = std::max<std::size_t>(stackSize, PTHREAD_STACK_MIN);
    return pthread_attr_setstacksize(attributes, size) == 0;
}

static bool start_detached(ThreadRecord* record, UINT stackSize) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    bool started = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                   set_stack_size(&attributes, stackSize);
    if (started) {
        pthread_t id;
        started = pthread_create(&id, &attributes, run_thread, record) == 0;
    }
    pthread_attr_destroy(&attributes);
    return started;
}

HANDLE thread_begin(void (*start)(void*), UINT stackSize, void* arg) {
    if (start == nullptr) {
        return nullptr;
    }
    ThreadRecord* record = new (std::nothrow) ThreadRecord;
    if (record == nullptr) {
        return nullptr;
    }
    record->start = start;
    record->arg = arg;
    if (!start_detached(record, stackSize)) {
        delete record;
        return nullptr;
    }
    // Registered only once the thread has started, so the failure path above can delete the record
    // without unlinking it.
    register_record(record);
    return reinterpret_cast<HANDLE>(record);
}

void thread_end() {
    // pthread_exit does not return to run_thread, so the end has to be recorded here.
    if (currentThread != nullptr) {
        mark_ended(currentThread);
    }
    pthread_exit(nullptr);
}

BOOL thread_exit_code(HANDLE thread, DWORD* exitCode) {
    ThreadRecord* record = find_record(thread);
    if (record == nullptr || exitCode == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(record->lock);
    *exitCode = record->state == ThreadState::running ? STILL_ACTIVE : record->exitCode;
    return TRUE;
}

// With exitCode 7, the target's next checkpoint parks it with 7; a later call with 9 returns TRUE
// at once and the code stays 7. If the target ends by itself first, the wait ends too and the code
// is 0.
BOOL thread_terminate(HANDLE thread, DWORD exitCode) {
    ThreadRecord* record = find_record(thread);
    if (record == nullptr) {
        return FALSE;
    }
    std::unique_lock<std::mutex> guard(record->lock);
    if (record->state != ThreadState::running) {
        return TRUE;
    }
    record->stopCode = exitCode;
    record->stopRequested.store(true, std::memory_order_release);
    if (record == currentThread) {
        // park takes the same non-recursive lock, so keeping it here would deadlock.
        guard.unlock();
        park(record);
    }
    record->changed.wait(guard, [record] { return record->state != ThreadState::running; });
    return TRUE;
}

void thread_checkpoint() {
    ThreadRecord* self = currentThread;
    if (self != nullptr && self->stopRequested.load(std::memory_order_acquire)) {
        park(self);
    }
}
