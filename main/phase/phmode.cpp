// The option kinds: an object's solver seeding options, and the modes,
// constraints and solve status of the selected trackers. "Main" and "own"
// values are read from the regular scene, never through the input.
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// --- solver seeding options ---

enum OptParam {
  // Each enumerator is the field number of its record below less 256 (kSure is 10, field 266), not
  // the record's place in the table, where "sure" comes third. A new option goes at the end, since
  // inserting one would shift the later enumerators away from their fields.
  kDirHint, kStartAuto, kEndAuto, kStartFrame, kEndFrame, kWeightMode, kWeight, kTransMode, kTransition,
  kNoFar, kSure
};
// Sources of a seed frame.
enum SeedSource { kSrcUnchanged, kSrcAutomatic, kSrcGiven, kSrcInput, kSrcMain };

constexpr const char* kOptGroup = "SolverOpt Phase";
// Records stand in panel order. A record of type 10 is a button: it has no field (-1), and its
// fourth entry is the number OnParamButton receives. Choices written without a number count on
// from the one before, so "Unchanged|Automatic|Given|Input|Main" runs from 0 to 4 and has to stay
// in step with SeedSource.
const ParamDef kSolverOptDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0", "Solver (seed) Options for this object", kOptGroup},
    {12, 256, "dirhint", "-1=Unchanged|0=Auto|1=Left|2=Right|3=Upwards|4=Downwards|5=Push In|6=Pull Back",
     "Direction", "0", "The new desired solver direction hint for the object", kOptGroup},
    {12, 266, "sure", "-1=Unchanged|0=Normal|1=Slow/Sure", "Effort", "0",
     "Slow but sure --- more effort finding an initial seed", kOptGroup},
    {12, 257, "stauto", "Unchanged|Automatic|Given|Input|Main", "Start Auto", "0",
     "Source of the start seed frame number. Given: on this panel. Main: from the main Solve panel checkbox",
     kOptGroup},
    {4, 259, "start", "0 2000000000", "Start Frame", "0", "Start seed frame in the region to be solved", kOptGroup},
    {10, -1, "getf0", "0", "Set 'in' frame", "", "Store the current frame# as the start seed frame", kOptGroup},
    {12, 258, "enauto", "Unchanged|Automatic|Given|Input|Main", "Ending Auto", "0",
     "Source of the end seed frame number. Given: on this panel. Main: from the main Solve panel checkbox",
     kOptGroup},
    {4, 260, "stop", "0 2000000000", "End Frame", "0", "End seed frame in the region to be solved", kOptGroup},
    {10, -1, "getf1", "1", "Set 'out' frame", "", "Store the current frame# as the end seed frame", kOptGroup},
    {12, 261, "weimd", "-1=Unchanged|0=Given|1=Main", "Weight Mode", "0",
     "What weight to use: unchanged(input), given here, or solver panel", kOptGroup},
    {3, 262, "weight", "0 10 0.01", "Weight", "0", "Object's weight in the solve, subject to weight mode", kOptGroup},
    {12, 263, "trmd", "-1=Unchanged|0=Given|1=Main", "Trans. Mode", "0",
     "What transition value to use: unchanged(input), given here, or from solver panel", kOptGroup},
    {2, 264, "transition", "0 100", "Transition", "0",
     "Transition value, blending as trackers appear or disappear, subject to the transition mode", kOptGroup},
    {12, 265, "nfc", "-1=Unchanged|0=Allow|1=Prohibit|2=Make ZWT|3=Disable|-2=Main", "No Far Convrt", "0",
     "Permission for the solver to convert marginal trackers from normal to far?", kOptGroup},
};

