// Plain text to and from the clipboard, through the platform layer's
// clipboard functions, opened for the main window. Main thread only.
#pragma once

#include "core/base/win32.h"

// With a buffer: makes it empty, then copies the clipboard's text into it
// when the text has at most size - 1 bytes (a longer text leaves it empty);
// returns the buffer. Without a buffer: a new malloc'ed copy of the text,
// which the caller frees, or null when the clipboard holds no text.
char* GetClipboardText(char* buffer = nullptr, int size = 0);

// Replaces the clipboard's contents by a copy of the text. Nothing happens
// when the clipboard cannot be opened; it stays empty when the copy cannot
// be allocated.
void CopyTextToClipboard(const char* text);

// Every line of a list box, each followed by "\n", as one clipboard text
// (the log windows' "Copy" buttons).
void CopyListToClipboard(HWND list);
