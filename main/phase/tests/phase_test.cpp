// The phase framework over a real scene: the factory and new rows, the
// shared slot bodies, parameters by stored type, the tracker list and the
// menu of kinds. The kinds themselves are not built yet, so the tests
// register their own through the test seam: one that computes (with
// parameters) and one whose computation fails.
#include "phase/interface/phase.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/defaultphase.h"

namespace {

// A kind with every scene-view slot answering a default value.
class TestKind : public DefaultPhase {
 public:
  // A null scene and row -1 are allowed here, as some tests make a kind only to ask for its labels
  // or number.
  TestKind(QilScene* scene, int row, int kind) : DefaultPhase(scene, row), kind(kind) {}
  void GetTitle(Str* out) override { out->Set(title); }
  void GetCategory(Str* out) override { out->Set(category); }
  int GetKind() override { return kind; }
  void GetDescription(Str* out) override { out->Set("test kind"); }
  int Run() override { return Compute(); }
  bool IsUpToDate() override { return false; }

  int kind;
  // Only the pointer is kept, so the text must outlive the object; the tests assign string
  // literals.
  const char* title = "";
  const char* category = "";
};

// Computes: three parameters (a count, a scale, a name) and a target.
class ComputingKind : public TestKind {
 public:
  using TestKind::TestKind;
  // The target is row 0, where the fixture's camera is expected; NewPhaseMakesTheDefaultRow
  // compares the two. The three values also give the parameters three different stored types: int,
  // double and string.
  void InitParams() override {
    ObjRef cam{0};
    SetTargetObject(&cam);
    SetParamInt(0, 3);
    SetParamDouble(1, 0.5);
    SetParamString(2, "left");
  }
  int Compute() override {
    // The result goes back into the parameter it was read from, so each call multiplies again: 0.5
    // * 3 gives 1.5, and a second call would give 4.5.
    SetParamDouble(1, GetParamDouble(1) * GetParamInt(0));
    return 1;
  }
  int GetParamTable(const ParamDef** out, int variant) override {
    // Static, because the caller gets a pointer into the table and uses it after the return. The
    // heading has field -1 and describes no parameter, and parameter 2 has no entry, so the 3
    // returned counts table entries and only happens to equal the number of parameters.
    static const ParamDef defs[] = {
        {2, -1, "Heading", ""},
        {kCtlSpinner, PhzF::ParamBase + 0, "Count", "1 10 1 -1 0"},
        {kCtlAngleSpinner, PhzF::ParamBase + 1, "Angle", "-90 90 1 5 2"},
    };
    *out = defs;
    return 3;
  }
};

// Fails to compute and has no parameters.
class FailingKind : public TestKind {
 public:
  using TestKind::TestKind;
  // Returning 0 reports failure, where ComputingKind returns 1.
  int Compute() override { return 0; }
};

// The first and the last kind number of the table, so the factory is tried at both ends; 0 and 53
// lie just outside.
constexpr int kComputing = 1, kFailing = 52;

// The maker hands over a new object, which whoever asked for the phase must delete.
Phase* MakeComputing(QilScene* s, int r) { return new ComputingKind(s, r, kComputing); }
Phase* MakeFailing(QilScene* s, int r) { return new FailingKind(s, r, kFailing); }

// Holds a scene with one camera and puts the two test kinds in place of the table's own classes. A
// test makes a row with NewPhase, then works on it through a Phase object from Open. The row keeps
// the data and the object is only a handle to it, so deleting the object leaves the row as it is.
class PhaseTest : public ::testing::Test {
 protected:
  PhaseTest() : scene(1) {}
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth = 1;  // the writes below need no hold
    SetPhaseMakerForTest(kComputing, MakeComputing);
    SetPhaseMakerForTest(kFailing, MakeFailing);
  }
  void TearDown() override {
    // Makers are registered outside the fixture and would carry over into the next test. All 52
    // are reset, not just the two from SetUp, because the menu test replaces every one.
    for (int k = 1; k <= 52; ++k) SetPhaseMakerForTest(k, nullptr);
  }
  Phase* Open(int row) {
    // The kind stored in the row picks the class. Each call makes a new object that the test must
    // delete.
    return CreatePhaseOfKind(scene.GetInt(A_PHASE, row, PhzF::Kind), &scene, row);
  }
  // Tracker rows with ascending unique ids.
  int AddTracker(int64_t uid) {
    // The count before the insertion is the index of the new last row. Earlier rows keep their
    // places, so row numbers already handed out stay good until a deletion.
    int r = scene.GetCount(A_TRACKER);
    scene.NewNodeTab(A_TRACKER, r);
    scene.Set(DT_LONG, &uid, sizeof uid, A_TRACKER, r, UidF::Tracker);
    return r;
  }
  QilI scene;
  ObjRef cam;
};