// Speaks for one target object: a getter asked about another object, or whose mode is Unchanged,
// passes the question to input. Where Main reads the regular scene, a short-lived LeafPhase is
// built for that call, so nothing is cached between calls.
class SolverOptPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 12; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kSolverOptDefs, out); }

  // A new phase alters no answer, because the modes all start at Unchanged. The frames, weight and
  // transition are still filled from the regular scene, so switching a mode to Given starts from
  // the object's current number.
  void InitParams() override {
    StartInit();
    const ObjRef o = ActiveObject();
    SetTargetObject(&o);
    LeafPhase main(scene);
    // Without an active object the row is negative. The regular scene is then not asked, and the
    // values become frames 0 and 0, weight 1 and transition 0.
    const bool ok = o.row >= 0;
    SetParamInt(kDirHint, -1);
    SetParamInt(kStartAuto, kSrcUnchanged);
    SetParamInt(kEndAuto, kSrcUnchanged);
    SetParamInt(kStartFrame, ok ? main.GetSolveBegin(&o) : 0);
    SetParamInt(kEndFrame, ok ? main.GetSolveEnd(&o) : 0);
    SetParamInt(kWeightMode, -1);
    SetParamDouble(kWeight, ok ? main.GetObjectWeight(&o) : 1);
    SetParamInt(kTransMode, -1);
    SetParamInt(kTransition, ok ? main.GetTransitionFrames(&o) : 0);
    SetParamInt(kNoFar, -1);
    SetParamInt(kSure, -1);
  }
  int UpgradeParams() override {
    // kSure is the last index, so a count of 11 or more means the row already holds it. A row with
    // 10 parameters gets it as Unchanged and keeps its behaviour; the result 1 reports the
    // addition.
    if (ParamCount() > kSure) return 0;
    SetParamInt(kSure, -1);
    return 1;
  }
  // Any button other than 0 sets the end frame, so a third button would need a case of its own.
  void OnParamButton(int button) override { SetFrameFromCurrent(button == 0 ? kStartFrame : kEndFrame); }
  void OnParamChanged() override { ClampRange(kStartFrame, kEndFrame); }

  int GetSolveDirection(const ObjRef* obj) override {
    return Own(obj, kDirHint) ? GetParamInt(kDirHint) : input->GetSolveDirection(obj);
  }
  int GetSlowSure(const ObjRef* obj) override { return Own(obj, kSure) ? GetParamInt(kSure) : input->GetSlowSure(obj); }
  // The input is asked before AutoFlag decides, even when the panel overrides it. The flag and
  // GetSolveBegin read the same source parameter and have to be changed together.
  int GetSolveBeginAuto(const ObjRef* obj) override { return AutoFlag(obj, kStartAuto, input->GetSolveBeginAuto(obj)); }
  int GetSolveEndAuto(const ObjRef* obj) override { return AutoFlag(obj, kEndAuto, input->GetSolveEndAuto(obj)); }
  // Unchanged, Automatic and Input all end at the input's frame and differ only in the flag above.
  // With Given and a start of 120 the flag is 0 and the frame 120; with Automatic the flag is 1
  // and the frame is still the input's.
  int GetSolveBegin(const ObjRef* obj) override {
    if (!IsTarget(obj)) return input->GetSolveBegin(obj);
    const int src = GetParamInt(kStartAuto);
    if (src == kSrcGiven) return GetParamInt(kStartFrame);
    if (src == kSrcMain) return LeafPhase(scene).GetSolveBegin(obj);
    return input->GetSolveBegin(obj);
  }
  // Depends on kEndAuto alone, so the start and end seeds may come from different sources.
  int GetSolveEnd(const ObjRef* obj) override {
    if (!IsTarget(obj)) return input->GetSolveEnd(obj);
    const int src = GetParamInt(kEndAuto);
    if (src == kSrcGiven) return GetParamInt(kEndFrame);
    if (src == kSrcMain) return LeafPhase(scene).GetSolveEnd(obj);
    return input->GetSolveEnd(obj);
  }
  double GetObjectWeight(const ObjRef* obj) override {
    // Another object is treated as mode -1, which lets one final return serve both it and
    // Unchanged.
    const int mode = IsTarget(obj) ? GetParamInt(kWeightMode) : -1;
    if (mode == 0) return GetParamDouble(kWeight);
    if (mode == 1) return LeafPhase(scene).GetObjectWeight(obj);
    return input->GetObjectWeight(obj);
  }
  int GetTransitionFrames(const ObjRef* obj) override {
    const int mode = IsTarget(obj) ? GetParamInt(kTransMode) : -1;
    if (mode == 0) return GetParamInt(kTransition);
    if (mode == 1) return LeafPhase(scene).GetTransitionFrames(obj);
    return input->GetTransitionFrames(obj);
  }
  int GetNoFarConvert(const ObjRef* obj) override {
    const int v = IsTarget(obj) ? GetParamInt(kNoFar) : -1;
    // Main is -2 because 0 to 3 are real answers and -1 is Unchanged. It has to be caught before
    // the sign test below, which would send it to the input.
    if (v == -2) return LeafPhase(scene).GetNoFarConvert(obj);
    return v >= 0 ? v : input->GetNoFarConvert(obj);
  }

 private:
  // Suits only parameters whose Unchanged is -1. The seed sources use 0 for it and go through
  // AutoFlag instead.
  bool Own(const ObjRef* obj, int param) { return IsTarget(obj) && GetParamInt(param) != -1; }
  // Automatic answers 1, Given, Input and Main 0, Unchanged the input's.
  int AutoFlag(const ObjRef* obj, int param, int in) {
    const int src = IsTarget(obj) ? GetParamInt(param) : kSrcUnchanged;
    return src == kSrcUnchanged ? in : src == kSrcAutomatic;
  }
};

