/*
 * Starts a thread through StartThread, which receives a local handle to fill, and stores threads
 * it is given in workers.
 */
#include "lib/starts.h"
// std::thread(Work, 1) in a comment starts nothing.
std::thread MakeOne(int n) {
  std::thread made;
  StartThread("the work", [n] { Work(n); }, &made);
  return made;
}
using Maker = std::thread (*)(int);
// std::thread cannot be copied, so ownership moves into the vector.
void Keep(std::thread t) { workers.push_back(std::move(t)); }
void Quiet() { const char* text = "std::thread(Work, 1)"; _beginthread(Entry, 0, nullptr, "the work"); }
void Cloned() { av_frame_clone(frame); }
