// A tracker's member functions: tracking one frame, its per-frame 3-D
// record, copies, colour averages, illumination, hand-key spans and the
// planar helpers. A name whose arguments fit none of its forms goes on to
// the base's "Call, but not a function, or no member functions".
#include <cmath>
#include <cstring>

#include "planar/pose/cornermap.h"
#include "planar/pose/planarfit.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/trkthing_pvt.h"
#include "script/values.h"
#include "tracker/handanim.h"

namespace {

constexpr double kRadPerDeg = 0.017453292519943295;

TmsRef* Arg(Tab<TmsRef*>& args, int i) { return i < args.Count() && args[i] ? args[i]->Evaluate() : nullptr; }
bool IsKind(TmsRef* v, int kind) { return v && v->Kind() == kind; }
bool Typed(TmsRef* v, const char* type) { return v && std::strcmp(v->TypeName(), type) == 0; }
double Num(Tab<TmsRef*>& args, int i) {
  TmsRef* v = Arg(args, i);
  return v ? v->ToDouble() : 0;
}

// (s, t) inside the four corners at the frame: bilinear in the records,
// then divided by the blended w for a 3-D tracker.
TmsRef* PlanarInterpolate(Tamsel* interp, QilI* db, int row, int f, const double* st, int at) {
  Vector c[4];
  int is3D = 0;
  db->GetPlanarCorners(row, f, c, &is3D, nullptr);
  const auto blend = [&](double Vector::*m) {
    const double a = c[0].*m + st[0] * (c[1].*m - c[0].*m);
    const double b = c[2].*m + st[0] * (c[3].*m - c[2].*m);
    return a + st[1] * (b - a);
  };
  double p[2] = {blend(&Vector::x), blend(&Vector::y)};
  if (is3D) {
    const double w = blend(&Vector::z);
    if (w == 0) p[0] = p[1] = 0;
    else p[0] /= w, p[1] /= w;
  }
  return NewPointThing(interp, p, at);
}

// The four corners fitted to a rectangle of the aspect seen with the field
// of view; an empty list when they admit no perspective pose.
TmsRef* ConstrainCorners(Tamsel* interp, Tab<TmsRef*>& args, int at) {
  TmsRef* list = Arg(args, 0);
  if (list->ElementCount() != 4) {
    interp->ExecError("First arg must have 4 corners", at);
    return nullptr;
  }
  double corners[8];
  for (int i = 0; i < 4; ++i) {
    TmsRef* e = list->ElementAt(i) ? list->ElementAt(i)->Evaluate() : nullptr;
    if (!Typed(e, "Point") || e->GetComponents(corners + 2 * i) != 2) {
      interp->ExecError("Corner(1st) arg must contain 4 Points", at);
      return nullptr;
    }
  }
  const double fov = Num(args, 1) * kRadPerDeg, aspect = Num(args, 2);
  // A value not above 0 keeps the corners' own (the fit's "keep" is below 0).
  const int ok = PlanarSetFOVAspect(corners, fov > 0 ? fov : -1, aspect > 0 ? aspect : -1, Num(args, 3));
  ListThing* out = NewListThing(interp, at);
  if (ok)
    for (int i = 0; i < 4; ++i) out->InsertElement(i, NewPointThing(interp, corners + 2 * i, at));
  return out;
}

TmsRef* AverageColor(Tamsel* interp, QilI* db, int row, int f, int from3D, int at) {
  double rgb[3] = {0, 0, 0};
  if (f < 0 || TrkShotOf(db, row) < 0 || !db->AverageImageColor(row, f, &rgb[0], &rgb[1], &rgb[2], from3D))
    return nullptr;
  return NewVectorThing(interp, rgb, at);
}

}  // namespace

