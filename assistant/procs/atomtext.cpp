/*
 * Chooses a text's storage from its size with terminator: up to 28 bytes in the atom, up to 64 or
 * 128 in a pool slot, beyond that a malloc block. The destructor repeats the choice from the
 * length alone, so both must keep the same limits.
 */
#include "assistant/procs/atomtext.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "assistant/engine/nodepool.h"
#include "core/base/assert.h"

namespace {

// Two slot sizes: most paths fit the first, longer names and sentences
// the second.
constexpr int kSmall = 64, kLarge = 128;
NodePool<kSmall, 8, 512> gSmall;
NodePool<kLarge, 8, 256> gLarge;

char* Storage(int size, char* local, int localSize) {
  if (size <= localSize) return local;
  if (size <= kSmall) return static_cast<char*>(gSmall.Take());
  if (size <= kLarge) return static_cast<char*>(gLarge.Take());
  auto* block = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
  QM_ASSERT(block != nullptr);
  return block;
}

}  // namespace

AtomText::AtomText(const char* text, int len) {
  const size_t n = !text ? 0 : len < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(len));
  QM_ASSERT(n < static_cast<size_t>(INT_MAX));
  len_ = static_cast<int32_t>(n);
  text_ = Storage(len_ + 1, local_, kLocal);
  std::memcpy(text_, text ? text : "", n);
  text_[n] = 0;
}

AtomText::~AtomText() {
  // A text of 27 bytes has size 28 and has nothing to give back; one of 28 has size 29 and returns
  // a 64-byte slot.
  const int size = len_ + 1;
  if (size <= kLocal) return;
  if (size <= kSmall)
    gSmall.Give(text_);
  else if (size <= kLarge)
    gLarge.Give(text_);
  else
    std::free(text_);
}
