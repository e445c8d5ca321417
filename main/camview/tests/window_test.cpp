// The "RadOr" window: floating instances 4-11 with the ninth request
// opening nothing, a closed view freeing its instance, the one-floating-view
// toggle, the class test, the zoom message and a paint through the window.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "camview/camview.h"
#include "camview/camtoolbar.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "camview/map3d.h"
#include "camview/tests/camwindow.h"
#include "platform/keys.h"
#include "platform/tests/wintest.h"
#include "platform/view_pvt.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/shots/shotimages.h"
#include "scene/things.h"
#include "ui/uieventnotes.h"

namespace {

TEST_F(CamWindowTest, NinthFloatingViewOpensNothingAndClosingFreesItsInstance) {
  for (int k = 0; k < 8; ++k) {
    HWND w = Open();
    ASSERT_NE(w, nullptr) << k;
    CamView* view = nullptr;
    ASSERT_TRUE(IsCamViewWindow(w, &view));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->instance, 4 + k);
    EXPECT_EQ(view->floating, 1);
  }
  EXPECT_EQ(FloatingCamViewInstances, 0xFF0u);
  EXPECT_EQ(Open(), nullptr);
  DestroyWindow(opened[2]);  // instance 6
  EXPECT_EQ(FloatingCamViewInstances, 0xFB0u);
  HWND again = Open();
  CamView* view = nullptr;
  ASSERT_TRUE(IsCamViewWindow(again, &view));
  EXPECT_EQ(view->instance, 6);
}

TEST_F(CamWindowTest, OnlyOneFloatingViewMakesTheCommandToggle) {
  SetOnlyOne(1);
  EXPECT_NE(Open(), nullptr);
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(FloatingCamViewInstances, 0u);
  EXPECT_NE(Open(), nullptr);
  SetOnlyOne(0);
}

// A camera pane of a window is a tab stop between the controls made before
// and after it, read as a canvas named as the layout manager names the
// pane; it asks for no key, so Tab and Shift+Tab leave it. A floating view
// reads by its title.
TEST_F(CamWindowTest, ACameraPaneIsATabStopReadAsANamedCanvas) {
  constexpr int kTabKey = 48;
  HWND top = Top(0, 0, 640, 400);
  const DWORD stop = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  HWND before = Child(top, 0, 0, 60, 20, stop);
  const struct {
    int instance;
    const char* name;
  } panes[] = {{0, "Camera"}, {1, "Camera B"}};
  std::vector<HWND> made;
  for (const auto& p : panes) {
    CamViewCreate create{&scene, p.instance};
    made.push_back(Make(CreateWindowEx(0, "RadOr", "cam", WS_CHILD | WS_VISIBLE, 0, 30 + 180 * p.instance, 300, 170,
                                       top, nullptr, AppInstance, &create)));
    ASSERT_NE(made.back(), nullptr);
    AtkObject* acc = gtk_widget_get_accessible(made.back()->nsView);
    EXPECT_EQ(atk_object_get_role(acc), ATK_ROLE_CANVAS);
    EXPECT_STREQ(atk_object_get_name(acc), p.name);
    EXPECT_EQ(SendMessage(made.back(), WM_GETDLGCODE, VK_TAB, 0), 0);
  }
  HWND after = Child(top, 320, 0, 60, 20, stop);
  const struct {
    HWND from;
    bool back;
    HWND to;
  } walks[] = {{before, false, made[0]}, {made[0], false, made[1]}, {made[1], false, after},
               {after, true, made[1]}, {made[0], true, before}};
  for (const auto& w : walks) {
    SetFocus(w.from);
    MacKeyEvent tab{top->nsWindow, kTabKey, false, w.back ? kModShift : 0u, "\t"};
    EXPECT_TRUE(DispatchKeyDown(tab));
    EXPECT_EQ(GetFocus(), w.to);
  }
  HWND floating = Open();
  ASSERT_NE(floating, nullptr);
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(floating->nsView)), "Camera View");
}

TEST_F(CamWindowTest, ClassTestAnswersOnlyForCameraViews) {
  HWND other = Top();
  CamView* view = reinterpret_cast<CamView*>(1);
  EXPECT_FALSE(IsCamViewWindow(other, &view));
  EXPECT_EQ(view, nullptr);
  EXPECT_FALSE(IsCamViewWindow(nullptr, &view));
}

