// The kind table, the factory, new phase rows, the menu of new phases and
// the start-up registration of the kinds' parameter tables.
#include <algorithm>
#include <cstring>

#include "phase/interface/phase.h"
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/types/uid.h"

// Defined before its owner below, so that it is destroyed after it.
Tab<PhaseKindMenuEntry*> PhaseKindMenu;

namespace {

// Highest kind number. It also sizes the arrays below, which have one slot more so that a kind
// number is the index. Raise it together with the rows of kKinds: extra rows do not compile, while
// missing ones would be left with null makers.
constexpr int kKindCount = 52;
constexpr int kDefaultColor = 0x818283;

// The table every kind starts from: a kind without parameters of its own.
class BaseTableKind : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 1; }
};

// The position of an entry in kKinds is the number stored in the Kind field of phase rows, so
// reordering entries would turn stored phases into other kinds; a new kind belongs at the end.
struct KindEntry {
  const char* className;  // the run-time type name
  PhaseMaker make;
};

// Index = kind number; 0 is no kind.
const KindEntry kKinds[kKindCount + 1] = {
    {nullptr, nullptr},
    {"SolverPhase", MakeSolverPhase},
    {"CleanStart", MakeCleanStart},
    {"SolverModePhase", MakeSolverModePhase},
    {"FrameRangePhase", MakeFrameRangePhase},
    {"TrackerSelectPhase", MakeTrackerSelectPhase},
    {"TrackerAdjSelectPhase", MakeTrackerAdjSelectPhase},
    {"LensModePhase", MakeLensModePhase},
    {"ChgPosLockPhase", MakeChgPosLockPhase},
    {"ChgPathLockPhase", MakeChgPathLockPhase},
    {"SetDistortPhase", MakeSetDistortPhase},
    {"AutoplacePhase", MakeAutoplacePhase},
    {"SolverOptPhase", MakeSolverOptPhase},
    {"TrkModePhase", MakeTrkModePhase},
    {"TrkConstrainPhase", MakeTrkConstrainPhase},
    {"TrkSolvePhase", MakeTrkSolvePhase},
    {"FilterPhase", MakeFilterPhase},
    {"SpliceObjPhase", MakeSpliceObjPhase},
    {"HoldAdjPhase", MakeHoldAdjPhase},
    {"FlattenFOVPhase", MakeFlattenFOVPhase},
    {"FlattenPathPhase", MakeFlattenPathPhase},
    {"AlignPhase", MakeAlignPhase},
    {"SelTkByTypePhase", MakeSelTkByTypePhase},
    {"RunZWTPhase", MakeRunZWTPhase},
    {"TrackerKeepDistPhase", MakeTrackerKeepDistPhase},
    {"BlendPathPhase", MakeBlendPathPhase},
    {"MultiplexPhase", MakeMultiplexPhase},
    {"ObjMotAnlPhase", MakeObjMotAnlPhase},
    {"MObjMatchPhase", MakeMObjMatchPhase},
    {"DropOnMeshPhase", MakeDropOnMeshPhase},
    {"PathLockTypePhase", MakePathLockTypePhase},
    {"StereoModePhase", MakeStereoModePhase},
    {"StereoLockPhase", MakeStereoLockPhase},
    {"StereoDuplPhase", MakeStereoDuplPhase},
    {"StereoValuePhase", MakeStereoValuePhase},
    {"GrabFOVPhase", MakeGrabFOVPhase},
    {"SeedFromMeshPhase", MakeSeedFromMeshPhase},
    {"CamTravelPhase", MakeCamTravelPhase},
    {"CamHeightPhase", MakeCamHeightPhase},
    {"CamTkDisPhase", MakeCamTkDisPhase},
    {"SlidePosnPhase", MakeSlidePosnPhase},
    {"SetTkHeadingPhase", MakeSetTkHeadingPhase},
    {"SetHorizonPhase", MakeSetHorizonPhase},
    {"RollShutPhase", MakeRollShutPhase},
    {"Tk2TkDisPhase", MakeTk2TkDisPhase},
    {"LinearPathPhase", MakeLinearPathPhase},
    {"SetPathPhase", MakeSetPathPhase},
    {"AnimPathPhase", MakeAnimPathPhase},
    {"AnimFOVPhase", MakeAnimFOVPhase},
    {"AnimDistPhase", MakeAnimDistPhase},
    {"TransformScenePhase", MakeTransformScenePhase},
    {"DuzeRuzurPhase", MakeDuzeRuzurPhase},
    {"SetAnamorphPhase", MakeSetAnamorphPhase},
};