// --- tracker modes ---

// A "-1=Unchanged|No|Yes|Main" choice: the value, or (2) the tracker's own;
// anything else the input's.
int TrackerChoice(int choice, int in, int own) {
  // No and Yes are stored as 0 and 1, which are also the answers, so they are returned directly.
  // With in 0 and own 1, choice 2 gives 1 and choice -1 gives 0.
  if (choice == 0 || choice == 1) return choice;
  return choice == 2 ? own : in;
}

constexpr const char* kModeGroup = "Tracker Mode Phase";
// This tip and the next are also used by the constraints table, so their wording has to fit both
// panels.
constexpr const char* kSeedTip =
    "Whether the tracker is considered a seed or not. Given: on this panel. Main: from the main Coordinate System "
    "panel";
constexpr const char* kPegTip =
    "Whether the tracker is pegged exactly to its coordinates. Given: on this panel. Main: from the main Coordinate "
    "System panel";
// Fields 256 to 262 are kSeed to kWei of TrkModePhase in order. "Is Golden?" is answered through
// GetBlipLinkFlag and "Is Pegged?" through GetTrackerLockBits.
const ParamDef kTrkModeDefs[] = {
    {12, 256, "isSeed", "-1=Unchanged|No|Yes|Main", "Is Seed?", "0", kSeedTip, kModeGroup},
    {12, 257, "isGolden", "-1=Unchanged|No|Yes|Original", "Is Golden?", "0",
     "Whether the tracker is 'golden' or not, won't be converted to far even if that is allowed. Given: on this "
     "panel. ",
     kModeGroup},
    {12, 258, "isZWT", "-1=Unchanged|No|Yes|Main", "Is ZWT?", "0",
     "Is a zero-weighted-tracker (ZWT)? Doesn't affect solve. Given: on this panel. Main: from the main Tracker panel",
     kModeGroup},
    {12, 259, "isPegged", "-1=Unchanged|No|Yes|Main", "Is Pegged?", "0", kPegTip, kModeGroup},
    {12, 260, "wantFar", "-1=Unchanged|No|Yes|Main", "Is Far?", "0",
     "Whether the tracker is solved as a 'far' (away) tracker. Given: on this panel. Main: from the main Coordinate "
     "System panel",
     kModeGroup},
    {12, 261, "weimd", "-1=Unchanged|0=Given|1=Main", "Weight Mode", "0",
     "What weight to use: unchanged(input), given here, or Tracker panel", kModeGroup},
    {3, 262, "weight", "0 10 0.01", "Weight", "0", "Selected trackers' weight in the solve, subject to weight mode",
     kModeGroup},
};

