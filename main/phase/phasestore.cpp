// StorePhaseResults: the regular scene made to hold what a phase presents
// (normally the root phase after its run). Every value is compared first
// and written only when it differs, NaN counting as different, so an
// unchanged scene gets no undo records.
#include <cmath>
#include <cstring>
#include <vector>

#include "phase/basephase.h"
#include "phase/leafphase.h"
#include "phase/phasegraph.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shotaxs.h"

namespace {

// A NaN from the phase is thus written on every store, while 0.0 and -0.0 count as equal and cause
// no write.
bool Differs(double a, double b) { return !(a == b); }
bool Differs(const Vector& a, const Vector& b) {
  return Differs(a.x, b.x) || Differs(a.y, b.y) || Differs(a.z, b.z);
}

// Keeps both sides of the comparison: p gives what the phase presents, and leaf answers the same
// getters from the scene. The scene and phase pointers are borrowed and must outlive the object.
class Storer {
 public:
  Storer(QilScene* s, Phase* p) : s(s), p(p), leaf(s) {}

  // Gives 0 when the cell is missing or holds another type, so callers need no type check of their
  // own.
  int Int(int table, int row, int field) {
    return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : 0;
  }
  double Dbl(int table, int row, int field) {
    return s->GetSafeType(table, row, field) == DT_DBL ? s->GetDouble(table, row, field) : 0;
  }
  // Writes v when it differs from `have`, the value the scene presents
  // (a missing field reads as its default, and stays missing when the
  // phase presents that default too).
  void SetInt(int table, int row, int field, int v, int have) {
    if (v != have) s->SetInt(v, table, row, field);
  }
  void SetDbl(int table, int row, int field, double v, double have) {
    if (Differs(v, have)) s->SetDouble(v, table, row, field);
  }
  void Shots();
  void Objects();
  void Trackers();

 private:
  void StereoAxis(int shot, int axis, int first, int last);
  void Lens(const ObjRef& o);
  void AdvLensParam(const ObjRef& o, int k, double def);
  void Path(const ObjRef& o, int first, int last);
  void Fov(const ObjRef& o, int first, int last);
  void Weight(int t, int first, int last);
  void FramePositions(int t);

