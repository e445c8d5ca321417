// The pin buttons: each toggles its flag on the selected mesh as one named
// undo step, the mode button cycles, "Re-pin" jumps to the pin frame and
// solves, and without a selected mesh nothing happens.
#include "persp/permodepins.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mesh/tests/meshfixture.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "platform/message.h"
#include "scene/master.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/oglmovable.h"

namespace {

class PinButtonsTest : public MeshTest {
 protected:
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    InitApplication(0);
  }
  void SetUp() override {
    MeshTest::SetUp();
    PerspMeshOps ops;
    // Stands in for the solver: it notes which mesh it was asked to solve and reports success with
    // 1.
    ops.runPins = [](QilI* s, int mesh) {
      solved.push_back(mesh);
      s->SetInt(7, A_MESH, mesh, MeshF::PinFlags);  // a change, so the step is kept
      return 1;
    };
    InstallPerspMeshOps(ops);
    // The list is static and would otherwise still hold the meshes of the previous test.
    solved.clear();
    view = new Perspect(nullptr, &scene, 13, nullptr);
  }
  void TearDown() override {
    delete view;
    // The operations are installed globally; an empty set keeps the recording lambda from
    // outliving this test.
    InstallPerspMeshOps(PerspMeshOps{});
    MeshTest::TearDown();
  }
  // Makes a one-point mesh with the given pin flags, selects it and returns its row. All of it
  // goes into a "setup" step, so that a button's own step is the newest one afterwards.
  int SelectedMesh(int flags) {
    // A step may be open already on the first call; later calls in a loop come after an Accept and
    // must begin their own.
    if (!scene.holding) scene.Begin(QM_BEGIN_TAG);
    const int m = MeshWith({{0, 0, 0}});
    scene.SetInt(flags, A_MESH, m, MeshF::PinFlags);
    // SelectThing doesn't take the item over, so it is freed here.
    std::unique_ptr<Thing> item(MakeCheckedThing(&scene, KIND_MESH, m));
    SelectThing(&scene, item.get());
    scene.Accept("setup");
    return m;
  }
  // Finds a button by its group title and command and presses it. The work is done in ButtonDown;
  // there is no drag or release to send.
  int Press(int command) { return FindPerspectMode("Pin Parameters", command)->ButtonDown(view, 0, 0, 0); }
  std::string LastStep() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  // Static so that the runPins lambda, which captures nothing, can append to it.
  static inline std::vector<int> solved;
  Perspect* view = nullptr;
};

TEST_F(PinButtonsTest, ButtonsChangeTheSelectedMeshsFlags) {
  const struct {
    // The toggles flip one bit each (8, 16, 32 or 64) and leave the low bits 3 alone. The mode is
    // the two-bit field 0x3000, going 0, 0x1000, 0x2000 and back to 0; the fourth value, 0x3000,
    // also goes to 0.
    int command, from, to;
    const char* step;
  } cases[] = {
      {40556, 3, 3 | 8, "Toggle pin FOV"},
      {40556, 3 | 8, 3, "Toggle pin FOV"},
      {40557, 3, 3 | 16, "Toggle pin scale width"},
      {40558, 3, 3 | 32, "Toggle pin scale depth"},
      {40571, 3, 3 | 64, "Toggle pin scale height"},
      {40559, 3, 3 | 0x1000, "Change pin mode"},
      {40559, 3 | 0x1000, 3 | 0x2000, "Change pin mode"},
      {40559, 3 | 0x2000, 3, "Change pin mode"},
      {40559, 3 | 0x3000, 3, "Change pin mode"},
  };
  for (const auto& c : cases) {
    const int m = SelectedMesh(c.from);
    EXPECT_EQ(Press(c.command), 0);
    EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::PinFlags), c.to) << c.command << " from " << c.from;
    EXPECT_EQ(LastStep(), c.step);
    // The button has closed its step itself, as no release follows that could do it.
    EXPECT_FALSE(scene.holding);
  }
}

TEST_F(PinButtonsTest, RepinJumpsToThePinFrameAndSolves) {
  const int m = SelectedMesh(3);
  scene.Begin(QM_BEGIN_TAG);
  // Set in a separate step, so that "Re-pin" below can only be the name of the button's own step.
  scene.SetInt(7, A_MESH, m, MeshF::PinFrame);
  scene.Accept("frame");
  Press(40560);
  EXPECT_EQ(scene.currentFrame, 7);
  // Comparing the whole list also proves that the solver ran just once.
  EXPECT_EQ(solved, std::vector<int>{m});
  EXPECT_EQ(LastStep(), "Re-pin");
}

TEST_F(PinButtonsTest, NothingWithoutASelectedMeshButTheLinesSwitch) {
  SelectThing(&scene, nullptr);
  // The mesh exists but isn't selected, so a button that fell back on some other mesh would show
  // up in its flags.
  const int m = MeshWith({{0, 0, 0}});
  scene.SetInt(3, A_MESH, m, MeshF::PinFlags);
  scene.Accept("setup");
  const std::string before = LastStep();
  for (int command : {40556, 40559, 40560}) Press(command);
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::PinFlags), 3);
  EXPECT_TRUE(solved.empty());
  EXPECT_EQ(LastStep(), before);
  // The lines switch is a setting of the view, so it needs no mesh. Only the change is checked,
  // not which state comes first.
  const int lines = view->showPinsAsLines;
  Press(40807);
  EXPECT_NE(view->showPinsAsLines, lines);
}

