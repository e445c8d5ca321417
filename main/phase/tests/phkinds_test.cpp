// The phase kinds over a real scene: the catalogue and the registered
// tables, the choice lists and the axis-mode variants, and the answers of
// the solver, setting, path-lock, lens, filter and stereo kinds. Upstream of
// a kind under test sits, where a case needs one, a test phase that fakes
// stereo partners, solve modes and stereo values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "phase/basephase.h"
#include "phase/leafphase.h"
#include "phase/phasegraph.h"
#include "phase/phkinds.h"
#include "phase/solvescene.h"
#include "phase/tests/genshots.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/types/uid.h"
#include "solver/crank.h"
#include "solver/hwire.h"
#include "solver/nail.h"
#include "solver/tests/crankscene.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kUpstream = 47;  // a kind these tests replace by the fake below

// What the fake upstream phase answers; reset by every test.
struct Fake {
  std::map<int, int> partner;  // object row -> partner row
  std::map<int, int> mode;     // object row -> solve mode
  double stereo = 0;           // every stereo value
};
Fake gFake;

class UpstreamPhase : public BasePhase {
 public:
  using BasePhase::BasePhase;
  void GetTitle(Str* out) override { out->Set("Upstream"); }
  void GetDescription(Str* out) override { out->Set("test"); }
  int GetKind() override { return kUpstream; }
  bool IsStereo(const ObjRef* o) override { return gFake.partner.count(o->row) != 0; }
  ObjRef GetStereoPartner(const ObjRef* o) override {
    auto it = gFake.partner.find(o->row);
    return ObjRef{it == gFake.partner.end() ? -1 : it->second};
  }
  int GetSolveMode(const ObjRef* o) override {
    auto it = gFake.mode.find(o->row);
    return it == gFake.mode.end() ? input->GetSolveMode(o) : it->second;
  }
  double GetShotStereoParamAt(int, int, int) override { return gFake.stereo; }
};
Phase* MakeUpstream(QilScene* s, int r) { return new UpstreamPhase(s, r); }

class KindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gFake = Fake{};
    SetPhaseMakerForTest(kUpstream, MakeUpstream);
    s.SetShotRange(0, 99);
    RegisterPhaseParamTables();
  }
  void TearDown() override { SetPhaseMakerForTest(kUpstream, nullptr); }
  QilI& q() { return s.scene; }
  // A new phase row of the kind, fed by the fake upstream phase when asked.
  int Add(int kind, bool fed = false) {
    const int r = NewPhase(&q(), kind);
    if (fed) ConnectPhaseInput(&q(), r, 0, GetPhaseUniqueID(&q(), NewPhase(&q(), kUpstream)));
    return r;
  }
  std::unique_ptr<Phase> Obj(int row) { return std::unique_ptr<Phase>(GetPhaseObject(&q(), row)); }
  void Target(int row, ObjRef o) {
    auto p = Obj(row);
    p->SetTargetObject(&o);
  }
  int Lines(const std::string& part) {
    int n = 0;
    for (const std::string& l : s.lines) n += l.find(part) != std::string::npos;
    return n;
  }
  CrankScene s;
};

// --- catalogue and tables ---

TEST_F(KindsTest, EveryKindAnswersItsCatalogueTextsAndBuiltKindsTheirTables) {
  const std::set<std::string> categories = {"Solver", "Tracker", "Edit", "Coordinates", "Stereo", "DuzeRuzur"};
  int built = 0;
  for (int k = 1; k <= 52; ++k) {
    if (k == kUpstream) continue;
    std::unique_ptr<Phase> p(CreatePhaseOfKind(k, nullptr, -1));
    ASSERT_NE(p, nullptr) << k;
    const KindInfo& info = KindCatalogue(k);
    Str title, category, description;
    p->GetTitle(&title);
    p->GetCategory(&category);
    p->GetDescription(&description);
    EXPECT_EQ(p->GetKind(), k);
    EXPECT_STREQ(title.Text(), info.title) << k;
    EXPECT_STREQ(category.Text(), info.category) << k;
    EXPECT_STREQ(description.Text(), info.description) << k;
    EXPECT_TRUE(categories.count(category.Text())) << k;
    const ParamDef* defs = nullptr;
    const int n = p->GetParamTable(&defs, 0);
    const PhaseParamTable* registered = FindPhaseParamTable(info.table);
    if (registered) {
      ++built;
      EXPECT_EQ(n, info.records) << k;
      EXPECT_EQ(registered->count, n) << k;
      EXPECT_EQ(registered->defs, defs) << k;
      // The splice's check box alone carries a shorter caption.
      for (int i = 0; i < n; ++i)
        EXPECT_STREQ(defs[i].group, k == 17 && i == 2 ? "Splice Obj Phase" : defs[0].group) << k << " " << i;
    } else {
      ASSERT_EQ(n, 1) << k;  // "missingui"
      EXPECT_STREQ(defs[0].label, "(no parameters)");
      EXPECT_STREQ(defs[0].group, "Base Phase");
    }
  }
  EXPECT_EQ(built, 51);
  // Spot checks of texts the catalogue spells unusually.
  const std::pair<int, const char*> titles[] = {{6, "Select/Invert trackers"}, {9, "Add/Clear Path Locks"},
                                                {18, "Add/Clear hold"}, {44, "Tracker/Tracker Distance"}};
  for (auto [k, t] : titles) EXPECT_STREQ(KindCatalogue(k).title, t);
  EXPECT_EQ(std::string(KindCatalogue(36).description).back(), ' ');
}

// Titles that name the row's mode (a mode outside the list keeps the
// caller's text), and the kinds that name their inputs.
TEST_F(KindsTest, TitlesFollowTheModeAndInputsTheirKinds) {
  struct Case {
    int kind, mode;
    const char* title;
  };
  const Case cases[] = {{6, 0, "Select all"}, {6, 3, "Invert selection"}, {8, 0, "Disable Position Locks"},
                        {8, 1, "Enable Position Locks"}, {9, 0, "Clear Path Locks"}, {9, 2, "Restore Path Locks"},
                        {9, 5, "kept"}, {18, 1, "Add hold"}, {18, 2, "Restore Hold"}, {18, 3, "kept"},
                        {30, 0, "To Hard Locks"}, {30, 1, "Restore Lock Type"}, {30, 2, "kept"},
                        {32, 0, "Add Stereo Locks"}, {32, 2, "Restore Stereo Locks"}, {32, 7, "Stereo Locks"}};
  for (const Case& c : cases) {
    auto p = Obj(Add(c.kind));
    p->SetParamInt(0, c.mode);
    Str t("kept");
    p->GetTitle(&t);
    EXPECT_STREQ(t.Text(), c.title) << c.kind << " " << c.mode;
  }
  struct Label {
    int kind, input;
    const char* label;
  };
  const Label labels[] = {{1, 0, "Source"}, {1, 2, "In2"}, {25, 0, "In0"}, {25, 1, "In1"}, {26, 0, "Main"},
                          {26, 2, "In2"}, {35, 0, "Main input"}, {35, 1, "FOV input"}};
  for (const Label& l : labels) {
    std::unique_ptr<Phase> p(CreatePhaseOfKind(l.kind, nullptr, -1));
    Str t;
    p->GetInputLabel(l.input, &t);
    EXPECT_STREQ(t.Text(), l.label) << l.kind << " " << l.input;
  }
}

