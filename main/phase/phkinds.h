// What every phase kind shares: the catalogue of the 52 kinds (class,
// category, title, description, parameter table), the base class that
// answers the catalogue's texts, and the conventions of phase rows the
// kinds follow (target object, frame ranges, "Main" values read from the
// regular scene, the "Set frame from current" buttons).
//
// Kinds keep nothing in their objects but their links: everything lives in
// the phase row, so any number of objects over one row agree.
#pragma once

#include <cstddef>

#include "phase/basephase.h"
#include "phase/leafphase.h"

class QilI;

struct KindInfo {
  const char* className;
  const char* category;
  const char* title;  // the title of an object without a row
  const char* description;
  const char* table;  // the interface name of the kind's parameter table
  int records;        // the record count of that table
};
// Kind 1..52; anything else asserts.
const KindInfo& KindCatalogue(int kind);

// What Store of a kind's tracker list needs of the selection, and the
// labels of its changes.
struct TrackerStoreRule {
  int need;             // the trackers that must be selected; 0 any number
  bool different;       // the two must be different trackers
  const char* refusal;  // said when the selection does not fit; nothing is stored
  const char* storeLabel;
  const char* selectLabel;
};

// Shared phase-row conventions of every kind.
class KindPhase : public BasePhase {
 public:
  using BasePhase::BasePhase;

  // The catalogue's title; kinds 6 and 8 name their mode (parameter 0).
  void GetTitle(Str* out) override;
  void GetCategory(Str* out) override;
  void GetDescription(Str* out) override;
  // Kinds 25, 26 and 35 name their inputs; the others as every phase.
  void GetInputLabel(int i, Str* out) override;

 protected:
  QilI* Qi();
  // The first steps of every InitParams: hasBeenRun cleared, one input
  // (0), unconnected.
  void StartInit();
  ObjRef ActiveObject();
  ObjRef ActiveCamera();  // the host camera of the active object
  int ActiveShot();
  // The active shot's start and stop frames (shot fields), 0 without one.
  int ActiveShotStart();
  int ActiveShotStop();
  ObjRef CameraOf(const ObjRef& obj);
  bool IsTarget(const ObjRef* obj);
  // The target, or when the target is stereo its partner.
  bool IsTargetOrPartner(const ObjRef* obj);
  // The target's stereo partner as the input sees it; -1 when none.
  ObjRef TargetPartner();
  // The target's shot, -1 without a target.
  int TargetShot();
  // The target's shot or, for a stereo target, its partner's.
  bool IsPairShot(int shot);
  // A stereo target and one of the pair's shots.
  bool IsStereoPairShot(int shot);
  // Frames of the shot, doubled for interlace settings 1 and 2.
  int ShotFrameCount(int shot);
  // Start and stop parameters kept inside the target's shot, each step
  // reading what the one before left.
  void ClampRange(int startParam, int stopParam);
  // Parameter = current frame, one undo unit, views refreshed.
  void SetFrameFromCurrent(int param);
  bool InRange(int f, int startParam, int stopParam);
  int ParamOr(int i, int def);  // parameter i, def when the row lacks it

  // The stored tracker list's buttons (phtrklist.cpp): 0 Store, 1 Flash,
  // 2 Select; other numbers do nothing.
  void OnStoreButton(int button, const TrackerStoreRule& rule);
  // Writes the kind's summary of the stored list, inside Store's change.
  virtual void WriteStoreSummary() {}
  // The name of stored tracker i, "[deleted]" for one that is gone.
  void StoredName(int i, Str* out);
};

// What the coordinate kinds share (phcoord.cpp): measuring the incoming
// scene and delivering the result as one move of an object.
class CoordinateKind : public KindPhase {
 public:
  using KindPhase::KindPhase;

 protected:
  // The object's path position at f as it arrives (solved, else seed).
  Vector PathPosition(const ObjRef& o, int f);
  // The camera reached by following hosts until an object hosts itself.
  ObjRef RootCamera(ObjRef o);
  ObjRef Owner(int trk);  // the tracker's owner in the scene
  // The object moved by p·M + t and scaled by s about the origin, with
  // everything that depends on it, in this phase's own output.
  void MoveObject(const ObjRef& o, const Transform& m, double s);
  int Fail(const char* message);  // one solver output line; 0
  // The stored trackers into out, when there are exactly n and all exist.
  bool StoredExactly(int n, int* out);
  // "first>second" of the two stored trackers' names, reversed or not.
  void PairSummary(bool reversed, Str* out);
};

