// The view area makes one window per pane of the current layout: docked
// camera views get instances 0 to 3 from the pane kind, the panes sit
// between 6-pixel gutters with a strip at the top, they follow the view
// area's size, a change of layout replaces them, and a scene without
// layouts shows the splash pane.
#include "panels/quadview.h"

#include <cstring>

#include "camview/tests/camwindow.h"
#include "platform/geometry.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shotimages.h"
#include "ui/ui_standin.h"
#include "ui/vumgr.h"

namespace {

constexpr int kW = 400, kH = 300;

class QuadViewTest : public CamWindowTest {
 protected:
  void SetUp() override {
    CamWindowTest::SetUp();
    RegisterQuadView();
    RegisterStandInClass("SplashPopup");
    RegisterTestClass("QuadTestParent");
    parent = CreateWindowEx(0, "QuadTestParent", "", WS_OVERLAPPEDWINDOW, 0, 0, kW, kH, nullptr,
                            nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    if (IsWindow(parent)) DestroyWindow(parent);
    CamWindowTest::TearDown();
  }
  struct Pane {
    int type;
    double place[4];
  };
  void AddLayout(const char* name, std::initializer_list<Pane> panes) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    ViewLayouts c;
    ViewLayouts::Open(&c);
    ViewLayouts::AddLayout(&c, name);
    for (const Pane& p : panes) ViewLayouts::AppendPane(&c, p.type, p.place, p.place);
    TheWFPStore->Accept("Test layout");
  }
  HWND MakeQuad() {
    return CreateWindowEx(0, "QuadView", "", WS_CHILD | WS_CLIPCHILDREN, 0, 0, kW, kH, parent, nullptr,
                          nullptr, &scene);
  }
  static CamView* ViewOf(HWND w) { return reinterpret_cast<CamView*>(GetWindowLongPtr(w, GWLP_USERDATA)); }
  static std::string ClassOf(HWND w) {
    char cls[64] = "";
    GetClassName(w, cls, sizeof cls);
    return cls;
  }

  HWND parent = nullptr;
};

TEST_F(QuadViewTest, CameraPanesAreDockedViewsOfTheirInstance) {
  AddLayout("Two", {{0, {0, 0, 0.5, 1}}, {19, {0.5, 0, 1, 0.5}}, {21, {0.5, 0.5, 1, 1}}});
  scene.layoutName.Set("Two");
  HWND quad = MakeQuad();
  ASSERT_TRUE(quad);
  EXPECT_EQ(scene.contentWindow, quad);
  ASSERT_EQ(QuadPaneCount(&scene), 3);
  struct Case {
    int instance;
    int frame[4];
  };
  const Case cases[] = {{0, {0, 6, 197, 300}}, {1, {203, 6, 400, 147}}, {3, {203, 153, 400, 300}}};
  for (int i = 0; i < 3; ++i) {
    const QuadPane* p = QuadPaneAt(&scene, i);
    SCOPED_TRACE(i);
    ASSERT_TRUE(p->window);
    EXPECT_EQ(ClassOf(p->window), "RadOr");
    EXPECT_EQ(GetParent(p->window), quad);
    ASSERT_TRUE(ViewOf(p->window));
    EXPECT_EQ(ViewOf(p->window)->instance, cases[i].instance);
    EXPECT_FALSE(ViewOf(p->window)->floating);
    RECT r{};
    GetWindowRect(p->window, &r);
    MapWindowPoints(nullptr, quad, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ((std::vector<int>{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                                static_cast<int>(r.bottom)}),
              (std::vector<int>(cases[i].frame, cases[i].frame + 4)));
  }
  EXPECT_EQ(FloatingCamViewInstances, 0u);
  // The panes follow the view area's size.
  MoveWindow(quad, 0, 0, 200, 100, TRUE);
  const QuadPane* right = QuadPaneAt(&scene, 1);
  EXPECT_EQ((std::vector<int>(right->frame, right->frame + 4)), (std::vector<int>{103, 6, 200, 47}));
}

TEST_F(QuadViewTest, AChangeOfLayoutReplacesThePanes) {
  AddLayout("Two", {{0, {0, 0, 0.5, 1}}, {1, {0.5, 0, 1, 1}}});
  AddLayout("Cam B", {{19, {0, 0, 1, 1}}});
  scene.layoutName.Set("Two");
  HWND quad = MakeQuad();
  ASSERT_EQ(QuadPaneCount(&scene), 2);
  HWND old = QuadPaneAt(&scene, 0)->window;
  ChangeViewLayout(&scene, "Cam B");
  EXPECT_FALSE(IsWindow(old));
  ASSERT_EQ(QuadPaneCount(&scene), 1);
  HWND cam = QuadPaneAt(&scene, 0)->window;
  ASSERT_TRUE(cam && ViewOf(cam));
  EXPECT_EQ(ViewOf(cam)->instance, 1);
  EXPECT_EQ(GetParent(cam), quad);
  // A name that no layout has shows the first one and is kept.
  ChangeViewLayout(&scene, "Missing");
  EXPECT_EQ(QuadPaneCount(&scene), 2);
  EXPECT_STREQ(scene.layoutName.Text(), "Missing");
}

TEST_F(QuadViewTest, ASceneWithoutLayoutsShowsTheSplashPane) {
  scene.layoutName.Set("Quad");
  MakeQuad();
  ASSERT_EQ(QuadPaneCount(&scene), 1);
  const QuadPane* p = QuadPaneAt(&scene, 0);
  EXPECT_EQ(p->type, PaneTypeOfName("splash"));
  EXPECT_EQ(ClassOf(p->window), "SplashPopup");
  EXPECT_STREQ(scene.layoutName.Text(), "Splash");
}

}  // namespace
