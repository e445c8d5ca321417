// AtomText: an atom's text, fixed when the atom is made. Short texts live
// in the atom; longer ones up to a few cache lines in slots of the
// engine's text pools, taken and given back without the allocator (a
// folder's listing makes and drops thousands of paths at a time); the
// longest come from the allocator. No lock: atoms live on the engine's
// thread.
#pragma once

#include <cstdint>

class AtomText {
 public:
  // The first len bytes of text, up to its first zero (all of it for a
  // negative len); empty for null.
  AtomText(const char* text, int len);
  ~AtomText();
  AtomText(const AtomText&) = delete;
  AtomText& operator=(const AtomText&) = delete;

  const char* Text() const { return text_; }
  int Len() const { return len_; }

 private:
  static constexpr int kLocal = 28;  // terminator included

  char* text_;
  int32_t len_;
  char local_[kLocal];
};
