// Stand-in for the tracker's selection serial until the tracker lands: every
// change of the selection bumps SelectionSerial; accepting a scene step
// reports it when it moved since SelectionSerialReported.
#pragma once

#include <cstdint>

#include "scene/scene.h"
#include "tracker/trackeraxs.h"

// The tracker's side of the hold notes: an accepted step that moved the
// serial posts a selection note (kind 10); a cancelled one forgets the move.
extern const HoldNotesHook kSelectionHoldNotes;
