// BasePhase: construction with the input-0 object, evaluation on demand,
// and the slots that pass straight to the input.
#include "phase/basephase.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "phase/leafphase.h"
#include "phase/phasegraph.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/stereopair.h"
#include "solver/solverlog.h"

namespace {

// The rows whose objects are being built, and whose runs are in progress,
// on this thread: a row met again leads back to itself through its inputs.
using RowKey = std::pair<QilScene*, int>;
// Each thread keeps its own lists, so two threads working on the same row don't look like a loop
// to each other. The scene is part of the key because equal row numbers in two scenes are
// different phases.
thread_local std::vector<RowKey> gBuilding;
thread_local std::vector<RowKey> gRunning;

bool Contains(const std::vector<RowKey>& v, RowKey k) { return std::find(v.begin(), v.end(), k) != v.end(); }

// Pushes a key for the lifetime of the scope.
class Marked {
 public:
  // The destructor pops whatever is last, so Marked objects must end in the reverse order of their
  // making, as local variables do. Being tied to the scope, the key also goes on every early
  // return.
  Marked(std::vector<RowKey>* list, RowKey key) : list(list) { list->push_back(key); }
  ~Marked() { list->pop_back(); }

 private:
  std::vector<RowKey>* list;
};

const ParamDef kBaseParams[] = {{11, -1, "(no parameters)", "", "(no parameters)", "", "", "Base Phase"}};

}  // namespace

BasePhase::BasePhase(QilScene* scene, int row) : BasePhase(scene, row, 0) {}

// For a negative row the body returns at once and input stays null. Otherwise forward is the
// number of the input that answers the reads this phase passes on.
BasePhase::BasePhase(QilScene* scene, int row, int forward) : Phase(scene, row) {
  if (row < 0) return;
  const RowKey key{scene, row};
  // Example of a loop: row 3 is fed by row 5 and row 5 by row 3. Building 3 marks it and builds 5,
  // which marks itself and asks for 3 again; that second object for 3 finds its key here and takes
  // a leaf, so construction ends.
  if (Contains(gBuilding, key) || Phase::InputCount() == 0 || forward < 0) {
    input = new LeafPhase(scene);
    return;
  }
  Marked mark(&gBuilding, key);
  // A derived kind's GetInput can't be reached while its base is still being constructed, so the
  // base version is named outright.
  input = BasePhase::GetInput(forward);
}

BasePhase::~BasePhase() { delete input; }

int BasePhase::GetParamTable(const ParamDef** out, int) {
  *out = kBaseParams;
  return 1;
}

// The fallback leaf means callers get an object in either case, and must delete it.
Phase* BasePhase::GetInput(int i) {
  Phase* p = row >= 0 ? GetInputPhase(scene, row, i) : nullptr;
  return p ? p : new LeafPhase(scene);
}

bool BasePhase::IsUpToDate() { return IsPhaseChainRun(scene, row); }

// Returns 1 when the row's results are current, 0 when an input, the loop check or Compute fails.
// The inputs run before ClearOutputs, so a failing input leaves this row's earlier results in
// place.
int BasePhase::Run() {
  if (row >= 0 && IsUpToDate()) return 1;
  const RowKey key{scene, row};
  // Meeting a row whose Run is still in progress further up this thread's stack means it feeds
  // itself. The 0 returned here makes each caller in the loop give up before its own Compute.
  if (row >= 0 && Contains(gRunning, key)) {
    Str name;
    GetName(&name);
    SolverLogf(static_cast<SceneAccess*>(scene)->Qil(), "%s: %s, it feeds itself.", name.Text(), kPhaseLoopMessage);
    return 0;
  }
  Marked mark(&gRunning, key);
  for (int i = 0, n = InputCount(); i < n; ++i) {
    // A fresh object is made for each input instead of using the input member, which covers only
    // the forwarded one. It is deleted before the result is tested, so a failure doesn't leak it.
    Phase* in = GetInput(i);
    if (!in) continue;
    const int ok = in->Run();
    delete in;
    if (!ok) return 0;
  }
  Str name;
  GetName(&name);
  Str line;
  line.Printf("Working on %s", name.Text());
  SolverLogAppend(static_cast<SceneAccess*>(scene)->Qil(), line.Text());
  if (row < 0) return Compute();  // an object for no row has nothing stored
  // Old results go first, as Compute would otherwise lay new values over leftovers. The run mark
  // is set last, so a failed Compute doesn't set it.
  ClearOutputs();
  if (!Compute()) return 0;
  if (row >= 0) SetPhaseHasBeenRun(scene, row, true);
  return 1;
}

// --- measured through this phase's own poses ---

