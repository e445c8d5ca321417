// Stand-in: see trackeraxs_standin.h.
#include "tracker/trackeraxs_standin.h"

#include "scene/binkey.h"
#include "scene/datatypes.h"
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

int TrackerAccess::GetPos2D(int tracker, int frame, double* u, double* v) {
  // The accessor is cast down to the scene object it is a part of to reach the table calls, so a
  // TrackerAccess standing alone must not be asked.
  Scene* db = static_cast<QilScene*>(this);
  // Without a track, or before frame 0, the flags are 0 and u and v are left unwritten, so callers
  // have to test the flags first.
  if (frame < 0 || db->GetSafeType(A_TRACKER, tracker, TrkF::Track) != DT_LIS) return 0;
  TrackerHist e{};
  db->Get(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, tracker, TrkF::Track, frame);
  *u = e.u;
  *v = e.v;
  return e.flags;
}

double TrackerAccess::GetWeight(int tracker, int frame) {
  Scene* db = static_cast<QilScene*>(this);
  if (db->GetSafeType(A_TRACKER, tracker, TrkF::Weight) != DT_LIS) return 1;
  GenKeyChan chan;
  chan.Attach(db, 1, A_TRACKER, tracker, TrkF::Weight);
  return chan.Eval1(frame);
}

// The position may be written even when the answer is false.
bool TrackerPos2D(QilI* scene, int tracker, int frame, double* u, double* v) {
  return (scene->GetPos2D(tracker, frame, u, v) & 4) != 0;
}

double TrackerWeight(QilI* scene, int tracker, int frame) {
  return scene->GetWeight(tracker, frame);
}
