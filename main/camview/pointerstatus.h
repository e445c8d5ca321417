// The views' pointer read-outs in the status line: what lies under the
// pointer, then the selection ("Sel: ..." or, with the selection locked,
// "Lock: ..."), then what the view adds after it. A view writes its read-out
// as the pointer moves; the selection also changes without a move (a key, a
// menu command, a creation dropped with Escape), so the views' refresh reads
// the selection into the read-out again while the status line still shows
// it. Main thread only.
#pragma once

#include "core/base/str.h"

class QilI;

// before + "Sel: " (or "Lock: ") + the selection's status text + after.
void PointerStatusText(QilI* scene, const char* before, const char* after, Str* out);
// Shows that text in the status line (a fresh message keeps its place,
// ErrorLog::ShowStatus) and remembers it as the read-out showing.
void ShowPointerStatus(QilI* scene, const char* before, const char* after);
// When the scene's status line still shows the last read-out, shows it
// again with the current selection; any other text there is left alone.
void RefreshPointerStatus(QilI* scene);
