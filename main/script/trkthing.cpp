// The names a tracker's script object computes in code: the objects it
// leads to, its lifetime, its solved, world and per-frame positions and its
// state; the names computed per frame are trkframe.cpp's.
#include <algorithm>
#include <cstring>

#include "core/transform.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "script/geomthings.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/trkthing_pvt.h"
#include "script/values.h"

namespace {

double DoubleOr(Scene* db, double def, int a0, int a1, int a2) {
  return db->GetSafeType(a0, a1, a2) == DT_DBL ? db->GetDouble(a0, a1, a2) : def;
}

int RowOr(QilI* db, int table, int row) { return row >= 0 && row < db->GetSafeCount(table) ? row : -1; }

TmsRef* Related(Tamsel* interp, QilI* db, int row, const char* name, int at, bool* handled) {
  *handled = true;
  if (TrkIs(name, "shot") || TrkIs(name, "illumShot")) {
    const int shot = TrkShotOf(db, row);
    return shot >= 0 ? new QilShotThing(interp, at, shot) : nullptr;
  }
  if (TrkIs(name, "obj")) {
    const int o = TrkOwnerOf(db, row);
    return o >= 0 ? new QilObjThing(interp, at, o) : nullptr;
  }
  if (TrkIs(name, "illumCam")) {
    const int cam = QilCameraRow(interp, TrkOwnerOf(db, row));
    return cam >= 0 ? new QilObjThing(interp, at, cam) : nullptr;
  }
  if (TrkIs(name, "target")) {
    const int t = RowOr(db, A_TRACKER, TrkIntOr(db, -1, A_TRACKER, row, TrkF::Opposite));
    return t >= 0 ? new QilTrkThing(interp, 0, t) : nullptr;
  }
  if (TrkIs(name, "opposite")) {
    // The partner search reads the owner's row: only with an owner.
    const int t = TrkOwnerOf(db, row) >= 0 ? RowOr(db, A_TRACKER, db->GetOpposite(row)) : -1;
    return t >= 0 ? new QilTrkThing(interp, 0, t) : nullptr;
  }
  *handled = false;
  return nullptr;
}

// The frames of the shot's range holding a valid tracked position. Frames
// past the track hold none, so the count stops at its end.
int Lifetime(QilI* db, int row) {
  const int shot = TrkShotOf(db, row);
  if (shot < 0 || db->GetSafeType(A_TRACKER, row, TrkF::Track) != DT_LIS) return 0;
  const int first = std::max(0, TrkIntOr(db, 0, A_SHOT, shot, ShotF::Start));
  const int last = std::min(TrkIntOr(db, -1, A_SHOT, shot, ShotF::Stop), db->GetCount(A_TRACKER, row, TrkF::Track) - 1);
  int n = 0;
  for (int f = first; f <= last; ++f)
    if (db->GetKeyFlags(row, f) & kTrkValid) ++n;
  return n;
}

// "ox" ... "ovec" the solved position, "wx" ... "wvec" the world position at
// the frame (the solved one while there is none, zero at a negative frame),
// "mvec" the per-frame solved position; all in the script's axes.
TmsRef* Position(Tamsel* interp, QilI* db, int row, const char* name) {
  if (name[0] != 'o' && name[0] != 'w' && !TrkIs(name, "mvec")) return nullptr;
  Vector solved{0, 0, 0};
  if (db->GetSafeType(A_TRACKER, row, TrkF::SolvedPos) == DT_VECTOR)
    db->Get(DT_VECTOR, &solved, sizeof solved, A_TRACKER, row, TrkF::SolvedPos);
  double v[3] = {solved.x, solved.y, solved.z};
  const int frame = interp->CurrentFrame();
  if (name[0] == 'm') {
    db->GetFramePos3D(row, frame, v);
    return interp->GetVectorAttr(v, name, 2, "m");
  }
  if (name[0] == 'w') {
    Vector p = solved;
    if (frame < 0) p = Vector{0, 0, 0};
    else if (TrkOwnerOf(db, row) >= 0) db->GetWorldPos3D(row, frame, &p);  // it reads the owner's path
    v[0] = p.x, v[1] = p.y, v[2] = p.z;
  }
  return interp->GetVectorAttr(v, name, 2, name[0] == 'o' ? "o" : "w");
}

// The bits of the lock word's axes as the scene's axis mode shows them: y
// and z change places unless it is the stored Z up.
int AdjustedAxisLocks(QilI* db, int row) {
  const int b = TrkIntOr(db, 0, A_TRACKER, row, TrkF::AxisLocks) & 15;
  const int mode =
      db->GetSafeType(A_SCENE, ScnF::AxisMode) == DT_INT ? db->GetInt(A_SCENE, ScnF::AxisMode) : 0;
  return mode == 0 ? b : (b & 9) | ((b >> 1) & 2) | ((b & 2) << 1);
}

// Both are measured against the shot's aspect: a tracker without a shot
// (a damaged file's) has neither.
bool SizeOrAspect(QilI* db, int row, const char* name, int f, double* out) {
  if (TrkShotOf(db, row) < 0) return false;
  *out = TrkIs(name, "size") ? db->GetSize(row, f) : db->GetAspect(row, f);
  return true;
}

// The tracker's settings and state, some at the frame; the frame-keyed
// channels are read at negative frames too (they hold no list to leave).
bool State(Tamsel* interp, QilI* db, int row, const char* name, double* out) {
  const int f = interp->CurrentFrame();
  const auto field = [&](int which) { return TrkIntOr(db, 0, A_TRACKER, row, which); };
  if (TrkIs(name, "lifetime")) *out = Lifetime(db, row);
  else if (TrkIs(name, "mvalid")) *out = db->GetFramePos3D(row, f, nullptr);
  else if (TrkIs(name, "mlength")) *out = std::max(0, db->GetSafeCount(A_TRACKER, row, TrkF::PerFramePos));
  else if (TrkIs(name, "isGolden")) *out = field(TrkF::BlipSource) < 0;
  else if (TrkIs(name, "isFar")) *out = field(TrkF::SolveState) != 0 ? field(TrkF::IsFar) : field(TrkF::FarRequest);
  else if (TrkIs(name, "isZWTrun")) *out = field(TrkF::ZeroWeighted);
  else if (TrkIs(name, "netcolor")) *out = db->GetNetColor(row);
  else if (TrkIs(name, "color")) *out = field(db->useAlternateColors ? TrkF::AltColor : TrkF::Color);
  else if (TrkIs(name, "isEnabled")) *out = db->IsEnabled(row, f);
  else if (TrkIs(name, "isSel") || TrkIs(name, "isSelected")) *out = field(TrkF::Selected) != 0;
  else if (TrkIs(name, "offsetPresent")) *out = db->HasOffsetTrack(row);
  else if (TrkIs(name, "offsetActive")) *out = db->IsOffsetActive(row, f);
  else if (TrkIs(name, "handAnimated")) *out = db->IsHandAnimated(row, f);
  else if (TrkIs(name, "size") || TrkIs(name, "asp") || TrkIs(name, "aspect")) return SizeOrAspect(db, row, name, f, out);
  else if (TrkIs(name, "offsetActiveIsKeyed")) *out = f >= 0 && db->FindOffsetActiveKey(row, f) >= 0;
  else if (TrkIs(name, "axisLock")) *out = field(TrkF::AxisLocks) & 15;
  else if (TrkIs(name, "axisAdjLock")) *out = AdjustedAxisLocks(db, row);
  else if (TrkIs(name, "pegged")) *out = (field(TrkF::AxisLocks) & 16) != 0;
  else if (TrkIs(name, "errorHpix"))
    *out = DoubleOr(db, 0, A_TRACKER, row, TrkF::Error) * 0.5 * TrkShotImage(db, TrkShotOf(db, row)).width;
  else return false;
  return true;
}

}  // namespace