TEST_F(KindsTest, TablesAreRegisteredOnceAheadOfMissingUi) {
  RegisterPhaseParamTables();  // again: nothing more
  std::vector<std::string> names;
  for (const PhaseParamTable* t = ThePhaseParamTables; t; t = t->next) names.push_back(t->name);
  ASSERT_EQ(names.size(), 55u);
  EXPECT_EQ(names.back(), "missingui");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

TEST_F(KindsTest, ChoiceListsReadTheirValues) {
  struct Case {
    const char* list;
    std::vector<int> values;
  };
  const Case cases[] = {
      {"-1=Unchanged|No|Yes|Main", {-1, 0, 1, 2}},
      {"0=Clear|Add|Restore", {0, 1, 2}},
      {"Unchanged|Automatic|Given|Input|Main", {0, 1, 2, 3, 4}},
      {"1=L->R|-1=R->L|0=Average", {1, -1, 0}},
      {"-1=Unchanged|0=Allow|1=Prohibit|2=Make ZWT|3=Disable|-2=Main", {-1, 0, 1, 2, 3, -2}},
      {"-1=Unchanged|0=None|7=All|1=X|4=Y|2=Z|5=X,Y|3=X,Z|6=Y,Z|8=Main", {-1, 0, 7, 1, 4, 2, 5, 3, 6, 8}},
      {"x=1|Two", {0, 1}},  // "=" after a letter is text
      {"", {}},
  };
  for (const Case& c : cases) {
    int v[16];
    const int n = ParseChoiceValues(c.list, v, 16);
    EXPECT_EQ(std::vector<int>(v, v + n), c.values) << c.list;
  }
}

// A new row of every built kind holds, for each list and radio group, one
// of the values its records offer.
TEST_F(KindsTest, NewRowsHoldValuesTheirChoicesOffer) {
  for (const PhaseParamTable* t = ThePhaseParamTables; t; t = t->next) {
    if (std::strcmp(t->name, "missingui") == 0) continue;
    int kind = 0;
    for (int k = 1; k <= 52 && !kind; ++k)
      if (std::strcmp(KindCatalogue(k).table, t->name) == 0) kind = k;
    // The DuzeRuzur panel's two halves edit kind 51's rows.
    if (!std::strcmp(t->name, "vspan1spec") || !std::strcmp(t->name, "vspan2spec")) kind = 51;
    ASSERT_NE(kind, 0) << t->name;
    if (kind == kUpstream) continue;  // the fake answers for it here
    const int row = Add(kind);
    // One input pin (the blend and the grab two, the multiplex three),
    // unconnected, and not run.
    const int pins = kind == 26 ? 3 : kind == 25 || kind == 35 ? 2 : 1;
    EXPECT_EQ(q().GetSafeCount(A_PHASE, row, PhzF::Inputs), pins) << t->name;
    for (int j = 0; j < pins; ++j) EXPECT_EQ(GetInputRow(&q(), row, j), -1) << t->name;
    EXPECT_EQ(q().GetInt(A_PHASE, row, PhzF::HasBeenRun), 0) << t->name;
    std::map<int, std::set<int>> offered;
    for (int i = 0; i < t->count; ++i) {
      const ParamDef& d = t->defs[i];
      if (d.field < PhzF::ParamBase) continue;
      if (d.controlType == 12) {
        int v[32];
        const int n = ParseChoiceValues(d.controlText, v, 32);
        offered[d.field].insert(v, v + n);
      } else if (d.controlType == 8 || d.controlType == 9) {
        offered[d.field].insert(std::atoi(d.controlText));
      }
    }
    for (const auto& [field, values] : offered) {
      ASSERT_EQ(q().GetSafeType(A_PHASE, row, field), DT_INT) << t->name << " " << field;
      EXPECT_TRUE(values.count(q().GetInt(A_PHASE, row, field))) << t->name << " " << field;
    }
  }
}

// Rows come from files: a row of a built kind whose parameters are missing,
// or hold texts, answers every query from zeros instead of failing the
// scene's assertion.
TEST_F(KindsTest, RowsWithoutTheirParametersAnswerWithoutFailing) {
  const int t = s.AddTracker(s.cam, 0, 9);
  q().SetInt(1, A_TRACKER, t, TrkF::Selected);
  for (const bool texts : {false, true}) {
    for (const PhaseParamTable* table = ThePhaseParamTables; table; table = table->next) {
      int kind = 0;
      for (int k = 1; k <= 52 && !kind; ++k)
        if (std::strcmp(KindCatalogue(k).table, table->name) == 0) kind = k;
      if (!kind) continue;
      const int row = Add(kind);
      const int n = q().GetCount(A_PHASE, row) - PhzF::ParamBase;
      q().Delete(n, A_PHASE, row, PhzF::ParamBase);
      if (texts)
        for (int i = 0; i < n; ++i) q().SetString("x", A_PHASE, row, PhzF::ParamBase + i);
      auto p = Obj(row);
      Str title;
      p->GetTitle(&title);
      for (int step = 1; step <= 9; ++step) p->WantsSolveStep(step, 0);
      const ObjRef o = s.cam;
      HexKey k{};
      double fov = 0;
      p->GetSolveMode(&o);
      p->GetSlowSure(&o);
      p->GetSolveBegin(&o);
      p->GetObjectWeight(&o);
      p->GetNoFarConvert(&o);
      p->GetShotStart(0);
      p->GetRollingShutter(0);
      p->GetLensMode(&o);
      p->GetSeedFOVKey(&o, 3, &fov);
      p->GetSoftLockBits(&o, 3);
      p->GetSoftAnyLock(&o);
      p->GetSoftWeightAt(0, &o, 3);
      p->GetPathKey(&o, 3, &k, kPathSeed);
      p->GetCalcBits(&o);
      p->GetQuadratic(&o);
      p->GetZoomSquashFOV(&o);
      p->GetFilterMode(&o);
      p->GetFilterFrequencyAt(&o, 3);
      p->GetStereoAxisMode(0, 0);
      p->GetShotFrameInt(0, 3);
      p->GetShotStereoParamAt(1, 0, 3);
      p->IsSeed(&t);
      p->GetTrackerWeightAt(&t, 3);
      p->HasWeightKeys(&t);
      p->GetLockPos(&t);
      p->GetPolarity(&t);
      p->IsSolved(&t);
      p->GetAxisLocks(&t);
      SUCCEED() << table->name;
    }
  }
}

// Kinds 9, 16 and 30: under a Y-up axis mode the "Y Axis" box edits the
// stored Z parameter and back; each mode has its own table, so a table
// handed out earlier (which a solve may be reading) never changes.
TEST_F(KindsTest, AxisModeSwapsTheYAndZBoxesWithoutTouchingTablesHandedOut) {
  const std::pair<int, int> kinds[] = {{9, 3}, {16, 2}, {30, 3}};  // kind, the Z parameter
  for (auto [kind, z] : kinds) {
    std::unique_ptr<Phase> p(CreatePhaseOfKind(kind, nullptr, -1));
    const ParamDef* plain = nullptr;
    const int n = p->GetParamTable(&plain, 0);
    ParamDef d;
    ASSERT_TRUE(p->FindParamDef(z, &d, 1));
    EXPECT_STREQ(d.label, "Y Axis") << kind;
    EXPECT_STREQ(d.name, "zpos") << kind;
    ASSERT_TRUE(p->FindParamDef(z - 1, &d, 2));
    EXPECT_STREQ(d.label, "Z Axis") << kind;
    ASSERT_TRUE(p->FindParamDef(z, &d, 0));
    EXPECT_STREQ(d.label, "Z Axis") << kind;
    const ParamDef* swapped = nullptr;
    EXPECT_EQ(p->GetParamTable(&swapped, 1), n);
    EXPECT_NE(swapped, plain);
    for (int i = 0; i < n; ++i) {
      if (plain[i].label && std::strcmp(plain[i].label, "Y Axis") == 0) {
        EXPECT_EQ(plain[i].field, PhzF::ParamBase + z - 1) << kind;
        EXPECT_STREQ(plain[i].name, "ypos") << kind;
      }
    }
  }
  // The tracker constraints: in mode 1 "Z" edits the internal Y, shown negated.
  std::unique_ptr<Phase> c(CreatePhaseOfKind(14, nullptr, -1));
  ParamDef d;
  ASSERT_TRUE(c->FindParamDef(5, &d, 1));
  EXPECT_STREQ(d.label, "Z");
  EXPECT_EQ(c->GetParamSign(5, 1), -1.0);
  EXPECT_EQ(c->GetParamSign(5, 2), 1.0);
  ASSERT_TRUE(c->FindParamDef(5, &d, 0));
  EXPECT_STREQ(d.label, "Y");
}

// The position rows of a set-path style table: in axis mode 1 the row
// labelled "Y Position" edits the internal Z and "Z Position" shows the
// internal Y negated; the enable boxes follow; mode 2 swaps unnegated.
TEST_F(KindsTest, AxisModePositionRowsFollowTheAxisMode) {
  static const ParamDef defs[] = {
      {5, PhzF::ParamBase + 1, "xpos", "-1.0e10 1.0e10 0.1", "X Position"},
      {5, PhzF::ParamBase + 2, "ypos", "-1.0e10 1.0e10 0.1", "Y Position"},
      {5, PhzF::ParamBase + 3, "zpos", "-1.0e10 1.0e10 0.1", "Z Position"},
      {7, PhzF::ParamBase + 8, "doPY", "", "Do Y position"},
      {7, PhzF::ParamBase + 9, "doPZ", "", "Do Z position"},
  };
  static const AxisPositionTables tables(defs, 5, RecordWithLabel(defs, 5, "Y Position"),
                                         RecordWithLabel(defs, 5, "Z Position"), 3, 4);
  struct Case {
    int mode;
    const char* yKey;
    int yParam;  // of the row labelled Y
    const char* yEnableKey;
    double zSign;  // of the row labelled Z
  } const cases[] = {{0, "ypos", 2, "doPY", 1}, {1, "zpos", 3, "doPZ", -1}, {2, "zpos", 3, "doPZ", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const ParamDef* t = tables.Get(c.mode);
    EXPECT_STREQ(t[1].label, "Y Position");
    EXPECT_STREQ(t[1].name, c.yKey);
    EXPECT_EQ(t[1].field, PhzF::ParamBase + c.yParam);
    EXPECT_EQ(t[2].field, PhzF::ParamBase + 5 - c.yParam);
    EXPECT_STREQ(t[3].name, c.yEnableKey);
    EXPECT_EQ(t[0].field, PhzF::ParamBase + 1);
    double v[4] = {};
    ASSERT_EQ(std::sscanf(t[2].controlText, "%lg%lg%lg%lg", &v[0], &v[1], &v[2], &v[3]), 4);
    EXPECT_EQ(v[3], c.zSign);
  }
  EXPECT_STREQ(defs[2].controlText, "-1.0e10 1.0e10 0.1");  // the kind's own table is left alone
}

// --- solve, align, clean start ---

TEST_F(KindsTest, SolveAsksItsCheckBoxesBeforeEachFollowUpStep) {
  const int row = Add(1);
  auto p = Obj(row);
  // step -> the parameter that answers it (-1: always on)
  const std::pair<int, int> steps[] = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 0}, {7, 1}, {8, -1}, {9, 8}};
  for (auto [step, param] : steps) {
    for (int on : {0, 1}) {
      for (int i = 0; i < 10; ++i) p->SetParamInt(i, i == param ? on : 1 - on);
      EXPECT_EQ(p->WantsSolveStep(step, 0), param < 0 ? 1 : on) << step;
    }
  }
  EXPECT_EQ(p->WantsSolveStep(42, 0), 1);
  EXPECT_EQ(p->WantsSolveStep(100, 0), 0);
  // "Slow/Sure" off passes the question on; a known lens reports its seed FOV.
  q().SetInt(1, A_OBJ, s.cam.row, ObjF::SlowSure);
  p->SetParamInt(9, 0);
  EXPECT_EQ(p->GetSlowSure(&s.cam), 1);
  q().SetObjSeedFOV(s.cam, 3, 2, 0.7);
  q().SetObjSolvedFOV(s.cam, 3, 2, 0.4);
  double fov = 0;
  for (auto [lensMode, want] : {std::pair<int, double>{0, 0.7}, {1, 0.4}}) {
    q().SetInt(lensMode, A_OBJ, s.cam.row, ObjF::LensMode);
    p->GetSolvedFOVKey(&s.cam, 3, &fov);
    EXPECT_EQ(fov, want) << lensMode;
  }
  auto a = Obj(Add(21));
  for (int step = 1; step <= 8; ++step) EXPECT_EQ(a->WantsSolveStep(step, 0), 0) << step;
  EXPECT_EQ(a->WantsSolveStep(9, 0), 1);
  EXPECT_EQ(a->GetConstrain(), 1);
}

