// The camera view's toolbars: definitions from the toolbar file, the
// display buttons bound to their drag modes, and the states and texts that
// follow the view.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "camview/cammode.h"
#include "camview/cammouse.h"
#include "camview/camtoolbar.h"
#include "camview/tests/camtest.h"
#include "core/base/folders.h"
#include "platform/dlghook.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "ui/tests/barpresets.h"

namespace {

class CamToolbar : public CamTest {
protected:
  static void SetUpTestSuite() {
    CamTest::SetUpTestSuite();
    // No display here: cursor wrapping ("Enable cursor wrap") stays off.
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(0, 20);
    TheWFPStore->Accept("Camera toolbar test preference");
  }
  void SetUp() override {
    CamTest::SetUp();
    folder = testing::TempDir() + "camtoolbar" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    std::ofstream(folder + "/camtool14.xml")
        << "<Bars><Bar name=\"Display\">"
           "<Text id=\"40652\" name=\"G\"/><Text id=\"40680\" name=\"E\"/>"
           "<Text id=\"40740\" name=\"R\"/><Text id=\"40654\" name=\"Red\"/>"
           "<Text id=\"40081\" name=\"Img\"/></Bar></Bars>\n";
    savedUser = UserFolder;
    UserFolder = const_cast<char*>(folder.c_str());
    MakeView(100, 100, 400, 300);
    CreateCamViewToolbars(view.get());
  }
  void TearDown() override {
    UserFolder = savedUser;
    std::remove((folder + "/camtool14.xml").c_str());
    rmdir(folder.c_str());
    CamTest::TearDown();
  }
  OGLMovableButton* Button(int id) {
    for (int k = 0; k < view->bars->barsInOrder[0]->buttons.Count(); ++k)
      if (view->bars->barsInOrder[0]->buttons[k]->id == id) return view->bars->barsInOrder[0]->buttons[k];
    return nullptr;
  }