TmsRef* QilTrkThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  // A worker's call (a cancellable call) reaches the scene on its own thread.
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  QilI* db = interp ? interp->scene : nullptr;
  if (!db || row < 0 || row >= db->GetSafeCount(A_TRACKER) || TrkOwnerOf(db, row) < 0)
    return QilItemThing::Call(name, args, at);
  const int n = args.Count();
  const int f = interp->CurrentFrame();
  TmsRef* a0 = Arg(args, 0);
  auto is = [&](const char* want, int count) { return TrkIs(name, want) && n == count; };
  // The per-frame operations write at the frame: inside the shot only.
  auto inShot = [&]() {
    return QilFrameWritable(interp, TrkShotOf(db, row), db->GetSafeCount(A_TRACKER, row, TrkF::Track), f, at);
  };
  if (is("Run", 0)) {
    if (!inShot()) return nullptr;
    return NewDoubleThing(interp, 0, db->TrackFrame(row, f));
  }
  if (is("RunZWT", 0)) {
    if (TrkIntOr(db, 0, A_TRACKER, row, TrkF::ZeroWeighted) != 0) {
      ++db->zwtUpdateSwitch;
      db->UpdateZWT(row);
      --db->zwtUpdateSwitch;
    }
    return nullptr;
  }
  if (is("MClear", 0)) {
    if (const int k = db->GetSafeCount(A_TRACKER, row, TrkF::PerFramePos); k > 0)
      db->Delete(k, A_TRACKER, row, TrkF::PerFramePos, 0);
    return nullptr;
  }
  if (is("MCalc", 0)) return db->SmoothTrackerFramePos(row), nullptr;
  if (is("BakeOutOffset", 0)) {
    if (!db->RefuseLocked(row)) db->BakeOffsetIntoKeys(row);
    return nullptr;
  }
  if (is("Clone", 0)) {
    const int copy = db->CloneTracker(row, "Clone", true);
    return copy >= 0 ? new QilTrkThing(interp, at, copy) : nullptr;
  }
  if (is("AvgImgColor", 0)) return AverageColor(interp, db, row, f, 0, at);
  if (is("AvgImgColor3D", 0)) return AverageColor(interp, db, row, f, 1, at);
  if (TrkIs(name, "ClearIllumination")) {
    if (!db->RefuseLocked(row)) db->DeleteIlluminationKeys(row);
    return nullptr;
  }
  if (is("CalculatePlanarGridCounts", 0)) {
    if (f >= 0 && !db->RefuseLocked(row)) db->UpdatePlanarGrid(row, f);
    return nullptr;
  }
  if ((is("SetPlanarKey", 1) || is("SetPlanarSearch", 1)) && IsKind(a0, kTmsPoint)) {
    double p[2] = {0, 0};
    a0->GetComponents(p);
    if (inShot() && !db->RefuseLocked(row)) db->MovePlanarTo(row, f, p[0], p[1], TrkIs(name, "SetPlanarSearch"));
    return nullptr;
  }
  if (is("PlanarInterpolate", 1) && IsKind(a0, kTmsPoint)) {
    double st[2] = {0, 0};
    a0->GetComponents(st);
    return PlanarInterpolate(interp, db, row, f < 0 ? 0 : f, st, at);
  }
  if (is("HandInterpolate", 1) && IsKind(a0, kTmsNumber)) {
    if (inShot()) InterpolateKeys(db, row, f, TmsToInt(a0->ToDouble()));
    return nullptr;
  }
  if (is("SpinPlanarCCW", 0) || is("SpinPlanarCW", 0) || is("SpinPlanarRev", 0)) {
    // The corner relabelling checks no lock itself.
    if (db->RefuseLocked(row)) return nullptr;
    if (TrkIs(name, "SpinPlanarCW")) {
      db->RotatePlanarCorners(row, 1);
    } else {
      db->RotatePlanarCorners(row, 0);
      if (TrkIs(name, "SpinPlanarRev")) db->RotatePlanarCorners(row, 0);  // half a turn
    }
    return nullptr;
  }
  if (is("CombineFrom", 1) && Typed(a0, "QilTrk")) {
    const int source = static_cast<QilItemThing*>(a0)->row;
    if (!interp->CheckRow(A_TRACKER, source, at)) return nullptr;
    // Merging a tracker into itself would read the track it is rewriting.
    if (source == row) {
      interp->ExecError("a tracker cannot be combined with itself", at);
      return nullptr;
    }
    db->CombineTrackers(source, row);
    return nullptr;
  }
  if (is("ConstrainCorners", 4) && Typed(a0, "List")) return ConstrainCorners(interp, args, at);
  return QilItemThing::Call(name, args, at);
}