TEST_F(PhaseTest, FactoryKnowsOnlyKindsOfTheTable) {
  for (int kind : {-1, 0, 53, 1000}) EXPECT_EQ(CreatePhaseOfKind(kind, &scene, -1), nullptr) << kind;
  for (int kind : {kComputing, kFailing}) {
    Phase* p = CreatePhaseOfKind(kind, nullptr, -1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetKind(), kind);
    // With no scene and no row there is no stored id to read, and the answer is 0.
    EXPECT_EQ(p->GetUniqueID(), 0);
    delete p;
  }
  // Without the test's maker the kind table's own class answers.
  SetPhaseMakerForTest(kComputing, nullptr);
  Phase* own = CreatePhaseOfKind(kComputing, nullptr, -1);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetKind(), kComputing);
  // The kind number alone would not tell the two classes apart, as both answer 1; the failed cast
  // shows that the test's class is no longer used.
  EXPECT_EQ(dynamic_cast<ComputingKind*>(own), nullptr);
  delete own;
}

TEST_F(PhaseTest, NewPhaseMakesTheDefaultRow) {
  ASSERT_EQ(scene.GetCount(A_PHASE), 0);
  // The return value is the new row's index: 0 in an empty table, then 1 for the second phase.
  ASSERT_EQ(NewPhase(&scene, kFailing), 0);
  Str s;
  scene.GetString(&s, A_PHASE, 0, PhzF::Name);
  EXPECT_STREQ(s.Text(), "Phase1");
  EXPECT_EQ(scene.GetInt(A_PHASE, 0, PhzF::Kind), kFailing);
  EXPECT_EQ(scene.GetInt(A_PHASE, 0, PhzF::HasBeenRun), 0);
  EXPECT_EQ(scene.GetCount(A_PHASE, 0), 256);
  Point pos, size;
  scene.Get(DT_POINT, &pos, sizeof pos, A_PHASE, 0, PhzF::Position);
  scene.Get(DT_POINT, &size, sizeof size, A_PHASE, 0, PhzF::Size);
  EXPECT_EQ(pos.x, 0);
  EXPECT_EQ(pos.y, 0);
  EXPECT_EQ(size.x, 2.0);
  EXPECT_EQ(size.y, 1.0);
  EXPECT_EQ(scene.GetInt(A_PHASE, 0, PhzF::Color), 0x818283);
  scene.GetString(&s, A_PHASE, 0, PhzF::Note);
  EXPECT_STREQ(s.Text(), "");
  struct Slot {
    int field, type;
  };
  // List fields have their type from the start, before anything is stored in them, while the
  // others stay DT_NUL. The plain numbers are fields checked by index.
  const Slot slots[] = {{PhzF::Inputs, DT_NOD},          {PhzF::Target, DT_LONG},
                        {PhzF::TrackerList, DT_LIS},     {PhzF::Spare11, DT_LIS},
                        {PhzF::Spare12, DT_NOD},         {13, DT_NUL},
                        {PhzF::Selection, DT_NUL},       {PhzF::ShotKey, DT_NOD},
                        {PhzF::ShotStereo0 + 5, DT_NOD}, {PhzF::ShotStereoWeight0, DT_NUL},
                        {PhzF::ObjAnaDist, DT_NOD},      {79, DT_NUL},
                        {PhzF::TrkZwt, DT_NOD},          {108, DT_NUL},
                        {PhzF::ObjAdvParmLast, DT_NOD}};
  for (const Slot& sl : slots)
    EXPECT_EQ(scene.GetSafeType(A_PHASE, 0, sl.field), sl.type) << sl.field;
  Phase* p = Open(0);
  EXPECT_EQ(p->ParamCount(), 0);
  EXPECT_EQ(p->GetTargetObject().row, -1);
  EXPECT_EQ(p->InputCount(), 0);
  int64_t first = p->GetUniqueID();
  EXPECT_NE(first, 0);
  EXPECT_FALSE(p->IsCurrent());
  // The scene names its current phase by unique id, not by row, so writing the id is enough to
  // make IsCurrent answer true.
  scene.Set(DT_LONG, &first, sizeof first, A_SCENE, ScnF::CurrentPhase);
  EXPECT_TRUE(p->IsCurrent());
  delete p;

  ASSERT_EQ(NewPhase(&scene, kComputing), 1);
  scene.GetString(&s, A_PHASE, 1, PhzF::Name);
  EXPECT_STREQ(s.Text(), "Phase2");
  p = Open(1);
  // Ids grow with each new phase, so the second one cannot be mistaken for the first.
  EXPECT_GT(p->GetUniqueID(), first);
  EXPECT_EQ(p->ParamCount(), 3);  // the kind's InitParams ran once
  EXPECT_EQ(p->GetTargetObject().row, cam.row);
  delete p;
}