  QilScene* s;
  Phase* p;
  LeafPhase leaf;  // the scene as it stands
};

void Storer::Shots() {
  for (int shot = 0, n = s->GetSafeCount(A_SHOT); shot < n; ++shot) {
    SetDbl(A_SHOT, shot, ShotF::Rate, p->GetShotRate(shot), leaf.GetShotRate(shot));
    SetDbl(A_SHOT, shot, ShotF::BiasTime, p->GetBiasTime(shot), leaf.GetBiasTime(shot));
    const int first = p->GetShotStart(shot), last = p->GetShotStop(shot);
    for (int a = 0; a < 6; ++a) StereoAxis(shot, a, first, last);
  }
}

// Makes the scene's keys follow the phase's over the shot: a frame where the phase has no key
// loses the scene's key, and a frame where it has one is compared by value.
void Storer::StereoAxis(int shot, int a, int first, int last) {
  for (int f = first; f <= last; ++f) {
    if (p->FindShotStereoParamKey(a, shot, f) < 0) {
      if (s->FindShotStereoParamKey(a, shot, f) >= 0) s->DeleteShotStereoParamKeys(a, shot, f, 0);
      continue;
    }
    const double v = p->GetShotStereoParamAt(a, shot, f);
    // The test is on the value the scene gives at f, not on whether it has a key there, so no key
    // is added where the value already agrees.
    if (Differs(s->GetShotStereoParam(a, shot, f), v)) s->SetShotStereoParamKey(a, shot, f, v);
  }
  // Runs after the loop, so it sees the scene with the surplus keys gone. It also covers an axis
  // without any keys, whose value the loop never compares.
  const double v = p->GetShotStereoParamAt(a, shot, first);
  if (Differs(s->GetShotStereoParam(a, shot, first), v)) s->SetShotStereoParamKey(a, shot, first, v);
}

void Storer::Objects() {
  for (int row = 0, n = s->GetSafeCount(A_OBJ); row < n; ++row) {
    const ObjRef o{row};
    const int shot = Int(A_OBJ, row, ObjF::Shot);
    const int first = p->GetShotStart(shot), last = p->GetShotStop(shot);
    SetInt(A_OBJ, row, ObjF::SolveBegin, p->GetSolveBegin(&o), leaf.GetSolveBegin(&o));
    SetInt(A_OBJ, row, ObjF::SolveEnd, p->GetSolveEnd(&o), leaf.GetSolveEnd(&o));
    SetDbl(A_OBJ, row, ObjF::RmsErr, p->GetRMSError(&o), leaf.GetRMSError(&o));
    SetInt(A_OBJ, row, ObjF::LensMode, p->GetLensMode(&o), leaf.GetLensMode(&o));
    Lens(o);
    SetDbl(A_OBJ, row, ObjF::SolvedRolling, p->GetSolvedRolling(&o), leaf.GetSolvedRolling(&o));
    Path(o, first, last);
    // Field of view is stored just for an object that is its own host: row 3 with host 1 is passed
    // over.
    if (Int(A_OBJ, row, ObjF::Host) == row) Fov(o, first, last);
  }
}

// Type 1 keeps its coefficients in named fields, which are copied one by one. Types 2 to 12 keep
// numbered parameters, each handled as a key list by AdvLensParam.
void Storer::Lens(const ObjRef& o) {
  const int t = p->GetAdvLensType(&o);
  if (t == 1) {
    const int bits = Int(A_OBJ, o.row, ObjF::CalcBits);
    // Bit 0x100 comes from the phase and the other bits stay as the scene has them: 0x103 with the
    // phase's bit clear becomes 0x003.
    SetInt(A_OBJ, o.row, ObjF::CalcBits, (bits & ~0x100) | (p->GetCalcBits(&o) & 0x100), bits);
    SetDbl(A_OBJ, o.row, ObjF::Distortion, p->GetQuadratic(&o), leaf.GetQuadratic(&o));
    SetDbl(A_OBJ, o.row, ObjF::Cubic, p->GetCubic(&o), leaf.GetCubic(&o));
    SetDbl(A_OBJ, o.row, ObjF::Quartic, p->GetQuartic(&o), leaf.GetQuartic(&o));
    const Point c = p->GetLensCenter(&o), had = leaf.GetLensCenter(&o);
    if (Differs(c.x, had.x) || Differs(c.y, had.y)) s->Set(DT_POINT, &c, sizeof c, A_OBJ, o.row, ObjF::LensCenter);
    SetDbl(A_OBJ, o.row, ObjF::Eccentricity, p->GetEccentricity(&o), leaf.GetEccentricity(&o));
    SetDbl(A_OBJ, o.row, ObjF::ZoomSquashFov, p->GetZoomSquashFOV(&o), leaf.GetZoomSquashFOV(&o));
    SetDbl(A_OBJ, o.row, ObjF::ZoomSquashSlope, p->GetZoomSquashSlope(&o), leaf.GetZoomSquashSlope(&o));
    return;
  }
  if (t < 2 || t > 12) return;  // a type the lens table does not know: nothing to copy
  for (int k = 0, n = AdvLensParamCount(t); k < n; ++k) {
    const int mode = p->GetAdvLensParamMode(k, &o);
    // A parameter whose mode lies outside 1 to 3 keeps what the scene has.
    if (mode >= 1 && mode <= 3) AdvLensParam(o, k, BasePhase::AdvLensDefault(t, k));
  }
}

// The parameter's keys as the phase presents them, with key type 1; the
// scene's list is rebuilt only when its keys differ.
void Storer::AdvLensParam(const ObjRef& o, int k, double def) {
  std::vector<GenKey> want;
  for (int j = 0, n = p->AdvLensParamKeyCount(k, &o); j < n; ++j) {
    const int f = p->GetAdvLensParamKeyFrame(k, &o, j);
    want.push_back(GenKey{p->GetAdvLensParamAt(k, &o, f), 0, 0, f, 1});
  }
  const int field = ObjF::AdvLensParamFirst + k;
  if (s->GetSafeType(A_OBJ, o.row, field) == DT_LIS) {
    GenKeyChan chan;
    chan.Attach(s, 1, A_OBJ, o.row, field);
    // The list's default element is compared too: two lists without keys still differ when their
    // defaults do, and the list is then rebuilt.
    GenKey d{};
    s->GetDefault(DT_GENKEY, &d, sizeof d, A_OBJ, o.row, field);
    bool same = chan.KeyCount() == static_cast<int>(want.size()) && !Differs(d.x, def);
    for (int j = 0; same && j < chan.KeyCount(); ++j)
      same = chan.Keys()[j].frame == want[j].frame && !Differs(chan.Keys()[j].x, want[j].x) &&
             chan.Keys()[j].keyType == 1;
    if (same) return;
  }
  // The default element takes def as its value, the same one the test above looks for, so a second
  // store finds nothing to rebuild.
  const GenKey d{def, 0, 0, -1, 1};
  s->NewList(DT_GENKEY, &d, sizeof d, A_OBJ, o.row, field);
  for (size_t j = 0; j < want.size(); ++j) s->Set(DT_GENKEY, &want[j], sizeof want[j], A_OBJ, o.row, field, j);
}

// State and key types must match exactly. Position and angles go through Differs, so a NaN in
// either key makes the two unequal.
bool KeyDiffers(const HexKey& a, const HexKey& b) {
  return a.state != b.state || a.keyTypes != b.keyTypes || Differs(a.x, b.x) || Differs(a.y, b.y) ||
         Differs(a.z, b.z) || Differs(a.tilt, b.tilt) || Differs(a.pan, b.pan) || Differs(a.roll, b.roll);
}

void Storer::Path(const ObjRef& o, int first, int last) {
  if (s->GetSafeType(A_OBJ, o.row, ObjF::SolvedPath) != DT_LIS) return;
  bool wrote = false;
  // The frame is also the index in the list, so frames before 0 have no place in it and are left
  // out.
  for (int f = std::max(first, 0); f <= last; ++f) {
    HexKey want{}, have{};
    p->GetPathKey(&o, f, &want, kPathSolved);
    // Counted again on each turn, because the Set below can write past the end and lengthen the
    // list.
    const int n = s->GetCount(A_OBJ, o.row, ObjF::SolvedPath);
    // Past the end, the last key stands in for the frame. With 10 keys, frame 12 is compared with
    // key 9, so a path that merely holds its last pose does not lengthen the list.
    if (n > 0) s->Get(DT_HEXKEY, &have, sizeof have, A_OBJ, o.row, ObjF::SolvedPath, f < n ? f : n - 1);
    if (n > 0 && f < n && !KeyDiffers(want, have)) continue;
    if (n > 0 && f >= n && !KeyDiffers(want, have)) continue;
    s->Set(DT_HEXKEY, &want, sizeof want, A_OBJ, o.row, ObjF::SolvedPath, f);
    wrote = true;
  }
  // Interpolation runs once, after the last key is in, and is left out when no key changed.
  if (wrote) s->InterpolateObjPath(o, 0, 0);
}

void Storer::Fov(const ObjRef& o, int first, int last) {
  if (s->GetSafeType(A_OBJ, o.row, ObjF::SolvedFov) != DT_LIS) return;
  bool wrote = false;
  for (int f = std::max(first, 0); f <= last; ++f) {
    double want = 0;
    const int state = p->GetSolvedFOVKey(&o, f, &want);
    const int type = p->GetSolvedFOVFlag(&o, f);
    double had = 0;
    const int hadState = leaf.GetSolvedFOVKey(&o, f, &had);
    if (!Differs(had, want) && hadState == state && leaf.GetSolvedFOVFlag(&o, f) == type) continue;
    // Value, state and flag are stored as one key, so a difference in any of the three writes them
    // all.
    const FOVKey k{want, state, type};
    s->Set(DT_FOVKEY, &k, sizeof k, A_OBJ, o.row, ObjF::SolvedFov, f);
    wrote = true;
  }
  if (wrote) s->InterpolateObjFOV(o, 0, 0);
}

void Storer::Trackers() {
  // Only trackers of the active object can end up selected. A tracker of another object that is
  // selected in the scene sets `changed` and loses its selection.
  const int current = static_cast<SceneAccess*>(s)->Qil()->activeObject.row;
  // Filled during the loop and applied after it, so each tracker's selection is still read from
  // the scene as it was.
  std::vector<int> select;
  bool changed = false;
  for (int t = 0, n = s->GetSafeCount(A_TRACKER); t < n; ++t) {
    const int owner = Int(A_TRACKER, t, TrkF::Owner);
    const bool sceneSelected = Int(A_TRACKER, t, TrkF::Selected) != 0;
    if (owner == current && p->IsSelected(&t)) {
      select.push_back(t);
      changed |= !sceneSelected;
    } else if (sceneSelected) {
      changed = true;
    }
    const int locks = Int(A_TRACKER, t, TrkF::AxisLocks);
    // The low four bits come from the phase and the rest are kept: locks 0x35 with phase bits 0x2
    // become 0x32.
    SetInt(A_TRACKER, t, TrkF::AxisLocks, (locks & ~0xF) | (p->GetAxisLocks(&t) & 0xF), locks);
    const Vector lock = p->GetLockPos(&t);
    if (Differs(lock, leaf.GetLockPos(&t))) s->Set(DT_VECTOR, &lock, sizeof lock, A_TRACKER, t, TrkF::LockPos);
    SetInt(A_TRACKER, t, TrkF::Opposite, p->GetOpposite(&t), leaf.GetOpposite(&t));
    SetDbl(A_TRACKER, t, TrkF::Dist, p->GetTrackerDist(&t), leaf.GetTrackerDist(&t));
    const Vector pos = p->GetSolvedPos3D(&t);
    const int state = p->IsSolved(&t);
    // Position and solve state are written as a pair as soon as either differs.
    if (Differs(leaf.GetSolvedPos3D(&t), pos) || leaf.IsSolved(&t) != state) {
      s->Set(DT_VECTOR, &pos, sizeof pos, A_TRACKER, t, TrkF::SolvedPos);
      s->SetInt(state, A_TRACKER, t, TrkF::SolveState);
    }
    SetDbl(A_TRACKER, t, TrkF::Error, p->GetTrackerError(&t), leaf.GetTrackerError(&t));
    SetInt(A_TRACKER, t, TrkF::IsSeed, p->IsSeed(&t), leaf.IsSeed(&t));
    // Read again because the write above may have changed the low four bits; building on the older
    // `locks` would undo it. This step replaces just the bit of value 16, set when the phase
    // returns any lock bits.
    const int bits = Int(A_TRACKER, t, TrkF::AxisLocks);
    SetInt(A_TRACKER, t, TrkF::AxisLocks, (bits & ~16) | (p->GetTrackerLockBits(&t) ? 16 : 0), bits);
    SetInt(A_TRACKER, t, TrkF::Polarity, p->GetPolarity(&t), leaf.GetPolarity(&t));
    SetInt(A_TRACKER, t, TrkF::ZeroWeighted, p->IsZWT(&t), leaf.IsZWT(&t));
    SetInt(A_TRACKER, t, TrkF::FarRequest, p->GetWantFar(&t), leaf.GetWantFar(&t));
    SetInt(A_TRACKER, t, TrkF::IsFar, p->GetGotFar(&t), leaf.GetGotFar(&t));
    const int shot = Int(A_OBJ, owner, ObjF::Shot);
    // The frame range is that of the shot the tracker's owner is on, as the phase presents it.
    Weight(t, p->GetShotStart(shot), p->GetShotStop(shot));
    FramePositions(t);
  }
  if (!changed) return;
  // The selection is rebuilt from nothing, so trackers that were dropped need no step of their
  // own. When the set is unchanged this is not reached.
  s->DeselectAll();
  for (int t : select) s->SetSelected(t, 1);
}

void Storer::Weight(int t, int first, int last) {
  if (s->GetSafeType(A_TRACKER, t, TrkF::Weight) == DT_LIS) {
    for (int f = first; f <= last; ++f) {
      GenKeyChan chan;
      chan.Attach(s, 1, A_TRACKER, t, TrkF::Weight);
      const int k = chan.FindKey(f);
      // Only frames where the scene already has a key are updated; this loop neither adds keys nor
      // removes them.
      if (k < 0) continue;
      const double v = p->GetTrackerWeightAt(&t, f);
      if (Differs(chan.Keys()[k].x, v)) chan.SetKey1(f, v);
    }
  }
  // The first frame is checked in either case. This covers a weight that is not a key list, and a
  // list with no key on that frame.
  const double v = p->GetTrackerWeightAt(&t, first);
  if (Differs(s->GetWeight(t, first), v)) s->SetWeightKey(t, first, v);
}

void Storer::FramePositions(int t) {
  const int n = p->FramePos3DCount(&t);
  const bool list = s->GetSafeType(A_TRACKER, t, TrkF::PerFramePos) == DT_LIS;
  const int have = list ? s->GetCount(A_TRACKER, t, TrkF::PerFramePos) : 0;
  // A list that is too long is emptied, not trimmed: with 5 positions held and 3 wanted, all 5 are
  // deleted and 3 written. With none wanted, the work ends after the deletion.
  if (n == 0 || have > n) {
    if (have > 0) s->Delete(have, A_TRACKER, t, TrkF::PerFramePos, 0);
    if (n == 0) return;
  }
  if (!list) {
    const IndividKey none{0, 0, 0, 0};
    s->NewList(DT_INDIVIDKEY, &none, sizeof none, A_TRACKER, t, TrkF::PerFramePos);
  }
  // Counted after the deletion and the making of the list. Positions below this count are compared
  // first, and those from it on are written without a comparison.
  const int now = s->GetCount(A_TRACKER, t, TrkF::PerFramePos);
  for (int k = 0; k < n; ++k) {
    Vector v{0, 0, 0};
    const int flags = p->GetFramePos3D(&t, k, &v);
    // Narrowed to float before the comparison, as the scene stores floats. Compared as a double, a
    // value such as 0.1 would differ from its stored form on every store.
    const IndividKey want{flags, static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
    if (k < now) {
      IndividKey old;
      s->Get(DT_INDIVIDKEY, &old, sizeof old, A_TRACKER, t, TrkF::PerFramePos, k);
      if (old.flags == want.flags && !Differs(old.x, want.x) && !Differs(old.y, want.y) &&
          !Differs(old.z, want.z))
        continue;
    }
    s->Set(DT_INDIVIDKEY, &want, sizeof want, A_TRACKER, t, TrkF::PerFramePos, k);
  }
}

}  // namespace

void StorePhaseResults(QilScene* scene, Phase* phase) {
  Storer s(scene, phase);
  s.Shots();
  s.Objects();
  s.Trackers();
}
