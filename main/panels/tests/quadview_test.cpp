// The view area makes one window per pane of the current layout: docked
// camera views get instances 0 to 3 from the pane kind, the panes sit
// between 6-pixel gutters with a strip at the top, they follow the view
// area's size, a change of layout replaces them, and a scene without
// layouts shows the splash pane.
#include "panels/quadview.h"

#include <gtk/gtk.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "camview/tests/camwindow.h"
#include "core/base/globals.h"
#include "panels/quadview_pvt.h"
#include "platform/geometry.h"
#include "platform/tests/wintest.h"
#include "platform/view_pvt.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "ui/analytics.h"
#include "testing/blankwindow.h"
#include "ui/vumgr.h"

namespace {

constexpr int kW = 400, kH = 300;

class QuadViewTest : public CamWindowTest {
 public:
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
  scene.layoutName.Set("Not a factory layout");
  TheWFPStore->ClearHistory();
  MakeQuad();
  ASSERT_EQ(QuadPaneCount(&scene), 1);
  const QuadPane* p = QuadPaneAt(&scene, 0);
  EXPECT_EQ(p->type, PaneTypeOfName("splash"));
  EXPECT_EQ(ClassOf(p->window), "SplashPopup");
  EXPECT_STREQ(scene.layoutName.Text(), "Splash");
  Str step;
  ASSERT_TRUE(TheWFPStore->DescribeUndo(&step, 0));
  EXPECT_STREQ(step.Text(), "Reset splash layout");
  ViewLayouts c;
  ViewLayouts::Open(&c);
  EXPECT_EQ(ViewLayouts::FindLayout(&c, "Splash"), 0);
}

// A pane kind whose view class is not registered still gets a window,
// labelled with the kind's name.
TEST_F(QuadViewTest, AnUnregisteredPaneKindGetsALabelledPlaceholder) {
  AddLayout("Phases", {{17, {0, 0, 1, 1}}});
  scene.layoutName.Set("Phases");
  MakeQuad();
  ASSERT_EQ(QuadPaneCount(&scene), 1);
  HWND w = QuadPaneAt(&scene, 0)->window;
  ASSERT_TRUE(w);
  char title[64] = "";
  GetWindowText(w, title, sizeof title);
  EXPECT_STREQ(title, "Phase View");
}

// Every view pane is a tab stop, read as a canvas named as the layout names
// it unless it reads as something of its own (the hierarchy view's list),
// so the keyboard reaches it by Tab; a placeholder is none.
TEST_F(QuadViewTest, ViewPanesAreTabStopsAndPicturesReadAsNamedCanvases) {
  for (const char* cls : {"Viewport", "Perspect", "Gredit", "HierView"}) RegisterStandInClass(cls);
  const int top = PaneTypeOfName("top"), persp = PaneTypeOfName("perspect"), graph = PaneTypeOfName("gredit");
  const int hier = PaneTypeOfName("hierview"), phase = PaneTypeOfName("phase");
  AddLayout("Five", {{0, {0, 0, 0.5, 0.5}},
                     {top, {0.5, 0, 1, 0.5}},
                     {persp, {0, 0.5, 0.3, 1}},
                     {graph, {0.3, 0.5, 0.6, 1}},
                     {hier, {0.6, 0.5, 0.8, 1}},
                     {phase, {0.8, 0.5, 1, 1}}});
  scene.layoutName.Set("Five");
  MakeQuad();
  ASSERT_EQ(QuadPaneCount(&scene), 6);
  const struct {
    const char* name;  // null: no canvas
    bool stop;
  } want[] = {{"Camera", true}, {"Top", true}, {"Perspective", true}, {"Graph Editor", true}, {nullptr, true},
              {nullptr, false}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    HWND w = QuadPaneAt(&scene, i)->window;
    ASSERT_TRUE(w);
    const bool stop = (GetWindowLong(w, GWL_STYLE) & WS_TABSTOP) != 0;
    EXPECT_EQ(stop, want[i].stop);
    AtkObject* acc = gtk_widget_get_accessible(w->nsView);
    if (!want[i].name) {
      EXPECT_NE(atk_object_get_role(acc), ATK_ROLE_CANVAS);
      continue;
    }
    EXPECT_EQ(atk_object_get_role(acc), ATK_ROLE_CANVAS);
    EXPECT_STREQ(atk_object_get_name(acc), want[i].name);
    EXPECT_EQ(SendMessage(w, WM_GETDLGCODE, VK_TAB, 0), 0);
  }
}

// Panes of kinds without a registered view here: placeholders, which keep
// no view state of their own in the store.
constexpr QuadViewTest::Pane kLeftRight[] = {{1, {0, 0, 0.5, 1}}, {2, {0.5, 0, 1, 1}}};
constexpr QuadViewTest::Pane kFour[] = {
    {1, {0, 0, 0.5, 0.5}}, {2, {0.5, 0, 1, 0.5}}, {3, {0, 0.5, 0.5, 1}}, {4, {0.5, 0.5, 1, 1}}};

TEST_F(QuadViewTest, TheHitTestFindsInnerGuttersAndThePaneButtons) {
  AddLayout("Four", {kFour[0], kFour[1], kFour[2], kFour[3]});
  scene.layoutName.Set("Four");
  MakeQuad();
  struct Case {
    int x, y, hit, pane;
  } const kCases[] = {
      {200, 100, 1, -1}, {203, 100, 1, -1}, {204, 100, 0, -1},  // the vertical gutter, 3 either side
      {100, 150, 2, -1}, {200, 150, 3, -1},                      // horizontal, the crossing
      {0, 100, 0, -1},   {399, 100, 0, -1}, {100, 299, 0, -1},  // outer borders never hit
      {5, 3, 4, 0},      {190, 3, 5, 0},    {210, 3, 4, 1},     // the buttons in the top strip
      {100, 12, 0, -1},                                          // below the strip
  };
  for (const Case& c : kCases) {
    int pane = -1;
    EXPECT_EQ(HitTestQuad(&scene, c.x, c.y, &pane), c.hit) << c.x << "," << c.y;
    EXPECT_EQ(pane, c.pane) << c.x << "," << c.y;
  }
  // The top strip is 6 pixels, 12 on a double-resolution display.
  for (int hiDpi : {0, 1}) {
    QuadStateOf(&scene).hiDpi = hiDpi;
    LayoutPanes(&scene, kW, kH);
    EXPECT_EQ(QuadPaneAt(&scene, 0)->frame[1], 6 << hiDpi);
    EXPECT_EQ(QuadPaneAt(&scene, 2)->frame[1], 150 + (3 << hiDpi));
  }
}

class QuadDragTest : public QuadViewTest {
 protected:
  HWND Show(const char* name, std::initializer_list<Pane> panes) {
    AddLayout(name, panes);
    scene.layoutName.Set(name);
    TheSceneInterface = &scene;
    quad = MakeQuad();
    return quad;
  }
  void TearDown() override {
    TheSceneInterface = nullptr;
    QuadViewTest::TearDown();
  }
  void Press(int x, int y, WPARAM keys = 0) { SendMessage(quad, WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(x, y)); }
  void MoveTo(int x, int y, WPARAM keys = 0) { SendMessage(quad, WM_MOUSEMOVE, MK_LBUTTON | keys, MAKELPARAM(x, y)); }
  void Release(int x, int y) { SendMessage(quad, WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
  std::vector<int> Split(int pane) {
    const QuadPane* p = QuadPaneAt(&scene, pane);
    return p ? std::vector<int>(p->split, p->split + 4) : std::vector<int>{};
  }
  // The pane's place as the store has it, in pixels of the view area.
  std::vector<int> Stored(int pane) {
    ViewLayouts c;
    ViewLayouts::Open(&c);
    ViewLayouts::SelectLayout(&c, scene.layoutName.Text());
    ViewPane v;
    if (!ViewLayouts::GetPane(&c, pane, &v)) return {};
    return {int(v.placement[0] * kW + 0.5), int(v.placement[1] * kH + 0.5), int(v.placement[2] * kW + 0.5),
            int(v.placement[3] * kH + 0.5)};
  }
  HWND quad = nullptr;
};

// A pane may not shrink below a tenth of the view area's width (40 of
// 400), 16 pixels while Control is held.
TEST_F(QuadDragTest, AShrinkingPaneStopsAtItsMinimumWidth) {
  struct Case {
    WPARAM keys;
    int to, expected;
  } const kCases[] = {{0, 360, 360}, {0, 361, 300}, {MK_CONTROL, 384, 384}, {MK_CONTROL, 385, 300}};
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.to);
    Show(("LR" + std::to_string(n++)).c_str(), {kLeftRight[0], kLeftRight[1]});
    Press(200, 150, c.keys);
    MoveTo(300, 150, c.keys);
    MoveTo(c.to, 150, c.keys);
    Release(c.to, 150);
    EXPECT_EQ(Split(0), (std::vector<int>{0, 0, c.expected, 300}));
    EXPECT_EQ(Split(1), (std::vector<int>{c.expected, 0, 400, 300}));
    EXPECT_EQ(Stored(1), Split(1));
    EXPECT_EQ(QuadPaneAt(&scene, 1)->frame[0], c.expected + 3);
    EXPECT_EQ(TheWFPStore->holding, 0);
    DestroyWindow(quad);
  }
}

// Without Shift the whole shared gutter moves; with Shift only the panes
// around the point, and a step that would put two panes over each other is
// refused.
TEST_F(QuadDragTest, ShiftSplitsASharedGutterButPanesNeverOverlap) {
  struct Case {
    const char* what;
    std::vector<Pane> panes;
    WPARAM keys;
    std::vector<std::vector<int>> expected;
  } const kCases[] = {
      {"whole gutter", {kFour[0], kFour[1], kFour[2], kFour[3]}, 0,
       {{0, 0, 250, 150}, {250, 0, 400, 150}, {0, 150, 250, 300}, {250, 150, 400, 300}}},
      {"split with Shift", {kFour[0], kFour[1], kFour[2], kFour[3]}, MK_SHIFT,
       {{0, 0, 250, 150}, {250, 0, 400, 150}, {0, 150, 200, 300}, {200, 150, 400, 300}}},
      {"overlap refused", {{1, {0, 0, 0.5, 1}}, {2, {0.5, 0, 1, 0.5}}, {3, {0.5, 0.5, 1, 1}}}, MK_SHIFT,
       {{0, 0, 200, 300}, {200, 0, 400, 150}, {200, 150, 400, 300}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    AddLayout(c.what, {});
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    ViewLayouts l;
    ViewLayouts::Open(&l);
    ViewLayouts::SelectLayout(&l, c.what);
    for (const Pane& p : c.panes) ViewLayouts::AppendPane(&l, p.type, p.place, p.place);
    TheWFPStore->Accept("Test panes");
    scene.layoutName.Set(c.what);
    TheSceneInterface = &scene;
    quad = MakeQuad();
    Press(200, 75, c.keys);
    MoveTo(250, 75, c.keys);
    Release(250, 75);
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(Split(int(i)), c.expected[i]) << i;
    DestroyWindow(quad);
  }
}

TEST_F(QuadDragTest, UndoAndRedoOfADragRebuildThePanes) {
  Show("LR", {kLeftRight[0], kLeftRight[1]});
  TheWFPStore->ClearHistory();
  Press(200, 150);
  MoveTo(260, 150);
  MoveTo(280, 150);
  Release(280, 150);
  Str step;
  ASSERT_TRUE(TheWFPStore->DescribeUndo(&step, 0));
  EXPECT_STREQ(step.Text(), "Drag layout gutters");
  EXPECT_FALSE(TheWFPStore->DescribeUndo(&step, 1));
  HWND before = QuadPaneAt(&scene, 1)->window;
  TheWFPStore->Undo(0);
  EXPECT_EQ(Split(1), (std::vector<int>{200, 0, 400, 300}));
  EXPECT_FALSE(IsWindow(before));
  TheWFPStore->Redo();
  EXPECT_EQ(Split(1), (std::vector<int>{280, 0, 400, 300}));
  EXPECT_EQ(Stored(1), Split(1));
}

// A right click during a drag, or a lost capture, puts the gutters back.
TEST_F(QuadDragTest, ACancelledDragChangesNothing) {
  for (UINT cancel : {UINT(WM_RBUTTONDOWN), UINT(WM_CAPTURECHANGED)}) {
    Show(cancel == WM_RBUTTONDOWN ? "R" : "C", {kLeftRight[0], kLeftRight[1]});
    TheWFPStore->ClearHistory();
    Press(200, 150);
    MoveTo(300, 150);
    SendMessage(quad, cancel, 0, MAKELPARAM(300, 150));
    EXPECT_EQ(Split(1), (std::vector<int>{200, 0, 400, 300}));
    EXPECT_EQ(Stored(1), Split(1));
    EXPECT_EQ(TheWFPStore->holding, 0);
    Str step;
    EXPECT_FALSE(TheWFPStore->DescribeUndo(&step, 0));
    DestroyWindow(quad);
  }
}

// The drag holds the store's transaction from the press to the release: a
// lookup on another thread meanwhile must not make presets inside it.
TEST_F(QuadDragTest, AnotherThreadCreatesNoPresetsDuringADrag) {
  Show("LR", {kLeftRight[0], kLeftRight[1]});
  Press(200, 150);
  ASSERT_EQ(TheWFPStore->holding, 1);
  WFPreset* found = reinterpret_cast<WFPreset*>(1);
  std::thread reader([&] {
    found = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_SCENE), "Elsewhere", "Elsewhere");
  });
  reader.join();
  EXPECT_EQ(found, nullptr);
  EXPECT_LT(TheWFPStore->Source(WFSRC_SCENE)->FindChildIndexByName("Elsewhere"), 0);
  MoveTo(250, 150);
  Release(250, 150);
  EXPECT_EQ(Split(1), (std::vector<int>{250, 0, 400, 300}));
}

// A right click away from a drag puts every pane back at its home.
TEST_F(QuadDragTest, RestoreReturnsThePanesHome) {
  Show("LR", {kLeftRight[0], kLeftRight[1]});
  Press(200, 150);
  MoveTo(300, 150);
  Release(300, 150);
  SendMessage(quad, WM_RBUTTONDOWN, 0, MAKELPARAM(100, 100));
  EXPECT_EQ(Split(1), (std::vector<int>{200, 0, 400, 300}));
  Str step;
  TheWFPStore->DescribeUndo(&step, 0);
  EXPECT_STREQ(step.Text(), "Restore pane placements");
}

class QuadLayoutTest : public QuadDragTest {
 protected:
  void ChooseType(int pane, int command) {
    QuadStateOf(&scene).menuPane = pane;
    SendMessage(quad, WM_COMMAND, static_cast<WPARAM>(command), 0);
  }
  static int CountOf(const char* record) {
    int n = 0;
    for (const Analytics::Record& r : TheAnalytics.records) n += r.name == record;
    return n;
  }
};

// A type chosen in a layout not named "Custom..." goes into a copy named
// after the highest "Custom" number in use; one that is no number, or too
// large for one, counts 0.
TEST_F(QuadLayoutTest, ATypeChosenInAStandardLayoutMakesACustomCopy) {
  struct Case {
    std::vector<const char*> others;
    const char* expected;
  } const kCases[] = {{{}, "Custom1"},
                      {{"Custom7", "Custom2", "Customary"}, "Custom8"},
                      {{"Custom99999999999999999999", "Custom-3"}, "Custom1"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    ViewLayouts l;
    ViewLayouts::Open(&l);
    while (l.set && l.set->ChildCount() > 0) l.set->DeleteChild(0);
    TheWFPStore->Accept("Test reset");
    for (const char* other : c.others) AddLayout(other, {kLeftRight[0]});
    Show("Quad", {kLeftRight[0], kLeftRight[1]});
    ChooseType(1, 40303);  // Perspective
    EXPECT_STREQ(scene.layoutName.Text(), c.expected);
    ASSERT_EQ(QuadPaneCount(&scene), 2);
    EXPECT_EQ(QuadPaneAt(&scene, 1)->type, 13);
    ViewLayouts::Open(&l);
    ViewLayouts::SelectLayout(&l, "Quad");
    EXPECT_EQ(ViewLayouts::GetPaneType(&l, 1), 2);  // the original is kept
    Str step;
    TheWFPStore->DescribeUndo(&step, 0);
    EXPECT_STREQ(step.Text(), "Set viewport pane type");
    // In a "Custom" layout the change is made in place.
    const int layouts = ViewLayouts::LayoutCount(&l);
    ChooseType(0, 40295);  // Top
    EXPECT_STREQ(scene.layoutName.Text(), c.expected);
    ViewLayouts::Open(&l);
    EXPECT_EQ(ViewLayouts::LayoutCount(&l), layouts);
    DestroyWindow(quad);
  }
}

TEST_F(QuadLayoutTest, OnePaneLayoutsSwitchAndPhaseViewsMaximiseToThePhaseEditor) {
  AddLayout("Perspective", {{13, {0, 0, 1, 1}}});
  AddLayout("Phase Editor", {{17, {0, 0, 1, 1}}});
  Show("Camera", {{0, {0, 0, 1, 1}}});
  ChooseType(0, 40303);
  EXPECT_STREQ(scene.layoutName.Text(), "Perspective");
  ViewLayouts l;
  ViewLayouts::Open(&l);
  EXPECT_EQ(ViewLayouts::FindLayout(&l, "Custom1"), -1);

  AddLayout("Work", {{17, {0, 0, 0.5, 1}}, {0, {0.5, 0, 1, 1}}});
  ChangeViewLayout(&scene, "Work");
  const QuadPane* phase = QuadPaneAt(&scene, 0);
  Press(phase->frame[2] - 2, phase->frame[1] - 2);  // its maximise button
  EXPECT_STREQ(scene.layoutName.Text(), "Phase Editor");
  phase = QuadPaneAt(&scene, 0);
  Press(phase->frame[2] - 2, phase->frame[1] - 2);  // and back
  EXPECT_STREQ(scene.layoutName.Text(), "Work");
}

TEST_F(QuadLayoutTest, OnlyAChangeOfLayoutIsReported) {
  AddLayout("Other", {kLeftRight[0]});
  Show("LR", {kLeftRight[0], kLeftRight[1]});
  const int before = CountOf("ChangeView");
  HWND old = QuadPaneAt(&scene, 0)->window;
  ChangeViewLayout(&scene, "LR");
  EXPECT_EQ(CountOf("ChangeView"), before);
  EXPECT_FALSE(IsWindow(old));  // rebuilt all the same
  ChangeViewLayout(&scene, "Other");
  ASSERT_EQ(CountOf("ChangeView"), before + 1);
  const AnalyticsFields& f = TheAnalytics.records.back().fields;
  ASSERT_EQ(f.Count(), 3);
  EXPECT_STREQ(f.Value(0), "LR");
  EXPECT_STREQ(f.Key(1), "DurationSec");
  EXPECT_STREQ(f.Value(2), "Other");
}

}  // namespace