Phase* MakeNothing(QilScene*, int) { return nullptr; }

// Three ways to fail: 0 and 53 are outside the table, and 7 is inside it but its maker returns
// null. Each must give -1 and leave the single existing row alone. The phase made afterwards is
// called "Phase2", so failed attempts use up no number.
TEST_F(PhaseTest, KindThatCannotBeMadeLeavesTheTable) {
  ASSERT_EQ(NewPhase(&scene, kFailing), 0);
  SetPhaseMakerForTest(7, MakeNothing);
  // At depth 0 the attempts need a real Begin and Accept around them, in place of the shortcut
  // from SetUp. The depth goes back to 1 before the next plain NewPhase.
  scene.mondoDepth = 0;
  for (int kind : {0, 7, 53}) {
    scene.Begin("test");
    EXPECT_EQ(NewPhase(&scene, kind), -1) << kind;
    EXPECT_EQ(scene.GetCount(A_PHASE), 1) << kind;
    scene.Accept("nothing");
  }
  scene.mondoDepth = 1;
  SetPhaseMakerForTest(7, nullptr);
  ASSERT_EQ(NewPhase(&scene, kFailing), 1);
  Str s;
  scene.GetString(&s, A_PHASE, 1, PhzF::Name);
  EXPECT_STREQ(s.Text(), "Phase2");
}

TEST_F(PhaseTest, InputLabelsAndCategory) {
  Phase* p = CreatePhaseOfKind(kFailing, nullptr, -1);
  const std::pair<int, const char*> cases[] = {{0, "Source"}, {1, "In1"}, {3, "In3"}, {12, "In12"}};
  for (auto [i, label] : cases) {
    Str s;
    p->GetInputLabel(i, &s);
    EXPECT_STREQ(s.Text(), label);
  }
  Str s("x");
  // The qualified call skips the override in TestKind and reaches the base class. The string
  // starts as "x" so that an untouched result would be noticed.
  p->Phase::GetCategory(&s);
  EXPECT_TRUE(s.IsEmpty());
  const ParamDef* defs;
  ASSERT_EQ(p->GetParamTable(&defs, 0), 1);
  EXPECT_STREQ(defs[0].name, "(no parameters)");
  delete p;
}

