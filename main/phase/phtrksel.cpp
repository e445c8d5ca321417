// The tracker kinds that set the pipeline's own tracker selection (stored
// trackers, all or the inverse of one object's, one object's by a type
// test) and the ones that change, for one object's trackers, the
// coordinate constraints later phases see (axis locks and distances
// suppressed or brought back from the scene; distances kept at their
// solved values). None changes the scene.
#include <cmath>

#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

constexpr const char* kSelGroup = "Select Tracker Phase";
const ParamDef kTrkSelDefs[] = {
    {10, -1, "store", "0", "Store trackers", "",
     "Store the currently-selected trackers in the scene as the ones to select during operation",
     kSelGroup},
    {10, -1, "flash", "1", "Flash trackers", "",
     "Flash the stored trackers in the scene so you can identify them", kSelGroup},
    {10, -1, "select", "2", "Reselect trackers", "",
     "Select the stored trackers in the scene so you can identify them", kSelGroup},
};

constexpr const char* kAdjGroup = "Adjust Tracker Selection Phase";
// Rows numbered from 256 up match the parameter indexes that the phase code uses from 0: 256 is
// index 0 here, and in the by-type table 258 is index 2. Reordering one side means reordering the
// other.
const ParamDef kAdjSelDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0",
     "Select or invert the tracker selection on this object", kAdjGroup},
    {12, 256, "mode", "0=All|1=Invert", "Selection mode", "0",
     "The new desired solver mode for the object", kAdjGroup},
};

constexpr const char* kTypeGroup = "Select Trackers by Type Phase";
const ParamDef kByTypeDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0",
     "Select or unselect trackers on this object", kTypeGroup},
    {12, 256, "mode", "0=Only:Set|1=Also:Or|2=Must be:And", "Operation", "0",
     "Only: only trackers of this type are selected, Also: add trackers of this type to the "
     "selection, Must be: trackers must be of this type to stay selected",
     kTypeGroup},
    {7, 257, "invert", "", "Invert", "0", "When checked, trackers of this type are NOT selected",
     kTypeGroup},
    {12, 258, "type",
     "0=All|1=Constrained|2=Distance|3=Exported|4=Got Far|5=Linked|6=Mo-cap|7=Pegged|8=Polarized|"
     "9=Seed|10=Solved|11=Stereo|12=Supervised|13=Want Far|14=ZWT",
     "Type", "0", "What kind of trackers are selected", kTypeGroup},
};

constexpr const char* kLockGroup = "Change Position Lock Phase";
const ParamDef kPosLockDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0",
     "Suppress or reintroduce locks on trackers on this object", kLockGroup},
    {12, 256, "mode", "0=Suppress|1=Reintroduce", "Mode", "0",
     "What to do to the tracker locks. If reintroducing, they come from the overall scene",
     kLockGroup},
    {12, 257, "affect", "0=Selected|1=All", "Affecting", "0",
     "Which trackers to affect, either selected ones, or all", kLockGroup},
    {7, 258, "distance", "", "Distance also", "0", "Suppress or reintroduce distance constraint",
     kLockGroup},
};

constexpr const char* kKeepGroup = "Preserve Distances Phase";
// The choice strings carry their own values, so "All" can be listed first and still be 1, which is
// what kAll expects.
const ParamDef kKeepDistDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0", "Adjust tracker distances on this object",
     kKeepGroup},
    {12, 256, "affect", "1=All|0=Selected", "Affect", "0",
     "Affect all trackers with distances, or just selected?", kKeepGroup},
    {3, 257, "scaling", "0.0 1.0e10 0.01", "Scaling", "1.0", "Scale the distances by this amount",
     kKeepGroup},
};

// A need of 0 makes OnStoreButton accept a selection of any size, including none, so the refusal
// text stays empty and the difference test is not reached.
const TrackerStoreRule kStoreAny{0, false, "", "Store the selected trackers",
                                 "Select the stored trackers"};

// What the selection and constraint kinds share: the target's trackers in
// the scene's order and the ownership test.
class TrackerKind : public KindPhase {
 public:
  using KindPhase::KindPhase;