// A tracker that is not selected gets the input's answer from every getter. The five yes/no modes
// share Choice; the weight is handled apart because it can vary by frame.
class TrkModePhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  enum { kSeed, kGolden, kZwt, kPegged, kFar, kWeiMode, kWei };
  int GetKind() override { return 13; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kTrkModeDefs, out); }

  void InitParams() override {
    StartInit();
    // Relies on the mode enumerators being consecutive with kWei after them. The weight is left
    // out because it is an animated parameter and is created by InitParam.
    for (int i = kSeed; i <= kWeiMode; ++i) SetParamInt(i, -1);
    InitParam(kWei, 1.0);
  }
  // Rows from before the weight was animated hold one value.
  int UpgradeParams() override {
    if (IsParamAnimated(kWei)) return 0;
    // The old weight is taken over only if the parameter exists and is stored as a double;
    // otherwise the row gets 1.0, like a new phase. GetParamDouble runs as an argument, so the old
    // value is read before InitParam replaces it.
    const bool held = ParamCount() > kWei && scene->GetSafeType(A_PHASE, row, Field(kWei)) == DT_DBL;
    InitParam(kWei, held ? GetParamDouble(kWei) : 1.0);
    return 1;
  }

  // The getter named by the member pointer has to be the one called on input, or Main would answer
  // a different question from Unchanged.
  int IsSeed(const int* t) override { return Choice(t, kSeed, input->IsSeed(t), &Phase::IsSeed); }
  int GetBlipLinkFlag(const int* t) override {
    return Choice(t, kGolden, input->GetBlipLinkFlag(t), &Phase::GetBlipLinkFlag);
  }
  int IsZWT(const int* t) override { return Choice(t, kZwt, input->IsZWT(t), &Phase::IsZWT); }
  int GetTrackerLockBits(const int* t) override {
    return Choice(t, kPegged, input->GetTrackerLockBits(t), &Phase::GetTrackerLockBits);
  }
  int GetWantFar(const int* t) override { return Choice(t, kFar, input->GetWantFar(t), &Phase::GetWantFar); }

  double GetTrackerWeightAt(const int* t, int f) override {
    const int mode = IsSelected(t) ? GetParamInt(kWeiMode) : -1;
    if (mode == 0) return GetParamAt(kWei, f);
    if (mode == 1) return LeafPhase(scene).GetTrackerWeightAt(t, f);
    return input->GetTrackerWeightAt(t, f);
  }
  // Follows the same mode as GetTrackerWeightAt, so that the keys reported belong to the weight
  // actually supplied.
  bool HasWeightKeys(const int* t) override {
    const int mode = IsSelected(t) ? GetParamInt(kWeiMode) : -1;
    if (mode == -1) return input->HasWeightKeys(t);
    if (mode == 1) return LeafPhase(scene).HasWeightKeys(t);
    return mode == 0 && IsParamAnimated(kWei);
  }

 private:
  int Choice(const int* t, int param, int in, int (Phase::*own)(const int*)) {
    if (!IsSelected(t)) return in;
    const int choice = GetParamInt(param);
    // The 0 is never used: TrackerChoice looks at own only for choice 2, which is handled below.
    // The regular scene is thus read only when Main is chosen.
    if (choice != 2) return TrackerChoice(choice, in, 0);
    LeafPhase main(scene);
    // A call through a pointer to a virtual member still dispatches on the object, so
    // &Phase::IsSeed reaches LeafPhase's own answer here.
    return (main.*own)(t);
  }
};

// --- tracker constraints ---

enum ConstrainParam { kCSeed, kCPegged, kAxisMode, kPosMode, kXPos, kYPos, kZPos, kUnlink, kXPol, kYPol, kZPol };

constexpr const char* kCnsGroup = "Tracker Constraints Phase";