TEST_F(PhaseTest, AnimatedParameterKeys) {
  int row = NewPhase(&scene, kComputing);
  Phase* p = Open(row);
  // The parameter becomes a list with one key at frame 0. A single key holds its value on both
  // sides, so frames -20 and 5000 read 2.5 as well, though only frame 0 has a key.
  p->InitParam(1, 2.5);  // replaces the double that InitParams stored
  EXPECT_TRUE(p->IsParamAnimated(1));
  EXPECT_FALSE(p->IsParamAnimated(0));
  for (int f : {-20, 0, 1, 7, 5000}) {
    EXPECT_EQ(p->GetParamAt(1, f), 2.5) << f;
    EXPECT_EQ(p->FindParamKey(1, f), f == 0) << f;
  }
  p->SetParamKey(1, 10, 4.0);
  p->SetParamKey(1, 20, -1.0);
  EXPECT_TRUE(p->FindParamKey(1, 10));
  // Scaling multiplies the value of each key and leaves its frame alone: 2.5, 4 and -1 become 5, 8
  // and -2.
  p->ScaleParamKeys(1, 2);
  const std::pair<int, double> keys[] = {{0, 5.0}, {10, 8.0}, {20, -2.0}};
  for (auto [f, v] : keys) EXPECT_EQ(p->GetParamAt(1, f), v) << f;
  GenKey k;
  scene.Get(DT_GENKEY, &k, sizeof k, A_PHASE, row, PhzF::ParamBase + 1, 1);
  EXPECT_EQ(k.frame, 10);
  EXPECT_EQ(k.keyType, 1);
  p->ScaleParamKeys(0, 2);  // not a key list: unchanged
  EXPECT_EQ(p->GetParamInt(0), 3);

  // With 0 as the last argument only the key at the given frame goes; the one at 20 stays.
  p->DeleteParamKeys(1, 10, 0);
  EXPECT_FALSE(p->FindParamKey(1, 10));
  EXPECT_TRUE(p->FindParamKey(1, 20));
  // With 8 the key at 20 goes too, although the frame passed is 0. One key is left at frame 0, and
  // it holds the 2.5 given to InitParam, not the 5 that scaling had made of it.
  p->DeleteParamKeys(1, 0, 8);
  EXPECT_EQ(scene.GetCount(A_PHASE, row, PhzF::ParamBase + 1), 1);
  EXPECT_TRUE(p->FindParamKey(1, 0));
  EXPECT_EQ(p->GetParamAt(1, 99), 2.5);  // the value given to InitParam
  delete p;
}

TEST_F(PhaseTest, ParametersByStoredTypeAndDeletion) {
  int row = NewPhase(&scene, kComputing);
  Phase* p = Open(row);
  Str s;
  p->GetParamString(2, &s);
  EXPECT_STREQ(s.Text(), "left");
  EXPECT_EQ(p->Compute(), 1);
  EXPECT_EQ(p->GetParamDouble(1), 1.5);
  // Deleting a parameter closes the gap: the computed 1.5 moves from index 1 to 0 and the string
  // from 2 to 1. Indices held from before the deletion then point at the wrong parameter.
  p->DeleteParam(0);
  EXPECT_EQ(p->ParamCount(), 2);
  EXPECT_EQ(p->GetParamDouble(0), 1.5);
  p->GetParamString(1, &s);
  EXPECT_STREQ(s.Text(), "left");
  p->SetParamString(1, "");
  p->GetParamString(1, &s);
  EXPECT_TRUE(s.IsEmpty());
  delete p;

  Phase* f = Open(NewPhase(&scene, kFailing));
  EXPECT_EQ(f->Compute(), 0);
  delete f;
}

