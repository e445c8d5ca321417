// Kernel object classes shared by the kernel, file and find-file code.
#pragma once

#include <dirent.h>
#include <semaphore.h>

#include "platform/kernel.h"

// The branch of the handle objects that kernel handles refer to; only its
// concrete classes are ever made.
class MacKernelObject : public MacObject {
public:
  int GetKind() const override = 0;
};

// An automatic-reset event or a counting semaphore: both are one POSIX
// semaphore, so signals made while nobody waits are counted.
class MacSemaphoreObject : public MacKernelObject {
public:
  explicit MacSemaphoreObject(unsigned initialCount);
  ~MacSemaphoreObject() override;
  DWORD Wait(DWORD timeoutMs) override;
  void Signal();
  int Count();

private:
  DWORD WaitServingSends(DWORD timeoutMs);
  sem_t sem;
};

class MacEvent : public MacSemaphoreObject {
public:
  MacEvent() : MacSemaphoreObject(0) {}
  int GetKind() const override { return kKindEvent; }
};

class MacSema : public MacSemaphoreObject {
public:
  explicit MacSema(unsigned initialCount) : MacSemaphoreObject(initialCount) {}
  int GetKind() const override { return kKindSema; }
};

class MacFile : public MacKernelObject {
public:
  explicit MacFile(int fd) : fd(fd) {}
  int GetKind() const override { return kKindFile; }
  int Close() override;  // 1 when the descriptor closed cleanly

  int fd;
};

class MacFindFile : public MacKernelObject {
public:
  MacFindFile(DIR* dir, char* folder, char* pattern) : dir(dir), folder(folder), pattern(pattern) {}
  ~MacFindFile() override { Close(); }
  int GetKind() const override { return kKindFindFile; }
  int Close() override;  // closes the directory and frees both texts; 1

  DIR* dir;
  char* folder;   // heap copy
  char* pattern;  // heap copy
  bool namesOnly = false;  // only names and folder attributes: no status per entry where the listing tells
};

// Drops one reference of the handle's object (destroying it at zero) and
// frees the handle record.
void ReleaseHandle(HANDLE h);
