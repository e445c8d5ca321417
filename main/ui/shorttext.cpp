/*
 * Keeps a caption inline or on the heap and copies it out for WM_GETTEXT. A heap buffer, once
 * allocated, also serves later short texts until Free.
 */
#include "ui/shorttext.h"

#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"

void ShortText::Set(const char* text) {
  if (!text) text = "";
  const int32_t len = static_cast<int32_t>(std::strlen(text));
  if (len < static_cast<int32_t>(sizeof inline_) && !heap) {
    // memmove, because the text may lie within this very buffer.
    std::memmove(inline_, text, len + 1);
  } else if (heap && len < capacity) {
    std::memmove(heap, text, len + 1);
  } else if (len < static_cast<int32_t>(sizeof inline_)) {
    Free();
    std::memcpy(inline_, text, len + 1);
  } else {
    char* copy = static_cast<char*>(RetryMalloc(len + 1));
    if (!copy) return;  // keeps the old text
    std::memcpy(copy, text, len + 1);
    // Freed only after the copy, as the text may point into the old buffer.
    Free();
    heap = copy;
    capacity = len + 1;
  }
  length = len;
}

void ShortText::Free() {
  std::free(heap);
  heap = nullptr;
  capacity = 0;
  inline_[0] = 0;
  length = 0;
}

LRESULT CopyCaptionText(const char* text, size_t length, WPARAM size, LPARAM buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  if (out && size > 0) {
    // Size 10 and length 30 copy 9 bytes, the terminator goes to out[9], and the answer is still
    // 30.
    const size_t n = length < size - 1 ? length : size - 1;
    std::memcpy(out, text, n);
    out[n] = 0;
  }
  return static_cast<LRESULT>(length);
}