TEST_F(PhaseTest, NamesAndSignsFromTheDefinitionTable) {
  Phase* p = Open(NewPhase(&scene, kComputing));
  struct Case {
    int i;
    const char* name;
    double sign;
  };
  // Parameter 2 is not described: its name is made up, its sign positive.
  const Case cases[] = {
      {0, "Count", -1.0}, {1, "Angle", 1.0}, {2, "Param2", 1.0}, {3, "Param3", 1.0}};
  for (const Case& c : cases) {
    Str s;
    p->GetParamName(c.i, &s, 0);
    EXPECT_STREQ(s.Text(), c.name);
    EXPECT_EQ(p->GetParamSign(c.i, 0), c.sign) << c.i;
  }
  delete p;
}

// Spinner texts by control type: only spinners report a sign.
TEST_F(PhaseTest, SignOfEachControlType) {
  struct Case {
    int type;
    const char* text;
    double sign;
  };
  // Even -1e-9 counts as negative, and 0 as positive. A control that is no spinner gives 1 despite
  // its -1, and so does a spinner with an empty text.
  const Case cases[] = {{kCtlSpinner, "0 1 0.1 -0.5 3", -1.0},
                        {kCtlSpinner5, "0 1 0.1 -1e-9 3", -1.0},
                        {kCtlAngleSpinner, "-90 90 1 -5 0", -1.0},
                        {kCtlAngleSpinner, "-90 90 1 0 0", 1.0},
                        {4, "0 1 0.1 -1 3", 1.0},
                        {kCtlSpinner, "", 1.0}};
  // Static, because a local class cannot use the automatic variables of the function around it.
  // The loop refills it before each call.
  static ParamDef def;
  class OneDef : public FailingKind {
   public:
    using FailingKind::FailingKind;
    int GetParamTable(const ParamDef** out, int) override {
      *out = &def;
      return 1;
    }
  };
  OneDef p(&scene, -1, kFailing);
  for (const Case& c : cases) {
    def = ParamDef{c.type, PhzF::ParamBase, "p", c.text};
    EXPECT_EQ(p.GetParamSign(0, 0), c.sign) << c.type << " " << c.text;
  }
}

TEST_F(PhaseTest, TargetAndReferencesFollowUniqueIds) {
  ObjRef moving = scene.NewObject(1);
  int row = NewPhase(&scene, kFailing);
  Phase* p = Open(row);
  EXPECT_EQ(p->GetTargetObject().row, -1);
  p->SetTargetObject(&moving);
  EXPECT_EQ(p->GetTargetObject().row, moving.row);
  ObjRef none;
  p->SetTargetObject(&none);
  // Starts at -5 so that the 0 must have come from the scene: a phase without a target stores id
  // 0, which reads back as row -1.
  int64_t id = -5;
  scene.Get(DT_LONG, &id, sizeof id, A_PHASE, row, PhzF::Target);
  EXPECT_EQ(id, 0);

  int t0 = AddTracker(100), t1 = AddTracker(200);
  p->SetParamObject(0, &moving);
  p->SetParamTracker(1, &t1);
  int noMesh = -1;
  p->SetParamMesh(2, &noMesh);
  EXPECT_EQ(p->GetParamObject(0).row, moving.row);
  EXPECT_EQ(p->GetParamTracker(1), t1);
  EXPECT_EQ(p->GetParamMesh(2), -1);
  scene.Delete(1, A_TRACKER, t0);  // t1's row moves down; its id still finds it
  EXPECT_EQ(p->GetParamTracker(1), 0);
  // A moving object leads to the camera that hosts it, and a camera is its own host.
  EXPECT_EQ(PhaseHostCamera(p, &moving).row, cam.row);
  EXPECT_EQ(PhaseHostCamera(p, &cam).row, cam.row);
  delete p;
}

