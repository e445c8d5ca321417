// A control's caption: held inline while shorter than 24 bytes, otherwise on
// the heap, where a buffer is reused while a new text is not longer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/win32.h"

// WM_GETTEXT of the program's own controls: at most size - 1 bytes of the
// text and a terminator; answers the text's whole length.
LRESULT CopyCaptionText(const char* text, size_t length, WPARAM size, LPARAM buffer);

struct ShortText {
  char inline_[24] = {};
  char* heap = nullptr;
  int32_t capacity = 0;  // bytes the heap buffer holds, terminator included
  int32_t length = 0;

  ShortText() = default;
  ShortText(const ShortText&) = delete;
  ShortText& operator=(const ShortText&) = delete;
  ~ShortText() { Free(); }

  const char* Text() const { return heap ? heap : inline_; }
  bool OnHeap() const { return heap != nullptr; }
  void Set(const char* text);
  void Free();
  // WM_GETTEXT: at most size - 1 bytes and a terminator; answers the length.
  LRESULT Copy(WPARAM size, LPARAM buffer) const {
    return CopyCaptionText(Text(), length, size, buffer);
  }
};