 protected:
  // The rows of the object's tracker list.
  Tab<int> TrackersOf(const ObjRef& o) {
    // Reads with o.row directly, so callers check o.Ok() first. An object without trackers gives
    // an empty list.
    Tab<int> rows;
    const int n = scene->GetSafeCount(A_OBJ, o.row, ObjF::Trackers);
    for (int i = 0; i < n; ++i) rows.Add(scene->GetInt(A_OBJ, o.row, ObjF::Trackers, i));
    return rows;
  }
  // The Ok() test comes first, so an unset target makes this false without a scene read, and the
  // getters built on it then pass the input's answer through.
  bool OfTarget(const int* t) {
    const ObjRef o = GetTargetObject();
    return o.Ok() && scene->GetInt(A_TRACKER, *t, TrkF::Owner) == o.row;
  }
};

class TrackerSelectPhase : public TrackerKind {
 public:
  using TrackerKind::TrackerKind;
  int GetKind() override { return 5; }
  void GetTitle(Str* out) override {
    // A negative row stands for no scene row, so there is no stored list to count and the base
    // class supplies the title.
    if (row < 0) return KindPhase::GetTitle(out);
    // The count includes stored trackers that have since been deleted: five stored with one
    // deleted still reads "Select 5 Trackers", while Compute selects four.
    out->Printf("Select %d Trackers", TrackerListCount());
  }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kTrkSelDefs, out); }
  void InitParams() override { StartInit(); }
  // The button number goes through unchanged: 0 stores, 1 flashes, 2 selects again, and
  // OnStoreButton ignores other values.
  void OnParamButton(int i) override { OnStoreButton(i, kStoreAny); }
  // Replaces the selection rather than adding to it. An empty list still counts as success and
  // leaves nothing selected.
  int Compute() override {
    ClearSelection();
    for (int i = 0, n = TrackerListCount(); i < n; ++i) {
      const int t = GetTrackerListItem(i);
      if (t >= 0) SetSelected(&t, true);
    }
    return 1;
  }
};

enum { kModeAll = 0, kModeInvert = 1 };

// Builds the new selection from the target object's trackers alone, so in either mode trackers of
// other objects are not carried over from the input.
class TrackerAdjSelectPhase : public TrackerKind {
 public:
  using TrackerKind::TrackerKind;
  int GetKind() override { return 6; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kAdjSelDefs, out); }
  void InitParams() override {
    StartInit();
    const ObjRef o = ActiveObject();
    SetTargetObject(&o);
    SetParamInt(0, kModeAll);
  }
  int Compute() override {
    const ObjRef o = GetTargetObject();
    // Returns failure before the selection is touched.
    if (!o.Ok()) return 0;
    const bool invert = ParamOr(0, kModeAll) == kModeInvert;
    const Tab<int> rows = TrackersOf(o);
    // Read every incoming answer before this phase's own list exists.
    Tab<int> picked;
    // All takes each row without asking the input. Invert takes the rows the input has not
    // selected: with rows 4, 5 and 6 and only 5 selected, picked becomes 4 and 6.
    for (int t : rows)
      if (!invert || !input->IsSelected(&t)) picked.Add(t);
    ClearSelection();
    for (int t : picked) SetSelected(&t, true);
    return 1;
  }
};

enum { kOnly = 0, kAlso = 1, kMustBe = 2 };
enum { kOperation = 0, kInvert = 1, kType = 2 };
// The "10=Solved" choice of kByTypeDefs, used as the starting type and as the fallback in Compute.
constexpr int kSolvedType = 10;

class SelTkByTypePhase : public TrackerKind {
 public:
  using TrackerKind::TrackerKind;
  int GetKind() override { return 22; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kByTypeDefs, out); }
  void InitParams() override {
    StartInit();
    const ObjRef o = ActiveObject();
    SetTargetObject(&o);
    SetParamInt(kOperation, kOnly);
    SetParamInt(kInvert, 0);
    SetParamInt(kType, kSolvedType);
  }
  int Compute() override;

 private:
  bool OfType(int type, const int* t);
};