// The table under one axis mode: the Y and Z records edit the internal Z
// and Y in the Y-up modes, the Z value shown negated in mode 1.
class ConstrainTables {
 public:
  ConstrainTables() {
    for (int mode = 0; mode < 3; ++mode) Build(mode, tables[mode]);
  }
  // A mode outside 0 to 2 gets the Z-up table, so the index stays within the array.
  const ParamDef* Get(int axisMode) const { return tables[axisMode >= 0 && axisMode <= 2 ? axisMode : 0]; }
  static constexpr int kCount = 11;

 private:
  static void Build(int mode, ParamDef* t) {
    // Only the panel changes with the mode; the parameters stay Z up. In a Y-up mode the record
    // labelled Y edits field 262, which is kZPos, so entering Y = 5 stores an internal z of 5 and
    // the getters need not know the mode.
    const bool yUp = mode != 0;
    // The value is a bit mask of internal axes: 1 for X, 2 for Y, 4 for Z. "X,Y" is 3 in Z up but
    // 5 in Y up, since the Y shown there is the internal Z. Three bits end at 7, which leaves 8
    // free for Main.
    t[0] = {12, 258, "axismode",
            yUp ? "-1=Unchanged|0=None|7=All|1=X|4=Y|2=Z|5=X,Y|3=X,Z|6=Y,Z|8=Main"
                : "-1=Unchanged|0=None|7=All|1=X|2=Y|4=Z|3=X,Y|5=X,Z|6=Y,Z|8=Main",
            "Axis Locks", "0", "Axis constraint mode for the tracker(s). Main: from the main Coordinate System panel",
            kCnsGroup};
    t[1] = {12, 263, "unlink", "0=Unchanged|1=Remove|2=Main", "Change links?", "0",
            "Remove all links from the selected trackers, or restore them to the values on the main Coordinate "
            "System panel",
            kCnsGroup};
    t[2] = {12, 259, "posmode",
            yUp ? "0=Unchanged|7=All|1=X|4=Y|2=Z|5=X,Y|3=X,Z|6=Y,Z|8=From Main"
                : "0=Unchanged|7=All|1=X|2=Y|4=Z|3=X,Y|5=X,Z|6=Y,Z|8=From Main",
            "Replace Vals", "0", "What seed coordinates to replace with the values on this panel", kCnsGroup};
    t[3] = {5, 260, "xpos", "-1.0e10 1.0e10 0.1", "X", "0", "X coordinate for the seed position", kCnsGroup};
    t[4] = {5, yUp ? 262 : 261, yUp ? "zpos" : "ypos", "-1.0e10 1.0e10 0.1", "Y", "0",
            "Y coordinate for the seed position", kCnsGroup};
    t[5] = {5, yUp ? 261 : 262, yUp ? "ypos" : "zpos", mode == 1 ? "-1.0e10 1.0e10 0.1 -1.0" : "-1.0e10 1.0e10 0.1 1.0",
            "Z", "0", "Z coordinate for the seed position", kCnsGroup};
    t[6] = {12, 264, "xpol", "-1=Unchanged|None|X>0|X<0|Main", "X Polarity", "0",
            "Require the tracker's X value to be <0 or >0. Main: from main Coordinate System panel.", kCnsGroup};
    t[7] = {12, yUp ? 266 : 265, yUp ? "zpol" : "ypol", "-1=Unchanged|None|Y>0|Y<0|Main", "Y Polarity", "0",
            "Require the tracker's Y value to be <0 or >0. Main: from the main Coordinate System panel.", kCnsGroup};
    t[8] = {12, yUp ? 265 : 266, yUp ? "ypol" : "zpol", "-1=Unchanged|None|Z>0|Z<0|Main", "Z Polarity", "0",
            "Require the tracker's Z value to be <0 or >0. Main: from the main Coordinate System panel.", kCnsGroup};
    t[9] = {12, 256, "isSeed", "-1=Unchanged|No|Yes|Main", "Is Seed?", "0", kSeedTip, kCnsGroup};
    t[10] = {12, 257, "isPegged", "-1=Unchanged|No|Yes|Main", "Is Pegged?", "0", kPegTip, kCnsGroup};
  }
  ParamDef tables[3][kCount];
};

