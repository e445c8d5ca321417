// Stand-in: see trackeraxs_standin.h.
#include "tracker/trackeraxs_standin.h"

#include "scene/fields.h"
#include "scene/objaxs.h"
#include "scene/qili.h"

void TrackerAccess::SelectionChanged() {
  dirty = 1;
  ++selectionSerial;
}

void TrackerAccess::SyncCache() { dirty = 1; }

void TrackerAccess::UpdateObjectZWTs(ObjRef) {}

bool TrackerAccess::GetWorldPos3D(int, int, Vector*) { return false; }

bool TrackerPos2D(QilI* scene, int tracker, int frame, double* u, double* v) {
  if (frame < 0 || scene->GetSafeType(A_TRACKER, tracker, TrkF::Track) != DT_LIS) return false;
  if (frame >= scene->GetCount(A_TRACKER, tracker, TrkF::Track)) return false;
  if (scene->GetSafeType(A_TRACKER, tracker, TrkF::Track, frame) != DT_TRACKERHIST) return false;
  TrackerHist h;
  scene->Get(DT_TRACKERHIST, &h, sizeof h, A_TRACKER, tracker, TrkF::Track, frame);
  if (h.frame != frame) return false;
  *u = h.u;
  *v = h.v;
  return true;
}

double TrackerWeight(QilI*, int, int) { return 1.0; }
