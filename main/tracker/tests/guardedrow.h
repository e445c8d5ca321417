// Samples between two unreadable pages, for tests that a kernel reads
// nothing past either end of its input.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

// A row's samples between two unreadable pages, flush against the one
// after (atEnd) or the one before: a read past either end faults.
class GuardedRow {
public:
  GuardedRow(const std::vector<uint16_t>& samples, bool atEnd) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = samples.size() * sizeof(uint16_t);
    const size_t inner = (bytes + page - 1) / page * page;
    length = inner + 2 * page;
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_TRUE(p != MAP_FAILED);
    base = static_cast<char*>(p);
    mprotect(base, page, PROT_NONE);
    mprotect(base + page + inner, page, PROT_NONE);
    data = reinterpret_cast<uint16_t*>(base + page + (atEnd ? inner - bytes : 0));
    std::memcpy(data, samples.data(), bytes);
  }
  ~GuardedRow() { munmap(base, length); }
  GuardedRow(const GuardedRow&) = delete;
  GuardedRow& operator=(const GuardedRow&) = delete;
  uint16_t* data = nullptr;  // writable too: a write past either end faults as well

private:
  char* base = nullptr;
  size_t length = 0;
};