TEST_F(CamWindowTest, ZoomMessageAndPaintRunThroughTheWindow) {
  HWND w = Open();
  ASSERT_NE(w, nullptr);
  Pump(20);
  CamView* view = nullptr;
  ASSERT_TRUE(IsCamViewWindow(w, &view));
  SendMessage(w, WMU_CAMZOOM, MAKEWPARAM(0, 120), 0);
  EXPECT_NEAR(view->zoom, std::sqrt(2.0), 1e-12);
  scene.viewFlags = 1u << 5;
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump(20);
  Tab<CamViewRef> views;
  EXPECT_EQ(FindCamViews(&scene, &views), 1);
  EXPECT_EQ(views[0].late, 1);
}

// A command of the view is framed by a started and a done note, so the
// listener's clients see it run.
TEST_F(CamWindowTest, CommandsPostStartAndDoneNotes) {
  HWND w = nullptr;
  CamView* view = OpenView(&w);
  ASSERT_NE(view, nullptr);
  const int before = UIEventNotes::posted;
  SendMessage(w, WM_COMMAND, MAKEWPARAM(40654, 0), 0);  // the red channel
  EXPECT_EQ(view->channel, 2);
  EXPECT_EQ(UIEventNotes::posted, before + 2);
  EXPECT_EQ(UIEventNotes::lastKind, 2);
}