// The case numbers are the choice values of kByTypeDefs, and the two must change together. Most
// tests ask the input phase, so changes made by earlier phases count; Exported and Stereo read the
// scene instead.
bool SelTkByTypePhase::OfType(int type, const int* t) {
  Phase* in = input;
  switch (type) {
    case 0:
      return true;
    case 1:
      return in->GetAxisLocks(t) != 0;
    case 2:
      // A distance alone is not enough: the tracker must also have an opposite tracker for the
      // distance to run to.
      return in->GetTrackerDist(t) != 0 && in->GetOpposite(t) >= 0;
    case 3:
      return scene->GetInt(A_TRACKER, *t, TrkF::IsExported) != 0;
    case 4:
      return in->GetGotFar(t) != 0;
    case 5:
      return in->GetOpposite(t) >= 0;
    case 6:
      // Value 2 is the mo-cap case. Type 10 below accepts any nonzero value, so mo-cap trackers
      // pass as Solved too.
      return in->IsSolved(t) == 2;
    case 7:
      return in->GetTrackerLockBits(t) != 0;
    case 8:
      return in->GetPolarity(t) != 0;
    case 9:
      return in->IsSeed(t) != 0;
    case 10:
      return in->IsSolved(t) != 0;
    case 11:
      // Asks the scene for the opposite, where Linked above asks the pipeline; the two can differ
      // when a phase answers GetOpposite itself.
      return Qi()->GetOpposite(*t) >= 0;
    case 12:
      return in->GetBlipLinkFlag(t) != 0;
    case 13:
      return in->GetWantFar(t) != 0;
    case 14:
      return in->IsZWT(t) != 0;
    default:
      // An unknown type matches nothing, so with Invert checked it matches each tracker of the
      // object.
      return false;
  }
}

int SelTkByTypePhase::Compute() {
  const ObjRef o = GetTargetObject();
  if (!o.Ok()) return 0;
  const int op = ParamOr(kOperation, kOnly), type = ParamOr(kType, kSolvedType);
  const bool invert = ParamOr(kInvert, 0) != 0;
  Tab<int> picked;
  for (int t : TrackersOf(o)) {
    const bool s = input->IsSelected(&t);
    bool m = OfType(type, &t);
    // Invert flips the type test before it is combined with the selection. Must be with Solved
    // inverted therefore keeps the selected trackers that are unsolved.
    if (invert) m = !m;
    // For a tracker that is selected but not of the type (s true, m false), Also keeps it, while
    // Must be and Only drop it. Only ignores s altogether.
    const bool on = op == kAlso ? (m || s) : op == kMustBe ? (m && s) : m;
    if (on) picked.Add(t);
  }
  // Cleared only after the loop has read the input's selection and type answers, as in the adjust
  // phase.
  ClearSelection();
  for (int t : picked) SetSelected(&t, true);
  return 1;
}

enum { kSuppress = 0, kReintroduce = 1 };
enum { kSelected = 0, kAll = 1 };
enum { kLockMode = 0, kLockAffect = 1, kLockDistance = 2 };

// Has no Compute of its own: it works by answering the lock and distance queries of later phases
// differently. Trackers it does not affect get the input's answer.
class ChgPosLockPhase : public TrackerKind {
 public:
  using TrackerKind::TrackerKind;
  int GetKind() override { return 8; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kPosLockDefs, out); }
  void InitParams() override {
    StartInit();
    const ObjRef o = ActiveObject();
    SetTargetObject(&o);
    SetParamInt(kLockMode, kSuppress);
    // A new phase suppresses the axis locks of the whole active object and leaves distances alone
    // until the distance box is checked.
    SetParamInt(kLockAffect, kAll);
    SetParamInt(kLockDistance, 0);
  }
  int GetAxisLocks(const int* t) override {
    if (!Affected(t)) return input->GetAxisLocks(t);
    // Reintroducing bypasses the input and reads the scene, undoing an earlier suppression. Only
    // the low four bits are kept, so a stored 29 is answered as 13; suppressing answers 0.
    return Reintroduce() ? scene->GetInt(A_TRACKER, *t, TrkF::AxisLocks) & 15 : 0;
  }
  double GetTrackerDist(const int* t) override {
    if (ParamOr(kLockDistance, 0) == 0 || !Affected(t)) return input->GetTrackerDist(t);
    // A distance of 0 means no constraint, as the Distance type test and TrackerKeepDistPhase also
    // read it.
    return Reintroduce() ? scene->GetDouble(A_TRACKER, *t, TrkF::Dist) : 0.0;
  }

 private:
  bool Reintroduce() { return ParamOr(kLockMode, kSuppress) == kReintroduce; }
  bool Affected(const int* t) {
    // Ownership is tested first, so even All never reaches trackers of another object.
    return OfTarget(t) && (ParamOr(kLockAffect, kAll) == kAll || IsSelected(t));
  }
};

