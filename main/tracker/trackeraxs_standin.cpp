// Stand-in: see trackeraxs_standin.h.
#include "tracker/trackeraxs_standin.h"

#include "scene/objaxs.h"

void TrackerAccess::SelectionChanged() {
  dirty = 1;
  ++selectionSerial;
}

void TrackerAccess::SyncCache() { dirty = 1; }

void TrackerAccess::UpdateObjectZWTs(ObjRef) {}

bool TrackerAccess::GetWorldPos3D(int, int, Vector*) { return false; }