TEST_F(KindsTest, CleanStartHidesWhatTheSolveWillReplaceAndKeepsIdleObjects) {
  const ObjRef cam = s.cam, moving = q().NewObject(1);
  for (int f = 0; f < 5; ++f) {
    HexKey seed{1, 2, 3, 0, 0, 0, 2, 0}, solved{7, 8, 9, 0, 0, 0, 2, 0};
    q().SetObjPathKey(cam, f, &seed, kPathSeed);
    q().SetObjPathKey(cam, f, &solved, kPathSolved);
    q().SetObjPathKey(moving, f, &solved, kPathSolved);
  }
  const int row = Add(2, true);
  gFake.mode = {{cam.row, kModeRefine}, {moving.row, kModeRefineTripod}};
  auto p = Obj(row);
  EXPECT_EQ(p->GetSolveMode(&cam), kModeAutomatic);
  EXPECT_EQ(p->GetSolveMode(&moving), kModeTripod);
  HexKey k{};
  EXPECT_EQ(p->GetPathKey(&cam, 2, &k, kPathSolvedElseSeed), 2);
  EXPECT_EQ(k.x, 1);  // the seed, never an empty key
  EXPECT_EQ(p->GetPathKey(&cam, 2, &k, kPathSolved), 0);
  EXPECT_EQ(k.x, 0);
  EXPECT_EQ(k.keyTypes, 63);
  EXPECT_FALSE(p->HasPath(&cam, false));
  EXPECT_TRUE(p->HasPath(&cam, true));

  // A Disabled camera keeps its path; the moving object on it is solved, so
  // its camera values read as none.
  gFake.mode = {{cam.row, kModeDisabled}, {moving.row, kModeAutomatic}};
  p = Obj(row);
  EXPECT_EQ(p->GetPathKey(&cam, 2, &k, kPathSolved), 2);
  EXPECT_EQ(k.x, 7);
  EXPECT_EQ(p->GetPathKey(&moving, 2, &k, kPathSolved), 0);
  double fov = 1;
  EXPECT_EQ(p->GetSolvedFOVKey(&moving, 2, &fov), 0);
  EXPECT_EQ(fov, 0);
  EXPECT_EQ(p->GetEccentricity(&moving), 1);
  EXPECT_NEAR(p->GetZoomSquashFOV(&moving), kPi / 3, 1e-15);
}