enum { kKeepAffect = 0, kScaling = 1 };

class TrackerKeepDistPhase : public TrackerKind {
 public:
  using TrackerKind::TrackerKind;
  int GetKind() override { return 24; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kKeepDistDefs, out); }
  void InitParams() override {
    StartInit();
    const ObjRef o = ActiveObject();
    SetTargetObject(&o);
    SetParamInt(kKeepAffect, kAll);
    SetParamDouble(kScaling, 1.0);
  }
  double GetTrackerDist(const int* t) override;
};

// Swaps an existing distance constraint for the solved separation of the pair, times the scaling.
// Whenever a condition fails, the input's distance comes back unscaled.
double TrackerKeepDistPhase::GetTrackerDist(const int* t) {
  Phase* in = input;
  if (!OfTarget(t) || (ParamOr(kKeepAffect, kAll) == kSelected && !in->IsSelected(t)))
    return in->GetTrackerDist(t);
  const double d = in->GetTrackerDist(t);
  // A tracker without a distance stays without one; this phase never creates a constraint.
  if (d == 0) return 0;
  // Needs a solve value of exactly 1, so mo-cap trackers (2) keep their distance. So does a
  // tracker with all three low lock bits set: locks of 7 return d, locks of 3 go on.
  if (in->IsSolved(t) != 1 || (in->GetAxisLocks(t) & 7) == 7) return d;
  const int o = in->GetOpposite(t);
  // The opposite must exist, belong to the same target object and be solved the same way,
  // otherwise there are no two comparable positions to measure between.
  if (o < 0 || !OfTarget(&o) || in->IsSolved(&o) != 1) return d;
  // The old value d no longer matters here: positions (0,0,0) and (3,4,0) with a scaling of 1.1
  // give 5.5.
  const Vector a = in->GetSolvedPos3D(t), b = in->GetSolvedPos3D(&o);
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                   (a.z - b.z) * (a.z - b.z)) *
         GetParamDouble(kScaling);
}

}  // namespace

// The phase classes are local to this file, so these functions are how other code builds them. The
// caller owns the returned object.
Phase* MakeTrackerSelectPhase(QilScene* scene, int row) {
  return new TrackerSelectPhase(scene, row);
}
Phase* MakeTrackerAdjSelectPhase(QilScene* scene, int row) {
  return new TrackerAdjSelectPhase(scene, row);
}
Phase* MakeSelTkByTypePhase(QilScene* scene, int row) { return new SelTkByTypePhase(scene, row); }
Phase* MakeChgPosLockPhase(QilScene* scene, int row) { return new ChgPosLockPhase(scene, row); }
Phase* MakeTrackerKeepDistPhase(QilScene* scene, int row) {
  return new TrackerKeepDistPhase(scene, row);
}

// The last number of each entry is the table's row count, written by hand. Adding or removing a
// row above means changing it here too.
void TrackerSelKindTables(KindTablePush push) {
  push(KindTable{"trksel_phase", kTrkSelDefs, 3});
  push(KindTable{"adjtrksel_phase", kAdjSelDefs, 2});
  push(KindTable{"seltkbyty_phase", kByTypeDefs, 4});
  push(KindTable{"chgposlock_phase", kPosLockDefs, 4});
  push(KindTable{"keepdist_phase", kKeepDistDefs, 3});
}
