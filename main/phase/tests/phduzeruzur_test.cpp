// The DuzeRuzur kind over a real scene: its new rows, its buttons and the
// settings it hands the renderer's driver.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "phase/duzeruzurrun.h"
#include "phase/phasegraph.h"
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/tests/crankscene.h"

namespace {

// Exercises kind 51 with the render step replaced by a hook that copies its arguments into
// gRecorded, so a test can compare what Compute or a button handed over. The fixture makes one
// phase row on a scene's camera. Each test reaches that row through short-lived phase objects from
// Obj(), so values pass between calls through the scene. Setup edits go through Outside, which
// keeps them off the undo list that the button tests count and read. The mesh list matching is
// checked without a scene.
constexpr int kDuzeRuzur = 51;

// What the phase handed the run, in place of a renderer.
struct Recorded {
  // Never reset between tests, so a test takes the count first and compares against it.
  int runs = 0;
  bool have = false;
  DuzeRuzurSettings settings;
  std::string output;
} gRecorded;

int RecordRun(QilI*, const DuzeRuzurSettings& settings, const char* output, const char*, HWND) {
  ++gRecorded.runs;
  gRecorded.have = true;
  gRecorded.settings = settings;
  gRecorded.output = output;
  return 0;
}

class DuzeRuzurTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallDuzeRuzurRunHook(DuzeRuzurRunHook{RecordRun});
    // Made active before NewPhase, because the first test expects the new row to name this camera
    // as both view and source.
    q().activeObject = s.cam;
    q().SetInt(3, A_SHOT, 0, ShotF::Start);
    q().SetInt(40, A_SHOT, 0, ShotF::Stop);
    row = NewPhase(&q(), kDuzeRuzur);
    ASSERT_GE(row, 0);
    q().mondoDepth--;  // the buttons' changes go into undo
  }
  void TearDown() override {
    q().mondoDepth++;
    InstallDuzeRuzurRunHook(DuzeRuzurRunHook{});
  }
  QilI& q() { return s.scene; }
  std::unique_ptr<Phase> Obj() { return std::unique_ptr<Phase>(GetPhaseObject(&q(), row)); }
  // Raises the depth around f, so its edits add no undo step. A failed ASSERT inside f returns
  // from the lambda only, so the depth still comes back down.
  template <class F>
  void Outside(F f) {
    q().mondoDepth++;
    f();
    q().mondoDepth--;
  }
  std::string LastUndo() {
    Str out;
    return q().DescribeUndo(&out, 0) ? out.Text() : "";
  }
  // The settings name objects by unique id, not by row, so comparisons need this value.
  int64_t CamUid() {
    int64_t id = 0;
    q().Get(DT_LONG, &id, sizeof id, A_OBJ, s.cam.row, ObjF::UniqueId);
    return id;
  }
  CrankScene s;
  int row = -1;
};

TEST_F(DuzeRuzurTest, ANewPhaseRendersTheWholeShotOfTheActiveObjectOntoItself) {
  Outside([&] { Obj()->SetParamString(0, "/tmp/out.mp4"); });
  gRecorded.have = false;
  const int runs = gRecorded.runs;
  EXPECT_EQ(Obj()->Compute(), 0);  // the recorder writes nothing
  EXPECT_EQ(gRecorded.runs, runs + 1);
  ASSERT_TRUE(gRecorded.have);
  const DuzeRuzurSettings& st = gRecorded.settings;
  EXPECT_EQ(st.viewId, CamUid());
  EXPECT_EQ(st.sourceId, CamUid());
  EXPECT_EQ(st.firstFrame, 3);
  EXPECT_EQ(st.lastFrame, 40);
  EXPECT_EQ(st.interp, 1);  // Lanczos-2
  EXPECT_EQ(st.edgeAA, 1);  // low
  EXPECT_EQ(st.texWidth, 2048);
  EXPECT_EQ(st.clipMap, 1);
  EXPECT_EQ(st.timeMode, -1);
  EXPECT_EQ(st.sourceStart, 3);
  EXPECT_EQ(st.sourceStop, 40);
  EXPECT_EQ(st.playWhenDone, 1);
  EXPECT_EQ(st.phaseRow, row);
  EXPECT_STREQ(gRecorded.output.c_str(), "/tmp/out.mp4");
  // A limited range renders just that.
  Outside([&] {
    auto p = Obj();
    p->SetParamInt(1, 1);
    p->SetParamInt(2, 10);
    // Parameter 1 switches the limit on, and 2 and 3 hold its ends, so 10 to 12 replaces the
    // shot's 3 to 40.
    p->SetParamInt(3, 12);
    p->SetParamKey(14, 0, 2.5);
  });
  Obj()->Compute();
  EXPECT_EQ(gRecorded.settings.firstFrame, 10);
  EXPECT_EQ(gRecorded.settings.lastFrame, 12);
  EXPECT_EQ(gRecorded.settings.distance, 2.5);
}

