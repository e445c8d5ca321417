// The names a tracker's script object computes in code: the objects it
// leads to, its solved and world positions, and its 2-D state at the
// script's frame.
#include <cstring>

#include "core/transform.h"
#include "scene/datatypes.h"
#include "scene/fields.h"
#include "scene/qili.h"
#include "script/geomthings.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// Bit value 4 of a frame's flag word: a valid tracked position.
constexpr int kValidFlag = 4;

int IntOr(QilI* db, int def, int a0, int a1, int a2) {
  return db->GetSafeType(a0, a1, a2) == DT_INT ? db->GetInt(a0, a1, a2) : def;
}

bool Is(const char* name, const char* wanted) { return std::strcmp(name, wanted) == 0; }

// The tracker's owner row and its shot, -1 where the links leave the tables.
int OwnerOf(QilI* db, int row) {
  const int o = IntOr(db, -1, A_TRACKER, row, TrkF::Owner);
  return o >= 0 && o < db->GetSafeCount(A_OBJ) ? o : -1;
}

int ShotOf(QilI* db, int row) {
  const int o = OwnerOf(db, row);
  const int shot = o >= 0 ? IntOr(db, -1, A_OBJ, o, ObjF::Shot) : -1;
  return shot >= 0 && shot < db->GetSafeCount(A_SHOT) ? shot : -1;
}

TmsRef* Related(Tamsel* interp, QilI* db, int row, const char* name, int at, bool* handled) {
  *handled = true;
  if (Is(name, "shot") || Is(name, "illumShot")) {
    const int shot = ShotOf(db, row);
    return shot >= 0 ? new QilShotThing(interp, at, shot) : nullptr;
  }
  if (Is(name, "obj")) {
    const int o = OwnerOf(db, row);
    return o >= 0 ? new QilObjThing(interp, at, o) : nullptr;
  }
  if (Is(name, "illumCam")) {
    const int cam = QilCameraRow(interp, OwnerOf(db, row));
    return cam >= 0 ? new QilObjThing(interp, at, cam) : nullptr;
  }
  if (Is(name, "target")) {
    const int t = IntOr(db, -1, A_TRACKER, row, TrkF::Opposite);
    return t >= 0 && t < db->GetSafeCount(A_TRACKER) ? new QilTrkThing(interp, at, t) : nullptr;
  }
  *handled = false;
  return nullptr;
}

// "ox" ... "ovec" the solved position, "wx" ... "wvec" the world position at
// the frame (the solved one while there is none, zero at a negative frame),
// both in the script's axes.
TmsRef* Position(Tamsel* interp, QilI* db, int row, const char* name) {
  if (name[0] != 'o' && name[0] != 'w') return nullptr;
  Vector solved{0, 0, 0};
  if (db->GetSafeType(A_TRACKER, row, TrkF::SolvedPos) == DT_VECTOR)
    db->Get(DT_VECTOR, &solved, sizeof solved, A_TRACKER, row, TrkF::SolvedPos);
  Vector p = solved;
  const int frame = interp->CurrentFrame();
  if (name[0] == 'w') {
    if (frame < 0)
      p = Vector{0, 0, 0};
    else
      db->GetWorldPos3D(row, frame, &p);
  }
  const double v[3] = {p.x, p.y, p.z};
  return interp->GetVectorAttr(v, name, 2, name[0] == 'o' ? "o" : "w");
}

// The bits of the lock word's axes as the scene's axis mode shows them: y
// and z change places unless it is the stored Z up.
int AdjustedAxisLocks(QilI* db, int row) {
  const int b = IntOr(db, 0, A_TRACKER, row, TrkF::AxisLocks) & 15;
  const int mode =
      db->GetSafeType(A_SCENE, ScnF::AxisMode) == DT_INT ? db->GetInt(A_SCENE, ScnF::AxisMode) : 0;
  return mode == 0 ? b : (b & 9) | ((b >> 1) & 2) | ((b & 2) << 1);
}

// The 2-D state at the frame and the solved position's projection; a
// negative frame reads as untracked, an unsolved tracker projects to 0.
TmsRef* FrameState(Tamsel* interp, QilI* db, int row, const char* name, int at) {
  static const char* const kNames[] = {"valid", "outcome", "u",       "v",  "fom", "valid3d",
                                       "pu",    "pv",      "inFront", "uv", "puv"};
  int which = -1;
  for (int i = 0; i < 11; ++i)
    if (Is(name, kNames[i])) which = i;
  if (which < 0) return nullptr;
  const int frame = interp->CurrentFrame();
  double uv[2] = {0, 0}, merit = 0, puv[2] = {0, 0};
  const int flags = frame >= 0 ? db->GetPos2D(row, frame, &uv[0], &uv[1], &merit) : 0;
  Vector world{0, 0, 0};
  const bool solved = frame >= 0 && db->GetWorldPos3D(row, frame, &world);
  const bool inFront = solved && db->ProjectSolved(row, frame, &puv[0], &puv[1]);
  if (which >= 9) return NewPointThing(interp, which == 9 ? uv : puv, at);
  const double values[9] = {(flags & kValidFlag) != 0 ? 1.0 : 0.0,
                            static_cast<double>(flags),
                            uv[0],
                            uv[1],
                            merit,
                            solved ? 1.0 : 0.0,
                            puv[0],
                            puv[1],
                            inFront ? 1.0 : 0.0};
  return NewDoubleThing(interp, at, values[which]);
}

}  // namespace

TmsRef* QilTrkThing::CodeAttr(const char* name, int at) {
  QilI* db = interp ? interp->scene : nullptr;
  // A row without its fields (a damaged file's) answers only the base's
  // names; the scene's readers expect a whole row.
  if (!db || IntOr(db, -2, A_TRACKER, row, TrkF::Owner) == -2)
    return QilItemThing::CodeAttr(name, at);
  bool handled = false;
  TmsRef* r = Related(interp, db, row, name, at, &handled);
  if (handled) return r;
  if (Is(name, "axisAdjLock")) return NewDoubleThing(interp, at, AdjustedAxisLocks(db, row));
  if ((r = Position(interp, db, row, name))) {
    r->line = at;
    return r;
  }
  if ((r = FrameState(interp, db, row, name, at))) return r;
  return QilItemThing::CodeAttr(name, at);
}
