// The note of a changed selection: every change of the selection bumps
// SelectionSerial (tracker/access/trackeraxs.h); accepting a scene step reports it
// when it moved since SelectionSerialReported.
#pragma once

#include <cstdint>

#include "scene/scene.h"
#include "tracker/access/trackeraxs.h"

// The selection's side of the hold notes: an accepted step that moved the
// serial posts a selection note (kind 10); a cancelled one forgets the move.
extern const HoldNotesHook kSelectionHoldNotes;