TEST_F(DuzeRuzurTest, WithoutAnOutputNameOrItsObjectsNothingIsRendered) {
  // Compute returns 0 here just as it does after a recorded run, so only this count shows that the
  // hook was not reached.
  const int runs = gRecorded.runs;
  EXPECT_EQ(Obj()->Compute(), 0);
  EXPECT_TRUE(s.Printed("no output file name set."));
  Outside([&] {
    auto p = Obj();
    // With a name set, Compute gets past the first message and reaches the object check.
    p->SetParamString(0, "/tmp/out.mp4");
    const ObjRef none{-1};
    p->SetParamObject(9, &none);
  });
  EXPECT_EQ(Obj()->Compute(), 0);
  EXPECT_TRUE(s.Printed("the viewing or source object is gone."));
  EXPECT_EQ(gRecorded.runs, runs);
}

TEST_F(DuzeRuzurTest, FrameButtonsStoreTheCurrentFrameAndTurnTheirRangeOn) {
  struct Case {
    int button, param, limit;
  } const cases[] = {{1, 2, 1}, {2, 3, 1}, {3, 12, 11}, {4, 13, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Outside([&] {
      Obj()->SetParamInt(1, 0);
      Obj()->SetParamInt(11, 0);
    });
    q().currentFrame = 20 + c.button;
    const int steps = q().undoable.Count();
    Obj()->OnParamButton(c.button);
    EXPECT_EQ(Obj()->GetParamInt(c.param), 20 + c.button);
    EXPECT_EQ(Obj()->GetParamInt(c.limit), 1);
    EXPECT_EQ(Obj()->GetParamInt(c.limit == 1 ? 11 : 1), 0);
    // The frame and its switch both change, yet one undo must take back both.
    EXPECT_EQ(q().undoable.Count(), steps + 1);
    EXPECT_EQ(LastUndo(), "Set output start frame");
    // A right click goes back to the stored frame.
    q().currentFrame = 0;
    Obj()->OnParamButton2(c.button);
    EXPECT_EQ(q().currentFrame, 20 + c.button);
  }
}

TEST_F(DuzeRuzurTest, RunNowLeavesTheRunFlagAsItWas) {
  Outside([&] { Obj()->SetParamString(0, "/tmp/out.mp4"); });
  // Both values are tried because a run that set the flag, or one that cleared it, would pass with
  // just one of them.
  for (int flag : {0, 1}) {
    Outside([&] { SetPhaseHasBeenRun(&q(), row, flag != 0); });
    const int runs = gRecorded.runs;
    const int steps = q().undoable.Count();
    Obj()->OnParamButton(8);
    EXPECT_EQ(gRecorded.runs, runs + 1);
    EXPECT_EQ(q().GetInt(A_PHASE, row, PhzF::HasBeenRun), flag);
    EXPECT_EQ(q().undoable.Count(), steps);
    EXPECT_FALSE(s.Printed("Working on"));
  }
}

TEST_F(DuzeRuzurTest, UpgradeAddsTheIlluminationOptionOnce) {
  Outside([&] {
    // A value other than the upgrade's default of 0 shows that an existing option is kept.
    q().SetInt(1, A_PHASE, row, PhzF::ParamBase + 26);
    EXPECT_EQ(Obj()->UpgradeParams(), 0);
    EXPECT_EQ(Obj()->GetParamInt(26), 1);
    // Dropping the last of 27 parameters imitates an older row.
    q().Delete(1, A_PHASE, row, PhzF::ParamBase + 26);
    ASSERT_EQ(Obj()->ParamCount(), 26);
    EXPECT_EQ(Obj()->UpgradeParams(), 1);
    EXPECT_EQ(Obj()->ParamCount(), 27);
    EXPECT_EQ(Obj()->GetParamInt(26), 0);
  });
}

TEST_F(DuzeRuzurTest, ParameterRecordsComeFromAllThreeTables) {
  struct Case {
    int param;
    bool found;
    const char* key;
  } const cases[] = {{0, true, "fnm"}, {4, true, "outmode"}, {5, false, ""}, {6, true, "texwid"},
                     {8, true, "clipmap"}, {12, true, "sstart"}, {14, true, "distance"}, {26, true, "honorillum"}};
  for (const Case& c : cases) {
    ParamDef d;
    EXPECT_EQ(Obj()->FindParamDef(c.param, &d, 0), c.found) << c.param;
    if (c.found) {
      EXPECT_STREQ(d.name, c.key) << c.param;
    }
  }
  Str name;
  Obj()->GetParamName(5, &name, 0);
  EXPECT_STREQ(name.Text(), "Param5");
}

TEST_F(DuzeRuzurTest, MeshButtonsListTheSelectionAndShowTheList) {
  int m[3];
  Outside([&] {
    const char* names[] = {"wall", "floor", "wall2"};
    for (int k = 0; k < 3; ++k) {
      m[k] = CreateMesh(&q());
      q().SetString(names[k], A_MESH, m[k], MeshF::Name);
    }
  });
  // Nothing selected: an empty list, and showing it selects nothing.
  Obj()->OnParamButton(5);
  Str list;
  Obj()->GetParamString(19, &list);
  EXPECT_STREQ(list.Text(), "");
  EXPECT_EQ(LastUndo(), "Set removal meshes");
  // Selecting a mesh first proves that showing a list replaces the selection: the empty list must
  // deselect "floor".
  Outside([&] { SetMeshSelectedState(&q(), m[1], true); });
  Obj()->OnParamButton2(5);
  EXPECT_EQ(LastUndo(), "Show removal meshes");
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(IsMeshSelected(&q(), m[k])) << k;

  Outside([&] {
    SetMeshSelectedState(&q(), m[0], true);
    SetMeshSelectedState(&q(), m[1], true);
  });
  Obj()->OnParamButton(6);
  Obj()->GetParamString(20, &list);
  EXPECT_STREQ(list.Text(), "wall,floor");
  EXPECT_EQ(LastUndo(), "Set ignore meshes");
  // "wall" is deselected while "floor" stays, so showing the list must bring one back and keep the
  // other.
  Outside([&] { SetMeshSelectedState(&q(), m[0], false); });
  Obj()->OnParamButton2(6);
  EXPECT_TRUE(IsMeshSelected(&q(), m[0]));
  EXPECT_TRUE(IsMeshSelected(&q(), m[1]));
  EXPECT_FALSE(IsMeshSelected(&q(), m[2]));  // "wall2" is not "wall"
}

TEST(DuzeRuzurMeshList, NamesMatchWholeEntries) {
  struct Case {
    const char* list;
    const char* name;
    // An empty list has no entries, so even an empty name is not in it, while "a,,b" does hold an
    // empty entry. Case counts, and spaces belong to the name.
    bool in;
  } const cases[] = {{"a,b", "a", true}, {"a,b", "b", true}, {"ab,b", "a", false}, {"", "", false},
                     {"", "a", false},   {"A", "a", false},  {"a,,b", "", true},   {"x,a b", "a b", true}};
  for (const Case& c : cases) EXPECT_EQ(MeshNameInList(c.name, c.list), c.in) << c.list << " / " << c.name;
}

}  // namespace