// Starts out all null; a null slot means the maker from kKinds is used.
PhaseMaker TestMakers[kKindCount + 1] = {};

// The registered tables' records: filled by RegisterPhaseParamTables.
PhaseParamTable gTables[kKindCount + 8];
int gTableCount = 0;

// PushPhaseParamTable is given the address of the record, so records live in a fixed static array
// where they never move. The array has room for 60 tables (52 + 8); any beyond that are ignored.
void PushKindTable(const KindTable& t) {
  if (gTableCount >= static_cast<int>(sizeof gTables / sizeof gTables[0])) return;
  PhaseParamTable* rec = &gTables[gTableCount++];
  rec->name = t.name;
  rec->defs = t.defs;
  rec->count = t.count;
  PushPhaseParamTable(rec);
}

// The menu owns its entries through plain pointers, so they are deleted before the count drops to
// zero. Calling it on an empty menu does nothing, which lets both a rebuild and the exit use it.
void FreeMenu() {
  for (int i = 0; i < PhaseKindMenu.Count(); ++i) delete PhaseKindMenu[i];
  PhaseKindMenu.SetCount(0);
}

// Frees the menu at exit.
struct MenuOwner {
  ~MenuOwner() { FreeMenu(); }
} TheMenuOwner;

void NewEmptyTables(Scene* scene, int row, int first, int last) {
  for (int f = first; f <= last; ++f) scene->NewNodeTab(A_PHASE, row, f);
}

}  // namespace

// Kinds outside 1 to 52 give null, so callers must test the result. The new phase belongs to the
// caller. Passing a null scene with row -1 makes one just for asking about its kind.
Phase* CreatePhaseOfKind(int kind, QilScene* scene, int row) {
  if (kind < 1 || kind > kKindCount) return nullptr;
  PhaseMaker make = TestMakers[kind] ? TestMakers[kind] : kKinds[kind].make;
  return make(scene, row);
}

// Passing a null maker brings back the built-in one.
void SetPhaseMakerForTest(int kind, PhaseMaker maker) {
  if (kind >= 1 && kind <= kKindCount) TestMakers[kind] = maker;
}

// Appends a row, fills in the common fields, then lets the kind add its own parameters. The order
// matters: the phase object is made on the row, so the kind and the tables must be there before
// InitParams runs.
int NewPhase(QilScene* scene, int kind) {
  int row = scene->GetCount(A_PHASE);
  scene->NewNodeTab(A_PHASE, row);
  scene->SetInt(kind, A_PHASE, row, PhzF::Kind);
  scene->SetString("", A_PHASE, row, PhzF::Name);
  Str name;
  MakeNumberedName(scene, A_PHASE, PhzF::Name, "Phase", &name);
  scene->SetString(name.Text(), A_PHASE, row, PhzF::Name);
  // Inputs, the root setting and the selection refer to the phase by this id, not by its row.
  const int64_t id = CurrentTimeStamp();
  scene->Set(DT_LONG, &id, sizeof id, A_PHASE, row, PhzF::UniqueId);

  scene->NewNodeTab(A_PHASE, row, PhzF::Inputs);
  const Point position{0, 0}, size{2.0, 1.0};
  scene->Set(DT_POINT, &position, sizeof position, A_PHASE, row, PhzF::Position);
  scene->Set(DT_POINT, &size, sizeof size, A_PHASE, row, PhzF::Size);
  scene->SetInt(kDefaultColor, A_PHASE, row, PhzF::Color);
  scene->SetString("", A_PHASE, row, PhzF::Note);
  scene->SetInt(0, A_PHASE, row, PhzF::HasBeenRun);
  const int64_t none = 0;
  scene->NewList(DT_LONG, &none, sizeof none, A_PHASE, row, PhzF::TrackerList);
  scene->NewList(DT_LONG, &none, sizeof none, A_PHASE, row, PhzF::Spare11);
  scene->Set(DT_LONG, &none, sizeof none, A_PHASE, row, PhzF::Target);

  NewEmptyTables(scene, row, PhzF::Spare12, PhzF::Spare12);
  // This and the spans below are also trimmed by ForgetShotInPhases, ForgetObjectInPhases and
  // ForgetTrackerInPhases, so a change to a span has to suit both places.
  NewEmptyTables(scene, row, PhzF::ShotKey, PhzF::ShotBiasTime);
  NewEmptyTables(scene, row, PhzF::ShotStereo0, PhzF::ShotStereo0 + 5);
  NewEmptyTables(scene, row, PhzF::ObjKey, PhzF::ObjAnaDist);
  NewEmptyTables(scene, row, PhzF::ObjAdvParm0, PhzF::ObjAdvParmLast);
  NewEmptyTables(scene, row, PhzF::TrkKey, PhzF::TrkZwt);

  Phase* phase = CreatePhaseOfKind(scene->GetInt(A_PHASE, row, PhzF::Kind), scene, row);
  if (!phase) {
    // An unknown kind shows up only here, so the row just appended is taken back and the table is
    // left as it was.
    scene->Delete(1, A_PHASE, row);
    return -1;
  }
  phase->InitParams();
  delete phase;
  return row;
}