// Makers of the kinds, by source file.
Phase* MakeSolverPhase(QilScene* scene, int row);
Phase* MakeCleanStart(QilScene* scene, int row);
Phase* MakeAlignPhase(QilScene* scene, int row);
Phase* MakeSolverModePhase(QilScene* scene, int row);
Phase* MakeFrameRangePhase(QilScene* scene, int row);
Phase* MakeRollShutPhase(QilScene* scene, int row);
Phase* MakeLensModePhase(QilScene* scene, int row);
Phase* MakeChgPathLockPhase(QilScene* scene, int row);
Phase* MakePathLockTypePhase(QilScene* scene, int row);
Phase* MakeHoldAdjPhase(QilScene* scene, int row);
Phase* MakeSetDistortPhase(QilScene* scene, int row);
Phase* MakeSetAnamorphPhase(QilScene* scene, int row);
Phase* MakeFilterPhase(QilScene* scene, int row);
Phase* MakeSolverOptPhase(QilScene* scene, int row);
Phase* MakeTrkModePhase(QilScene* scene, int row);
Phase* MakeTrkConstrainPhase(QilScene* scene, int row);
Phase* MakeTrkSolvePhase(QilScene* scene, int row);
Phase* MakeStereoModePhase(QilScene* scene, int row);
Phase* MakeStereoLockPhase(QilScene* scene, int row);
Phase* MakeStereoDuplPhase(QilScene* scene, int row);
Phase* MakeStereoValuePhase(QilScene* scene, int row);
Phase* MakeSpliceObjPhase(QilScene* scene, int row);
Phase* MakeBlendPathPhase(QilScene* scene, int row);
Phase* MakeMultiplexPhase(QilScene* scene, int row);
Phase* MakeGrabFOVPhase(QilScene* scene, int row);
Phase* MakeCamTravelPhase(QilScene* scene, int row);
Phase* MakeCamHeightPhase(QilScene* scene, int row);
Phase* MakeCamTkDisPhase(QilScene* scene, int row);
Phase* MakeTk2TkDisPhase(QilScene* scene, int row);
Phase* MakeSlidePosnPhase(QilScene* scene, int row);
Phase* MakeSetTkHeadingPhase(QilScene* scene, int row);
Phase* MakeSetHorizonPhase(QilScene* scene, int row);
Phase* MakeSetPathPhase(QilScene* scene, int row);
Phase* MakeTransformScenePhase(QilScene* scene, int row);
Phase* MakeAnimPathPhase(QilScene* scene, int row);
Phase* MakeAnimFOVPhase(QilScene* scene, int row);
Phase* MakeAnimDistPhase(QilScene* scene, int row);
Phase* MakeTrackerSelectPhase(QilScene* scene, int row);
Phase* MakeTrackerAdjSelectPhase(QilScene* scene, int row);
Phase* MakeSelTkByTypePhase(QilScene* scene, int row);
Phase* MakeChgPosLockPhase(QilScene* scene, int row);
Phase* MakeTrackerKeepDistPhase(QilScene* scene, int row);
Phase* MakeFlattenFOVPhase(QilScene* scene, int row);
Phase* MakeFlattenPathPhase(QilScene* scene, int row);
Phase* MakeLinearPathPhase(QilScene* scene, int row);
Phase* MakeAutoplacePhase(QilScene* scene, int row);
Phase* MakeRunZWTPhase(QilScene* scene, int row);
Phase* MakeDropOnMeshPhase(QilScene* scene, int row);
Phase* MakeSeedFromMeshPhase(QilScene* scene, int row);
Phase* MakeObjMotAnlPhase(QilScene* scene, int row);
Phase* MakeMObjMatchPhase(QilScene* scene, int row);
Phase* MakeDuzeRuzurPhase(QilScene* scene, int row);

// The tables of the built kinds, for the start-up registration, by source
// file.
struct KindTable {
  const char* name;
  const ParamDef* defs;
  int count;
};
using KindTablePush = void (*)(const KindTable&);
void SolveKindTables(KindTablePush push);
void SettingKindTables(KindTablePush push);
void LockKindTables(KindTablePush push);
void LensKindTables(KindTablePush push);
void FilterKindTables(KindTablePush push);
void ModeKindTables(KindTablePush push);
void StereoKindTables(KindTablePush push);
void CombineKindTables(KindTablePush push);
void RouteKindTables(KindTablePush push);
void ScaleKindTables(KindTablePush push);
void OrientKindTables(KindTablePush push);
void SetPathKindTables(KindTablePush push);
void AnimKindTables(KindTablePush push);
void TrackerSelKindTables(KindTablePush push);
void FlattenKindTables(KindTablePush push);
void AutoplaceKindTables(KindTablePush push);
void MeshKindTables(KindTablePush push);
void MotionKindTables(KindTablePush push);

// One least-squares refinement of the direction d of the line through the
// mean m that best fits the points (the path linearising kind); d itself
// when the points do not spread along it.
Vector RefineLineDirection(const Vector* points, int count, const Vector& m, const Vector& d);
void DuzeRuzurKindTables(KindTablePush push);

// GetParamTable's answer for a fixed table.
template <size_t N>
int HandOutTable(const ParamDef (&defs)[N], const ParamDef** out) {
  *out = defs;
  return static_cast<int>(N);
}

// The "Y Axis" and "Z Axis" records of a table exchanged (key and field)
// for the axis modes other than 0; built once, never changed.
class AxisSwappedTable {
 public:
  AxisSwappedTable(const ParamDef* defs, int count);
  const ParamDef* Get(int axisMode) const { return axisMode == 0 ? plain : swapped; }

 private:
  const ParamDef* plain;
  ParamDef swapped[24];
};

// The position rows of a table under the scene's axis mode (0 Z up, 1 Y up,
// 2 Y up left-handed; positions are stored Z up): in modes 1 and 2 the rows
// labelled Y and Z exchange key and parameter, and so do the Y and Z enable
// boxes when the kind has them (-1 when not); the Z-labelled row shows its
// value negated in mode 1. Labels never change. One table per mode, built
// once, so a table handed out never changes.
class AxisPositionTables {
 public:
  AxisPositionTables(const ParamDef* defs, int count, int yRow, int zRow, int yEnable = -1, int zEnable = -1);
  const ParamDef* Get(int axisMode) const { return modes[axisMode == 1 || axisMode == 2 ? axisMode : 0]; }

 private:
  ParamDef modes[3][24];
};
// The row of the table with the label; an assertion failure when none has it.
int RecordWithLabel(const ParamDef* defs, int count, const char* label);