class PinTextsTest : public PinButtonsTest {
 protected:
  void SetUp() override {
    PinButtonsTest::SetUp();
    bars = std::make_unique<OGLMovableBars>();
    pins = bars->NewBar("Pins", nullptr, nullptr, 32, "Per");
    // "old" is a caption the update doesn't write, so a button still showing it was not touched.
    for (int id : kCommands) OGLMovableBar::AddButton(pins, id, "0", "old", "", "");
    view->toolbars = bars.get();
  }
  void TearDown() override {
    // The bars belong to this fixture, so the view lets go of them before the base class deletes
    // it.
    view->toolbars = nullptr;
    PinButtonsTest::TearDown();
  }
  // Refreshes the captions and returns them in button order, which is the order of kCommands.
  std::vector<std::string> Texts() {
    UpdatePinToolbarTexts(view);
    std::vector<std::string> out;
    for (int k = 0; k < pins->buttons.Count(); ++k) out.push_back(pins->buttons[k]->name.Text());
    return out;
  }
  // The expected lists follow this order: height (40571) comes before the mode button (40559),
  // although its number is higher.
  static constexpr int kCommands[7] = {40556, 40557, 40558, 40571, 40559, 40560, 40807};
  std::unique_ptr<OGLMovableBars> bars;
  OGLMovableBar* pins = nullptr;
};

TEST_F(PinTextsTest, ButtonsShowTheSelectedMeshsPinState) {
  // The camera's seed field of view is 40 degrees at every frame.
  if (!scene.holding) scene.Begin(QM_BEGIN_TAG);
  // The angle is stored in radians: 40 / 57.2958 is about 0.698, and the caption turns it back
  // into 40.00.
  for (int f = 0; f < 3; ++f) scene.SetObjFOV(cam, f, 1, 40 / 57.29577951308232);
  scene.Accept("fov");
  int64_t shotId = 0;
  scene.Get(DT_LONG, &shotId, sizeof shotId, A_SHOT, 0, ShotF::UniqueId);
  const struct {
    // A frame of -1 means none and gives the general "Jump to frame", while 0 is a real frame.
    // With mode 0x1000, a parent of 0 instead of -1 turns "Pin the camera" into "Pin the object".
    int flags, frame, parent, lines;
    std::vector<std::string> want;
  } cases[] = {
      {3, -1, -1, 0,
       {"FOV is fixed", "Width is fixed", "Depth is fixed", "Height is fixed", "Pin the mesh", "Jump to frame/Re-pin",
        "Pins as polys"}},
      {3 | 8 | 16 | 32 | 64 | 0x1000, 7, -1, 1,
       {"FOV chgs: 40.00", "Width changes", "Depth changes", "Height changes", "Pin the camera", "Jump to 7/Re-pin",
        "Pins as lines"}},
      {3 | 0x1000, 7, 0, 0,
       {"FOV is fixed", "Width is fixed", "Depth is fixed", "Height is fixed", "Pin the object", "Jump to 7/Re-pin",
        "Pins as polys"}},
      {3 | 0x2000, 0, -1, 0,
       {"FOV is fixed", "Width is fixed", "Depth is fixed", "Height is fixed", "Pin whole scene", "Jump to 0/Re-pin",
        "Pins as polys"}},
  };
  for (const auto& c : cases) {
    const int m = SelectedMesh(c.flags);
    scene.Begin(QM_BEGIN_TAG);
    scene.SetInt(c.frame, A_MESH, m, MeshF::PinFrame);
    scene.SetInt(c.parent, A_MESH, m, MeshF::Parent);
    // PinShot holds the shot's 64-bit unique id, not its row, hence the typed Set with a size.
    scene.Set(DT_LONG, &shotId, sizeof shotId, A_MESH, m, MeshF::PinShot);
    scene.Accept("pins");
    view->showPinsAsLines = c.lines;
    EXPECT_EQ(Texts(), c.want) << c.flags;
  }
}

TEST_F(PinTextsTest, NeutralWithoutAMeshAndNothingWithoutTheBar) {
  SelectThing(&scene, nullptr);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"FOV changes or not", "Width changes or not", "Depth changes or not",
                                                "Height changes or not", "(Pin mesh/cam/obj)", "Jump to frame/Re-pin",
                                                "Pins as lines or polys"}));
  // The call above has just written the neutral texts, so the marker must be put back before the
  // bar is hidden.
  for (int k = 0; k < pins->buttons.Count(); ++k) pins->buttons[k]->name.Set("old");
  // For a hidden bar the update leaves the captions as they are.
  pins->visible = 0;
  EXPECT_EQ(Texts()[0], "old");
}

}  // namespace