  std::string folder;
  char* savedUser = nullptr;
};

TEST_F(CamToolbar, DisplayButtonsCarryTheirModes) {
  ASSERT_EQ(view->bars->barsInOrder.Count(), 1);
  EXPECT_STREQ(view->bars->barsInOrder[0]->key.Text(), "Cam::Display");
  const struct {
    int id;
    const char* mode;
  } cases[] = {{40652, "CamGammaCMode"}, {40680, "CamExposeCMode"}, {40740, "CamRotoAlphaCMode"}};
  for (const auto& c : cases) {
    ASSERT_NE(Button(c.id), nullptr);
    ASSERT_NE(Button(c.id)->cameraMode, nullptr);
    EXPECT_STREQ(static_cast<CamMode*>(Button(c.id)->cameraMode)->GetName(), c.mode);
  }
  EXPECT_EQ(Button(40654)->cameraMode, nullptr);
}

TEST_F(CamToolbar, TextsAndStatesFollowTheView) {
  struct Case {
    double gamma, exposure, alpha;
    int roto, channel;
    const char *g, *e, *r;
  } cases[] = {
      {1.0, 0.0, 0.44, 0, 0, "Gamma", "Expose", "RotoMask"},
      {1.25, -0.5, 0.44, 1, 2, "y=1.250", "x=-0.500", "a=44.0%"},
  };
  for (const Case& c : cases) {
    view->gamma = c.gamma;
    view->exposure = c.exposure;
    view->rotoAlpha = c.alpha;
    view->rotoMode = c.roto;
    view->channel = c.channel;
    scene.viewFlags = c.roto ? 1u << 9 : 0;
    UpdateCamViewToolbarTexts(view.get());
    EXPECT_STREQ(Button(40652)->name.Text(), c.g);
    EXPECT_STREQ(Button(40680)->name.Text(), c.e);
    EXPECT_STREQ(Button(40740)->name.Text(), c.r);
    EXPECT_EQ(Button(40740)->checked, c.roto);
    EXPECT_EQ(Button(40654)->checked, c.channel == 2);
    EXPECT_EQ(Button(40081)->checked, c.roto);  // Show Image follows view flag 9
  }
}

// The selection lock and the lasso's shape and target show on their buttons.
TEST_F(CamToolbar, LockAndLassoButtonsFollowTheSceneSettings) {
  struct Case {
    int lock, rectangle, meshes;
  } cases[] = {{0, 0, 0}, {1, 1, 1}};
  for (const Case& c : cases) {
    scene.ui.shouldLock = c.lock;
    scene.ui.rectangularLasso = c.rectangle;
    scene.ui.lassoMeshes = c.meshes;
    CamViewOracle oracle(view.get());
    const struct {
      int id, checked;
    } states[] = {{40170, c.lock}, {40349, !c.rectangle}, {40350, c.rectangle}, {40351, !c.meshes}, {40352, c.meshes}};
    for (const auto& st : states) {
      int32_t checked = -1;
      EXPECT_EQ(oracle.GetCommandState(st.id, &checked, nullptr, nullptr), 1) << st.id;
      EXPECT_EQ(checked, st.checked) << st.id;
    }
  }
  scene.ui.shouldLock = scene.ui.rectangularLasso = scene.ui.lassoMeshes = 0;
}

// A drag on the Gamma button changes the view's gamma and its label.
TEST_F(CamToolbar, GammaButtonDragsTheViewsGamma) {
  OGLToolbarDragMode* mode = Button(40652)->cameraMode;
  view->gamma = 1;
  ASSERT_EQ(mode->Press(10, 10, 0), 1);
  mode->Move(110, 10, 0);
  mode->Release(110, 10, 0);
  UpdateCamViewToolbarTexts(view.get());
  EXPECT_STREQ(Button(40652)->name.Text(), "y=1.200");
}

WFPreset* BarsPreset(int src, const char* bar) {
  return PutBarDefinitions(src, "Camera View Toolbars", bar, "40654");
}

// Save as defaults copies the scene's bars to the user's without touching
// the view; Restore to defaults copies them back and rebuilds the view's
// bars from them.
TEST_F(CamToolbar, SaveAndRestoreDefaultsGoThroughTheStore) {
  WFPreset* sceneDefs = BarsPreset(WFSRC_SCENE, "Mine");
  WFPreset* userDefs = BarsPreset(WFSRC_USER, "Theirs");
  ASSERT_TRUE(sceneDefs && userDefs);
  view->OnCommand(40377, 0);
  ASSERT_EQ(userDefs->ChildCount(), 1);
  EXPECT_STREQ(userDefs->Child(0)->name.Text(), "Mine");
  EXPECT_STREQ(view->bars->barsInOrder[0]->key.Text(), "Cam::Display");  // not rebuilt
  BarsPreset(WFSRC_SCENE, "Other");
  view->OnCommand(40660, 0);
  ASSERT_EQ(sceneDefs->ChildCount(), 1);
  EXPECT_STREQ(sceneDefs->Child(0)->name.Text(), "Mine");
  ASSERT_EQ(view->bars->barsInOrder.Count(), 1);
  EXPECT_STREQ(view->bars->barsInOrder[0]->key.Text(), "Cam::Mine");
  DropBarDefinitions("Camera View Toolbars", {WFSRC_SCENE, WFSRC_USER});
}

// Restore to factory asks first: Cancel leaves the user's and the scene's
// bars and the view alone; OK puts the factory bars in both and rebuilds
// the view's from them.
int gFactoryAnswer = 0;
TEST_F(CamToolbar, RestoreToFactoryAsksFirst) {
  ASSERT_TRUE(BarsPreset(WFSRC_BUILTIN, "Factory"));
  const struct Case {
    int answer;
    const char* bars;  // the scene's and the user's bar afterwards
    const char* view;
  } cases[] = {{IDCANCEL, "Mine", "Cam::Display"}, {IDOK, "Factory", "Cam::Factory"}};
  for (const Case& c : cases) {
    WFPreset* sceneDefs = BarsPreset(WFSRC_SCENE, "Mine");
    WFPreset* userDefs = BarsPreset(WFSRC_USER, "Mine");
    gFactoryAnswer = c.answer;
    DialogAnswerHook previous = SetDialogAnswerHook([](int id, const char*, const char*) {
      return id == -1 ? gFactoryAnswer : kNoAnswer;
    });
    view->OnCommand(40658, 0);
    SetDialogAnswerHook(previous);
    for (WFPreset* defs : {sceneDefs, userDefs}) {
      ASSERT_EQ(defs->ChildCount(), 1);
      EXPECT_STREQ(defs->Child(0)->name.Text(), c.bars) << c.answer;
    }
    ASSERT_EQ(view->bars->barsInOrder.Count(), 1);
    EXPECT_STREQ(view->bars->barsInOrder[0]->key.Text(), c.view) << c.answer;
  }
  DropBarDefinitions("Camera View Toolbars", {WFSRC_BUILTIN, WFSRC_SCENE, WFSRC_USER});
}

// The bars see the mouse only while no drag of the view runs: a left drag
// on the Gamma button changes the gamma, the same drag during a pan moves
// the pan and leaves the gamma.
TEST_F(CamToolbar, BarsSeeTheMouseOnlyWithoutADrag) {
  OGLMovableBars::OnViewResize(view->bars, view->clientW, view->clientH);
  const RECT r = Button(40652)->rect;
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  auto send = [&](UINT msg, int px, int py, WPARAM keys = 0) {
    view->HandleMessage(nullptr, msg, keys, PackMousePoint(px, py));
  };
  for (bool panning : {false, true}) {
    view->gamma = 1;
    const double panX = view->panX;
    if (panning) send(WM_MBUTTONDOWN, 200, 200, MK_MBUTTON);
    ASSERT_EQ(scene.camDrag.mouseMode, panning ? kCamPan : kCamIdle);
    send(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    EXPECT_EQ(scene.camDrag.mouseMode, panning ? kCamPan : kCamIdle) << panning;
    send(WM_MOUSEMOVE, x + 100, y, MK_LBUTTON);
    send(WM_LBUTTONUP, x + 100, y);
    if (panning) send(WM_MBUTTONUP, x + 100, y);
    EXPECT_EQ(scene.camDrag.mouseMode, kCamIdle);
    EXPECT_NEAR(view->gamma, panning ? 1.0 : 1.2, 1e-9) << panning;
    EXPECT_EQ(view->panX != panX, panning);
    view->panX = panX;
  }
}

}  // namespace
