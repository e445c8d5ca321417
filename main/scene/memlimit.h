// How much memory reading one scene file may make. A file is small on disk
// and its tree can be huge in memory, so the reader counts what the tree will
// hold and refuses the file before it passes this limit, rather than letting
// the out-of-memory handler drop the user's undo steps.
#pragma once

#include <cstdint>

// The machine's memory, or the memory limit of the process's control group
// when that is smaller.
int64_t MachineMemory();
// The smaller of `physical` and the limit in `cgroupText` (the contents of
// memory.max or memory.limit_in_bytes; "max", an empty or unreadable text or
// an absurd number is no limit).
int64_t MemoryLimitFrom(int64_t physical, const char* cgroupText);
// Room left under the process's address-space and data limits
// (RLIMIT_AS, RLIMIT_DATA) beyond what it maps already; `unlimited` when it
// has none. Past them every allocation fails, whatever the machine has.
int64_t AddressRoom(int64_t unlimited);
// The memory the kernel says can be had now (MemAvailable), or `unknown`.
int64_t AvailableMemory(int64_t unknown);
// Bytes one file read may make: the least of half the machine's memory (so
// the scene the user has open and the program itself keep room), the room
// under the process's limits and the memory available now. Taken afresh for
// every read.
int64_t SceneReadLimit();
// Test seam: a fixed limit for later reads; 0 goes back to the machine's.
void SetSceneReadLimit(int64_t bytes);
