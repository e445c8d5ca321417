/*
 * Works out how many bytes a scene read may use by taking the smallest of several system figures.
 * SceneReadLimit combines the machine or control group size, the process's own limits and the
 * memory available now. A source that cannot be read falls back to the caller's figure, so it does
 * not lower the result.
 */
#include "scene/memlimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<int64_t> gLimit{0};

// The first line of a small file; empty when it cannot be read.
void ReadLine(const char* path, char* buf, size_t size) {
  buf[0] = 0;
  FILE* f = std::fopen(path, "re");
  if (!f) return;
  if (!std::fgets(buf, static_cast<int>(size), f)) buf[0] = 0;
  std::fclose(f);
}

// The process's own group in the unified hierarchy ("0::/a/b"), or "".
void OwnGroup(char* buf, size_t size) {
  buf[0] = 0;
  FILE* f = std::fopen("/proc/self/cgroup", "re");
  if (!f) return;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    // The line "0::/a/b" yields "/a/b"; lines of other hierarchies are passed over.
    if (std::strncmp(line, "0::", 3) != 0) continue;
    line[std::strcspn(line, "\n")] = 0;
    std::snprintf(buf, size, "%s", line + 3);
    break;
  }
  std::fclose(f);
}
}  // namespace

int64_t MemoryLimitFrom(int64_t physical, const char* text) {
  if (!text) return physical;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  // "max" has no digits, so end stays at text and the physical size is returned. With 8 GiB
  // physical, "2147483648" and a newline give 2 GiB.
  if (end == text || errno != 0 || (*end && *end != '\n')) return physical;
  // Version 1 writes "no limit" as a huge page-rounded number.
  if (v == 0 || v >= (1ull << 62)) return physical;
  return static_cast<int64_t>(v) < physical ? static_cast<int64_t>(v) : physical;
}

int64_t MachineMemory() {
  long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  int64_t physical = pages > 0 && page > 0 ? static_cast<int64_t>(pages) * page : int64_t{4} << 30;
  char group[512], path[600], text[64];
  OwnGroup(group, sizeof group);
  // A group of just "/" is dropped, to avoid a doubled slash in the path.
  std::snprintf(path, sizeof path, "/sys/fs/cgroup%s/memory.max",
                group[0] && group[1] ? group : "");
  ReadLine(path, text, sizeof text);
  int64_t limit = MemoryLimitFrom(physical, text);
  ReadLine("/sys/fs/cgroup/memory/memory.limit_in_bytes", text, sizeof text);
  return MemoryLimitFrom(limit, text);
}

int64_t AddressRoom(int64_t unlimited) {
  // What the process maps now: the first number of statm, in pages.
  char text[128];
  ReadLine("/proc/self/statm", text, sizeof text);
  const long page = sysconf(_SC_PAGESIZE);
  const int64_t mapped = std::strtoll(text, nullptr, 10) * (page > 0 ? page : 4096);
  int64_t room = unlimited;
  for (int which : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit rl;
    if (getrlimit(which, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) continue;
    const int64_t cur = rl.rlim_cur > static_cast<rlim_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(rl.rlim_cur);
    // With a 4 GiB limit and 1 GiB mapped, 3 GiB is left; at or past the limit it is 0, never
    // negative.
    const int64_t left = cur > mapped ? cur - mapped : 0;
    if (left < room) room = left;
  }
  return room;
}

int64_t AvailableMemory(int64_t unknown) {
  FILE* f = std::fopen("/proc/meminfo", "re");
  if (!f) return unknown;
  char line[256];
  int64_t kb = -1;
  while (kb < 0 && std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "MemAvailable:", 13) == 0) kb = std::strtoll(line + 13, nullptr, 10);
  std::fclose(f);
  // The kernel gives this figure in kilobytes.
  return kb > 0 ? kb * 1024 : unknown;
}

int64_t SceneReadLimit() {
  int64_t fixed = gLimit.load();
  if (fixed > 0) return fixed;
  // Computed on the first call and kept; the two figures below are read on each call. Half of 16
  // GiB with 3 GiB available gives 3 GiB.
  static const int64_t machine = MachineMemory() / 2;
  int64_t limit = machine;
  const int64_t room = AddressRoom(limit), now = AvailableMemory(limit);
  if (room < limit) limit = room;
  if (now < limit) limit = now;
  return limit;
}

void SetSceneReadLimit(int64_t bytes) { gLimit = bytes; }