// Built on first use and kept until the program ends, so the record pointers handed out by
// GetParamTable and ModeKindTables stay valid.
const ConstrainTables& TheConstrainTables() {
  static const ConstrainTables tables;
  return tables;
}

class TrkConstrainPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 14; }
  int GetParamTable(const ParamDef** out, int axisMode) override {
    *out = TheConstrainTables().Get(axisMode);
    return ConstrainTables::kCount;
  }

  void InitParams() override {
    StartInit();
    SetParamInt(kCSeed, -1);
    SetParamInt(kCPegged, -1);
    SetParamInt(kAxisMode, -1);
    // Unchanged is 0 for this parameter and for kUnlink. A -1 here would have all three axis bits
    // set, and GetLockPos would replace the whole position.
    SetParamInt(kPosMode, 0);
    for (int i = kXPos; i <= kZPos; ++i) SetParamDouble(i, 0.0);
    SetParamInt(kUnlink, 0);
    for (int i = kXPol; i <= kZPol; ++i) SetParamInt(i, -1);
  }

  int IsSeed(const int* t) override {
    const int in = input->IsSeed(t);
    // Unlike TrkModePhase, this reads the regular scene for any selected tracker, even when the
    // choice then ignores the value.
    return IsSelected(t) ? TrackerChoice(GetParamInt(kCSeed), in, LeafPhase(scene).IsSeed(t)) : in;
  }
  int GetTrackerLockBits(const int* t) override {
    const int in = input->GetTrackerLockBits(t);
    return IsSelected(t) ? TrackerChoice(GetParamInt(kCPegged), in, LeafPhase(scene).GetTrackerLockBits(t)) : in;
  }
  int GetAxisLocks(const int* t) override {
    const int v = IsSelected(t) ? GetParamInt(kAxisMode) : -1;
    // Only -1 means Unchanged; a stored 0 is None and is returned as 0, removing the input's
    // locks.
    if (v == -1) return input->GetAxisLocks(t);
    return v == 8 ? LeafPhase(scene).GetAxisLocks(t) : v;
  }
  Vector GetLockPos(const int* t) override {
    Vector p = input->GetLockPos(t);
    const int mode = IsSelected(t) ? GetParamInt(kPosMode) : 0;
    if (mode == 0) return p;
    // Has to precede the bit tests: 8 contains none of the three axis bits and would fall through
    // to the input's position. Mode 5, by contrast, replaces x and z and keeps the input's y.
    if (mode == 8) return LeafPhase(scene).GetLockPos(t);
    if (mode & 1) p.x = GetParamDouble(kXPos);
    if (mode & 2) p.y = GetParamDouble(kYPos);
    if (mode & 4) p.z = GetParamDouble(kZPos);
    return p;
  }
  int GetOpposite(const int* t) override {
    const int v = IsSelected(t) ? GetParamInt(kUnlink) : 0;
    if (v == 0) return input->GetOpposite(t);
    // Remove answers -1, meaning no linked tracker.
    return v == 2 ? LeafPhase(scene).GetOpposite(t) : -1;
  }
  // Every tracker, selected or not.
  int GetPolarity(const int* t) override {
    static const int kPos[3] = {0x01, 0x02, 0x04}, kNeg[3] = {0x10, 0x20, 0x40};
    // Each axis owns one bit for positive and one for negative, and a choice rewrites just that
    // pair. With input 0x21 (X>0, Y<0) and X set to X<0, clearing 0x11 leaves 0x20 and adding 0x10
    // gives 0x30; Y is untouched.
    int bits = input->GetPolarity(t);
    // -1 marks the regular scene's bits as not yet read, so several axes set to Main share one
    // read.
    int own = -1;
    for (int a = 0; a < 3; ++a) {
      const int both = kPos[a] | kNeg[a];
      switch (GetParamInt(kXPol + a)) {
        case 0: bits &= ~both; break;
        case 1: bits = (bits & ~both) | kPos[a]; break;
        case 2: bits = (bits & ~both) | kNeg[a]; break;
        case 3:
          if (own < 0) own = LeafPhase(scene).GetPolarity(t);
          bits = (bits & ~both) | (own & both);
          break;
        default: break;
      }
    }
    return bits;
  }
};