int TrkOwnerOf(QilI* db, int row) { return RowOr(db, A_OBJ, TrkIntOr(db, -1, A_TRACKER, row, TrkF::Owner)); }

int TrkShotOf(QilI* db, int row) {
  const int o = TrkOwnerOf(db, row);
  return o >= 0 ? RowOr(db, A_SHOT, TrkIntOr(db, -1, A_OBJ, o, ObjF::Shot)) : -1;
}

TrkImage TrkShotImage(QilI* db, int shot) {
  TrkImage image;
  if (shot < 0 || shot >= db->GetSafeCount(A_SHOT)) return image;
  const int w = TrkIntOr(db, 0, A_SHOT, shot, ShotF::SavedWidth);
  const int h = TrkIntOr(db, 0, A_SHOT, shot, ShotF::SavedHeight);
  if (w > 0 && h > 0) {
    image.width = w, image.height = h;
  } else if (ShotImages* images = db->GetShotImages(shot)) {
    int iw = 0, ih = 0;
    images->GetSize(&iw, &ih);
    if (iw > 0 && ih > 0) image.width = iw, image.height = ih;
  }
  const double a = DoubleOr(db, 0, A_SHOT, shot, ShotF::ImageAspect);
  image.aspect = a > 0 ? a : 1;
  return image;
}

TmsRef* QilTrkThing::CodeAttr(const char* name, int at) {
  QilI* db = interp ? interp->scene : nullptr;
  // A row without its fields (a damaged file's) answers only the base's
  // names; the scene's readers expect a whole row.
  if (!db || TrkIntOr(db, -2, A_TRACKER, row, TrkF::Owner) == -2) return QilItemThing::CodeAttr(name, at);
  bool handled = false;
  TmsRef* r = Related(interp, db, row, name, at, &handled);
  if (handled) return r;
  double number = 0;
  if (State(interp, db, row, name, &number)) return NewDoubleThing(interp, at, number);
  if ((r = Position(interp, db, row, name))) {
    r->line = at;
    return r;
  }
  if ((r = TrkFrameAttr(interp, db, row, name, at))) return r;
  return QilItemThing::CodeAttr(name, at);
}
