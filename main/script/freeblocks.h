// Memory of freed script values of one size, kept per thread for the next
// value of that size: loops make and drop values at every step, and malloc
// and free would cost more than the step around them.
#pragma once

#include <cstddef>
#include <new>

// Linked through the blocks' first bytes and capped at kMax, so a run that
// held many values does not keep their memory; given back when the owner
// (a thread_local) ends.
template <int kMax>
class TmsFreeBlocks {
public:
  TmsFreeBlocks() = default;
  TmsFreeBlocks(const TmsFreeBlocks&) = delete;
  TmsFreeBlocks& operator=(const TmsFreeBlocks&) = delete;
  ~TmsFreeBlocks() {
    while (head) {
      Block* next = head->next;
      ::operator delete(head);
      head = next;
    }
    count = kMax;  // a value freed later goes straight back
  }
  // A block of `size` bytes, the size every block given here has.
  void* Take(size_t size) {
    if (!head) return ::operator new(size);
    Block* p = head;
    head = p->next;
    --count;
    return p;
  }
  void Give(void* p) {
    if (count >= kMax) {
      ::operator delete(p);
      return;
    }
    auto* b = static_cast<Block*>(p);
    b->next = head;
    head = b;
    ++count;
  }

private:
  struct Block {
    Block* next;
  };
  Block* head = nullptr;
  int count = 0;
};