void BasePhase::GetStereoGeometry(const ObjRef* obj, int f, StereoGeometry* out) {
  // Zeroed up front: a missing left or right object, or a missing pose at f, returns with all six
  // values 0.
  for (double& v : out->v) v = 0;
  const ObjRef left = GetLeftOfPair(obj), right = GetRightOfPair(obj);
  if (!left.Ok() || !right.Ok()) return;
  // The pairing comes from the input phase, but the poses below are read through this phase, so
  // its own results count. Dominance 0 and 2 put the left pose first, other values the right one.
  const int dominance = GetDominance(scene->GetInt(A_OBJ, left.row, ObjF::Shot));
  const bool leftLeads = dominance == 0 || dominance == 2;
  const ObjRef p = leftLeads ? left : right, q = leftLeads ? right : left;
  Transform tp, tq;
  if (GetPoseSolvedElseSeed(&p, f, &tp, nullptr) == 0 || GetPoseSolvedElseSeed(&q, f, &tq, nullptr) == 0) return;
  StereoRelation r;
  StereoRelationOfPoses(tp, tq, dominance, &r);
  for (int k = 0; k < 6; ++k) out->v[k] = r.v[k];
}

// As the tracker accessor: per-frame positions for individually solved
// trackers, far ones about the object's position, a moving object's own
// ones through its pose.
int BasePhase::GetTrackerWorldPos3D(const int* trk, int f, Vector* out) {
  // State 0 has no position, state 2 has one per frame, and the remaining states share a single
  // solved position that is brought into the world below.
  const int state = IsSolved(trk);
  if (state == 0) return 0;
  if (state == 2) return GetFramePos3D(trk, f, out) != 0;
  Vector x = GetSolvedPos3D(trk);
  const ObjRef owner{scene->GetInt(A_TRACKER, *trk, TrkF::Owner)};
  // A far tracker is moved along with its object but not turned: a stored (0, 0, 100) with the
  // object at (5, 0, 0) gives (5, 0, 100).
  if (GetGotFar(trk)) {
    HexKey k{};
    GetPathKey(&owner, f, &k, kPathSolvedElseSeed);
    x = Vector{x.x + k.x, x.y + k.y, x.z + k.z};
  } else if (PhaseHostCamera(this, &owner).row != owner.row) {
    Transform pose;
    GetPoseSolvedElseSeed(&owner, f, &pose, nullptr);
    const double* m = pose.m;
    // Points are row vectors: m[0..8] holds the turned axes as rows and m[9..11] the position.
    // With rows (0,1,0), (-1,0,0), (0,0,1) and position (10,0,0), the point (1,2,0) becomes
    // (8,1,0). A tracker whose owner is its own host camera skips this, being in world coordinates
    // already.
    x = Vector{x.x * m[0] + x.y * m[3] + x.z * m[6] + m[9], x.x * m[1] + x.y * m[4] + x.z * m[7] + m[10],
               x.x * m[2] + x.y * m[5] + x.z * m[8] + m[11]};
  }
  *out = x;
  return 1;
}

void BasePhase::ResetSolution(int) {}

// Handles the indices first to first + count - 1 and skips those outside the list: first 4, count
// 3 with six trackers updates 4 and 5.
void RunPhaseUpdateZWTTask::Run(int first, int count, int) {
  for (int i = first; i < first + count; ++i)
    if (i >= 0 && i < trackers->Count()) phase->UpdateZWT(&(*trackers)[i]);
}

// --- passed to the input unchanged ---

