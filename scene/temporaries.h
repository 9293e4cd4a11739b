// The table of the writer's temporaries and the gate around every step on
// their names, shared by the complete-or-absent writer (scene/atomic_file.cpp)
// and its platform parts (scene/atomic_file_posix.cpp,
// scene/atomic_file_windows.cpp), whose ending handlers empty the table.
//
// A temporary is added to the table, created, renamed or removed, and the
// table entry dropped, only inside the gate (a count of threads at work on
// names; on POSIX with the ending signals blocked in that thread). The
// handler closes the gate, waits until no thread is inside, so that no
// temporary is half-made or half-renamed while it looks, and then removes
// what the table holds with unlink and rmdir alone: nothing in it allocates
// or takes a lock.
#pragma once

#include <string>

enum TemporaryKind : int { temporary_file = 2, temporary_folder = 3 };

// With the gate held: a slot for path (kept absolute, so that a later change
// of working folder cannot send the handler's unlink elsewhere), or -1 when
// the table is full or the path too long.
int temporaries_add(const std::string& path, TemporaryKind kind);

// With the gate held: frees the slot and sets it to -1; harmless on -1.
void temporaries_drop(int& slot);

// Closes the gate, waits (a bounded time) for the threads inside to finish
// their step, and removes everything in the table: files first, then the
// folders they were in. Async-signal-safe: atomics, nanosleep, unlink and
// rmdir only. Called by the ending handlers.
void temporaries_remove_all();

// Counts the calling thread into the gate. Returns how deep the thread is in
// it now (1 for its outermost entry), or 0 when the gate is closed (the
// program is ending) and this was the outermost entry: the thread is counted
// out again and must wait for the end. Only the outermost entry waits, so
// that a step inside another never holds the handler off.
int temporaries_gate_enter();

// Counts the calling thread out of one entry; returns how deep it still is.
int temporaries_gate_leave();
