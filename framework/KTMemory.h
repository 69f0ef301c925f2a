// The allocator's set-up for a program that downloads, fetches and encodes on
// many short-lived threads at once.
#pragma once

// Caps the C library's per-thread heaps at one per core. By default a busy
// thread gets a heap of its own (up to eight per core), and memory freed in
// one is not reused by another: ten songs at once then hold a quarter more
// memory for no gain in speed. Call first in main, before any thread starts.
void LimitAllocatorArenas();

// Hands the memory freed at the top of and inside the C library's heaps back
// to the system. A page built and shown (the welcome page, a search's results)
// frees much of what its making took, which the heaps otherwise keep.
void ReturnFreedMemory();