TEST_F(KindsTest, AlignReadsItsTargetAsARefineMode) {
  const ObjRef other = q().NewCamera();
  q().activeObject = s.cam;
  const int row = Add(21, true);
  Target(row, s.cam);
  const std::pair<int, int> cases[] = {{kModeTripod, kModeRefineTripod}, {kModeRefineTripod, kModeRefineTripod},
                                       {kModeAutomatic, kModeRefine}, {kModeDisabled, kModeRefine}};
  for (auto [in, out] : cases) {
    gFake.mode = {{s.cam.row, in}, {other.row, kModeAutomatic}};
    auto p = Obj(row);
    EXPECT_EQ(p->GetSolveMode(&s.cam), out) << in;
    EXPECT_EQ(p->GetSolveMode(&other), kModeAutomatic);  // not running
  }
}

// While Align solves, every other object reads as Disabled: the solve
// complains of the target's missing trackers and never of the other's.
TEST_F(KindsTest, AlignDisablesTheOtherObjectsOnlyWhileItSolves) {
  const ObjRef other = q().NewCamera();
  q().activeObject = s.cam;
  Str target, name;
  q().GetString(&target, A_OBJ, s.cam.row, ObjF::Name);
  q().GetString(&name, A_OBJ, other.row, ObjF::Name);
  const int row = Add(21);
  q().SetInt(kModeAutomatic, A_OBJ, other.row, ObjF::SolverMode);
  auto p = Obj(row);
  s.lines.clear();
  EXPECT_EQ(p->Run(), 0);
  EXPECT_GE(Lines(std::string(target.Text()) + ": ***"), 1);
  EXPECT_EQ(Lines(std::string(name.Text()) + ":"), 0);
  EXPECT_EQ(p->GetSolveMode(&other), kModeAutomatic);
}

// --- solver settings ---

TEST_F(KindsTest, SolverModeUnchangedAndIsolateKeepsThePartnersRefineModesOnly) {
  const ObjRef partner = q().NewCamera(), third = q().NewCamera();
  q().activeObject = s.cam;
  q().activeObject = s.cam;
  const int row = Add(3, true);
  Target(row, s.cam);
  gFake.partner = {{s.cam.row, partner.row}, {partner.row, s.cam.row}};
  auto p = Obj(row);
  p->SetParamInt(0, -1);  // Unchanged
  p->SetParamInt(1, 1);   // Isolate
  for (int m = 0; m <= 10; ++m) {
    gFake.mode = {{s.cam.row, 4}, {partner.row, m}, {third.row, kModeAutomatic}};
    EXPECT_EQ(p->GetSolveMode(&s.cam), 4);
    const bool kept = m == 1 || m == 3 || m == 8 || m == 9;
    EXPECT_EQ(p->GetSolveMode(&partner), kept ? m : static_cast<int>(kModeDisabled)) << m;
    EXPECT_EQ(p->GetSolveMode(&third), kModeDisabled);
  }
  // "Restore all" reads the regular scene for every object.
  q().SetInt(kModeTripod, A_OBJ, third.row, ObjF::SolverMode);
  p->SetParamInt(1, 2);
  EXPECT_EQ(p->GetSolveMode(&third), kModeTripod);
}

