// The panel carrier driven with real windows and messages: docked and
// floating carriers, secondary panels, the saved placement of floating
// carriers, closing, the choice of the current panel and the resize guard.
#include "ui/carrier.h"

#include <memory>
#include <string>
#include <vector>

#include "core/dlgstr.h"
#include "core/base/str.h"
#include "platform/geometry.h"
#include "platform/macwindow.h"
#include "platform/message.h"
#include "platform/resource.h"
#include "platform/tests/wintest.h"
#include "platform/view.h"
#include "platform/view_pvt.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "testing/testutil.h"
#include "ui/vucache.h"

#include "carrier_test_rc.inc"

namespace {

// The panel procedures write their slots through this pointer without a check, so it must be set
// before a carrier opens and stay set until the last panel is destroyed.
QilI* gScene = nullptr;
struct PanelNote {
  int panel;
  UINT msg;
};
std::vector<PanelNote> gNotes;  // WMU_PANELACTIVATE and WM_CLOSE per panel
// The WM_INITDIALOG parameters in the order the panels were made, the primary panel's first.
std::vector<LPARAM> gCreateParams;

// A test panel: sets and clears its slot as the real panels do.
template <int N>
INT_PTR PanelProc(HWND dlg, UINT msg, WPARAM, LPARAM lParam) {
  // N is fixed at compile time, so each panel index gets a procedure of its own and no data need
  // hang on the window to tell it its slot.
  switch (msg) {
    case WM_INITDIALOG:
      gCreateParams.push_back(lParam);
      gScene->panelWindows[N] = dlg;
      return 1;
    case WM_DESTROY:
      // The slot is cleared only while it still names this dialog; a newer one may have taken it
      // over before the old one is destroyed.
      if (gScene->panelWindows[N] == dlg) gScene->panelWindows[N] = nullptr;
      return 0;
    case WMU_PANELACTIVATE:
    case WM_CLOSE:
      // Returning 1 marks the message as handled, so WM_CLOSE gets no default treatment and is
      // only recorded here.
      gNotes.push_back({N, msg});
      return 1;
    default:
      return 0;
  }
}

// A panel that leaves its slot alone, as one once did.
INT_PTR SilentPanelProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? 1 : 0; }

// Adds to a counter when it is deleted, which shows a test when the carrier drops the scene's
// mouse tool. The counter must outlive the tool.
class CountedTool : public CamMouseTool {
public:
  explicit CountedTool(int* gone) : gone_(gone) {}
  ~CountedTool() override { ++*gone_; }

private:
  int* gone_;
};

// -99 means that the hook was not called; -1 would not do, as it is the index that stands for no
// panel.
int gRoomPanel = -99;
// What the carrier asked of the main window: layouts and room tab rebuilds.
struct MainWindowCalls {
  int layouts = 0;
  int roomTabs = 0;
} gMainWindowCalls;
// Only counts; the rectangle is left as it came.
void CountLayout(QilI*, RECT*) { ++gMainWindowCalls.layouts; }
void CountRoomTabs(QilI*) { ++gMainWindowCalls.roomTabs; }

// The change is enclosed in Begin and Accept, the way store changes are made in these tests.
void SetPref(int id, int value) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept("Carrier test preference");
}

