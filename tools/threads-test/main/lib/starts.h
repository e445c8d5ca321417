/*
 * Holds the shared thread list and a type that owns one thread.
 */
#include <thread>
#include <vector>
std::vector<std::thread> workers;
struct Starter {
  Starter();
  std::thread member;
};
