/*
 * Runs work on threads in different ways, some detached, some joined before the function returns,
 * one held by a Starter.
 */
#include "lib/starts.h"
void Detached() { std::thread(Work, 1).detach(); }
void Named() {
  std::thread worker([] { Work(2); });
  worker.join();
}
// The jthread joins in its destructor, so this returns after Work ends.
void Braced() { std::jthread other{Work, 3}; }
void Posix() { pthread_create(&id, nullptr, Entry, nullptr); }
void Glib() { g_thread_new("reader", Entry, nullptr); }
void Later() { auto f = std::async(Work, 4); }
void Pool() { workers.emplace_back([] { Work(5); }); }
Starter::Starter() : member([this] { Run(); }) {}
void Listed() { std::thread(Work, 6).detach(); }
