// The guarded copy: a store past the end of a shrunk shared object fails
// the copy and nothing else, and a SIGBUS outside a guarded copy still
// reaches the handler installed before (the crash layer's).
#include "rawhost/advfault.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr size_t kBytes = 1 << 16;

// A shared mapping of kBytes whose object is then cut to nothing: every
// store into it raises SIGBUS.
uint8_t* ShrunkMapping() {
  const int fd = memfd_create("advfault", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, kBytes) != 0) return nullptr;
  void* p = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  const bool cut = ftruncate(fd, 0) == 0;
  close(fd);
  return p == MAP_FAILED || !cut ? nullptr : static_cast<uint8_t*>(p);
}

void Fill(void* to) { std::memset(to, 7, kBytes); }

// Runs `body` in a child whose earlier SIGBUS handler exits 42; its exit.
template <typename Body>
int ChildExit(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    struct sigaction sa {};
    sa.sa_handler = [](int) { _exit(42); };
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, nullptr);
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(AdvFault, AShrunkAreaFailsTheCopyAndOtherFaultsGoOn) {
  const struct {
    const char* name;
    void (*body)();
    int exit;
  } cases[] = {
      {"guarded copies fail, one after the other",
       [] {
         uint8_t* area = ShrunkMapping();
         if (!area) _exit(3);
         for (int i = 0; i < 3; ++i)
           if (AdvCopyGuarded(Fill, area)) _exit(4);
         uint8_t ok[kBytes];
         if (!AdvCopyGuarded(Fill, ok) || ok[kBytes - 1] != 7) _exit(5);
       },
       0},
      {"a fault outside the guard",
       [] {
         uint8_t ok[16];
         AdvCopyGuarded([](void* to) { std::memset(to, 0, 16); }, ok);
         uint8_t* area = ShrunkMapping();
         if (!area) _exit(3);
         Fill(area);
       },
       42},
      {"a sent signal",
       [] {
         uint8_t ok[16];
         AdvCopyGuarded([](void* to) { std::memset(to, 0, 16); }, ok);
         raise(SIGBUS);
       },
       42},
  };
  for (const auto& c : cases) EXPECT_EQ(ChildExit(c.body), c.exit) << c.name;
}

}  // namespace