TEST_F(KindsTest, FrameRangeClampsToTheShotCountingInterlacedFields) {
  q().SetInt(1, A_SHOT, 0, ShotF::Interlace);  // 100 frames, 200 fields
  const int row = Add(4);
  struct Case {
    int start, stop, wantStart, wantStop;
  };
  const Case cases[] = {{0, 199, 0, 199}, {0, 250, 0, 199}, {50, 20, 20, 20}, {-5, 10, 0, 10}, {300, 400, 199, 199}};
  auto p = Obj(row);
  for (const Case& c : cases) {
    p->SetParamInt(0, c.start);
    p->SetParamInt(1, c.stop);
    p->OnParamChanged();
    EXPECT_EQ(p->GetParamInt(0), c.wantStart) << c.start << " " << c.stop;
    EXPECT_EQ(p->GetParamInt(1), c.wantStop) << c.start << " " << c.stop;
  }
  EXPECT_EQ(p->GetShotStop(0), 199);
  EXPECT_EQ(p->GetShotStop(5), 0);  // no such shot: the input's answer
}

TEST_F(KindsTest, RollingShutterAndLensModeFollowTheirModes) {
  q().SetDouble(0.25, A_SHOT, 0, ShotF::RollingShutter);
  auto r = Obj(Add(43));
  r->SetParamDouble(1, 0.75);
  const std::pair<int, double> shutter[] = {{0, 0.25}, {1, 0.75}, {2, 0.25}};
  for (auto [mode, want] : shutter) {
    r->SetParamInt(0, mode);
    EXPECT_EQ(r->GetEnableRolling(0), mode != 0);
    EXPECT_EQ(r->GetRollingShutter(0), want) << mode;
  }
  // "Known @ main seed" past the last seed key reads the last key.
  const int last = q().GetCount(A_OBJ, s.cam.row, ObjF::SeedFov) - 1;
  q().SetObjSeedFOV(s.cam, last, 2, 2.5);
  q().SetInt(2, A_OBJ, s.cam.row, ObjF::LensMode);
  auto l = Obj(Add(7));
  const std::pair<int, int> modes[] = {{-3, 2}, {-2, 0}, {-1, 0}, {1, 1}, {3, 3}};
  for (auto [mode, want] : modes) {
    l->SetParamInt(0, mode);
    EXPECT_EQ(l->GetLensMode(&s.cam), want) << mode;
  }
  l->SetParamInt(0, -2);
  double fov = 0;
  l->GetSeedFOVKey(&s.cam, last + 50, &fov);
  EXPECT_EQ(fov, 2.5);
}

// --- path locks and holds ---

TEST_F(KindsTest, PathLocksChangeOnlyTheCheckedAxesInTheRange) {
  for (int f = 0; f < 100; ++f) q().SetObjSoftLockBits(s.cam, f, 0x12, 0xFFF);  // Y, pan
  const int row = Add(9);
  auto p = Obj(row);
  for (int a = 1; a <= 8; ++a) p->SetParamInt(a, a == 1 || a == 2);  // X, Y
  p->SetParamInt(9, 10);
  p->SetParamInt(10, 20);
  struct Case {
    int mode, inside;
  };
  const Case cases[] = {{0, 0x10}, {1, 0x13}, {2, 0x12}, {7, 0x12}};  // a stored mode above 2 answers as the input
  for (const Case& c : cases) {
    p->SetParamInt(0, c.mode);
    EXPECT_EQ(p->GetSoftLockBits(&s.cam, 9), 0x12) << c.mode;
    EXPECT_EQ(p->GetSoftLockBits(&s.cam, 10), c.inside) << c.mode;
    EXPECT_EQ(p->GetSoftLockBits(&s.cam, 20), c.inside) << c.mode;
    EXPECT_EQ(p->GetSoftLockBits(&s.cam, 21), 0x12) << c.mode;
  }
  // Added on half the shot: the bit, and the bit << 12 for "not on all".
  p->SetParamInt(0, 1);
  for (int a = 1; a <= 8; ++a) p->SetParamInt(a, a == 1);
  p->SetParamInt(9, 0);
  p->SetParamInt(10, 49);
  EXPECT_EQ(p->GetSoftAnyLock(&s.cam), 0x12 | 1 | (1 << 12));
  // Holds leave the axis bits alone.
  auto h = Obj(Add(18));
  h->SetParamInt(1, 5);
  h->SetParamInt(2, 5);
  EXPECT_EQ(h->GetSoftLockBits(&s.cam, 5), 0x112);
  EXPECT_EQ(h->GetSoftAnyLock(&s.cam), 0x112 | (0x100 << 12));
  h->SetParamInt(0, 9);
  EXPECT_EQ(h->GetSoftLockBits(&s.cam, 5), 0x12);
}

TEST_F(KindsTest, HardLocksOnlyForCheckedAxesInsideTheRange) {
  auto p = Obj(Add(30));
  p->SetParamInt(9, 10);
  p->SetParamInt(10, 20);
  LeafPhase leaf(&q());
  q().SetObjSoftWeightKey(0, s.cam, 0, 0.5);
  EXPECT_EQ(p->GetSoftWeightAt(0, &s.cam, 15), 0);  // X checked
  EXPECT_EQ(p->GetSoftWeightAt(3, &s.cam, 15), leaf.GetSoftWeightAt(3, &s.cam, 15));  // tilt not
  EXPECT_EQ(p->GetSoftWeightAt(0, &s.cam, 5), leaf.GetSoftWeightAt(0, &s.cam, 5));
  p->SetParamInt(0, 1);  // Restore: the scene's weight
  EXPECT_EQ(p->GetSoftWeightAt(0, &s.cam, 15), q().GetObjSoftWeight(0, s.cam, 15));
  EXPECT_EQ(p->GetOverrideFlags(nullptr, nullptr, 0, 0, 0, 0, 0), 4);
}

// --- lens coefficients ---

TEST_F(KindsTest, DistortionModesSetCalculationBitsAndValues) {
  q().SetDouble(0.02, A_OBJ, s.cam.row, ObjF::Distortion);
  q().SetInt(1, A_OBJ, s.cam.row, ObjF::CalcBits);
  const int row = Add(10);
  auto p = Obj(row);
  EXPECT_EQ(p->GetParamInt(0), 2);  // Refine, from the camera's bit
  p->SetParamDouble(1, 0.05);
  struct Case {
    int mode, bit;
    double value;
  };
  const Case cases[] = {{0, 1, 0.02}, {1, 0, 0.05}, {2, 1, 0.02}, {3, 1, 0.05}, {4, 0, 0.02}};
  for (const Case& c : cases) {
    p->SetParamInt(0, c.mode);
    EXPECT_EQ(p->GetCalcBits(&s.cam) & 1, c.bit) << c.mode;
    EXPECT_EQ(p->GetQuadratic(&s.cam), c.value) << c.mode;
  }
  const ObjRef other = q().NewCamera();
  q().activeObject = s.cam;
  EXPECT_EQ(p->GetQuadratic(&other), 0);
}

