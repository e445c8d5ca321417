#include "rawhost/advfault.h"

#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <mutex>

namespace {

thread_local sigjmp_buf* tGuard = nullptr;
struct sigaction gPrevious {};

void OnBus(int sig, siginfo_t* info, void*) {
  if (sigjmp_buf* guard = tGuard) {
    tGuard = nullptr;
    siglongjmp(*guard, 1);
  }
  // Not ours: the handler before takes it, as if this one had never been.
  // A fault meets it when the store runs again; a sent signal is sent again.
  sigaction(SIGBUS, &gPrevious, nullptr);
  if (info->si_code <= 0) raise(sig);
}

void InstallOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = OnBus;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &gPrevious);
  });
}

}  // namespace

bool AdvCopyGuarded(void (*copy)(void* context), void* context) {
  InstallOnce();
  sigjmp_buf guard;
  if (sigsetjmp(guard, 1) != 0) return false;
  tGuard = &guard;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  copy(context);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tGuard = nullptr;
  return true;
}
