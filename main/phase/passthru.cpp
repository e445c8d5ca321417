// PassThruPhase: the live scene passed through, and the phase-less solve.
#include "phase/passthru.h"

#include <new>

#include "core/base/alloc.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "scene/stereopair.h"
#include "solver/crank.h"

namespace {

// Carries the writes of a phase into the live scene, with only light work on the way: unpacking
// references, merging bits, narrowing to float or creating a list that is not there yet. Run works
// in the other direction: it hands this phase to a Crank as its view of the scene and starts the
// solve. No method keeps a copy of what it wrote, so the scene is the only state. Object and
// tracker references are dereferenced at once and must not be null.
constexpr int kAllKeys = 8;  // key deletion mode: every key

// The type query comes first so that a setting the scene does not hold reads as 0, that is, as
// switched off.
int Setting(QilScene* s, int field) {
  return s->GetSafeType(A_SCENE, field) ? s->GetInt(A_SCENE, field) : 0;
}

QilI* Qi(QilScene* s) { return static_cast<SceneAccess*>(s)->Qil(); }

}  // namespace

// Never returns null: a failed allocation gives null instead of throwing, OutOfMemory is called,
// and the loop tries again. The caller owns the result.
PassThruPhase* CreatePassThruPhase(QilScene* scene) {
  for (;;) {
    if (auto* p = new (std::nothrow) PassThruPhase(scene)) return p;
    OutOfMemory();
  }
}

void PassThruPhase::GetTitle(Str* out) { out->Set("PassThruKind"); }
void PassThruPhase::GetName(Str* out) { out->Set("Overall Scene"); }
void PassThruPhase::GetDescription(Str* out) { out->Set("Access to 'Regular' Scene"); }

int PassThruPhase::Run() {
  QilI* qi = Qi(scene);
  Crank crank;
  // Setup gets the address of the stop flag, not its value, so a stop requested while the solve
  // runs can still be noticed.
  crank.Setup(this, &qi->solveStop);
  // A failed setup ends here with 0, before Solve is entered. The Crank is a local, so both
  // returns release it.
  if (crank.setupFailed) return 0;
  return crank.Solve();
}

// Steps 5 and 6 are decided by the scene; the rest by number alone, so step 4 or 99 is wanted and
// step 100 is not. The second argument plays no part.
int PassThruPhase::WantsSolveStep(int step, int) {
  if (step == 5) return Setting(scene, ScnF::RunTextures) != 0;
  if (step == 6) return Qi(scene)->solveAutoRun != 0;
  return step < 100;
}

// --- writes: straight into the live scene ---