// A row of the older layout (eight parameters) takes the coefficients of
// the camera it names, whichever object is active when it is read.
TEST_F(KindsTest, OldDistortionRowUpgradesOnceFromItsTargetCamera) {
  const ObjRef other = q().NewCamera();
  q().activeObject = s.cam;
  q().SetDouble(0.03, A_OBJ, s.cam.row, ObjF::Cubic);
  q().SetInt(2, A_OBJ, s.cam.row, ObjF::CalcBits);
  q().SetDouble(0.9, A_OBJ, other.row, ObjF::Cubic);
  const int row = Add(10);
  q().Delete(1, A_PHASE, row, PhzF::ParamBase + 8);  // eight parameters left
  auto p = Obj(row);
  p->SetParamInt(0, 1);
  p->SetParamDouble(1, 0.07);
  p->SetParamInt(2, 0);
  q().activeObject = other;
  EXPECT_EQ(p->UpgradeParams(), 1);
  EXPECT_EQ(p->ParamCount(), 9);
  EXPECT_EQ(p->GetParamInt(0), 2);         // 2a + b
  EXPECT_EQ(p->GetParamDouble(1), 0.07);   // kept
  EXPECT_EQ(p->GetParamInt(2), 2);         // cubic calculated on the target
  EXPECT_EQ(p->GetParamDouble(3), 0.03);
  EXPECT_EQ(p->UpgradeParams(), 0);
}

TEST_F(KindsTest, AnamorphicZoomDistortionBit) {
  q().SetInt(256, A_OBJ, s.cam.row, ObjF::CalcBits);
  auto p = Obj(Add(52));
  const std::pair<int, int> cases[] = {{0, 256}, {1, 256}, {2, 0}};
  for (auto [mode, want] : cases) {
    p->SetParamInt(6, mode);
    EXPECT_EQ(p->GetCalcBits(&s.cam) & 256, want) << mode;
  }
}

// --- filter ---

