// Stand-in for the command listener's activity notes until the listener is
// built: notes are recorded here (the last 64) and sent to nobody.
#pragma once

#include <vector>

struct UIEventNote {
  int kind;  // 1 command start, 2 command done, 4 dialog opened, 5 closed, 14 solve finished
  int id;    // the dialog template or command
};

void PostUIEventNote(int kind, int id);
// The recorded notes, oldest first (main thread).
const std::vector<UIEventNote>& RecordedUIEventNotes();