TEST_F(CamWindowTest, CloseDuringPlaybackOnlyAsksItToStop) {
  HWND w = Open();
  ASSERT_NE(w, nullptr);
  scene.playState = 1;
  SendMessage(w, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(scene.playState, 2);
  scene.playState = 0;
  SendMessage(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
}

// Pan to Follow 3D with no tracker selected follows a selected helper
// point: its projection comes to the client centre. A selected camera is
// not followed.
TEST_F(CamWindowTest, PanToFollow3DBringsASelectedHelperToTheCentre) {
  CamView* view = nullptr;
  HWND w = nullptr;
  ASSERT_NE(view = OpenView(&w), nullptr);
  const ObjRef cam{0};
  scene.mondoDepth++;
  OldTransformKey pose{};
  pose.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  pose.state = 2;
  scene.SetObjPose(cam, 0, &pose, kPathSolved);
  scene.SetObjFOV(cam, 0, 1, 2 * std::atan(1.0));
  scene.NewNodeTab(A_HELPER, 0);
  const Vector at{0.4, 0.2, -2};
  scene.Set(DT_VECTOR, &at, sizeof at, A_HELPER, 0, HelpF::Pos);
  scene.SetInt(1, A_HELPER, 0, HelpF::Show);
  scene.currentFrame = 0;
  scene.activeObject = cam;
  view->UpdateImageGeometry(640, 480);
  scene.ui.panToFollow = 2;
  auto helperInClient = [&] {
    Map3DCamView map(view);
    ObjRef c = cam;
    map.Setup(nullptr, 0, &c);
    const double p[3] = {at.x, at.y, at.z};
    double ndc[2] = {0, 0}, x = 0, y = 0;
    map.WorldToNormalized(p, ndc);
    view->NDCToClient(ndc, &x, &y);
    return std::make_pair(x, y);
  };
  ObjThing camera(&scene, cam.row);
  SelectThing(&scene, &camera);
  const auto before = helperInClient();
  view->CenterOnSelection();
  EXPECT_EQ(helperInClient(), before);
  ExtraThing helper(&scene, 0);
  SelectThing(&scene, &helper);
  view->CenterOnSelection();
  const auto after = helperInClient();
  EXPECT_NEAR(after.first, view->clientW / 2.0, 1e-6);
  EXPECT_NEAR(after.second, view->clientH / 2.0, 1e-6);
  scene.ui.panToFollow = 0;
  scene.mondoDepth--;
}

TEST_F(CamWindowTest, SavedStateBringsBackZoomAndCentre) {
  HWND w = Open();
  ASSERT_NE(w, nullptr);
  Pump(20);
  CamView* view = nullptr;
  ASSERT_TRUE(IsCamViewWindow(w, &view));
  view->UpdateImageGeometry(640, 480);
  view->ZoomAt(240, 10, 10);
  view->gamma = 1.7;
  view->exposure = -0.5;
  view->channel = 2;
  view->rotoMode = 1;
  view->rotoAlpha = 0.44;
  const double zoom = view->zoom;
  double centre[2];
  view->ClientToNDC(view->clientW / 2.0, view->clientH / 2.0, centre);
  SendMessage(w, WMU_SAVEVIEWSTATE, 0, 0);
  // Reset the view, then restore it from its state.
  view->zoom = 1;
  view->panX = view->panY = 0;
  view->gamma = 1;
  view->exposure = 0;
  view->channel = 0;
  view->rotoMode = 0;
  view->rotoAlpha = 0;
  SendMessage(w, WMU_RESTOREVIEWSTATE, 0, 0);
  EXPECT_DOUBLE_EQ(view->zoom, zoom);
  EXPECT_DOUBLE_EQ(view->gamma, 1.7);
  EXPECT_DOUBLE_EQ(view->exposure, -0.5);
  EXPECT_EQ(view->channel, 2);
  EXPECT_EQ(view->rotoMode, 1);
  EXPECT_DOUBLE_EQ(view->rotoAlpha, 0.44);
  double after[2];
  view->UpdateImageGeometry(640, 480);
  view->ClientToNDC(view->clientW / 2.0, view->clientH / 2.0, after);
  EXPECT_NEAR(after[0], centre[0], 1e-9);
  EXPECT_NEAR(after[1], centre[1], 1e-9);
}

// A user's toolbar file gives the view one bar.
class CamWindowBarsTest : public CamWindowTest {
 protected:
  void SetUp() override {
    CamWindowTest::SetUp();
    folder = testing::TempDir() + "camwindowbars" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    std::ofstream(folder + "/camtool14.xml")
        << "<Bars><Bar name=\"Display\"><Text id=\"40654\" name=\"Red\"/></Bar></Bars>\n";
    savedUser = UserFolder;
    UserFolder = const_cast<char*>(folder.c_str());
  }
  void TearDown() override {
    CamWindowTest::TearDown();
    UserFolder = savedUser;
    std::remove((folder + "/camtool14.xml").c_str());
    rmdir(folder.c_str());
  }
  static OGLMovableBar* Bar(HWND w) {
    CamView* view = nullptr;
    if (!IsCamViewWindow(w, &view) || !view || !view->bars || view->bars->bars.Count() != 1)
      return nullptr;
    return view->bars->bars[0];
  }
  std::string folder;
  char* savedUser = nullptr;
};

// The bars' arrangement is part of the saved view state: a view opened
// again on the same instance has its bar where the user left it.
TEST_F(CamWindowBarsTest, SavedStateBringsBackTheToolbarArrangement) {
  HWND w = nullptr;
  ASSERT_NE(OpenView(&w), nullptr);
  OGLMovableBar* bar = Bar(w);
  ASSERT_NE(bar, nullptr);
  bar->location = POINT{40, 50};
  bar->txtonly = 0;
  SendMessage(w, WMU_SAVEVIEWSTATE, 0, 0);
  DestroyWindow(w);
  HWND again = nullptr;
  ASSERT_NE(OpenView(&again), nullptr);
  bar = Bar(again);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->location.x, 40);
  EXPECT_EQ(bar->location.y, 50);
  EXPECT_EQ(bar->txtonly, 0);
}

// A bar in the right half keeps its distance from the right edge when the
// window grows.
TEST_F(CamWindowBarsTest, ResizeMovesTheBarsWithTheEdge) {
  HWND w = nullptr;
  CamView* view = OpenView(&w);
  ASSERT_NE(view, nullptr);
  OGLMovableBar* bar = Bar(w);
  ASSERT_NE(bar, nullptr);
  const int fromRight = 200;
  bar->location = POINT{view->clientW - fromRight, 20};
  RECT rc{};
  GetWindowRect(w, &rc);
  SetWindowPos(w, nullptr, 0, 0, rc.right - rc.left + 120, rc.bottom - rc.top,
               SWP_NOMOVE | SWP_NOZORDER);
  Pump(50);
  EXPECT_EQ(bar->location.x, view->clientW - fromRight);
}

}  // namespace
