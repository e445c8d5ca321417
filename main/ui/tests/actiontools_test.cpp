// The dispatcher's own actions: tool settings, the solve, object stepping,
// the key search, show/hide, shadows, tracked frame steps and the zooms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "ui/actions.h"
#include "ui/tests/actiontest.h"
#include "ui/uieventnotes.h"

namespace {

// The lambdas installed as services capture nothing, so what they record and answer from sits at
// file scope, and SetUp empties it for each test.
std::vector<std::string> gCalls;
std::vector<int> gKeys;  // frames where every tracker is keyed

class SceneActions : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    cam = NewScene(scene.get());
    Edit([&] {
      // The shot runs from frame 2 to frame 19, and the key search cases below end at these two
      // numbers when no key stops them.
      scene->SetInt(2, A_SHOT, 0, ShotF::Start);
      scene->SetInt(19, A_SHOT, 0, ShotF::Stop);
    });
    gCalls.clear();
    gKeys.clear();
    TheActionServices = ActionServices{};
    // Answers from gKeys for whatever tracker is asked about, so a test sets keys by frame alone.
    TheActionServices.trackerKeyAt = [](QilI*, int, int f) {
      for (int k : gKeys)
        if (k == f) return true;
      return false;
    };
    TheActionServices.trackSelected = [](QilI*, int back) { gCalls.push_back("track " + std::to_string(back)); };
    TheActionServices.zoomAllCamViews = [](QilI*, int mode) { gCalls.push_back("zoom " + std::to_string(mode)); };
    TheActionServices.runSolveDialog = [](QilI*) { gCalls.push_back("solve"); };
  }
  void TearDown() override {
    // The frame step test puts the main window into a panel slot. The slots are emptied while the
    // scene still exists, because the base TearDown frees it.
    TheActionServices = ActionServices{};
    for (HWND& w : scene->panelWindows) w = nullptr;
    ActionTest::TearDown();
  }
  // The setup's writes to scene nodes run in here with mondoDepth one higher. The actions under
  // test run outside, at the restored depth.
  template <class F>
  void Edit(F f) {
    scene->mondoDepth++;
    f();
    scene->mondoDepth--;
  }
  int Tracker() {
    int t = -1;
    Edit([&] {
      t = scene->CreateTracker(cam.row);
      scene->SyncCache();
    });
    return t;
  }
  // Clears the old selection first, so an empty list leaves nothing selected.
  void Select(std::initializer_list<int> ts) {
    Edit([&] {
      scene->DeselectAll();
      for (int t : ts) scene->SetSelected(t, 1);
    });
  }
  // The shadow value is a pair of bits: 1 means the mesh catches shadows, 2 that it casts them.
  // The current mesh count serves as the new mesh's row.
  int Mesh(int shadow) {
    const int m = scene->GetSafeCount(A_MESH);
    Edit([&] {
      scene->NewNodeTab(A_MESH, m);
      scene->SetInt(shadow, A_MESH, m, MeshF::Shadow);
      scene->SetInt(1, A_MESH, m, MeshF::Show);
      // Writing at the index equal to the list's present length appends the mesh, and show/hide
      // then acts on meshes instead of trackers.
      scene->SetInt(m, A_SCENE, ScnF::MultiSelection, scene->GetSafeCount(A_SCENE, ScnF::MultiSelection));
    });
    return m;
  }
  // Step 0 is the latest one, and a step that does not exist gives an empty string.
  std::string LastStep(int n = 0) {
    Str label;
    return scene->DescribeUndo(&label, n) ? label.Text() : "";
  }
  ObjRef cam;
};

TEST_F(SceneActions, ToolSettingsFlipOrSet) {
  const struct {
    int id;
    int lock, cosys, tool, create;
  } cases[] = {{1080, 1, 0, 0, 0}, {1083, 0, 1, 0, 0}, {1089, 0, 0, 1, 0},
               {1093, 0, 0, 2, 0}, {2071, 0, 0, 3, 0}, {1096, 0, 0, 0, 1}};
  for (auto c : cases) {
    // All the settings start at zero for each id, so the zero columns also prove that an action
    // leaves the other settings alone.
    scene->ui.shouldLock = scene->ui.toolCosys = scene->ui.toolType = scene->ui.createMshMode = 0;
    scene->viewFlags = 0;
    DoAction(scene.get(), c.id, 0);
    EXPECT_EQ(scene->ui.shouldLock, c.lock) << c.id;
    EXPECT_EQ(scene->ui.toolCosys, c.cosys) << c.id;
    EXPECT_EQ(scene->ui.toolType, c.tool) << c.id;
    EXPECT_EQ(scene->ui.createMshMode, c.create) << c.id;
    EXPECT_EQ(scene->viewFlags & 1u, c.create ? 1u : 0u) << c.id;  // create mode shows meshes
  }
  // A tool choice ends create mode.
  scene->ui.createMshMode = 1;
  DoAction(scene.get(), 1086, 0);
  EXPECT_EQ(scene->ui.createMshMode, 0);
}

