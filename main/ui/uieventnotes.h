// UI event notes: what the program tells the script listener's snooping
// clients (commands begun and done, dialogs opened and closed, selection
// changes, solves finished). The notes are counted so tests can see them.
#pragma once

#include "core/base/win32.h"
#include "ui/dlgowner.h"
#include "ui/viewrefresh.h"

class QilI;

class UIEventNotes {
public:
  // kind: 1 command start, 2 command done, 4 dialog opened, 5 dialog
  // closed, 10 selection changed, 14 solve finished.
  static void Post(int id, HWND wnd, int kind);
  static int posted;    // notes posted so far
  static int lastKind;  // kind of the last one, 0 before the first
};

// Where the notes go beyond the count: the listener installs its snooping
// clients' notes when the first client starts snooping.
using UIEventNoteHook = void (*)(int id, HWND wnd, int kind);
void SetUIEventNoteHook(UIEventNoteHook hook);