int BasePhase::GetConstrain() { return input->GetConstrain(); }
// These forwards use input unchecked, so they need an object built for a real row. A read travels
// down the chain of input objects until one answers it itself.
int BasePhase::GetShotStart(int shot) { return input->GetShotStart(shot); }
int BasePhase::GetShotStop(int shot) { return input->GetShotStop(shot); }
int BasePhase::GetShotFrameByte(int shot, int f) { return input->GetShotFrameByte(shot, f); }
int BasePhase::GetEnableRolling(int shot) { return input->GetEnableRolling(shot); }
double BasePhase::GetRollingShutter(int shot) { return input->GetRollingShutter(shot); }
int BasePhase::GetStereoType(int shot) { return input->GetStereoType(shot); }
int BasePhase::GetDominance(int shot) { return input->GetDominance(shot); }
ObjRef BasePhase::GetStereoPartner(const ObjRef* obj) { return input->GetStereoPartner(obj); }
bool BasePhase::IsStereo(const ObjRef* obj) { return input->IsStereo(obj); }
ObjRef BasePhase::GetDominantOfPair(const ObjRef* obj) { return input->GetDominantOfPair(obj); }
ObjRef BasePhase::GetLeftOfPair(const ObjRef* obj) { return input->GetLeftOfPair(obj); }
ObjRef BasePhase::GetRightOfPair(const ObjRef* obj) { return input->GetRightOfPair(obj); }
int BasePhase::GetStereoAxisMode(int axis, int shot) { return input->GetStereoAxisMode(axis, shot); }
double BasePhase::GetShotStereoWeightAt(int axis, int shot, int f) { return input->GetShotStereoWeightAt(axis, shot, f); }
int BasePhase::GetShotFrameInt(int shot, int f) { return input->GetShotFrameInt(shot, f); }
int BasePhase::GetLensMode(const ObjRef* obj) { return input->GetLensMode(obj); }
int BasePhase::GetCalcBits(const ObjRef* obj) { return input->GetCalcBits(obj); }
int BasePhase::GetAdvLensType(const ObjRef* obj) { return input->GetAdvLensType(obj); }
int BasePhase::GetAdvLensParamMode(int i, const ObjRef* obj) { return input->GetAdvLensParamMode(i, obj); }
int BasePhase::AdvLensParamKeyCount(int i, const ObjRef* obj) { return input->AdvLensParamKeyCount(i, obj); }
int BasePhase::FindAdvLensParamKey(int i, const ObjRef* obj, int f) { return input->FindAdvLensParamKey(i, obj, f); }
int BasePhase::GetAdvLensParamKeyFrame(int i, const ObjRef* obj, int j) { return input->GetAdvLensParamKeyFrame(i, obj, j); }
int BasePhase::GetAnamorphicDistanceMode(const ObjRef* obj) { return input->GetAnamorphicDistanceMode(obj); }
int BasePhase::AnamorphicDistanceKeyCount(const ObjRef* obj) { return input->AnamorphicDistanceKeyCount(obj); }
int BasePhase::FindAnamorphicDistanceKey(const ObjRef* obj, int f) { return input->FindAnamorphicDistanceKey(obj, f); }
// Here j is a key's index, below AnamorphicDistanceKeyCount, and the result is a frame: if the
// second key sits at frame 40, j = 1 gives 40.
int BasePhase::GetAnamorphicDistanceKeyFrame(const ObjRef* obj, int j) { return input->GetAnamorphicDistanceKeyFrame(obj, j); }
double BasePhase::GetIdentiFOVWeight(const ObjRef* obj) { return input->GetIdentiFOVWeight(obj); }
double BasePhase::GetDistanceConstraintAt(const ObjRef* obj, int f) { return input->GetDistanceConstraintAt(obj, f); }
int BasePhase::GetFilterMode(const ObjRef* obj) { return input->GetFilterMode(obj); }
double BasePhase::GetFilterFrequencyAt(const ObjRef* obj, int f) { return input->GetFilterFrequencyAt(obj, f); }
double BasePhase::GetFilterStrengthAt(const ObjRef* obj, int f) { return input->GetFilterStrengthAt(obj, f); }
int BasePhase::GetSolveMode(const ObjRef* obj) { return input->GetSolveMode(obj); }
int BasePhase::GetSolveDirection(const ObjRef* obj) { return input->GetSolveDirection(obj); }
int BasePhase::GetSlowSure(const ObjRef* obj) { return input->GetSlowSure(obj); }
int BasePhase::GetSolveBeginAuto(const ObjRef* obj) { return input->GetSolveBeginAuto(obj); }
int BasePhase::GetSolveEndAuto(const ObjRef* obj) { return input->GetSolveEndAuto(obj); }
double BasePhase::GetWorldSize(const ObjRef* obj) { return input->GetWorldSize(obj); }
double BasePhase::GetObjectWeight(const ObjRef* obj) { return input->GetObjectWeight(obj); }
int BasePhase::GetNoFarConvert(const ObjRef* obj) { return input->GetNoFarConvert(obj); }
int BasePhase::GetTransitionFrames(const ObjRef* obj) { return input->GetTransitionFrames(obj); }
int BasePhase::GetSoftAnyLock(const ObjRef* obj) { return input->GetSoftAnyLock(obj); }
int BasePhase::GetSoftLockBits(const ObjRef* obj, int f) { return input->GetSoftLockBits(obj, f); }
double BasePhase::GetSoftWeightAt(int channel, const ObjRef* obj, int f) { return input->GetSoftWeightAt(channel, obj, f); }
int BasePhase::GetSeedFOVKey(const ObjRef* obj, int f, double* fov) { return input->GetSeedFOVKey(obj, f, fov); }
int BasePhase::GetSeedFOVFlag(const ObjRef* obj, int f) { return input->GetSeedFOVFlag(obj, f); }
// The tracker reads take a pointer to the tracker's row number, which is handed on as it is.
int BasePhase::IsSeed(const int* trk) { return input->IsSeed(trk); }
int BasePhase::GetBlipLinkFlag(const int* trk) { return input->GetBlipLinkFlag(trk); }
double BasePhase::GetTrackerDist(const int* trk) { return input->GetTrackerDist(trk); }
int BasePhase::GetTrackerLockBits(const int* trk) { return input->GetTrackerLockBits(trk); }
int BasePhase::GetTrackerPos2D(const int* trk, int f, double* u, double* v) { return input->GetTrackerPos2D(trk, f, u, v); }
int BasePhase::GetPolarity(const int* trk) { return input->GetPolarity(trk); }
bool BasePhase::HasWeightKeys(const int* trk) { return input->HasWeightKeys(trk); }
