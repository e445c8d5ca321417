// A window holding the terms document's text, shown before the licence
// question when no program here opens the document itself.
#pragma once

#include "core/base/win32.h"

inline constexpr const char* kTermsWindowTitle = "Product License Agreement";

// Reads the Rich Text document at path and shows its text in a window of
// its own, read-only and scrollable, which takes input while the question
// is asked. nullptr when the file cannot be read or holds no text; the
// caller destroys the window.
HWND ShowTermsWindow(const char* path);
