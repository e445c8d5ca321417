// A new viewport note's row. It sits below the note dialog so that scripts,
// which cannot reach the dialog's floor, make notes the same way.
#pragma once

#include "prefs/prefids.h"

class QilI;

constexpr int kNoteDefaultColour = 0x818283;  // stands for colour preference 296

// The row of a new note with the defaults, appended to table 15; it takes
// the scene's next note number. The caller holds the scene open.
int NewNote(QilI* scene);