class Carrier : public WindowTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    // A floating carrier's nested panels once left GTK a freed focus
    // widget; such a fault must fail here, not pass with a warning.
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_FATAL_MASK));
    // The resource table and the window class last as long as the process, so they are registered
    // once even when the suite is run again with --gtest_repeat.
    static bool once = false;
    if (!once) {
      once = true;
      AddResourceTable(kCarrierTestResources, sizeof kCarrierTestResources / sizeof kCarrierTestResources[0]);
      RegisterCarrier();
    }
    // Index 5 gets no procedure on purpose: a later test opens it as a panel whose dialog was not
    // installed.
    SetCarrierPanelProc(0, PanelProc<0>);
    SetCarrierPanelProc(1, PanelProc<1>);  // index 1 has no template: still nothing
    SetCarrierPanelProc(2, PanelProc<2>);
    SetCarrierPanelProc(3, PanelProc<3>);
    SetCarrierPanelProc(4, PanelProc<4>);
  }
  void SetUp() override {
    WindowTest::SetUp();
    // The private folders are entered before the store is created, so the store is made inside
    // them.
    store.Enter();
    WFPStore::Create();
    // Both preferences decide what a carrier opens, so each test starts from the same pair: the
    // narrow tracker, with secondary panels allowed.
    SetPref(PrefId::WideTrkVu, 0);
    SetPref(PrefId::SecondPan, 1);
    scene = std::make_unique<QilI>(0);
    gScene = scene.get();
    gNotes.clear();
    gCreateParams.clear();
    gRoomPanel = -99;
    // The hooks are, in order, the change of room, the list of camera views, the layout and the
    // room tabs. No camera views are offered here; the test of the carrier's owner puts in its
    // own.
    InstallCarrierHooks({[](QilI*, int panel) { gRoomPanel = panel; }, nullptr, CountLayout, CountRoomTabs});
    main = Make(CreateWindowEx(0, "QmTest", "Main", WS_OVERLAPPEDWINDOW, 50, 50, 900, 700, nullptr, nullptr,
                               nullptr, nullptr));
    ShowWindow(main, SW_SHOW);
    scene->mainWindow = main;
    scene->contentWindow =
        CreateWindowEx(0, "QmTest", "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 600, main, nullptr, nullptr, nullptr);
    // Counters and log are cleared last, so that a test sees only what it causes itself.
    gMainWindowCalls = MainWindowCalls{};
    Log().clear();
  }
  // The panels go first, while the scene, the hooks and the store still exist, because closing
  // uses them. The scene is freed only after the base class has dealt with the windows, as a panel
  // being destroyed still clears its slot there.
  void TearDown() override {
    CarrierClosePanel(scene.get());
    WindowTest::TearDown();
    scene.reset();
    gScene = nullptr;
    InstallCarrierHooks({});
    store.Leave();
  }

  // The carrier is the direct parent of its panels, so an empty slot gives null and a filled one
  // leads to the window around it.
  HWND CarrierOf(int panel) {
    HWND p = scene->panelWindows[panel];
    return p ? GetParent(p) : nullptr;
  }
  // Every carrier window there is: floating ones and the docked one.
  int CarrierCount() {
    int n = 0;
    // Floating carriers are top-level windows and so children of the desktop, while the docked one
    // is a child of the main window. Both sibling chains have to be walked.
    auto count = [&](HWND first) {
      for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
        Str name;
        GetClassNameStr(w, &name);
        if (name == "Carrier" && IsWindow(w)) ++n;
      }
    };
    count(GetWindow(GetDesktopWindow(), GW_CHILD));
    count(GetWindow(main, GW_CHILD));
    return n;
  }
  static SIZE SizeOf(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
  static POINT Origin(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    return POINT{r.left, r.top};
  }
  // The outer size a floating carrier needs for a client area of w by h, worked out from the
  // styles of its frame.
  static SIZE Frame(int w, int h) {
    RECT r{0, 0, w, h};
    AdjustWindowRect(&r, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, FALSE);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
  // The comparison adds 1 for a match and 0 otherwise.
  int Notes(int panel, UINT msg) {
    int n = 0;
    for (const PanelNote& note : gNotes) n += note.panel == panel && note.msg == msg;
    return n;
  }
  bool MainGotCommand(int id) {
    for (const Recorded& r : Log())
      if (r.hwnd == main && r.msg == WM_COMMAND && LOWORD(r.wParam) == id) return true;
    return false;
  }
  // Writes the floating carriers' stored placement (the first instance).
  void StorePlacement(const RECT& r) {
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    VuState state;
    ASSERT_TRUE(VuCache::OpenWindowState(&TheVuCache, &state, kCarrierWindowKind, -1, 1, nullptr));
    state.SetRect("placement", r);
  }

  std::unique_ptr<QilI> scene;
  HWND main = nullptr;
  PrivateStoreFolders store;
};

// ---- opening, by float mode, with and without a secondary panel ----

struct OpenCase {
  // Mode 0 is docked, 1 is one floating carrier for all, and FLOAT_MANY gives each panel its own.
  // The secondary panel shows only with SecondPan on, outside FLOAT_MANY, and when its index is
  // neither -1 nor the primary's.
  const char* name;
  int mode, secondPan, secondary;
  bool secondaryShown;
};

TEST_F(Carrier, OpensThePanelAndTheSecondaryOnlyWhereAllowed) {
  const OpenCase cases[] = {
      {"docked with secondary", 0, 1, 2, true},
      {"one floating with secondary", 1, 1, 2, true},
      {"secondPan off, docked", 0, 0, 2, false},
      {"secondPan off, floating", 1, 0, 2, false},
      {"many floating", FLOAT_MANY, 1, 2, false},
      {"secondary is the panel", 0, 1, 0, false},
      {"no secondary", 1, 1, -1, false},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without an open panel, so nothing of the one before is reused or counted.
    CarrierClosePanel(scene.get());
    SetPref(PrefId::SecondPan, c.secondPan);
    scene->floatPanel = c.mode;
    gCreateParams.clear();
    CarrierOpenPanel(scene.get(), 0, c.secondary);

    HWND panel = scene->panelWindows[0];
    ASSERT_NE(panel, nullptr);
    // The primary panel is made before the secondary, so the first recorded parameter is its own:
    // the scene itself.
    EXPECT_EQ(gCreateParams.front(), reinterpret_cast<LPARAM>(scene.get()));
    EXPECT_EQ(scene->currentPanel, 0);
    EXPECT_EQ(scene->currentPanelWindow, panel);
    HWND carrier = GetParent(panel);
    Str title;
    GetDlgItemStr(carrier, 0, &title);
    EXPECT_STREQ(title.Text(), "Tracker");
    // The child style is what tells a docked carrier from a floating one.
    EXPECT_EQ((GetWindowLongPtr(carrier, GWL_STYLE) & WS_CHILD) != 0, c.mode == 0);
    EXPECT_EQ(GetWindow(carrier, GW_CHILD), panel);
    EXPECT_EQ(CarrierCount(), 1);
    EXPECT_TRUE(IsWindowVisible(carrier));

    HWND second = scene->panelWindows[2];
    EXPECT_EQ(second != nullptr, c.secondaryShown);
    const SIZE p = SizeOf(panel);
    RECT at;
    GetWindowRect(panel, &at);
    EXPECT_EQ(Origin(carrier).y <= at.top, true);
    if (second) {
      EXPECT_EQ(GetParent(second), carrier);
      // In the carrier's client coordinates the secondary starts at the left edge, directly below
      // the primary.
      POINT pt = Origin(second);
      MapWindowPoints(nullptr, carrier, &pt, 1);
      EXPECT_EQ(pt.x, 0);
      EXPECT_EQ(pt.y, p.cy);
    }
    // A floating carrier wraps its panels exactly: the wider of the two widths and the sum of the
    // heights. Panels of 200 by 100 and 240 by 80 would need a client area of 240 by 180. The
    // docked carrier's size is not compared.
    if (c.mode != 0) {
      const SIZE s = second ? SizeOf(second) : SIZE{0, 0};
      const SIZE want = Frame(p.cx > s.cx ? p.cx : s.cx, p.cy + s.cy);
      EXPECT_EQ(SizeOf(carrier).cx, want.cx);
      EXPECT_EQ(SizeOf(carrier).cy, want.cy);
    }
  }
  // These counts cover all the cases together, so they show that the main window was asked at some
  // point, not in which case.
  EXPECT_GT(gMainWindowCalls.layouts, 0);
  EXPECT_GT(gMainWindowCalls.roomTabs, 0);
}

TEST_F(Carrier, TheWideTrackerPreferenceChoosesTheTemplate) {
  EXPECT_EQ(CarrierPanelTemplate(0), 105);
  // The preference is read at each call, so the change takes effect without anything being set up
  // again.
  SetPref(PrefId::WideTrkVu, 1);
  EXPECT_EQ(CarrierPanelTemplate(0), 184);
  CarrierOpenPanel(scene.get(), 0, -1);
  ASSERT_NE(scene->panelWindows[0], nullptr);
  Str caption;
  GetDlgItemStr(scene->panelWindows[0], 0, &caption);
  EXPECT_STREQ(caption.Text(), "Wide tracker");
}

// Index 1 and a panel whose subsystem installed no dialog open nothing.
TEST_F(Carrier, AnIndexWithoutAPanelOpensNothing) {
  // Index 1 has a procedure but no template, index 5 no procedure.
  const struct {
    int mode, index;
  } cases[] = {{0, 1}, {1, 1}, {FLOAT_MANY, 1}, {0, 5}, {1, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " index " << c.index);
    CarrierClosePanel(scene.get());
    scene->floatPanel = c.mode;
    CarrierOpenPanel(scene.get(), c.index, -1);
    // No empty carrier may stay behind. The requested index is still noted as current, so
    // currentPanel alone does not prove that a panel is open; currentPanelWindow does.
    EXPECT_EQ(CarrierCount(), 0);
    EXPECT_EQ(scene->currentPanel, c.index);
    EXPECT_EQ(scene->currentPanelWindow, nullptr);
  }
}

TEST_F(Carrier, OpeningAnotherPanelReusesTheDockedCarrier) {
  CarrierOpenPanel(scene.get(), 0, 2);
  HWND docked = CarrierOf(0);
  // Opening without a secondary must also remove the one left from the opening before, hence the
  // check of slot 2 below.
  CarrierOpenPanel(scene.get(), 3, -1);
  EXPECT_EQ(CarrierOf(3), docked);
  EXPECT_EQ(scene->panelWindows[0], nullptr);
  EXPECT_EQ(scene->panelWindows[2], nullptr);
  EXPECT_EQ(CarrierCount(), 1);
  // An index of -1 opens nothing and takes the docked carrier itself away.
  CarrierOpenPanel(scene.get(), -1, -1);
  EXPECT_EQ(CarrierCount(), 0);
  EXPECT_EQ(scene->currentPanel, -1);
  EXPECT_EQ(scene->currentPanelWindow, nullptr);
}

// A panel goes when another room's opens, whether it filled its slot or
// not: one left behind sat under the next panel, its controls still in the
// window's Tab round.
TEST_F(Carrier, APanelGoesWhenTheNextRoomsOpensWhetherOrNotItNotedItself) {
  for (bool notes : {true, false}) {
    SCOPED_TRACE(notes ? "a panel that fills its slot" : "a panel that leaves its slot alone");
    SetCarrierPanelProc(2, notes ? PanelProc<2> : SilentPanelProc);
    CarrierOpenPanel(scene.get(), 2, -1);
    HWND first = scene->panelWindows[2];
    // The silent procedure never touches its slot, so in the second round only the carrier can
    // have filled it.
    ASSERT_NE(first, nullptr) << "the carrier did not note the panel it opened";
    HWND carrier = GetParent(first);
    // Going 3, 2, 3 makes the panel under test both the one that is replaced and the one that
    // replaces. At the end of each step the new panel becomes the one that has to vanish in the
    // next.
    for (int again : {3, 2, 3}) {
      CarrierOpenPanel(scene.get(), again, -1);
      EXPECT_FALSE(IsWindow(first)) << "the earlier panel stayed beside panel " << again;
      int panels = 0;
      // The docked carrier is reused throughout, so its handle stays good and its children can be
      // counted directly.
      for (HWND c = GetWindow(carrier, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++panels;
      EXPECT_EQ(panels, 1) << "after panel " << again;
      first = scene->panelWindows[again];
    }
    CarrierOpenPanel(scene.get(), -1, -1);
  }
  // The procedures are shared by the whole suite and set only once for it, so the usual one must
  // be put back for the tests that follow.
  SetCarrierPanelProc(2, PanelProc<2>);
}

// A panel floated on its own in the docked mode leaves the current panel
// and the docked carrier as they are.
TEST_F(Carrier, TogglingFloatsThePanelWithoutMakingItCurrent) {
  CarrierOpenPanel(scene.get(), 0, -1);
  HWND docked = CarrierOf(0);
  // The toggle value goes where the secondary panel's index otherwise stands.
  CarrierOpenPanel(scene.get(), 3, kCarrierToggleFloat);
  ASSERT_NE(CarrierOf(3), nullptr);
  EXPECT_EQ(GetWindowLongPtr(CarrierOf(3), GWL_STYLE) & WS_CHILD, 0);
  EXPECT_EQ(CarrierOf(0), docked);
  EXPECT_EQ(scene->currentPanel, 0);
  EXPECT_EQ(scene->currentPanelWindow, scene->panelWindows[0]);
  EXPECT_EQ(CarrierCount(), 2);
  // Toggling it again opens it again in a new floating carrier of its own.
  HWND first = CarrierOf(3);
  // The count stays at 2: the docked carrier and the new floating one, with the first floating one
  // destroyed.
  CarrierOpenPanel(scene.get(), 3, kCarrierToggleFloat);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(CarrierCount(), 2);
}

// ---- floating placement ----

TEST_F(Carrier, ReopeningInManyModeComesBackAtTheSavedPlacement) {
  scene->floatPanel = FLOAT_MANY;
  CarrierOpenPanel(scene.get(), 2, -1);
  HWND first = CarrierOf(2);
  CarrierOpenPanel(scene.get(), 3, -1);
  HWND other = CarrierOf(3);
  ASSERT_NE(first, other);
  const SIZE size = SizeOf(first);
  // The two carriers are moved to different places, and the other one last. Coming back at (310,
  // 220) therefore shows that the placement belongs to panel 2 and is not simply the latest one.
  MoveWindow(first, 310, 220, size.cx, size.cy, TRUE);
  MoveWindow(other, 500, 400, SizeOf(other).cx, SizeOf(other).cy, TRUE);

  CarrierOpenPanel(scene.get(), 2, -1);
  HWND again = CarrierOf(2);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(Origin(again).x, 310);
  EXPECT_EQ(Origin(again).y, 220);
  EXPECT_TRUE(IsWindow(other));
  EXPECT_EQ(CarrierOf(3), other);
  EXPECT_EQ(CarrierCount(), 2);
  EXPECT_EQ(scene->currentPanel, 2);
}

// The owner is the last camera view made with a view number of 4 or more.
TEST_F(Carrier, AFloatingCarrierBelongsToTheLastLateCameraView) {
  // Static because the hook below is a lambda without captures, which can still reach a static
  // array.
  static HWND views[4];
  for (HWND& v : views)
    v = CreateWindowEx(0, "QmTest", "", WS_CHILD, 0, 0, 10, 10, scene->contentWindow, nullptr, nullptr, nullptr);
  InstallCarrierHooks({nullptr, [](QilI*, Tab<CamViewRef>* out) {
                         // Views 1 and 2 are late ones, so the expected owner, view 2, is neither
                         // the first late view nor the last view in the list.
                         const int late[4] = {0, 1, 1, 0};
                         for (int k = 0; k < 4; ++k) out->Add(CamViewRef{views[k], late[k]});
                         return 4;
                       }});
  scene->floatPanel = 1;
  CarrierOpenPanel(scene.get(), 3, 2);
  EXPECT_EQ(GetWindow(CarrierOf(3), GW_OWNER), views[2]);
  // Its view state names its panels.
  VuState state;
  ASSERT_TRUE(VuCache::UpdateWindowState(nullptr, &state, CarrierOf(3)));
  int primary, secondary;
  // The default of -5 tells a value that was never written from a stored -1.
  state.GetInt("PrimaryPanel", &primary, -5);
  state.GetInt("SecondaryPanel", &secondary, -5);
  EXPECT_EQ(primary, 3);
  EXPECT_EQ(secondary, 2);
  CarrierClosePanel(scene.get());
  // Without any camera view the main window becomes the owner.
  InstallCarrierHooks({nullptr, [](QilI*, Tab<CamViewRef>*) { return 0; }});
  CarrierOpenPanel(scene.get(), 3, -1);
  EXPECT_EQ(GetWindow(CarrierOf(3), GW_OWNER), main);
}

// The stored placement wins when its left lies before its right. Otherwise the panel's floating
// position is used, and a position of (0, 0) counts as unset and gives (100, 100).
struct PlacementCase {
  const char* name;
  bool stored;
  RECT placement;
  POINT floatPosition;
  POINT want;
};

TEST_F(Carrier, ABadPlacementFallsBackToTheFloatingPosition) {
  const PlacementCase cases[] = {
      {"nothing stored, position (0, 0)", false, {}, {0, 0}, {100, 100}},
      {"nothing stored", false, {}, {250, 60}, {250, 60}},
      {"left equals right", true, {400, 300, 400, 500}, {250, 60}, {250, 60}},
      {"left beyond right", true, {500, 300, 420, 500}, {0, 0}, {100, 100}},
      {"a proper placement", true, {420, 310, 620, 500}, {250, 60}, {420, 310}},
  };
  scene->floatPanel = 1;
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    CarrierClosePanel(scene.get());
    // A new store for each case keeps a placement from an earlier case out of this one. The panel
    // is closed before that, so whatever closing saves goes into the store being thrown away. The
    // preference has to be set again, as it went with the old store.
    PrivateStoreFolders::DestroyStore();
    WFPStore::Create();
    SetPref(PrefId::SecondPan, 1);
    if (c.stored) StorePlacement(c.placement);
    // The position is kept per panel index, so only the entry of the panel opened here counts.
    scene->floatPositions[3] = c.floatPosition;
    CarrierOpenPanel(scene.get(), 3, -1);
    ASSERT_NE(CarrierOf(3), nullptr);
    EXPECT_EQ(Origin(CarrierOf(3)).x, c.want.x);
    EXPECT_EQ(Origin(CarrierOf(3)).y, c.want.y);
  }
}

// ---- closing ----

struct CloseCase {
  // What becomes of the carrier, whether the main window is told to dock the panels, and whether
  // the panel itself gets WM_CLOSE. With playState at 1 none of these happens, whatever the mode:
  // the carrier stays and playState turns to 2.
  const char* name;
  int mode, playState;
  bool carrierStays, postsDocking, panelClosed;
  int playStateAfter;
};

TEST_F(Carrier, ClosingACarrierByFloatModeAndPlayback) {
  const CloseCase cases[] = {
      {"docked", 0, 0, false, false, true, 0},
      {"one floating", 1, 0, true, true, false, 0},
      {"many floating", FLOAT_MANY, 0, false, false, false, 0},
      {"docked during playback", 0, 1, true, false, false, 2},
      {"one floating during playback", 1, 1, true, false, false, 2},
      {"many floating during playback", FLOAT_MANY, 1, true, false, false, 2},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    CarrierClosePanel(scene.get());
    scene->floatPanel = c.mode;
    // The panel is opened with playState at 0 in every case; the value under test is set just
    // before the close.
    scene->playState = 0;
    CarrierOpenPanel(scene.get(), 4, -1);
    HWND carrier = CarrierOf(4);
    ASSERT_NE(carrier, nullptr);
    gNotes.clear();
    Log().clear();
    scene->playState = c.playState;
    SendMessage(carrier, WM_CLOSE, 0, 0);
    // The docking command is posted rather than sent, so the queue must run before the log is
    // read. The main window here only records it, which is why the single floating carrier is
    // still there afterwards.
    Pump(20);
    EXPECT_EQ(IsWindow(carrier) != 0, c.carrierStays);
    EXPECT_EQ(MainGotCommand(IDM_NO_FLOATING_PANELS), c.postsDocking);
    EXPECT_EQ(Notes(4, WM_CLOSE), c.panelClosed ? 1 : 0);
    EXPECT_EQ(scene->playState, c.playStateAfter);
  }
}

TEST_F(Carrier, ClosingInManyModePicksTheLowestOpenPanel) {
  scene->floatPanel = FLOAT_MANY;
  // Opened as 4, 2, 3, so that the lowest index is neither the first nor the last one opened.
  CarrierOpenPanel(scene.get(), 4, -1);
  CarrierOpenPanel(scene.get(), 2, -1);
  CarrierOpenPanel(scene.get(), 3, -1);
  ASSERT_EQ(scene->currentPanel, 3);
  int toolsGone = 0;
  scene->camMouseTool = new CountedTool(&toolsGone);
  gNotes.clear();

  // Another panel's carrier closing leaves the current one.
  SendMessage(CarrierOf(4), WM_CLOSE, 0, 0);
  EXPECT_EQ(scene->currentPanel, 3);
  EXPECT_EQ(Notes(2, WMU_PANELACTIVATE), 0);
  EXPECT_EQ(toolsGone, 0);

  CarrierOpenPanel(scene.get(), 4, -1);
  CarrierOpenPanel(scene.get(), 3, -1);  // reopened: current again
  scene->camMouseTool = new CountedTool(&toolsGone);
  // The count is read afresh, so what the two openings did to the first tool does not matter.
  const int before = toolsGone;
  gNotes.clear();
  // Panels 2 and 4 stay open, and 2 is picked as the lower. The new current panel is told once,
  // and the mouse tool is deleted with its pointer cleared, since a tool belongs to the panel that
  // was current.
  SendMessage(CarrierOf(3), WM_CLOSE, 0, 0);
  EXPECT_EQ(scene->currentPanel, 2);
  EXPECT_EQ(scene->currentPanelWindow, scene->panelWindows[2]);
  EXPECT_EQ(Notes(2, WMU_PANELACTIVATE), 1);
  EXPECT_EQ(toolsGone, before + 1);
  EXPECT_EQ(scene->camMouseTool, nullptr);

  // The menu command closes an open panel and picks again.
  CarrierShowPanel(scene.get(), 2);
  EXPECT_EQ(scene->panelWindows[2], nullptr);
  EXPECT_EQ(scene->currentPanel, 4);
  CarrierShowPanel(scene.get(), 4);
  EXPECT_EQ(CarrierCount(), 0);
  // With no panel left to pick, the old index remains although its window is gone.
  EXPECT_EQ(scene->currentPanel, 4);  // nothing open: nothing changes
  // And opens a closed one.
  CarrierShowPanel(scene.get(), 3);
  EXPECT_NE(scene->panelWindows[3], nullptr);
  EXPECT_EQ(scene->currentPanel, 3);
  // In this mode the command opens and closes panels itself and never asks for a change of room.
  EXPECT_EQ(gRoomPanel, -99);
}

TEST_F(Carrier, TheMenuCommandOutsideManyModeChangesTheRoom) {
  // Only the hook is called: the command leaves the opening to the change of room, so no carrier
  // appears here.
  CarrierShowPanel(scene.get(), 3);
  EXPECT_EQ(gRoomPanel, 3);
  EXPECT_EQ(CarrierCount(), 0);
}

// ---- the window's messages ----

TEST_F(Carrier, TheUserCannotResizeACarrier) {
  scene->floatPanel = 1;
  CarrierOpenPanel(scene.get(), 3, -1);
  HWND carrier = CarrierOf(3);
  RECT now;
  GetWindowRect(carrier, &now);
  // Three edges are moved by different amounts, so a handler that restored only one side or only
  // the size would show up. The handler has to write the window's present rectangle back into the
  // proposal.
  RECT proposed{now.left - 30, now.top, now.right + 200, now.bottom + 90};
  EXPECT_EQ(SendMessage(carrier, WM_SIZING, 8, reinterpret_cast<LPARAM>(&proposed)), 1);
  EXPECT_EQ(proposed.left, now.left);
  EXPECT_EQ(proposed.top, now.top);
  EXPECT_EQ(proposed.right, now.right);
  EXPECT_EQ(proposed.bottom, now.bottom);
}

TEST_F(Carrier, ASizedCarrierStretchesItsSecondaryPanel) {
  CarrierOpenPanel(scene.get(), 0, 2);
  HWND carrier = CarrierOf(0);
  HWND second = scene->panelWindows[2];
  ASSERT_NE(second, nullptr);
  const int top = SizeOf(scene->panelWindows[0]).cy;
  // The secondary gets the height left below the primary: 150 in the first case. In the second
  // only 10 would remain, and it keeps 48 instead. Its width follows the carrier in both.
  const struct {
    int width, height, wantHeight;
  } cases[] = {{300, top + 150, 150}, {260, top + 10, 48}};
  for (const auto& c : cases) {
    SendMessage(carrier, WM_SIZE, 0, MAKELPARAM(c.width, c.height));
    EXPECT_EQ(SizeOf(second).cx, c.width);
    EXPECT_EQ(SizeOf(second).cy, c.wantHeight);
  }
}

// Tab to a control of the docked carrier's secondary panel that lies below
// the carrier's bottom scrolls the panels up until it shows; Tab back to the
// primary's control scrolls them down again.
TEST_F(Carrier, TabScrollsTheDockedPanelsToShowTheFocusedControl) {
  CarrierOpenPanel(scene.get(), 0, 2);
  HWND carrier = CarrierOf(0);
  HWND primary = scene->panelWindows[0], second = scene->panelWindows[2];
  ASSERT_NE(second, nullptr);
  // A button at the primary's top, one near the secondary's bottom.
  const DWORD stop = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  HWND create = Child(primary, 4, 4, 60, 20, stop, "BUTTON", 1052);
  HWND seed = Child(second, 4, 200, 60, 20, stop, "BUTTON", 1183);
  ASSERT_NE(create, nullptr);
  ASSERT_NE(seed, nullptr);
  const int top = SizeOf(primary).cy;
  // The carrier shows 100 below the primary, while the second button starts 200 below it and ends
  // at 220, so the panels must move up by at least 120 to show it whole.
  MoveWindow(carrier, 0, 0, 300, top + 100, TRUE);
  // Compares top and bottom only, in the carrier's client coordinates; a control cut off at either
  // end counts as not shown.
  auto shown = [&](HWND w) {
    RECT r, client;
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, carrier, reinterpret_cast<POINT*>(&r), 2);
    GetClientRect(carrier, &client);
    return r.top >= 0 && r.bottom <= client.bottom;
  };
  ASSERT_FALSE(shown(seed)) << "the test's panel fits: nothing to scroll";
  SetFocus(create);
  ASSERT_TRUE(MoveDialogFocusByTab(main->nsWindow, create, false));
  ASSERT_EQ(GetFocus(), seed);
  EXPECT_TRUE(shown(seed)) << "the focused control lies below the carrier";
  // The direction flag is the same as before: the Tab round ends at the secondary's button and
  // wraps to the primary's.
  ASSERT_TRUE(MoveDialogFocusByTab(main->nsWindow, seed, false));
  ASSERT_EQ(GetFocus(), create);
  EXPECT_TRUE(shown(create)) << "the primary's control stays scrolled away";
  // Stricter than the check before it: the button sits at 4, so it would also show with the panels
  // still scrolled by a few pixels. The primary has to be back at the very top.
  POINT at = Origin(primary);
  MapWindowPoints(nullptr, carrier, &at, 1);
  EXPECT_EQ(at.y, 0);
}

TEST_F(Carrier, AClickActivatesTheCarriersPanelInManyMode) {
  scene->floatPanel = FLOAT_MANY;
  CarrierOpenPanel(scene.get(), 2, -1);
  CarrierOpenPanel(scene.get(), 3, -1);
  HWND lens = CarrierOf(3), coordinates = CarrierOf(2);
  // The title is altered so that the panel cannot be found by an exact match of its name.
  SetWindowText(coordinates, "COORDINATES*edited");
  gNotes.clear();
  // An activation without a mouse button down, such as one the program causes itself, must not
  // change the current panel.
  SendMessage(coordinates, WM_ACTIVATE, WA_ACTIVE, 0);  // no button down
  EXPECT_EQ(scene->currentPanel, 3);
  SetMouseButtonState(MK_LBUTTON);
  SendMessage(coordinates, WM_ACTIVATE, WA_ACTIVE, 0);
  // The simulated button is let go at once, so that nothing later in the process takes it for held
  // down.
  SetMouseButtonState(0);
  EXPECT_EQ(scene->currentPanel, 2);
  EXPECT_EQ(scene->currentPanelWindow, scene->panelWindows[2]);
  EXPECT_EQ(Notes(2, WMU_PANELACTIVATE), 1);
  EXPECT_EQ(Notes(3, WMU_PANELACTIVATE), 0);
  (void)lens;
}

TEST_F(Carrier, ChangingTheFloatModeMovesTheCurrentPanel) {
  CarrierOpenPanel(scene.get(), 3, -1);
  ASSERT_NE(GetWindowLongPtr(CarrierOf(3), GWL_STYLE) & WS_CHILD, 0);
  // Changing the mode closes the panel's carrier and opens the panel in one of the other kind, so
  // the handle is asked for anew after each change and the count stays at 1.
  CarrierSetFloatMode(scene.get(), 1);
  EXPECT_EQ(scene->floatPanel, 1);
  ASSERT_NE(CarrierOf(3), nullptr);
  EXPECT_EQ(GetWindowLongPtr(CarrierOf(3), GWL_STYLE) & WS_CHILD, 0);
  EXPECT_EQ(CarrierCount(), 1);
  CarrierSetFloatMode(scene.get(), 0);
  ASSERT_NE(CarrierOf(3), nullptr);
  EXPECT_NE(GetWindowLongPtr(CarrierOf(3), GWL_STYLE) & WS_CHILD, 0);
  EXPECT_EQ(CarrierCount(), 1);
}

}  // namespace
