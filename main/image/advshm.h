// AdvShm: the client's shared-memory area of one helper connection. The
// helper decodes frame pixels into its fixed-size blocks; block i occupies
// bytes i x blockSize up to (i + 1) x blockSize. The client creates the
// object private to its user (mode 0600), maps it, and removes the name as
// soon as the helper has attached (Unlink), so no other process can open it.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/base/str.h"

class AdvShm {
 public:
  AdvShm(int32_t blockSize, int32_t blockCount);
  ~AdvShm();  // Destroy
  AdvShm(const AdvShm&) = delete;
  AdvShm& operator=(const AdvShm&) = delete;

  // Makes a unique name, creates and maps the object; 1 with the name in
  // *name, 0 when /dev/shm lacks the room or the open or mapping fails.
  int Create(Str* name);
  // Removes the name (the mapping stays); harmless when already removed.
  void Unlink();
  // Unmaps, closes, removes the name when it still has one.
  void Destroy();

  int32_t BlockSize() const { return blockSize; }
  int32_t BlockCount() const { return blockCount; }
  int64_t TotalSize() const { return totalSize; }
  // The first byte of a block; the caller has checked 0 <= i < BlockCount.
  const uint8_t* Block(int32_t i) const { return base + static_cast<int64_t>(i) * blockSize; }
  const Str& Name() const { return name; }

  // The next unique 64-bit value of the name (tests).
  static uint64_t NextNameValue(const void* record);
  // Bytes free for new objects where shared memory lives.
  static int64_t FreeBytes();

 private:
  Str name;
  int32_t blockSize;
  int32_t blockCount;
  uint8_t* base = nullptr;
  int64_t totalSize;
  int fd = -1;
  std::recursive_mutex lock;
  bool linked = false;
};
