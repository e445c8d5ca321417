// The tile view's window (under the test display): creation and destruction with
// its worker, the wheel stepping the frame, the launch toggle with "Only
// one floating (other)" and the instance numbers.
#include "tracker/panels/vidudawnd.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/vucache.h"
#include "ui/vumgr.h"

namespace {

// The tests send this message by hand; the wheel's travel sits in the high word of wParam, so
// MAKEWPARAM(0, 40) carries a travel of 40.
constexpr UINT WMU_WHEEL = 3840;

// The write has to stand between Begin and Accept. The preference store is shared by the whole
// process, so a value outlives the test that set it, and a test that depends on one sets it first.
void SetPref(int id, int value) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept("Tile view test preference");
}

// Each test gets a fresh scene with one selected tracker, but the fixture does not close windows.
// A test must destroy what it opens, because the open-instance bits are read across windows and a
// leftover one would upset the checks for 0 and 0xF.
class TileWindowTest : public ::testing::Test {
protected:
  TileWindowTest() : scene(1) {}
  static void SetUpTestSuite() {
    InitApplication(0);
    // Created only if absent, since another suite in the same process may have made the store
    // already.
    if (!TheWFPrefs) WFPStore::Create();
    RegisterSimul();
  }
  void SetUp() override {
    NewScene(&cam, &scene);
    // Raised for the length of the test; TearDown lowers it again, so the two must stay paired.
    scene.mondoDepth++;
    // A shot of 100 frames, 0 to 99, leaves room for the wheel test to go from frame 10 to 11.
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
    scene.activeObject = cam;
    int t = scene.CreateTracker(cam.row);
    scene.SetSelected(t, 1);
    scene.RefreshSelection();
  }
  void TearDown() override { scene.mondoDepth--; }
  HWND Open(int instance) {
    // The creation data lives on this stack frame, so the window has to take what it needs from it
    // before CreateWindowEx returns.
    VidudACreate create{&scene, instance};
    return CreateWindowEx(0, kSimulClass, "RivadAduro", WS_OVERLAPPEDWINDOW, 0, 0, 500, 300, nullptr, nullptr,
                          nullptr, &create);
  }
  QilI scene;
  ObjRef cam;
};

TEST_F(TileWindowTest, ThreeFortyUnitNotchesStepOneFrameAndDestroyStopsTheWorker) {
  HWND w = Open(5);
  ASSERT_NE(w, nullptr);
  VidudA* view = VidudAOf(w);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->floating);
  EXPECT_EQ(view->show.mode, kTileFrameGrid) << "one tracker";
  EXPECT_NE(VidudAOpenInstances() & (1 << 5), 0);
  scene.currentFrame = 10;
  // Each message carries a third of the usual 120-unit notch, so the view must carry the remainder
  // over: 40 + 40 + 40 = 120 moves the scene by one frame, from 10 to 11.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendMessage(w, WMU_WHEEL, MAKEWPARAM(0, 40), 0), 1);
  EXPECT_EQ(scene.currentFrame, 11);
  SendMessage(w, WM_PAINT, 0, 0);  // draws with nothing tracked
  DestroyWindow(w);
  EXPECT_EQ(VidudAOpenInstances() & (1 << 5), 0);
}

TEST_F(TileWindowTest, PaneInstancesStartWithTheirStereoMode) {
  // Instances 0 to 3 are docked and start with the stereo mode of their own number; 4 is the first
  // floating one and starts at 0.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}};
  for (auto [instance, stereo] : cases) {
    HWND w = Open(instance);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(VidudAOf(w)->stereo, stereo) << instance;
    EXPECT_EQ(VidudAOf(w)->floating, instance > 3);
    DestroyWindow(w);
  }
}

TEST_F(TileWindowTest, LaunchTogglesWithOnlyOneFloatingAndTakesTheLowestFreeInstance) {
  SetPref(299, 1);
  HWND first = LaunchRivadAduro(&scene);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(VidudAOf(first)->instance, 4);
  EXPECT_EQ(LaunchRivadAduro(&scene), nullptr) << "the command toggles";
  EXPECT_FALSE(IsWindow(first));
  SetPref(299, 0);
  std::vector<HWND> open;
  // With the preference at 0 a launch no longer closes the open view, so six launches take
  // instances 4 to 9 in order.
  for (int i = 0; i < 6; ++i) open.push_back(LaunchRivadAduro(&scene));
  EXPECT_EQ(VidudAOf(open[4])->instance, 8);
  EXPECT_EQ(VidudAOf(open[5])->instance, 9) << "with 4 to 8 open the next is 9";
  for (HWND w : open) DestroyWindow(w);
  EXPECT_EQ(VidudAOpenInstances(), 0);
  SetPref(299, 1);
}

}  // namespace

