// Tripod gap filling; see tripodstart.h.
#include <algorithm>
#include <vector>

#include "core/base/errorlog.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/crank.h"
#include "solver/solverlog.h"
#include "solver/tripodstart.h"

namespace {

// Finds stretches of frame transitions held together by a single tracker and doubles that tracker,
// then logs advice on locks and lens mode. Links decides whether a tracker bridges two
// neighbouring frames; FillTripodGaps counts the bridges per transition before it adds any copy,
// so copies never affect the counts. The tracker list is re-sorted at the end, so indices into it
// taken earlier no longer hold.
bool Links(const CrankTracker* t, int j) {
  return j + 1 < t->frameCount && t->obs[3 * j + 2] > 0 && t->obs[3 * (j + 1) + 2] > 0;
}

// Cells that are neither integer nor double read as 0, the same as a setting of zero.
double SceneNumber(Scene* db, int row, int field) {
  switch (db->GetSafeType(A_OBJ, row, field)) {
    case DT_INT: return db->GetInt(A_OBJ, row, field);
    case DT_DBL: return db->GetDouble(A_OBJ, row, field);
    default: return 0;
  }
}

}  // namespace

int FillTripodGaps(Crank* crank, int obj) {
  CrankObject* o = crank->objTracks[obj];
  const bool tripod = o->mode == kModeTripod || o->mode == kModeRefineTripod;
  const int N = o->nframe;
  // This must come before links is sized: N = 0 would ask for -1 elements.
  if (!tripod || o->IsMoving() || N < 2) return 0;
  std::vector<int> links(N - 1, 0);
  for (int i = 0; i < N - 1; ++i)
    for (const CrankTracker* t : o->trk) links[i] += Links(t, i);

  const Tab<CrankTracker*> before = o->trk;
  int added = 0;
  for (int i = 0; i < N - 1; ++i) {
    if (links[i] != 1) continue;
    // j ends on the last frame of the stretch. With links {3, 1, 1, 2}, i = 1 gives j = 3: one
    // copy, logged from frames[1] to frames[3].
    int j = i + 1;
    while (j < N - 1 && links[j] == 1) ++j;
    const CrankTracker* src = nullptr;
    for (const CrankTracker* t : before)
      if (Links(t, i)) {
        src = t;
        break;
      }
    auto* copy = new CrankTracker;
    CrankTracker::CloneRange(copy, src, 0, N - 1);
    o->trk.Add(copy);
    ++added;
    DebugLog("%s: Filling gap from %d to %d\n", o->name.Text(), o->frames[i], o->frames[j]);
    // Transition j is known not to have exactly one link, or is past the end, so the loop's own
    // increment may skip it.
    i = j;
  }
  if (added == 0) return 0;

  std::stable_sort(o->trk.begin(), o->trk.end(),
                   [](const CrankTracker* a, const CrankTracker* b) { return CompareTrackerSpan(a, b) < 0; });
  QilI* qi = static_cast<QilI*>(crank->Scene());
  const char* name = o->name.Text();
  SolverLogf(qi, "%s: Adding %d temporary gap-filling trackers", name, added);
  bool pathLocks = false, rollLock = false;
  // Without lockBits both flags stay false, which counts as having no path locks.
  for (int j = 0; o->lockBits && j < N; ++j) {
    pathLocks |= o->lockBits[j] != 0;
    rollLock |= (o->lockBits[j] & 0x20) != 0;
  }
  if (!pathLocks) {
    // With seeds present only advice is logged; the locks stay as they are.
    if (o->seedPos || o->seedAng) {
      SolverLogf(qi, "*** %s: Recommend you enable constraints (with a valid roll constraint), due to insufficient trackers.", name);
    } else {
      // The roll is held at zero for this solve: the world lock zeroes it
      // after seeding and in the polish, noRoll keeps it there in the
      // optimisation and the alignment.
      o->UseWorldLocks();
      o->noRoll = 1;
      SolverLogf(qi, "*** %s: Roll angle now locked to zero to prevent roll glitches, due to insufficient trackers.", name);
      SolverLogf(qi, "    To eliminate the need for this, add additional trackers.");
    }
  } else if (crank->constrain) {
    if (!rollLock) SolverLogf(qi, "*** %s: Recommend you lock the roll angle, due to insufficient trackers.", name);
  } else {
    SolverLogf(qi, "*** %s: Recommend you enable constraints (with a valid roll constraint), due to insufficient trackers.", name);
  }
  if (o->lensTrack->lensMode != 0) SolverLogf(qi, "*** %s: Strongly recommend you use Known lens mode!!!", name);
  if (qi && SceneNumber(qi, o->row, ObjF::TripodJiggle) != 0)
    SolverLogf(qi, "*** %s: Recommend you set Tripod Fuzz to zero.", name);
  return added;
}