TEST_F(PhaseTest, TrackerListStaysAscending) {
  const int64_t ids[] = {10, 20, 30, 40};
  int rows[4];
  for (int i = 0; i < 4; ++i) rows[i] = AddTracker(ids[i]);
  Phase* p = Open(NewPhase(&scene, kFailing));
  // The ids go in as 30, 10, 40, 20 and 30 again. The list must still read 10, 20, 30, 40, so each
  // is inserted at its sorted place and the repeat adds nothing.
  for (int i : {2, 0, 3, 1, 2}) p->SetInTrackerList(&rows[i], true);
  ASSERT_EQ(p->TrackerListCount(), 4);
  for (int i = 0; i < 4; ++i) {
    int64_t v;
    scene.Get(DT_LONG, &v, sizeof v, A_PHASE, p->row, PhzF::TrackerList, i);
    EXPECT_EQ(v, ids[i]);
    EXPECT_EQ(p->GetTrackerListItem(i), rows[i]);
  }
  p->SetInTrackerList(&rows[1], false);
  // Removing an id that is no longer listed changes nothing: the count stays 3.
  p->SetInTrackerList(&rows[1], false);
  EXPECT_EQ(p->TrackerListCount(), 3);
  EXPECT_FALSE(p->IsInTrackerList(&rows[1]));
  EXPECT_TRUE(p->IsInTrackerList(&rows[3]));
  // The list is now 10, 30, 40, and the deleted row had id 40. Its entry is not dropped from the
  // list but finds no row, so item 2 answers -1. Being the last row, its deletion moves no other
  // tracker.
  scene.Delete(1, A_TRACKER, rows[3]);
  EXPECT_EQ(p->GetTrackerListItem(2), -1);  // the tracker is gone
  p->ClearTrackerList();
  EXPECT_EQ(p->TrackerListCount(), 0);
  p->ClearTrackerList();
  delete p;
}

TEST_F(PhaseTest, ClearOutputsEmptiesOnlyTheResults) {
  int row = NewPhase(&scene, kComputing);
  Phase* p = Open(row);
  // At depth 0 a change made between Begin and Accept would appear in scene.pending, so a count of
  // 0 shows that clearing an empty phase writes nothing.
  scene.mondoDepth = 0;
  scene.Begin("test");
  p->ClearOutputs();  // never ran, holds nothing: writes nothing
  EXPECT_EQ(scene.pending.Count(), 0);
  scene.Accept("nothing");
  scene.mondoDepth = 1;

  HexKey key{1, 2, 3, 0, 0, 0, 1, 0};
  const int64_t uid = 77;
  // Fills a sample of result fields, some by plain index into a run such as ObjAdvParm0 + 9, and
  // one field that is no result, Spare12. Clearing must empty the former, back to typed lists with
  // no entries, and keep Spare12, the parameters and the target.
  scene.SetInt(1, A_PHASE, row, PhzF::HasBeenRun);
  scene.Set(DT_HEXKEY, &key, sizeof key, A_PHASE, row, PhzF::ObjPath, 0);
  scene.Set(DT_LONG, &uid, sizeof uid, A_PHASE, row, PhzF::ObjKey, 0);
  scene.SetDouble(1.0, A_PHASE, row, PhzF::TrkZwt, 4);
  scene.SetDouble(1.0, A_PHASE, row, PhzF::ObjAdvParm0 + 9, 0);
  scene.SetDouble(1.0, A_PHASE, row, PhzF::ShotStereo0 + 2, 0);
  scene.SetInt(5, A_PHASE, row, PhzF::Spare12, 0);
  p->ClearOutputs();
  EXPECT_EQ(scene.GetInt(A_PHASE, row, PhzF::HasBeenRun), 0);
  for (int f : {int(PhzF::ObjPath), int(PhzF::ObjKey), int(PhzF::TrkZwt), PhzF::ObjAdvParm0 + 9,
                PhzF::ShotStereo0 + 2}) {
    EXPECT_EQ(scene.GetSafeType(A_PHASE, row, f), DT_NOD) << f;
    EXPECT_EQ(scene.GetCount(A_PHASE, row, f), 0) << f;
  }
  EXPECT_EQ(scene.GetCount(A_PHASE, row, PhzF::Spare12), 1);
  EXPECT_EQ(p->ParamCount(), 3);
  EXPECT_EQ(p->GetTargetObject().row, cam.row);
  delete p;
}

