// The zero-weighted tracker update and the per-frame position smoothing of
// every phase that may write: each read and write goes through the phase's
// own slots, so a phase refreshes its stored results and a pass-through
// phase the scene's tracker records.
#include <algorithm>

#include "phase/basephase.h"
#include "phase/passthru.h"
#include "scene/qili.h"
#include "scene/types/fields.h"
#include "tracker/access/trackeraxs.h"
#include "tracker/zwtupdate.h"

namespace {

// Adapts a phase to the interface the update works on. The update passes tracker rows and object
// references by value, while the phase's slots take pointers, so each override passes the address
// of its own parameter. That address is good only until the call returns.
class PhaseZwtAccess : public ZwtAccess {
 public:
  explicit PhaseZwtAccess(Phase* p) : p(p) {}
  QilScene* Scene() override { return p->scene; }
  bool HasPath(ObjRef o) override { return p->HasPath(&o, true); }
  int GetTrackerPos2D(int t, int f, double* u, double* v) override { return p->GetTrackerPos2D(&t, f, u, v); }
  bool GetPoseSolvedElseSeed(ObjRef o, int f, Transform* out) override {
    return p->GetPoseSolvedElseSeed(&o, f, out, nullptr) != 0;
  }
  double GetFOV(ObjRef camera, int f) override {
    // Starts at 0 so that a phase that writes no value yields 0 instead of an indeterminate
    // number.
    double fov = 0;
    p->GetFOV(&camera, f, &fov);
    return fov;
  }
  void GetLensAt(ObjRef camera, int f, LensParams* out) override { p->GetLensAt(&camera, f, out); }
  bool HasWeightKeys(int t) override { return p->HasWeightKeys(&t); }
  double GetTrackerWeightAt(int t, int f) override { return p->GetTrackerWeightAt(&t, f); }
  // A single key is a constant: one key gives false, two give true.
  bool AnamorphicDistanceAnimated(ObjRef camera) override { return p->AnamorphicDistanceKeyCount(&camera) > 1; }
  double GetAnamorphicDistanceAt(ObjRef camera, int f) override { return p->GetAnamorphicDistanceAt(&camera, f); }
  int GetWantFar(int t) override { return p->GetWantFar(&t); }
  double GetWorldSize(ObjRef o) override { return p->GetWorldSize(&o); }
  int GetAxisLocks(int t) override { return p->GetAxisLocks(&t); }
  Vector GetLockPos(int t) override { return p->GetLockPos(&t); }
  int GetLink(int t) override { return p->GetOpposite(&t); }
  // Only a result of exactly 1 counts as solved; another nonzero state does not.
  bool IsSolved(int t) override { return p->IsSolved(&t) == 1; }
  Vector GetSolvedPos3D(int t) override { return p->GetSolvedPos3D(&t); }
  void SetSolvedPos3D(int t, const Vector& pos, int state) override { p->SetSolvedPos3D(&t, &pos, state); }
  void SetTrackerError(int t, double error) override { p->SetTrackerError(&t, error); }
  void SetGotFar(int t, int gotFar) override { p->SetGotFar(&t, gotFar); }

 private:
  // Borrowed, never deleted here; the phase must outlive the adapter.
  Phase* p;
};

// The dispatch by stereo opposite and VR mode is the update's own, so the
// three entry points share it.
void UpdateThrough(Phase* phase, int t) {
  // The adapter lives on the stack for this one update. The call below reaches the free UpdateZWT,
  // which an unqualified call inside the member functions of that name would not find.
  PhaseZwtAccess access(phase);
  UpdateZWT(&access, t);
}

void SmoothThrough(Phase* phase, int t) {
  const int n = phase->FramePos3DCount(&t);
  if (n == 0) return;
  QilScene* s = phase->scene;
  const int shot = s->GetInt(A_OBJ, s->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot);
  const int first = phase->GetShotStart(shot);
  // One past the last frame to smooth: the shot's stop is inclusive, hence the + 1, and the stored
  // count caps it. With a stop of 99, 80 stored positions give 80 and 200 give 100.
  const int end = std::min(n, phase->GetShotStop(shot) + 1);
  SmoothFramePositions(
      first, end,
      [&](int g, double p[3]) {
        Vector v{0, 0, 0};
        const int state = phase->GetFramePos3D(&t, g, &v);
        p[0] = v.x, p[1] = v.y, p[2] = v.z;
        return state;
      },
      [&](int g, const double p[3]) {
        const Vector v{p[0], p[1], p[2]};
        // A smoothed position is stored with state 1, whatever state was read for that frame.
        phase->SetFramePos3D(&t, g, &v, 1);
      });
}

}  // namespace

void BasePhase::UpdateZWT(const int* t) { UpdateThrough(this, *t); }
void BasePhase::UpdateZWT360(const int* t) { UpdateThrough(this, *t); }
// The second pointer is never read, so the result depends on the first tracker alone.
void BasePhase::UpdateZWTStereo(const int* t, const int*) { UpdateThrough(this, *t); }
void BasePhase::SmoothTrackerFramePos(const int* t) { SmoothThrough(this, *t); }

void PassThruPhase::UpdateZWT(const int* t) { UpdateThrough(this, *t); }
void PassThruPhase::UpdateZWT360(const int* t) { UpdateThrough(this, *t); }
void PassThruPhase::UpdateZWTStereo(const int* t, const int*) { UpdateThrough(this, *t); }