void PassThruPhase::SetSolvedPose(const ObjRef* o, int f, const Transform* pose, int state,
                                  int keyFlags) {
  // The pose, its state and its key flags travel as one key, so they reach the solved path in a
  // single call.
  const OldTransformKey key{*pose, state, keyFlags};
  scene->SetObjPose(*o, f, &key, kPathSolved);
}
void PassThruPhase::SetPose(const ObjRef* o, int f, const HexKey* pose, int which) {
  scene->SetObjPathKey(*o, f, pose, which);
}
// The leading :: selects the free function. Without it the name would resolve to this member,
// which takes only the mode.
void PassThruPhase::ResetSolution(int mode) { ::ResetSolution(Qi(scene), mode); }
void PassThruPhase::SetShotRate(int shot, double v) { scene->SetDouble(v, A_SHOT, shot, ShotF::Rate); }
void PassThruPhase::SetBiasTime(int shot, double v) {
  scene->SetDouble(v, A_SHOT, shot, ShotF::BiasTime);
}
void PassThruPhase::SetSolveBegin(const ObjRef* o, int v) {
  scene->SetInt(v, A_OBJ, o->row, ObjF::SolveBegin);
}
void PassThruPhase::SetSolveEnd(const ObjRef* o, int v) {
  scene->SetInt(v, A_OBJ, o->row, ObjF::SolveEnd);
}
void PassThruPhase::SetRMSError(const ObjRef* o, double v) {
  scene->SetDouble(v, A_OBJ, o->row, ObjF::RmsErr);
}
// The accessor picks the path by source: seed, solved else seed, as
// displayed, or solved.
void PassThruPhase::SetPathKey(const ObjRef* o, int f, const HexKey* key, int source) {
  scene->SetObjPathKey(*o, f, key, source);
}
void PassThruPhase::SetSolvedFOVKey(const ObjRef* o, int f, int state, double fov) {
  scene->SetObjSolvedFOV(*o, f, state, fov);
}
void PassThruPhase::SetSolvedFOVFlag(const ObjRef* o, int f, int keyType) {
  scene->SetObjSolvedFOVKeyType(*o, f, keyType);
}
void PassThruPhase::ClearSolvedPath(const ObjRef* o) { scene->ClearObjSolvedPath(*o); }
void PassThruPhase::ClearSolvedFOV(const ObjRef* o) { scene->ClearObjSolvedFOV(*o); }
void PassThruPhase::SetQuadratic(const ObjRef* o, double v) {
  scene->SetDouble(v, A_OBJ, o->row, ObjF::Distortion);
}
void PassThruPhase::SetCubic(const ObjRef* o, double v) { scene->SetDouble(v, A_OBJ, o->row, ObjF::Cubic); }
void PassThruPhase::SetQuartic(const ObjRef* o, double v) {
  scene->SetDouble(v, A_OBJ, o->row, ObjF::Quartic);
}
void PassThruPhase::SetLensCenter(const ObjRef* o, double x, double y) {
  // Both coordinates go in as one point, so no write leaves a new x beside an old y.
  const Point c{x, y};
  scene->Set(DT_POINT, &c, sizeof c, A_OBJ, o->row, ObjF::LensCenter);
}
void PassThruPhase::SetEccentricity(const ObjRef* o, double v) {
  scene->SetDouble(v, A_OBJ, o->row, ObjF::Eccentricity);
}
void PassThruPhase::SetZoomSquashFOV(const ObjRef* o, double v) {
  scene->SetDouble(v, A_OBJ, o->row, ObjF::ZoomSquashFov);
}
void PassThruPhase::SetZoomSquashSlope(const ObjRef* o, double v) {
  scene->SetDouble(v, A_OBJ, o->row, ObjF::ZoomSquashSlope);
}
void PassThruPhase::SetSolvedRolling(const ObjRef* o, double v) {
  scene->SetDouble(v, A_OBJ, o->row, ObjF::SolvedRolling);
}
// An emptied channel reads its list default, the type's neutral value.
void PassThruPhase::MakeAdvLensParamChannel(int i, const ObjRef* o) {
  // The mode asks for every key, so the 0 in the frame position does not limit the deletion to
  // frame 0.
  scene->DeleteObjAdvLensParamKeys(i, *o, 0, kAllKeys);
}
void PassThruPhase::SetAdvLensParamKey(int i, const ObjRef* o, int f, double v) {
  scene->SetObjAdvLensParamKey(i, *o, f, v);
}
void PassThruPhase::MakeAnamorphicDistanceChannel(const ObjRef* o) {
  scene->DeleteObjAnamorphicDistanceKeys(*o, 0, kAllKeys);
}
void PassThruPhase::SetAnamorphicDistanceKey(const ObjRef* o, int f, double v) {
  scene->SetObjAnamorphicDistanceKey(*o, f, v);
}
void PassThruPhase::SetSelected(const int* t, bool on) { scene->SetSelected(*t, on ? 1 : 0); }
void PassThruPhase::ClearSelection() { scene->DeselectAll(); }
void PassThruPhase::SetAxisLocks(const int* t, int bits) {
  // Only the low four bits belong to the locks; the higher bits of the field are kept. With 0x35
  // stored and 0x1A passed, 0xA is taken from the argument and 0x30 from the old value, giving
  // 0x3A.
  const int old = scene->GetInt(A_TRACKER, *t, TrkF::AxisLocks);
  scene->SetInt((bits & 0xf) | (old & ~0xf), A_TRACKER, *t, TrkF::AxisLocks);
}
void PassThruPhase::SetLockPos(const int* t, const Vector* pos) {
  scene->Set(DT_VECTOR, pos, sizeof *pos, A_TRACKER, *t, TrkF::LockPos);
}
void PassThruPhase::SetOpposite(const int* t, const int* other) {
  // The other tracker is stored by its row number, read through the pointer, so it cannot be null
  // to mean "none".
  scene->SetInt(*other, A_TRACKER, *t, TrkF::Opposite);
}
void PassThruPhase::SetSolvedPos3D(const int* t, const Vector* pos, int state) {
  // Position and state are separate fields; they are written together here so that the state
  // describes the position beside it.
  scene->Set(DT_VECTOR, pos, sizeof *pos, A_TRACKER, *t, TrkF::SolvedPos);
  scene->SetInt(state, A_TRACKER, *t, TrkF::SolveState);
}
void PassThruPhase::SetFramePos3D(const int* t, int f, const Vector* pos, int flags) {
  // The per-frame list is made on the first write to a tracker, because the keyed write below
  // needs a list to go into. Later calls find it and keep the keys already there.
  if (scene->GetSafeType(A_TRACKER, *t, TrkF::PerFramePos) != DT_LIS) {
    const IndividKey none{0, 0, 0, 0};
    scene->NewList(DT_INDIVIDKEY, &none, sizeof none, A_TRACKER, *t, TrkF::PerFramePos);
  }
  // The key stores floats, so the double coordinates lose precision here; a position read back may
  // differ slightly from the one passed in.
  const IndividKey key{flags, static_cast<float>(pos->x), static_cast<float>(pos->y),
                       static_cast<float>(pos->z)};
  scene->Set(DT_INDIVIDKEY, &key, sizeof key, A_TRACKER, *t, TrkF::PerFramePos, f);
}
void PassThruPhase::ClearFramePos3D(const int* t) {
  // A tracker that never had per-frame positions is left as it is: no list is created just to be
  // emptied.
  if (scene->GetSafeType(A_TRACKER, *t, TrkF::PerFramePos) != DT_LIS) return;
  const int n = scene->GetCount(A_TRACKER, *t, TrkF::PerFramePos);
  // Removes all n entries starting at index 0; an empty list gets no delete call.
  if (n > 0) scene->Delete(n, A_TRACKER, *t, TrkF::PerFramePos, 0);
}
void PassThruPhase::SetTrackerError(const int* t, double v) {
  scene->SetDouble(v, A_TRACKER, *t, TrkF::Error);
}
void PassThruPhase::SetWantFar(const int* t, int v) { scene->SetInt(v, A_TRACKER, *t, TrkF::FarRequest); }
void PassThruPhase::SetGotFar(const int* t, int v) { scene->SetInt(v, A_TRACKER, *t, TrkF::IsFar); }
void PassThruPhase::SetZWT(const int* t, int v) { scene->SetInt(v, A_TRACKER, *t, TrkF::ZeroWeighted); }
// The argument is a factor applied to the weight keys, not a weight to store.
void PassThruPhase::SetWeightKeys(const int* t, double factor) { scene->ScaleWeightKeys(*t, factor); }
// One key, at frame 0.
void PassThruPhase::SetShotStereoParamKey(int axis, int shot, double v) {
  scene->SetShotStereoParamConstant(axis, shot, v);
}
void PassThruPhase::InterpolatePath(const ObjRef* o, int which, int flag) {
  scene->InterpolateObjPath(*o, which, flag);
}
void PassThruPhase::InterpolateFOV(const ObjRef* o) { scene->InterpolateObjFOV(*o, 0, 1); }
void PassThruPhase::UpdateObjectZWTs(const ObjRef* o) { scene->UpdateObjectZWTs(*o); }
void PassThruPhase::SmoothTrackerFramePos(const int* t) { scene->SmoothTrackerFramePos(*t); }
void PassThruPhase::DeriveStereoPartner(int shot, int first, int last, int direction, int store,
                                        int mode) {
  UpdateStereoPair(Qi(scene), shot, first, last, direction, store, mode);
}