TEST_F(SceneActions, GoSolvesUnlessAListenerClientIsConnected) {
  for (int clients : {0, 1}) {
    // Static, because the hook's lambda captures nothing and can still name a static local.
    static int count;
    count = clients;
    TheActionServices.countListenerClients = [] { return count; };
    gCalls.clear();
    // Both start away from the expected 2 and -1, so an action that left them alone would fail.
    scene->solveRunScope = 1, scene->solveTargetPhase = 3;
    const int notes = UIEventNotes::posted;
    DoAction(scene.get(), 1160, 1);
    EXPECT_EQ(scene->solveRunScope, 2);
    EXPECT_EQ(scene->solveTargetPhase, -1);
    EXPECT_EQ(gCalls, clients ? std::vector<std::string>{} : std::vector<std::string>{"solve"});
    // The counter runs on across tests, so only its growth is compared: one note with a client
    // connected, none when the solve is run here.
    EXPECT_EQ(UIEventNotes::posted - notes, clients);
    if (clients) { EXPECT_EQ(UIEventNotes::lastKind, 13); }
  }
}

TEST_F(SceneActions, ActiveObjectSwitchWrapsRound) {
  DoAction(scene.get(), 30049, 1);  // one object: stays
  EXPECT_EQ(scene->activeObject.row, cam.row);
  Edit([&] { scene->NewObject(1); });
  const int n = scene->GetSafeCount(A_OBJ);
  ASSERT_GE(n, 2);
  // Stepping back from row 0 must land on the last row, n - 1; stepping forward from there must
  // come round to row 0.
  DoAction(scene.get(), 30056, 1);
  EXPECT_EQ(scene->activeObject.row, n - 1);
  DoAction(scene.get(), 30049, 1);
  EXPECT_EQ(scene->activeObject.row, 0);
  EXPECT_EQ(LastStep(), "Change active object");
}

TEST_F(SceneActions, KeySearchStopsAtTheNextKeyOrTheShotEnd) {
  const int t = Tracker();
  // Backwards from 6 the search stops at 4, forwards at 9. A key on the starting frame does not
  // count: from 9 forwards it finds nothing more and runs to the shot's end at 19.
  gKeys = {4, 9};
  const struct {
    bool selected;
    int from, id, to;
  } cases[] = {
      {true, 6, 1071, 4},   {true, 6, 1075, 9},   {true, 9, 1075, 19}, {true, 4, 1071, 2},
      {true, 2, 1071, 2},   // already at the first frame
      {false, 6, 1071, 2},  // nothing selected: the shot's end
      {false, 6, 1075, 19},
  };
  for (auto c : cases) {
    if (c.selected)
      Select({t});
    else
      Select({});
    scene->currentFrame = c.from;
    DoAction(scene.get(), c.id, 1);
    EXPECT_EQ(scene->currentFrame, c.to) << c.id << " from " << c.from << (c.selected ? "" : " unselected");
  }
  // The roto panel without a selected spline: frame 0, clamped to the shot.
  scene->currentPanel = 8;
  // Although 1075 searches forwards, the frame goes back from 10 to 2, since the result 0 lies
  // before the shot's first frame.
  scene->currentFrame = 10;
  DoAction(scene.get(), 1075, 1);
  EXPECT_EQ(scene->currentFrame, 2);
  scene->currentPanel = -1;
}

TEST_F(SceneActions, ShowHideFlipsTheSelectedTrackersInOneStep) {
  const int a = Tracker(), b = Tracker();
  // The two start in different states on purpose: they get one common value, whereas flipping each
  // by itself would leave b at 1.
  Edit([&] {
    scene->SetInt(1, A_TRACKER, a, TrkF::Show);
    scene->SetInt(0, A_TRACKER, b, TrkF::Show);
  });
  Select({a, b});
  DoAction(scene.get(), 1116, 1);
  EXPECT_EQ(scene->GetInt(A_TRACKER, a, TrkF::Show), 0);
  EXPECT_EQ(scene->GetInt(A_TRACKER, b, TrkF::Show), 0);
  EXPECT_EQ(LastStep(), "Show Trackers");
}

