// A window holding the terms document's text, shown before the licence
// question when no program here opens the document itself.
#pragma once

#include "core/base/win32.h"

inline constexpr const char* kTermsWindowTitle = "Product License Agreement";

// Reads the Rich Text document at path and shows its text in a window of
// its own, read-only and scrollable, which takes input while the question
// is asked. One such window at a time: while it is open it is the answer.
// nullptr when the file cannot be read or holds no text. Closing it
// destroys it.
HWND ShowTermsWindow(const char* path);
// Destroys the window when it is open.
void CloseTermsWindow();