// The smoothed path against numpy: the interior of a random path equals
// its convolution with a normalised Hamming window of 2g + 1 samples.
TEST_F(KindsTest, FilteredPathInteriorMatchesAHammingConvolution) {
  constexpr int n = 100;
  const double rate = 24, freq = 5;
  q().SetDouble(rate, A_SHOT, 0, ShotF::Rate);
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> x(n);
  for (int f = 0; f < n; ++f) {
    x[f] = u(gen);
    HexKey k{x[f], 0, 0, 0, 0, 0, 2, 0};
    q().SetObjPathKey(s.cam, f, &k, kPathSolved);
  }
  const int row = Add(16);
  auto p = Obj(row);
  for (int i = 1; i <= 5; ++i) p->SetParamInt(i, 0);  // X only
  ASSERT_EQ(p->GetFilterMode(nullptr), 1);
  ASSERT_EQ(p->Run(), 1);

  char path[] = "/tmp/qm_filterXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* in = fdopen(fd, "w");
  for (double v : x) std::fprintf(in, "%.17g\n", v);
  std::fclose(in);
  const int g = static_cast<int>(std::nearbyint(rate / freq + 0.4));
  std::string cmd = "/usr/bin/python3 -c \"import numpy as np; x=np.loadtxt('" + std::string(path) +
                    "'); w=np.hamming(" + std::to_string(2 * g + 1) +
                    "); w/=w.sum(); print('\\n'.join('%.17g' % v for v in np.convolve(x, w, 'valid')))\"";
  FILE* out = popen(cmd.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::vector<double> want;
  double v;
  while (std::fscanf(out, "%lg", &v) == 1) want.push_back(v);
  pclose(out);
  std::remove(path);
  ASSERT_EQ(static_cast<int>(want.size()), n - 2 * g) << "numpy (python3-numpy) is needed";
  for (int f = g; f < n - g; ++f) {
    HexKey k{};
    p->GetPathKey(&s.cam, f, &k, kPathSolved);
    EXPECT_NEAR(k.x, want[f - g], 1e-12) << f;
  }
}

TEST_F(KindsTest, FilterTitleAndItsCurvesFollowItsBoxes) {
  const int row = Add(16);
  auto p = Obj(row);
  Str t;
  p->GetTitle(&t);
  EXPECT_STREQ(t.Text(), "Filter Path");
  for (int i = 0; i <= 5; ++i) p->SetParamInt(i, 0);
  p->SetParamInt(6, 1);
  p->SetParamInt(7, 1);
  p->GetTitle(&t);
  EXPECT_STREQ(t.Text(), "Filter Distance, FOV");
  p->SetParamInt(6, 0);
  p->SetParamInt(7, 0);
  p->GetTitle(&t);
  EXPECT_STREQ(t.Text(), "Filter (nothing!)");
  EXPECT_EQ(p->GetFilterFrequencyAt(&s.cam, 3), 5);
  p->SetParamInt(12, 0);  // the incoming frequency
  EXPECT_EQ(p->GetFilterFrequencyAt(&s.cam, 3), LeafPhase(&q()).GetFilterFrequencyAt(&s.cam, 3));
  // An older row (14 parameters) keeps the incoming curves.
  for (int i = 0; i < 4; ++i) q().Delete(1, A_PHASE, row, PhzF::ParamBase + 14 - i);
  ASSERT_EQ(p->ParamCount(), 11);
  EXPECT_EQ(p->UpgradeParams(), 1);
  EXPECT_EQ(p->GetParamInt(12), 0);
  EXPECT_EQ(p->GetParamInt(14), 0);
  EXPECT_EQ(p->UpgradeParams(), 0);
}

// --- stereo ---

TEST_F(KindsTest, StereoValuesBlendAndOldRowsConvertToDegrees) {
  const ObjRef partner = q().NewCamera();
  q().activeObject = s.cam;
  gFake.partner = {{s.cam.row, partner.row}, {partner.row, s.cam.row}};
  gFake.stereo = 0.3;
  const int row = Add(34, true);
  auto p = Obj(row);
  p->SetParamKey(2, 0, 10);  // direction, degrees
  p->SetParamInt(3, 0);      // This
  p->SetParamKey(12, 0, 0.5);
  EXPECT_NEAR(p->GetShotStereoParamAt(1, 0, 4), 0.5 * 10 * kPi / 180 + 0.5 * 0.3, 1e-15);
  EXPECT_EQ(p->GetShotStereoParamAt(0, 0, 4), 0.3);  // IOD unchanged
  // A row from before the blend: radians, twelve parameters.
  q().Delete(1, A_PHASE, row, PhzF::ParamBase + 12);
  p->SetParamKey(2, 0, 0.1);
  EXPECT_EQ(p->UpgradeParams(), 1);
  EXPECT_NEAR(p->GetParamAt(2, 0), 5.7296, 1e-4);
  EXPECT_EQ(p->GetParamAt(12, 7), 1);
  EXPECT_EQ(p->UpgradeParams(), 0);
}

// A solve asks for stereo values thousands of times: a target that is no
// stereo camera is said once per phase object.
TEST_F(KindsTest, StereoValuesOfACameraWithoutPartnerAreSaidOnce) {
  auto p = Obj(Add(34, true));
  s.lines.clear();
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(p->GetShotStereoParamAt(i % 6, 0, i % 100), 0);
  EXPECT_EQ(Lines("Not part of a stereo pair"), 1);
}

TEST_F(KindsTest, StereoDuplicateWithoutPartnerFailsAndChangesNothing) {
  const int row = Add(33);
  auto p = Obj(row);
  p->SetParamInt(0, 0);  // Average
  s.lines.clear();
  EXPECT_EQ(p->Run(), 0);
  EXPECT_EQ(Lines("Not part of a stereo pair"), 1);
  EXPECT_EQ(q().GetInt(A_PHASE, row, PhzF::HasBeenRun), 0);
  EXPECT_EQ(q().GetSafeCount(A_PHASE, row, PhzF::ObjPath), 0);
}

TEST_F(KindsTest, StereoLocksAndModesOfThePair) {
  const ObjRef partner = q().NewCamera();
  q().activeObject = s.cam;
  gFake.partner = {{s.cam.row, partner.row}, {partner.row, s.cam.row}};
  const int partnerShot = q().GetInt(A_OBJ, partner.row, ObjF::Shot);
  const int row = Add(32, true);
  auto p = Obj(row);
  p->SetParamInt(0, 1);  // Remove
  p->SetParamInt(6, 1);  // Roll Axis
  p->SetParamInt(9, 5);
  p->SetParamInt(10, 8);
  q().NewList(DT_INT, nullptr, 4, A_SHOT, 0, ShotF::StereoInts);
  for (int f = 0; f < 12; ++f) q().SetInt(0x3F, A_SHOT, 0, ShotF::StereoInts, f);
  for (int f : {4, 9}) EXPECT_EQ(p->GetShotFrameInt(0, f), 0x3F) << f;
  for (int f : {5, 8}) EXPECT_EQ(p->GetShotFrameInt(0, f), 0x1F) << f;
  EXPECT_EQ(p->GetStereoAxisMode(5, partnerShot), 3);  // "vary"
  EXPECT_EQ(p->GetStereoAxisMode(3, partnerShot), 0);  // vergence not checked: the scene's
  Str t;
  p->GetTitle(&t);
  EXPECT_STREQ(t.Text(), "Remove Stereo Locks");
  // Modes: "Main" reads whichever of the pair's shots is asked.
  auto m = Obj(Add(31, true));
  q().SetInt(2, A_SHOT, partnerShot, ShotF::StereoModeFirst + 3);
  m->SetParamInt(3, 4);
  EXPECT_EQ(m->GetStereoAxisMode(3, partnerShot), 2);
  m->SetParamInt(3, 1);
  EXPECT_EQ(m->GetStereoAxisMode(3, 0), 1);
}

// --- seeding options and tracker modes ---

TEST_F(KindsTest, SeedingOptionsAnswerForTheTargetOnly) {
  q().SetInt(12, A_OBJ, s.cam.row, ObjF::SolveBegin);
  q().SetInt(1, A_OBJ, s.cam.row, ObjF::SolveBeginAuto);
  q().SetInt(3, A_OBJ, s.cam.row, ObjF::NoFarConvert);
  const ObjRef other = q().NewCamera();
  q().activeObject = s.cam;
  const int row = Add(12);
  auto p = Obj(row);
  p->SetParamInt(3, 40);  // the given start frame
  struct Case {
    int source, autoFlag, frame;
  };
  // Unchanged, Automatic and Input keep the incoming frame (12); Main reads the row's.
  const Case cases[] = {{0, 1, 12}, {1, 1, 12}, {2, 0, 40}, {3, 0, 12}, {4, 0, 12}};
  for (const Case& c : cases) {
    p->SetParamInt(1, c.source);
    EXPECT_EQ(p->GetSolveBeginAuto(&s.cam), c.autoFlag) << c.source;
    EXPECT_EQ(p->GetSolveBegin(&s.cam), c.frame) << c.source;
    EXPECT_EQ(p->GetSolveBegin(&other), 0) << c.source;
  }
  const std::pair<int, int> far[] = {{-1, 3}, {-2, 3}, {0, 0}, {2, 2}};
  for (auto [v, want] : far) {
    p->SetParamInt(9, v);
    EXPECT_EQ(p->GetNoFarConvert(&s.cam), want) << v;
  }
  // A row from before "sure" gains it as Unchanged.
  q().Delete(1, A_PHASE, row, PhzF::ParamBase + 10);
  EXPECT_EQ(p->UpgradeParams(), 1);
  EXPECT_EQ(p->GetParamInt(10), -1);
  EXPECT_EQ(p->UpgradeParams(), 0);
}

TEST_F(KindsTest, RunZwtsSolvesThePointsInThePipelineAndLeavesTheSceneAlone) {
  // A camera sliding along x over frames 0-9 sees X; its tracker is
  // zero-weighted and its stored position stale.
  constexpr double kTan = 0.6, kAspect = 1.5;
  q().SetDouble(kAspect, A_SHOT, 0, ShotF::ImageAspect);
  const double X[3] = {0.3, -0.2, -5};
  const int t = s.AddTracker(s.cam, 0, 9);
  for (int f = 0; f < 10; ++f) {
    OldTransformKey pose{};
    pose.xform.m[0] = pose.xform.m[4] = pose.xform.m[8] = 1;
    pose.xform.m[9] = 0.2 * f;
    pose.state = 1;
    q().SetObjPose(s.cam, f, &pose, kPathSolved);
    q().SetObjSolvedFOV(s.cam, f, 1, 2 * std::atan(kTan));
    const double w = -X[2];
    TrackerHist e{4, static_cast<float>((X[0] - 0.2 * f) / kTan / w), static_cast<float>(-kAspect * X[1] / kTan / w), 1};
    q().Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, f);
  }
  q().SetInt(1, A_TRACKER, t, TrkF::ZeroWeighted);
  const Vector stale{9, 9, 9};
  q().SetSolvedPos3D(t, stale, 1);
  auto p = Obj(Add(23));
  p->SetParamInt(0, 1);  // all objects
  ASSERT_TRUE(p->Run());
  EXPECT_EQ(p->IsSolved(&t), 1);
  const Vector got = p->GetSolvedPos3D(&t);
  // The track is stored as floats: a few millionths.
  EXPECT_NEAR(got.x, X[0], 1e-5);
  EXPECT_NEAR(got.y, X[1], 1e-5);
  EXPECT_NEAR(got.z, X[2], 1e-4);
  Vector inScene;
  q().Get(DT_VECTOR, &inScene, sizeof inScene, A_TRACKER, t, TrkF::SolvedPos);
  EXPECT_EQ(inScene.x, stale.x);
}