struct MenuKind {
  int kind;
  const char* title;
  const char* category;
};
// Listed out of order on purpose of the sort: categories are mixed, "Solver" has three titles to
// order among themselves, and kind 20 has a category but an empty title, so eight of the nine
// reach the menu.
const MenuKind kMenuKinds[] = {
    {3, "Solve", "Solver"},        {51, "DuzeRuzur", "DuzeRuzur"}, {16, "Filter", "Edit"},
    {40, "Slide", "Coordinates"},  {2, "Clean Start", "Solver"},   {20, "", "Edit"},
    {31, "Stereo Mode", "Stereo"}, {5, "Select", "Tracker"},       {4, "Frame Range", "Solver"}};

// A maker receives only the scene and the row, so it cannot be told which entry to use. The index
// is a template argument instead, which gives each entry a function of its own.
template <int I>
Phase* MakeMenuKind(QilScene* s, int r) {
  auto* p = new FailingKind(s, r, kMenuKinds[I].kind);
  p->title = kMenuKinds[I].title;
  p->category = kMenuKinds[I].category;
  return p;
}

Phase* MakeUntitled(QilScene* s, int r) { return new FailingKind(s, r, 0); }

// Only the listed kinds have titles.
template <int... I>
void RegisterMenuKinds(std::integer_sequence<int, I...>) {
  // Every kind is first made untitled, then the listed ones are put over that. The other order
  // would wipe out the listed kinds.
  for (int k = 1; k <= 52; ++k) SetPhaseMakerForTest(k, MakeUntitled);
  (SetPhaseMakerForTest(kMenuKinds[I].kind, MakeMenuKind<I>), ...);
}

// Byte order puts "DuzeRuzur" before "Edit"; a kind without a title is left
// out; rebuilding replaces the list.
TEST_F(PhaseTest, KindMenuSortsByCategoryThenTitleInByteOrder) {
  SetPhaseMakerForTest(kComputing, nullptr);
  SetPhaseMakerForTest(kFailing, nullptr);
  RegisterMenuKinds(std::make_integer_sequence<int, sizeof kMenuKinds / sizeof kMenuKinds[0]>());
  const std::vector<std::string> expected = {
      "Coordinates/Slide",  "DuzeRuzur/DuzeRuzur", "Edit/Filter",        "Solver/Clean Start",
      "Solver/Frame Range", "Solver/Solve",        "Stereo/Stereo Mode", "Tracker/Select"};
  const std::vector<int> kinds = {40, 51, 16, 2, 4, 3, 31, 5};
  // The second round would double the list to sixteen entries if building added to the old menu
  // instead of replacing it.
  for (int round = 0; round < 2; ++round) {
    BuildPhaseKindMenu();
    std::vector<std::string> got;
    std::vector<int> gotKinds;
    for (int i = 0; i < PhaseKindMenu.Count(); ++i) {
      got.push_back(std::string(PhaseKindMenu[i]->category.Text()) + "/" +
                    PhaseKindMenu[i]->title.Text());
      gotKinds.push_back(PhaseKindMenu[i]->kind);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(gotKinds, kinds);
  }
  // The kind table's own classes: every kind has a title.
  for (int k = 1; k <= 52; ++k) SetPhaseMakerForTest(k, nullptr);
  // With the test makers gone, all 52 kinds appear, and checking the first category and the last
  // title covers both ends of the sorted list.
  BuildPhaseKindMenu();
  ASSERT_EQ(PhaseKindMenu.Count(), 52);
  EXPECT_STREQ(PhaseKindMenu[0]->category.Text(), "Coordinates");
  EXPECT_STREQ(PhaseKindMenu[51]->title.Text(), "Tracker Solve Status");
}

}  // namespace