namespace {

TEST_F(TileWindowTest, LayoutPanesMakeDockedViewsThatLaunchingLeavesAlone) {
  SetPref(299, 1);
  HWND area = CreateWindowEx(0, "Static", "", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(area, nullptr);
  struct Case {
    const char* pane;
    int instance, stereo;
  } const cases[] = {{"simul", 0, 0}, {"simulO", 1, 1}, {"simulL", 2, 2}, {"simulR", 3, 3}};
  std::vector<HWND> panes;
  for (const Case& c : cases) {
    HWND w = CreateRivadAduroPane(&scene, area, PaneTypeOfName(c.pane), RECT{0, 0, 400, 300});
    ASSERT_NE(w, nullptr) << c.pane;
    VidudA* view = VidudAOf(w);
    EXPECT_EQ(GetParent(w), area);
    EXPECT_EQ(view->instance, c.instance) << c.pane;
    EXPECT_EQ(view->stereo, c.stereo) << c.pane;
    EXPECT_FALSE(view->floating);
    panes.push_back(w);
  }
  EXPECT_EQ(CreateRivadAduroPane(&scene, area, PaneTypeOfName("cam"), RECT{0, 0, 10, 10}), nullptr);
  // One bit for each open instance: panes 0 to 3 give 1 + 2 + 4 + 8 = 0xF, and the refused "cam"
  // pane adds none.
  EXPECT_EQ(VidudAOpenInstances(), 0xF);
  EXPECT_EQ(scene.floatingViewList.Count(), 0) << "panes are not in the floating views' list";
  // With only one floating view allowed, the docked ones neither close nor count.
  HWND floating = LaunchRivadAduro(&scene);
  ASSERT_NE(floating, nullptr);
  EXPECT_EQ(VidudAOf(floating)->instance, 4);
  for (HWND w : panes) EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(LaunchRivadAduro(&scene), nullptr);
  EXPECT_FALSE(IsWindow(floating));
  for (HWND w : panes) EXPECT_TRUE(IsWindow(w)) << "the toggle closes the floating view only";
  DestroyWindow(area);  // the panes go with the view area
  EXPECT_EQ(VidudAOpenInstances(), 0);
}

}  // namespace

namespace {

TEST_F(TileWindowTest, SettingsComeBackFromTheViewStateOfTheirInstance) {
  struct Case {
    int instance, stereo, showFom, showErr, bigTiles, forceRow, yOffset;
  } const cases[] = {{6, 3, 0, 1, 1, 1, 40}, {2, 0, 1, 0, 0, 1, 12}};
  for (const Case& c : cases) {
    HWND w = Open(c.instance);
    ASSERT_NE(w, nullptr);
    VidudA* view = VidudAOf(w);
    view->stereo = c.stereo;
    view->showFom = c.showFom;
    view->showErr = c.showErr;
    view->bigTiles = c.bigTiles;
    view->forceRow = c.forceRow;
    view->yOffset = c.yOffset;
    DestroyWindow(w);  // closing the view state asks the window to write it
    w = Open(c.instance);
    // Fetched again because the earlier pointer belonged to the destroyed window.
    view = VidudAOf(w);
    EXPECT_EQ(view->stereo, c.stereo) << c.instance;
    EXPECT_EQ(view->showFom, c.showFom) << c.instance;
    EXPECT_EQ(view->showErr, c.showErr) << c.instance;
    EXPECT_EQ(view->bigTiles, c.bigTiles) << c.instance;
    EXPECT_EQ(view->forceRow, c.forceRow) << c.instance;
    EXPECT_EQ(view->yOffset, c.yOffset) << c.instance;
    EXPECT_EQ(view->g.tileW, c.bigTiles ? 144 : 96) << "the tile sizes follow bigTiles";
    DestroyWindow(w);
  }
}

}  // namespace