TEST_F(KindsTest, TrackerKindsChangeSelectedTrackersOnly) {
  const int a = s.AddTracker(s.cam, 0, 9), b = s.AddTracker(s.cam, 0, 9);
  q().SetInt(1, A_TRACKER, a, TrkF::Selected);
  q().SetInt(0, A_TRACKER, b, TrkF::Selected);
  const Vector seed{1, 2, 3}, solved{4, 5, 6};
  for (int t : {a, b}) {
    q().Set(DT_VECTOR, &seed, sizeof seed, A_TRACKER, t, TrkF::LockPos);
    q().Set(DT_VECTOR, &solved, sizeof solved, A_TRACKER, t, TrkF::SolvedPos);
    q().SetInt(0x11, A_TRACKER, t, TrkF::Polarity);  // X>0, X<0
  }
  LeafPhase leaf(&q());
  auto m = Obj(Add(13));
  m->SetParamInt(0, 1);  // Is Seed? Yes
  m->SetParamInt(5, 0);  // the given weight
  m->SetParamKey(6, 5, 3.0);
  EXPECT_EQ(m->IsSeed(&a), 1);
  EXPECT_EQ(m->IsSeed(&b), leaf.IsSeed(&b));
  EXPECT_EQ(m->GetTrackerWeightAt(&a, 5), 3.0);
  EXPECT_TRUE(m->HasWeightKeys(&a));

  auto c = Obj(Add(14));
  c->SetParamInt(3, 5);  // replace X and Z
  c->SetParamDouble(4, -1);
  c->SetParamDouble(6, -3);
  c->SetParamInt(8, 1);  // X > 0, for every tracker
  const Vector got = c->GetLockPos(&a);
  EXPECT_EQ(got.x, -1);
  EXPECT_EQ(got.y, 2);
  EXPECT_EQ(got.z, -3);
  EXPECT_EQ(c->GetLockPos(&b).x, 1);
  EXPECT_EQ(c->GetPolarity(&a), 0x01);
  EXPECT_EQ(c->GetPolarity(&b), 0x01);
  c->SetParamInt(7, 1);  // remove links
  EXPECT_EQ(c->GetOpposite(&a), -1);

  auto v = Obj(Add(15));
  const std::pair<int, double> actions[] = {{0, 0}, {2, 1}, {3, 4}};  // Un-solve, Solve@Seed, Seed@Solve
  for (auto [action, x] : actions) {
    v->SetParamInt(0, action);
    EXPECT_EQ(action == 3 ? v->GetLockPos(&a).x : v->GetSolvedPos3D(&a).x, x) << action;
    EXPECT_EQ(v->GetSolvedPos3D(&b).x, 4) << action;
  }
  v->SetParamInt(0, 0);
  EXPECT_EQ(v->FramePos3DCount(&a), 0);
  EXPECT_EQ(v->IsSolved(&a), 0);
}

// --- end to end ---

// The generated shot's solved camera centres, 3 a frame.
std::vector<double> SolvedCentres(CrankScene& s, int frames) {
  std::vector<double> c;
  for (int f = 0; f < frames; ++f) {
    HexKey k{};
    if (!s.scene.GetObjPathKey(s.cam, f, &k, kPathSolved)) return {};
    c.insert(c.end(), {k.x, k.y, k.z});
  }
  return c;
}

std::vector<double> Solve(CrankScene& s) {
  ResetJiggleRandom();
  ResetNailRandom();
  s.lines.clear();
  EXPECT_EQ(SolveScene(&s.scene), 1);
  return SolvedCentres(s, Shot{}.frames);
}

// A Clean Start in front of a Solve brings a camera in Refine mode whose
// solution is wrong back exactly as a whole-scene Automatic solve does.
TEST(KindsEndToEnd, CleanStartThenSolveMatchesAnAutomaticSolveOfAPerturbedRefineCamera) {
  const Shot shot;
  CrankScene plain;
  plain.scene.batchJob = 1;
  const Truth truth = MakeShot(plain, shot, 7);
  const std::vector<double> automatic = Solve(plain);
  ASSERT_EQ(static_cast<int>(automatic.size()), 3 * shot.frames);
  std::vector<double> fitted;
  ASSERT_LT(SimilarityFit(automatic, truth.centre, &fitted), 0.05);

  CrankScene s;
  s.scene.batchJob = 1;
  MakeShot(s, shot, 7);
  std::mt19937 gen(3);
  std::normal_distribution<double> noise(0, 2);
  for (int f = 0; f < shot.frames; ++f) {
    HexKey k{truth.centre[3 * f] + noise(gen), truth.centre[3 * f + 1] + noise(gen), truth.centre[3 * f + 2],
             noise(gen), noise(gen), noise(gen), 2, 0};
    s.scene.SetObjPathKey(s.cam, f, &k, kPathSolved);
  }
  s.scene.SetInt(kModeRefine, A_OBJ, s.cam.row, ObjF::SolverMode);
  const int clean = NewPhase(&s.scene, 2), solve = NewPhase(&s.scene, 1);
  ConnectPhaseInput(&s.scene, solve, 0, GetPhaseUniqueID(&s.scene, clean));
  {
    std::unique_ptr<Phase> p(GetPhaseObject(&s.scene, solve));
    p->SetParamInt(0, s.scene.solveAutoRun);  // autoplace as the whole-scene solve has it
  }
  const int64_t root = GetPhaseUniqueID(&s.scene, solve);
  s.scene.Set(DT_LONG, &root, sizeof root, A_SCENE, ScnF::CurrentPhase);
  const std::vector<double> phased = Solve(s);
  ASSERT_EQ(phased.size(), automatic.size());
  for (size_t i = 0; i < phased.size(); ++i) EXPECT_NEAR(phased[i], automatic[i], 1e-9) << i;
  EXPECT_EQ(s.scene.GetInt(A_OBJ, s.cam.row, ObjF::SolverMode), kModeRefine);  // the scene's own mode stays
}

}  // namespace