// --- tracker solve status ---

enum SolveAction { kUnsolve, kSolve, kSolveAtSeed, kSeedAtSolve };

// SolveAction numbers the choices after Unchanged in this order, so the two have to be edited
// together.
const ParamDef kTrkSolveDefs[] = {
    {12, 256, "mode", "-1=Unchanged|Un-solve|Solve|Solve@Seed|Seed@Solve", "Action", "0",
     "Update the solve status of the selected trackers, making them no longer solved, solved at the incoming "
     "coordinates, or solved at their seed coordinates",
     "Tracker Solve Mode Phase"},
};

// The getters answer separately but have to agree under each action: the solved flag, the seed
// flag, both positions and the per-frame count together describe one state.
class TrkSolvePhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 15; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kTrkSolveDefs, out); }
  void InitParams() override {
    StartInit();
    SetParamInt(0, -1);
  }

  int IsSolved(const int* t) override {
    const int a = Action(t);
    if (a == kUnsolve) return 0;
    if (a == kSolve || a == kSolveAtSeed) return 1;
    return input->IsSolved(t);
  }
  int IsSeed(const int* t) override {
    // A tracker the input has not solved has no solution to seed from, so its seed flag stays the
    // input's.
    if (Action(t) == kSeedAtSolve && input->IsSolved(t)) return 1;
    return input->IsSeed(t);
  }
  // Seed@Solve and Solve@Seed mirror each other, both reading from the input. With input seed
  // (1,2,3) and solution (4,5,6), Seed@Solve makes the seed (4,5,6), while Solve@Seed makes the
  // solution (1,2,3); the other position stays as it came.
  Vector GetLockPos(const int* t) override {
    return Action(t) == kSeedAtSolve ? input->GetSolvedPos3D(t) : input->GetLockPos(t);
  }
  Vector GetSolvedPos3D(const int* t) override {
    const int a = Action(t);
    if (a == kUnsolve) return Vector{0, 0, 0};
    return a == kSolveAtSeed ? input->GetLockPos(t) : input->GetSolvedPos3D(t);
  }
  // Un-solve also withdraws the per-frame positions, to go with the cleared flag and zero
  // position.
  int FramePos3DCount(const int* t) override { return Action(t) == kUnsolve ? 0 : input->FramePos3DCount(t); }

 private:
  // The -1 for an unselected tracker equals no SolveAction, so every getter falls through to the
  // input.
  int Action(const int* t) { return IsSelected(t) ? GetParamInt(0) : -1; }
};

}  // namespace

// The factories return a newly allocated phase and keep no pointer to it, so the caller has to
// take it over.
Phase* MakeSolverOptPhase(QilScene* scene, int row) { return new SolverOptPhase(scene, row); }
Phase* MakeTrkModePhase(QilScene* scene, int row) { return new TrkModePhase(scene, row); }
Phase* MakeTrkConstrainPhase(QilScene* scene, int row) { return new TrkConstrainPhase(scene, row); }
Phase* MakeTrkSolvePhase(QilScene* scene, int row) { return new TrkSolvePhase(scene, row); }

void ModeKindTables(KindTablePush push) {
  // The counts 14, 7 and 1 are written by hand and have to follow the arrays above when a record
  // is added or removed.
  push(KindTable{"solveropt_phase", kSolverOptDefs, 14});
  push(KindTable{"trkmode_phase", kTrkModeDefs, 7});
  push(KindTable{"trkconstrain_phase", TheConstrainTables().Get(0), ConstrainTables::kCount});
  push(KindTable{"trksolve_phase", kTrkSolveDefs, 1});
}