void BuildPhaseKindMenu() {
  FreeMenu();
  PhaseKindMenu.Reserve(kKindCount + 1);
  // Starts at 0, for which the factory returns null, so that kind is skipped.
  for (int k = 0; k <= kKindCount; ++k) {
    Phase* phase = CreatePhaseOfKind(k, nullptr, -1);
    if (!phase) continue;
    auto* entry = new PhaseKindMenuEntry;
    phase->GetTitle(&entry->title);
    phase->GetCategory(&entry->category);
    entry->kind = k;
    delete phase;
    // A kind with an empty title stays out of the menu, though it can still be created by number.
    if (entry->title.IsEmpty()) {
      delete entry;
      continue;
    }
    PhaseKindMenu.Add(entry);
  }
  PhaseKindMenuEntry** first = PhaseKindMenu.Items();
  // By category, then by title within it. strcmp compares bytes, so capitals come before small
  // letters: "Zoom" sorts ahead of "align".
  std::sort(first, first + PhaseKindMenu.Count(),
            [](const PhaseKindMenuEntry* a, const PhaseKindMenuEntry* b) {
              int c = std::strcmp(a->category.Text(), b->category.Text());
              return c != 0 ? c < 0 : std::strcmp(a->title.Text(), b->title.Text()) < 0;
            });
}

void RegisterPhaseParamTables() {
  // A second call would register the tables again, so it returns once any are recorded.
  if (gTableCount > 0) return;
  BaseTableKind none(nullptr, -1);
  const ParamDef* defs = nullptr;
  // The record keeps this defs pointer after `none` is destroyed, so GetParamTable must hand out
  // storage that outlives the object.
  const int n = none.GetParamTable(&defs, 0);
  PushKindTable(KindTable{"missingui", defs, n});
  // Each family of kinds receives PushKindTable as the place to deliver its tables; a new family
  // needs its own call here.
  SolveKindTables(PushKindTable);
  SettingKindTables(PushKindTable);
  LockKindTables(PushKindTable);
  LensKindTables(PushKindTable);
  FilterKindTables(PushKindTable);
  ModeKindTables(PushKindTable);
  StereoKindTables(PushKindTable);
  CombineKindTables(PushKindTable);
  RouteKindTables(PushKindTable);
  ScaleKindTables(PushKindTable);
  OrientKindTables(PushKindTable);
  SetPathKindTables(PushKindTable);
  AnimKindTables(PushKindTable);
  TrackerSelKindTables(PushKindTable);
  FlattenKindTables(PushKindTable);
  AutoplaceKindTables(PushKindTable);
  MeshKindTables(PushKindTable);
  MotionKindTables(PushKindTable);
  DuzeRuzurKindTables(PushKindTable);
}
