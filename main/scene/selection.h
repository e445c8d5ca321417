// The scene's one current selection, kept in the scene so that it is saved
// and undone with it: the selected trackers of the active object (their
// flags), the selected meshes (scene field 63), and one single item of any
// other kind (scene fields 2 and 3). These turn it into selection items and
// back. Main thread only; changes run inside the caller's undo hold.
#pragma once

#include "core/base/tab.h"

class QilI;
class Thing;

// Makes item the whole selection; null clears it.
void SelectThing(QilI* scene, const Thing* item);
// A new item for the single selected thing, or null; the caller frees it.
Thing* GetSelectionThing(QilI* scene);
// Frees what out holds, then fills it with new items for everything
// selected; answers their number.
int GetSelectionThings(QilI* scene, Tab<Thing*>* out, bool withTrackers);
// The single item named by a stored kind and code when the code still fits
// the scene, else null.
Thing* MakeCheckedThing(QilI* scene, int kind, int code);