TEST_F(SceneActions, ShadowTogglesFollowTheFirstMeshAndKeepTheOtherBit) {
  // m0 only catches (1), m1 does both (3). The first mesh decides for all: 1342 finds bit 2 clear
  // in m0 and sets it everywhere, giving 3 and 3; 1343 then finds bit 1 set in m0 and clears it
  // everywhere, giving 2 and 2.
  const int m0 = Mesh(1), m1 = Mesh(3);
  DoAction(scene.get(), 1342, 0);  // m0 does not cast: all cast now
  EXPECT_EQ(scene->GetInt(A_MESH, m0, MeshF::Shadow), 3);
  EXPECT_EQ(scene->GetInt(A_MESH, m1, MeshF::Shadow), 3);
  EXPECT_EQ(LastStep(), "Cast/Catch Shadows");
  DoAction(scene.get(), 1343, 0);  // m0 catches: none does now
  EXPECT_EQ(scene->GetInt(A_MESH, m0, MeshF::Shadow), 2);
  EXPECT_EQ(scene->GetInt(A_MESH, m1, MeshF::Shadow), 2);
  // Show/hide with meshes listed acts on the meshes.
  DoAction(scene.get(), 1116, 0);
  EXPECT_EQ(scene->GetInt(A_MESH, m1, MeshF::Show), 0);
  EXPECT_EQ(LastStep(), "Show Mesh");
}

TEST_F(SceneActions, FrameStepsTrackOnlyWithATrackingPanelInThePlayDirection) {
  // A negative rate plays backwards. Step 1060 goes back and tracks only at a negative rate, 1063
  // goes forwards and tracks only at a positive one; a step against the play direction calls no
  // tracking.
  const struct {
    bool panel;
    double rate;
    int id;
    const char* expect;
  } cases[] = {{true, -1, 1060, "track 1"}, {true, 1, 1063, "track 0"}, {true, 1, 1060, ""},
               {false, -1, 1060, ""},       {true, -1, 1063, ""}};
  for (auto c : cases) {
    scene->panelWindows[0] = c.panel ? main : nullptr;
    scene->ui.pbRate = c.rate;
    scene->currentFrame = 10;
    gCalls.clear();
    DoAction(scene.get(), c.id, 1);
    EXPECT_EQ(gCalls.empty() ? "" : gCalls[0], c.expect) << c.id << " rate " << c.rate;
  }
}

TEST_F(SceneActions, ResetViewFillsAllOnlyWithShiftAndControl) {
  const struct {
    uint32_t mods;
    const char* call;
  } cases[] = {{0, "zoom 0"}, {kModShift, "zoom 0"}, {kModShift | kModControl, "zoom 1"}};
  for (auto c : cases) {
    // The flags outlast the loop; the base TearDown sets them back to 0 for the next test.
    SetHardwareModifierFlags(c.mods);
    gCalls.clear();
    DoAction(scene.get(), 1069, 0);
    ASSERT_EQ(gCalls.size(), 1u) << c.mods;
    EXPECT_EQ(gCalls[0], c.call);
  }
}

TEST_F(SceneActions, FillViewportNeedsTheExactClassName) {
  RegisterTestClass("Viewport");
  // This name begins with the whole of the right one, so a comparison of the prefix alone would
  // send the command here too.
  RegisterTestClass("ViewportX");
  for (const char* cls : {"Viewport", "ViewportX"}) {
    HWND w = Window(cls);
    SetFocus(w);
    // Cleared after the window is made and focused, which leaves only what the action itself
    // causes.
    Log().clear();
    DoAction(scene.get(), 30053, 1);
    EXPECT_EQ(Commands(w), std::string(cls) == "Viewport" ? "40175" : "") << cls;
    DestroyWindow(w);
  }
}

}  // namespace

namespace {

TEST_F(SceneActions, ObjectSteppingWrapsAndSkipsOtherShots) {
  ObjRef a, b;
  Edit([&] {
    a = scene->NewObject(1);
    b = scene->NewObject(1);
    scene->SetInt(7, A_OBJ, a.row, ObjF::Shot);  // another shot's object
  });
  const int n = scene->GetSafeCount(A_OBJ);
  ASSERT_EQ(b.row, n - 1);
  // From the active camera: forwards skips a, backwards wraps to b.
  const struct {
    // With a passed over, two objects remain in the ring, so either direction leads from row 0 to
    // b and from b to row 0.
    int id, from, to;
  } cases[] = {{30003, 0, b.row}, {30003, b.row, 0}, {30002, 0, b.row}, {30002, b.row, 0}};
  for (auto c : cases) {
    Edit([&] {
      ObjThing from(scene.get(), c.from);
      SelectThing(scene.get(), &from);
    });
    DoAction(scene.get(), c.id, 1);
    Thing* sel = GetSelectionThing(scene.get());
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->GetObject().row, c.to) << c.id << " from " << c.from;
    // The selection comes back as an object that the caller has to delete.
    delete sel;
    EXPECT_EQ(LastStep(), "Next Object");
  }
}

}  // namespace
