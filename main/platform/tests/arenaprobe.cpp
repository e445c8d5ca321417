// Starts as the program does (KeepAddressSpaceNearUse first), then has
// kThreads threads each allocate while all are alive, and ends with the
// number of malloc arenas the process then holds as its exit status (255
// when it could not count them or a thread could not be started).
#include <malloc.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/kernel.h"

namespace {

constexpr int kThreads = 40;

int ArenasHeld() {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (!out) return -1;
  const bool ok = malloc_info(0, out) == 0;
  std::fclose(out);
  int arenas = 0;
  for (const char* at = text; ok && (at = std::strstr(at, "<heap nr=")); ++at) ++arenas;
  std::free(text);
  return ok ? arenas : -1;
}

}  // namespace

int main() {
  KeepAddressSpaceNearUse();
  std::mutex lock;
  std::condition_variable changed;
  int allocated = 0;
  bool counted = false;
  std::vector<std::thread> threads;
  try {
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&] {
        void* volatile block = std::malloc(64);  // kept, not optimised away
        std::unique_lock<std::mutex> hold(lock);
        ++allocated;
        changed.notify_all();
        changed.wait(hold, [&] { return counted; });
        std::free(block);
      });
  } catch (const std::system_error&) {
    return 255;
  }
  int arenas;
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return allocated == kThreads; });
    arenas = ArenasHeld();
    counted = true;
    changed.notify_all();
  }
  for (std::thread& t : threads) t.join();
  return arenas < 0 || arenas > 254 ? 255 : arenas;
}
