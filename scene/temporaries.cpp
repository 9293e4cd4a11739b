// The table of temporaries: a fixed array of paths with an atomic state
// each, so that a signal handler can read it while other threads change it.
#include "scene/temporaries.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace {

struct Slot {
    std::atomic<int> state{0};
    char path[4096];
};

} // namespace

// A slot's state when it holds no temporary, below the kinds: free, or
// being filled in.
static constexpr int slot_free = 0;
static constexpr int slot_taken = 1;

// Enough for one frame per worker (at most 256) and a folder's files.
static constexpr int slot_count = 300;
static Slot slots[slot_count];
static std::atomic<int> gate_users{0};
static std::atomic<int> ending{0};
// How deep this thread is in the gate.
static thread_local int gate_depth = 0;

static_assert(std::atomic<int>::is_always_lock_free);

int temporaries_add(const std::string& path, TemporaryKind kind) {
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).string();
    const std::string& kept = error ? path : absolute;
    if (kept.size() >= sizeof slots[0].path) {
        return -1;
    }
    for (int i = 0; i < slot_count; ++i) {
        int expected = slot_free;
        if (slots[i].state.compare_exchange_strong(expected, slot_taken)) {
            std::memcpy(slots[i].path, kept.c_str(), kept.size() + 1);
            slots[i].state.store(kind);
            return i;
        }
    }
    return -1;
}

void temporaries_drop(int& slot) {
    if (slot >= 0) {
        slots[slot].state.store(slot_free);
        slot = -1;
    }
}

void temporaries_remove_all() {
    ending.store(1);
    // A thread inside the gate finishes its step in microseconds; a bound
    // keeps a stuck device from holding the program.
    for (int waited = 0; gate_users.load() > 0 && waited < 5000; ++waited) {
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    for (Slot& slot : slots) {
        if (slot.state.load() == temporary_file) {
            unlink(slot.path);
        }
    }
    for (Slot& slot : slots) {
        if (slot.state.load() == temporary_folder) {
            rmdir(slot.path);
        }
    }
}

int temporaries_gate_enter() {
    gate_users.fetch_add(1);
    if (gate_depth++ == 0 && ending.load() != 0) {
        gate_users.fetch_sub(1);
        return 0;
    }
    return gate_depth;
}

int temporaries_gate_leave() {
    --gate_depth;
    gate_users.fetch_sub(1);
    return gate_depth;
}
