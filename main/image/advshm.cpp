#include "image/advshm.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "image/advproto.h"
#include "platform/kernel.h"

AdvShm::AdvShm(int32_t bs, int32_t bc)
    : blockSize(bs), blockCount(bc), totalSize(static_cast<int64_t>(bs) * bc) {}

AdvShm::~AdvShm() { Destroy(); }

uint64_t AdvShm::NextNameValue(const void* record) {
  // Time in 100-ns ticks since 1601, kept strictly rising within the
  // process, mixed with the record's address.
  static std::atomic<uint64_t> last{0};
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t t = FileTimeFromPosix(now.tv_sec, now.tv_nsec);
  uint64_t prev = last.load();
  uint64_t want;
  do {
    want = t > prev ? t : prev + 1;
  } while (!last.compare_exchange_weak(prev, want));
  return want ^ reinterpret_cast<uintptr_t>(record);
}

int64_t AdvShm::FreeBytes() {
  struct statvfs st;
  if (statvfs("/dev/shm", &st) != 0) return -1;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

int AdvShm::Create(Str* out) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (fd >= 0 || blockSize <= 0 || blockCount <= 0) return 0;
  // tmpfs hands out pages as they are written; an area larger than the room
  // left would end in SIGBUS inside the helper, so refuse it up front.
  int64_t room = FreeBytes();
  if (room >= 0 && room < totalSize) return 0;
  Str n;
  n.Printf("%s%016llx", kAdvShmPrefix, static_cast<unsigned long long>(NextNameValue(this)));
  int f = shm_open(n.Text(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (f < 0) return 0;
  if (fchmod(f, 0600) != 0 || ftruncate(f, totalSize) != 0) {
    close(f);
    shm_unlink(n.Text());
    return 0;
  }
  void* p = mmap(nullptr, static_cast<size_t>(totalSize), PROT_READ | PROT_WRITE, MAP_SHARED, f, 0);
  if (p == MAP_FAILED) {
    close(f);
    shm_unlink(n.Text());
    return 0;
  }
  fd = f;
  base = static_cast<uint8_t*>(p);
  name = n;
  linked = true;
  *out = n;
  return 1;
}

void AdvShm::Unlink() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (linked) shm_unlink(name.Text());
  linked = false;
}

void AdvShm::Destroy() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (base) munmap(base, static_cast<size_t>(totalSize));
  base = nullptr;
  if (fd >= 0) close(fd);
  fd = -1;
  Unlink();
}
