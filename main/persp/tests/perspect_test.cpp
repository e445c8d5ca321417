// The perspective view under the test display: a new view's defaults, the
// settings kept in the view state, the mode registry and its usage records,
// locking, the toolbar oracle, the floating windows and their instances,
// the mouse protocol (right-button zoom, click selection, the navigation
// question) and painting with and without OpenGL.
#include "persp/permeshbuf.h"
#include "persp/perspect.h"
#include "persp/pertexture.h"

#include <GL/gl.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camview/camhooks.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "persp/permodes.h"
#include "persp/perspentry.h"
#include "persp/persporacle.h"
#include "persp/perspuihooks.h"
#include "platform/cursor.h"
#include "platform/dlghook.h"
#include "platform/geometry.h"
#include "platform/glview.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/menu_pvt.h"
#include "platform/message.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfpreset.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/lightplace.h"
#include "scene/lights.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "testing/testutil.h"
#include "ui/analytics.h"
#include "ui/appcursor.h"
#include "ui/oglerrlog.h"
#include "ui/oglmovable.h"
#include "ui/tests/scenetest.h"
#include "ui/uieventnotes.h"
#include "ui/vucache.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void SetPref(int id, int value) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept("Perspective view test preference");
}

int CountRecords(const char* name) {
  int n = 0;
  for (const Analytics::Record& r : TheAnalytics.records) n += r.name == name;
  return n;
}

std::string gAskedText;
int gAnswer = IDCANCEL;
int Answer(int, const char*, const char* text) {
  gAskedText = text ? text : "";
  return gAnswer;
}

class PerspectTest : public ::testing::Test {
 protected:
  PerspectTest() : scene(1) {}
  static void SetUpTestSuite() {
    InitApplication(0);
    if (!TheWFPrefs) WFPStore::Create();
    static bool cursors = false;
    if (!cursors) RegisterAppCursors();
    cursors = true;
    RegisterPerspectClass();
  }
  void SetUp() override {
    NewScene(&cam, &scene);
    scene.activeObject = cam;
    SetPref(kPrefOnly1CamPer, 0);
    SetPref(kPrefMayaNav, 0);
    // View states outlive a test: each starts without stored settings.
    for (int instance = 0; instance <= 7; ++instance) EditState(instance, [](VuState& s) { s.RemoveSettings(); });
  }
  void TearDown() override {
    for (HWND w : opened)
      if (IsWindow(w)) DestroyWindow(w);
    SetDialogAnswerHook(nullptr);
    SetHardwareModifierFlags(0);
  }
  void EditState(int instance, const std::function<void(VuState&)>& edit) {
    VuState state;
    ASSERT_TRUE(VuCache::OpenWindowState(&TheVuCache, &state, kPerspectMenuId, instance, instance >= 4, nullptr));
    edit(state);
  }
  Perspect* Pane(int kind = 13) {
    PerspectCreate create{&scene, kind};
    HWND w = CreateWindowEx(0, "Perspect", "perspect", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 320, 240, nullptr,
                            nullptr, nullptr, &create);
    opened.push_back(w);
    return PerspectOf(w);
  }
  HWND Floating() {
    HWND w = OpenFloatingPerspective(&scene);
    if (w) opened.push_back(w);
    return w;
  }
  // Mouse messages read the pointer, not lParam: it is put there first.
  // A view menu of one item, Show Grid.
  static HMENU ShowGridMenu() {
    HMENU menu = CreatePopupMenu();
    if (!AppendMenuString(menu, 40145, "Show Grid")) {
      DestroyMenu(menu);
      return nullptr;
    }
    return menu;
  }
  // Closes the shown popup menu, which must be there.
  static void ClosePopup() {
    GtkWidget* shown = OpenPopupMenuWidget();
    ASSERT_NE(shown, nullptr);
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown));
    for (int i = 0; i < 500 && OpenPopupMenuWidget(); ++i) gtk_main_iteration_do(FALSE);
    EXPECT_EQ(OpenPopupMenuWidget(), nullptr);
  }
  void MouseAt(Perspect* v, UINT msg, int x, int y, WPARAM flags = 0) {
    POINT p{x, y};
    ClientToScreen(v->window, &p);
    SetCursorPos(p.x, p.y);
    SendMessage(v->window, msg, flags, MAKELPARAM(x, y));
  }
  QilI scene;
  ObjRef cam;
  std::vector<HWND> opened;
};

TEST_F(PerspectTest, ANewViewNavigatesUnlockedFromBehindTheOrigin) {
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->activeMode, PerspectModeAt(kNavRow));
  EXPECT_STREQ(v->activeMode->GetName(), "Navigate");
  EXPECT_EQ(v->lockObject, -1);
  EXPECT_EQ(v->freezeFrame, -1);
  const double want[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, -100, 10};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(v->viewLocation[i], want[i]) << i;
  EXPECT_DOUBLE_EQ(v->fov, PrefDouble(kPrefPerspectFOV) * kPi / 180);
  EXPECT_EQ(v->zoom2D, 1);
  EXPECT_EQ(v->offset2D[0], 0);
  EXPECT_EQ(v->paneInstance, 0);
  EXPECT_EQ(v->isFloating, 0);
}

TEST(PerspectModes, RegistryFindsTheLastInstanceOfANameAndVariant) {
  const struct {
    const char* name;
    int which, row;
  } cases[] = {
      {"Navigate", 0, 0},          {"Paint Alpha", 0, 14},          {"Pen Alpha", 0, 16},
      {"Paint Parameters", 0, 19}, {"GeoH Paint Parameters", 40593, 26}, {"GeoH Paint Parameters", 40590, 32},
      {"Pin Parameters", 40556, 34}, {"Pin Parameters", 40807, 40}, {"GeoH Parameters", 40561, 41},
      {"GeoH Weight Blur", 0, 45}, {"Pin Parameters", 0, -1},       {"GeoH Parameters", 0, -1},
      {"No such mode", 0, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindPerspectMode(c.name, c.which), PerspectModeAt(c.row)) << c.name << " " << c.which;
  // Every row is an instance of its own.
  for (int i = 0; i < kPerspectModeCount; ++i)
    for (int j = i + 1; j < kPerspectModeCount; ++j) ASSERT_NE(PerspectModeAt(i), PerspectModeAt(j)) << i << " " << j;
  EXPECT_EQ(PerspectModeAt(kPerspectModeCount), nullptr);
}

// Everything the view keeps comes back in a new view of the same instance;
// the mode "Paint Alpha" comes back as the second of its two instances.
TEST_F(PerspectTest, SettingsComeBackInANewViewOfTheInstance) {
  Perspect* v = Pane(15);
  ASSERT_EQ(v->paneInstance, 2);
  v->activeMode = PerspectModeAt(kPaintAlphaRow);
  v->freezeFrame = 7;
  v->SetLockObject(cam.row);
  v->viewLocation[9] = 3.5;
  v->fov = 0.7;
  v->offset2D[0] = 0.25;
  v->offset2D[1] = -0.5;
  v->zoom2D = 4;
  v->gridMode = 2;
  v->gridPos = 1.5;
  v->gridObject = cam.row;
  v->showGrid = 0;
  v->showStereo = 1;
  v->navModifier = 5;
  SendMessage(v->window, WMU_SAVEVIEWSTATE, 0, 0);
  std::vector<std::string> keys;
  EditState(2, [&](VuState& s) {
    for (int i = 0; i < s.preset->ValueCount(); ++i)
      if (s.preset->Value(i)->name) keys.push_back(s.preset->Value(i)->name);
  });
  const std::vector<std::string> order = {
      "actPMode", "actWhich", "lockFrame", "lockObj_ruid", "lockToHost", "restoreLockRUID", "vuloc", "vufov",
      "peroffset", "perzoom", "grid_mode", "grid_pos", "gridObj_ruid", "show_grid", "show_pins_as_lines",
      "show_handles", "show_bones", "show_wedge", "show_rotomask", "show_only_locked", "show_solid",
      "isolate_layer", "isolate_rgb", "outline_solid", "toon_view", "lightwire", "occludewire", "show_image",
      "show_horizon", "lock_pos_only", "nav_modifier", "panToFollow", "show_stereo"};
  std::vector<std::string> settings;
  for (const std::string& k : keys)
    if (std::find(order.begin(), order.end(), k) != order.end()) settings.push_back(k);
  EXPECT_EQ(settings, order);
  DestroyWindow(v->window);

  Perspect* back = Pane(15);
  EXPECT_EQ(back->activeMode, PerspectModeAt(kPaintLoopRow));
  EXPECT_EQ(back->freezeFrame, 7);
  EXPECT_EQ(back->lockObject, cam.row);
  EXPECT_EQ(back->viewLocation[9], 3.5);
  EXPECT_EQ(back->fov, 0.7);
  EXPECT_EQ(back->offset2D[0], 0.25);
  EXPECT_EQ(back->offset2D[1], -0.5);
  EXPECT_EQ(back->zoom2D, 4);
  EXPECT_EQ(back->gridMode, 2);
  EXPECT_EQ(back->gridPos, 1.5);
  EXPECT_EQ(back->gridObject, cam.row);
  EXPECT_EQ(back->showGrid, 0);
  EXPECT_EQ(back->showStereo, 1);
  EXPECT_EQ(back->navModifier, 5);
  // Another instance keeps its own defaults.
  EXPECT_EQ(Pane(14)->zoom2D, 1);
}

TEST_F(PerspectTest, UnknownModeAndUnknownObjectsFallBackQuietly) {
  EditState(1, [](VuState& s) {
    s.SetString("actPMode", "Paint Parameters");
    s.SetInt("actWhich", 40382);  // a variant no instance answers
    s.SetI64("lockObj_ruid", 0x7eadbeef12345);
    s.SetI64("gridObj_ruid", 0);
  });
  Perspect* v = Pane(14);
  EXPECT_EQ(v->activeMode, PerspectModeAt(kNavRow));
  EXPECT_EQ(v->lockObject, -1);
  EXPECT_EQ(v->gridObject, -1);
}

TEST_F(PerspectTest, OnlyAModeChangeWritesAUsageRecord) {
  Perspect* v = Pane();
  const int before = CountRecords("PerspectMode");
  v->SetMode(PerspectModeAt(kNavRow));  // already active
  EXPECT_EQ(CountRecords("PerspectMode"), before);
  EXPECT_EQ(v->SetMode(PerspectModeAt(kZoomRow)), PerspectModeAt(kNavRow));
  ASSERT_EQ(CountRecords("PerspectMode"), before + 1);
  const AnalyticsFields& f = TheAnalytics.records.back().fields;
  ASSERT_EQ(f.Count(), 3);
  EXPECT_STREQ(f.Key(0), "Mode");
  EXPECT_STREQ(f.Value(0), "Navigate");
  EXPECT_STREQ(f.Key(1), "DurationSec");
  EXPECT_NE(std::strchr(f.Value(1), '.'), nullptr);
  EXPECT_STREQ(f.Key(2), "NextMode");
  EXPECT_STREQ(f.Value(2), "Zoom 2D");
  v->SetMode(PerspectModeAt(kZoomRow));
  EXPECT_EQ(CountRecords("PerspectMode"), before + 1);
}

TEST_F(PerspectTest, UnlockingKeepsTheLastObjectsId) {
  Perspect* v = Pane();
  scene.mondoDepth++;
  const ObjRef moving = scene.NewObject(1);
  scene.mondoDepth--;
  int64_t camId = 0;
  scene.Get(DT_LONG, &camId, 8, A_OBJ, cam.row, ObjF::UniqueId);
  v->lockToHost = 1;
  v->SetLockObject(cam.row);  // the active object: lock to host stays
  EXPECT_EQ(v->lockObject, cam.row);
  EXPECT_EQ(v->restoreLockRuid, camId);
  EXPECT_EQ(v->lockToHost, 1);
  v->SetLockObject(-1);
  EXPECT_EQ(v->lockObject, -1);
  EXPECT_EQ(v->restoreLockRuid, camId);
  v->SetLockObject(moving.row);  // not the active object
  EXPECT_EQ(v->lockToHost, 0);
  v->SetLockObject(99);  // no such row: unlocks
  EXPECT_EQ(v->lockObject, -1);
  EXPECT_NE(v->restoreLockRuid, camId);
}

// A frozen view's time scrub moves only its own frame.
TEST_F(PerspectTest, TimeScrubOfAFrozenViewKeepsTheScenesFrame) {
  Perspect* v = Pane();
  scene.mondoDepth++;
  scene.SetInt(50, A_SHOT, 0, ShotF::FrameCount);
  scene.SetInt(0, A_SHOT, 0, ShotF::Start);
  scene.SetInt(49, A_SHOT, 0, ShotF::Stop);
  scene.mondoDepth--;
  scene.currentFrame = 3;
  EXPECT_EQ(v->GetFrame(), 3);
  v->freezeFrame = 10;
  v->SetFrame(12);
  EXPECT_EQ(v->freezeFrame, 12);
  EXPECT_EQ(scene.currentFrame, 3);
  EXPECT_EQ(v->GetFrame(), 12);
  v->freezeFrame = -1;
  v->SetFrame(7);
  EXPECT_EQ(scene.currentFrame, 7);
  EXPECT_EQ(v->GetFrame(), 7);
}

TEST_F(PerspectTest, OracleAnswersTheViewsButtons) {
  Perspect* v = Pane();
  ASSERT_NE(v->toolbars, nullptr);
  for (int visible : {1, 0, 1}) v->toolbars->NewBar("bar", v->font, v->icons, 0, "")->visible = visible;
  v->activeMode = PerspectModeAt(kZoomRow);
  v->showHandles = 1;
  v->showBones = 0;
  scene.ui.createType = 3;
  PerspViewOracle oracle(v, 0x123456);
  const struct {
    int command, result, pressed;
  } cases[] = {
      {51300, 1, 1}, {51301, 1, 0}, {51302, 1, 1}, {51303, 0, -7},  // three toolbars
      {40372, 1, 1}, {40375, 1, 1}, {40090, 1, 0},                  // zoom button and menu item
      {40582, 1, 0}, {40583, 1, 1},                                 // "Hide handles", "Hide bones"
      {40100, 1, 0}, {40341, 1, 0}, {40145, 1, 1},
      {40179, 3, 1}, {40176, 3, 0},                                 // creation objects: colour too
      {40367, 0, -7}, {56000, 0, -7}, {1, 0, -7},
  };
  for (const auto& c : cases) {
    int32_t pressed = -7, colour = -7;
    float extra = -7;
    EXPECT_EQ(oracle.GetCommandState(c.command, &pressed, &colour, &extra), c.result) << c.command;
    EXPECT_EQ(pressed, c.pressed) << c.command;
    EXPECT_EQ(colour, c.result & 2 ? 0x123456 : -7) << c.command;
    EXPECT_EQ(extra, -7) << c.command;
  }
}

// With three floating windows open every further one shares instance 7;
// closing them brings the count back to none.
TEST_F(PerspectTest, FloatingWindowsTakeInstancesFourToSeven) {
  std::vector<int> instances;
  for (int i = 0; i < 5; ++i) {
    HWND w = Floating();
    ASSERT_NE(w, nullptr);
    instances.push_back(PerspectOf(w)->paneInstance);
    EXPECT_EQ(PerspectOf(w)->isFloating, 1);
  }
  EXPECT_EQ(instances, (std::vector<int>{4, 5, 6, 7, 7}));
  for (HWND w : opened) DestroyWindow(w);
  EXPECT_EQ(FloatingPerspectiveCount(), 0);
}

TEST_F(PerspectTest, OnlyOneFloatingViewTogglesIt) {
  SetPref(kPrefOnly1CamPer, 1);
  HWND first = Floating();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Floating(), nullptr);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(FloatingPerspectiveCount(), 0);
  HWND again = Floating();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(PerspectOf(again)->paneInstance, 4);
}

// Shift+F10 and the Menu key open the view menu as a still right click at
// the view's centre does, leaving the zoom alone; without a view menu the
// keys open nothing.
TEST_F(PerspectTest, TheKeyboardOpensTheViewMenuAsAStillRightClick) {
  Perspect* v = Pane();
  EXPECT_FALSE(OpenContextMenuByKey(v->window));
  HMENU menu = ShowGridMenu();
  ASSERT_NE(menu, nullptr);
  v->viewMenu = menu;
  const double zoom = v->zoom2D;
  ASSERT_TRUE(OpenContextMenuByKey(v->window));
  EXPECT_EQ(v->dragKind, 0);
  EXPECT_EQ(v->zoom2D, zoom);
  ClosePopup();
  v->viewMenu = nullptr;
  DestroyMenu(menu);
}

// 100 points upwards doubles the zoom about the press point, which keeps
// its place; a drag shows no menu.
TEST_F(PerspectTest, RightDragUpwardsDoublesTheZoomAboutThePress) {
  Perspect* v = Pane();
  HMENU menu = ShowGridMenu();
  ASSERT_NE(menu, nullptr);
  v->viewMenu = menu;
  const int px = v->clientWidth / 4, py = v->clientHeight - 20;
  MouseAt(v, WM_RBUTTONDOWN, px, py);
  ASSERT_EQ(v->dragKind, -1);
  MouseAt(v, WM_MOUSEMOVE, px, py - 100);
  EXPECT_NEAR(v->zoom2D, 2, 1e-12);
  // The press point (device units, y down) shows the same image-plane point
  // offset + (x, -y) / zoom before (zoom 1, no offset) and after.
  const double nx = px * 2.0 / v->clientWidth - 1, ny = py * 2.0 / v->clientHeight - 1;
  EXPECT_NEAR(v->offset2D[0] + nx / 2, nx, 1e-12);
  EXPECT_NEAR(v->offset2D[1] - ny / 2, -ny, 1e-12);
  MouseAt(v, WM_RBUTTONUP, px, py - 100);
  EXPECT_EQ(v->dragKind, 0);
  EXPECT_NEAR(v->zoom2D, 2, 1e-12);
  EXPECT_EQ(OpenPopupMenuWidget(), nullptr) << "a zoom shows no menu";
  // A still right click leaves the zoom alone and pops the view menu up.
  MouseAt(v, WM_RBUTTONDOWN, px, py);
  MouseAt(v, WM_MOUSEMOVE, px, py - 2);
  MouseAt(v, WM_RBUTTONUP, px, py - 2);
  EXPECT_NEAR(v->zoom2D, 2, 1e-12);
  EXPECT_EQ(v->dragMoved, 0);
  ClosePopup();
  v->viewMenu = nullptr;
  DestroyMenu(menu);
}

// A still click in Navigate deselects under one undo step; a Command-click
// that links nothing beeps and leaves no step.
TEST_F(PerspectTest, ClickSelectionNamesItsStep) {
  Perspect* v = Pane();
  auto select = [&] {
    scene.mondoDepth++;
    Thing* t = MakeCheckedThing(&scene, 6, cam.row);
    SelectThing(&scene, t);
    delete t;
    scene.mondoDepth--;
  };
  auto click = [&](uint32_t mods) {
    SetHardwareModifierFlags(mods);
    MouseAt(v, WM_LBUTTONDOWN, 50, 50);
    EXPECT_EQ(v->dragKind, 1);
    MouseAt(v, WM_LBUTTONUP, 51, 50);
    SetHardwareModifierFlags(0);
    EXPECT_EQ(v->dragKind, 0);
  };
  select();
  const size_t steps = scene.undoable.Count();
  click(kModCommand);
  EXPECT_EQ(static_cast<size_t>(scene.undoable.Count()), steps) << "nothing to link: no step";
  click(0);
  ASSERT_EQ(static_cast<size_t>(scene.undoable.Count()), steps + 1);
  Str name;
  ASSERT_TRUE(scene.DescribeUndo(&name, 0));
  EXPECT_NE(std::strstr(name.Text(), "Deselect in viewport"), nullptr) << name.Text();
  Thing* left = GetSelectionThing(&scene);
  EXPECT_EQ(left, nullptr);
  delete left;
}

// The pick of the click cases: an item of this kind and code, or nothing.
int gPickKind = 0, gPickCode = -1;
Thing* PickTheCase(Perspect* view, int, int, int) {
  return gPickKind ? MakeCheckedThing(view->scene, gPickKind, gPickCode) : nullptr;
}

TEST_F(PerspectTest, EachClickOnATrackerNamesItsStep) {
  Perspect* v = Pane();
  scene.mondoDepth++;
  const ObjRef moving = scene.NewObject(1);
  const int mine = scene.CreateTracker(cam.row), other = scene.CreateTracker(moving.row);
  scene.RebuildObjectTrackerLists();
  scene.mondoDepth--;
  auto* const saved = PickPerspectThing;
  PickPerspectThing = PickTheCase;
  const struct {
    int tracker;  // -1 nothing
    uint32_t mods;
    int deleteMode;
    const char* step;  // "" no step
    int selected;      // the clicked tracker afterwards (-1 gone)
  } cases[] = {
      {0, 0, 0, "Select in viewport", 1},
      {0, kModShift, 0, "Toggle Selection", 1},
      {0, kModCommand, 0, "", 0},  // links nothing: the alert, no step
      {0, 0, 1, "Delete tracker", -1},
      {1, 0, 0, "Switch and Select", 1},
      {-1, kModCommand, 0, "", 0},
  };
  for (const auto& c : cases) {
    scene.mondoDepth++;
    scene.activeObject = cam;
    scene.DeselectAll();
    scene.mondoDepth--;
    scene.ui.deleteTrkMode = c.deleteMode;
    const int t = c.tracker < 0 ? -1 : (c.tracker == 0 ? mine : other);
    gPickKind = t < 0 ? 0 : KIND_TRACKER;
    gPickCode = t;
    const int steps = scene.undoable.Count();
    SetHardwareModifierFlags(c.mods);
    MouseAt(v, WM_LBUTTONDOWN, 60, 60, c.mods & kModShift ? MK_SHIFT : 0);
    MouseAt(v, WM_LBUTTONUP, 60, 60, c.mods & kModShift ? MK_SHIFT : 0);
    SetHardwareModifierFlags(0);
    Str name;
    if (*c.step) {
      ASSERT_EQ(scene.undoable.Count(), steps + 1) << c.step;
      ASSERT_TRUE(scene.DescribeUndo(&name, 0));
      EXPECT_NE(std::strstr(name.Text(), c.step), nullptr) << c.step << ": " << name.Text();
    } else {
      EXPECT_EQ(scene.undoable.Count(), steps) << c.tracker;
    }
    if (t >= 0 && c.selected >= 0) {
      EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Selected), c.selected) << c.step;
    }
    if (c.selected < 0) {
      EXPECT_EQ(scene.GetSafeCount(A_TRACKER), 1) << "deleted";
      scene.Undo(0);
    }
  }
  EXPECT_EQ(scene.activeObject.row, moving.row) << "switched to the clicked tracker's object";
  scene.ui.deleteTrkMode = 0;
  PickPerspectThing = saved;
  gPickKind = 0;
}

// A move shows the grid point under the pointer in the scene's axis mode,
// the selection and the mode; a right-button zoom shows nothing.
TEST_F(PerspectTest, MouseMovesShowTheGridPointTheSelectionAndTheMode) {
  Perspect* v = Pane();
  StatusCapture status;
  const double lookingDown[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10};
  std::copy(lookingDown, lookingDown + 12, v->viewLocation);
  v->fov = 2 * std::atan(1.0);
  RECT r;
  GetClientRect(v->window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  MouseAt(v, WM_MOUSEMOVE, w * 3 / 4, h / 2);  // half-way to the right edge: 10 x tan 45° / 2 across
  ASSERT_FALSE(StatusCapture::Lines().empty());
  std::string line = StatusCapture::Lines().back();
  EXPECT_EQ(line.rfind("X:      5.000\tY:      0.000\tZ:      0.000\tSel: ", 0), 0u) << line;
  EXPECT_NE(line.find("\tMode: Navigate ("), std::string::npos) << line;
  scene.ui.shouldLock = 1;
  scene.Begin(QM_BEGIN_TAG);
  scene.SetInt(1, A_SCENE, ScnF::AxisMode);  // Y up: internal Z shows as Y, internal Y as -Z
  scene.Accept("axes");
  MouseAt(v, WM_MOUSEMOVE, w / 2, h / 4);
  line = StatusCapture::Lines().back();
  EXPECT_EQ(line.rfind("X:      0.000\tY:      0.000\tZ:", 0), 0u) << line;
  EXPECT_NE(line.find("\tLock: "), std::string::npos) << line;
  scene.ui.shouldLock = 0;

  const size_t shown = StatusCapture::Lines().size();
  MouseAt(v, WM_RBUTTONDOWN, w / 2, h / 2);
  MouseAt(v, WM_MOUSEMOVE, w / 2, h / 2 - 30);
  EXPECT_EQ(StatusCapture::Lines().size(), shown) << "the zoom owns the status line";
  MouseAt(v, WM_RBUTTONUP, w / 2, h / 2 - 30);
}

std::vector<UINT> gFocusAsks;

// A button press in the view takes the keyboard focus (through the focus
// rule, which sits above the view); a mere move does not, since it would take
// the focus from a popup menu open over the view and close it.
TEST_F(PerspectTest, ButtonPressesTakeTheKeyboardFocusAndMovesDoNot) {
  Perspect* v = Pane();
  const PerspPanelHooks saved = ThePerspPanelHooks;
  ThePerspPanelHooks.grabFocus = [](HWND, UINT msg) { gFocusAsks.push_back(msg); };
  gFocusAsks.clear();
  MouseAt(v, WM_MOUSEMOVE, 40, 40);
  MouseAt(v, WM_RBUTTONDOWN, 40, 40);
  MouseAt(v, WM_RBUTTONUP, 40, 40);
  ThePerspPanelHooks = saved;
  EXPECT_EQ(gFocusAsks, std::vector<UINT>{WM_RBUTTONDOWN});
}

// The command listener's clients hear of each command of the view: a start
// note before it runs and a done note after.
TEST_F(PerspectTest, CommandsPostStartAndDoneNotes) {
  Perspect* v = Pane();
  const int before = UIEventNotes::posted;
  SendMessage(v->window, WM_COMMAND, 40145, 0);
  EXPECT_EQ(UIEventNotes::posted, before + 2);
  EXPECT_EQ(UIEventNotes::lastKind, 2);
}

// A Shift-click on the curve of a flex that is not solved yet adds a seed
// point there; a solved flex is only selected.
TEST_F(PerspectTest, AShiftClickOnAnUnsolvedFlexAddsAPoint) {
  Perspect* v = Pane();
  scene.mondoDepth++;
  const int flex = 0;
  scene.NewNodeTab(A_FLEX, flex);
  scene.SetInt(1, A_FLEX, flex, FlexF::Shown);
  scene.SetInt(-1, A_FLEX, flex, FlexF::Object);
  const Vector points[3] = {{-20, 0, 10}, {0, 0, 10}, {20, 0, 10}};  // 100 ahead of the new view's camera
  scene.NewList(DT_VECTOR, &points[0], sizeof(Vector), A_FLEX, flex, FlexF::SeedPoints);
  for (int i = 0; i < 3; i++) scene.Set(DT_VECTOR, &points[i], sizeof(Vector), A_FLEX, flex, FlexF::SeedPoints, i);
  scene.mondoDepth--;
  auto* const savedPick = PickPerspectThing;
  PickPerspectThing = PickTheCase;
  gPickKind = KIND_FLEX, gPickCode = flex << 16 | 0xFFFF;
  RECT r;
  GetClientRect(v->window, &r);
  const int x = (r.right - r.left) * 5 / 8, y = (r.bottom - r.top) / 2;  // on the curve, right of the middle point
  const struct {
    bool solved;
    const char* step;
    int points;
  } cases[] = {{false, "Add point to flex", 4}, {true, nullptr, 4}};  // solved: only selected, none added
  for (const auto& c : cases) {
    scene.mondoDepth++;
    if (c.solved) scene.NewList(DT_VECTOR, &points[0], sizeof(Vector), A_FLEX, flex, FlexF::SolvedPoints);
    scene.mondoDepth--;
    SetHardwareModifierFlags(kModShift);
    MouseAt(v, WM_LBUTTONDOWN, x, y, MK_SHIFT);
    MouseAt(v, WM_LBUTTONUP, x, y, MK_SHIFT);
    SetHardwareModifierFlags(0);
    Str name;
    ASSERT_TRUE(scene.DescribeUndo(&name, 0));
    if (c.step) {
      EXPECT_NE(std::strstr(name.Text(), c.step), nullptr) << name.Text();
    }
    EXPECT_EQ(scene.GetSafeCount(A_FLEX, flex, FlexF::SeedPoints), c.points) << c.solved;
  }
  PickPerspectThing = savedPick;
  gPickKind = 0;
}

int gPanelPicks = 0;
int gFlexEndPicks = 0;

// A click as the panels see it: the coordinate panel waiting for a tracker
// takes it without a step of the view's own; a light's ray placement takes
// it as "Set ray to tracker"; a flex panel waiting for an end takes
// whatever is clicked.
TEST_F(PerspectTest, ClicksServeWhatAPanelWaitsFor) {
  Perspect* v = Pane();
  scene.mondoDepth++;
  const int t = scene.CreateTracker(cam.row);
  const int light = CreateLight(&scene);
  InsertLightRay(&scene, light, 0);
  SelectLight(&scene, light, 0);
  scene.mondoDepth--;
  const CamViewHooks savedCam = TheCamViewHooks();
  CamViewHooks cam = savedCam;
  cam.coordPanelPick = [](QilI*, int) { gPanelPicks++; };
  InstallCamViewHooks(cam);
  const PerspPanelHooks savedPanel = ThePerspPanelHooks;
  auto* const savedPick = PickPerspectThing;
  PickPerspectThing = PickTheCase;
  gPickKind = KIND_TRACKER, gPickCode = t;
  const struct {
    const char* what;
    int coordPick, lightRay, flexEnd;
    const char* step;  // "" no step
    int panelPicks, flexEndPicks, raySource;
  } cases[] = {
      {"the coordinate panel waits", 1, 0, 0, "", 1, 0, -1},
      {"a light's ray waits", 0, 1, 0, "Set ray to tracker", 0, 0, t},
      {"a flex end waits", 0, 1, 1, "Set start/end of flex", 0, 1, -1},
  };
  for (const auto& c : cases) {
    gPanelPicks = gFlexEndPicks = 0;
    scene.mondoDepth++;
    SetLightRay(&scene, light, 0, -1, -1, 0);
    scene.mondoDepth--;
    scene.camDrag.coordPickMode = c.coordPick;
    scene.camDrag.lightRayMode = c.lightRay;
    ThePerspPanelHooks.pickFlexEnd = nullptr;
    if (c.flexEnd)
      ThePerspPanelHooks.pickFlexEnd = [](QilI* s, Thing*) {
        s->SetInt(++gFlexEndPicks, A_TRACKER, 0, TrkF::Color);  // a change the step keeps
        return true;
      };
    const int steps = scene.undoable.Count();
    MouseAt(v, WM_LBUTTONDOWN, 60, 60);
    MouseAt(v, WM_LBUTTONUP, 60, 60);
    EXPECT_FALSE(scene.holding) << c.what;
    if (*c.step) {
      ASSERT_EQ(scene.undoable.Count(), steps + 1) << c.what;
      Str name;
      ASSERT_TRUE(scene.DescribeUndo(&name, 0));
      EXPECT_NE(std::strstr(name.Text(), c.step), nullptr) << c.what << ": " << name.Text();
    } else {
      EXPECT_EQ(scene.undoable.Count(), steps) << c.what;
    }
    EXPECT_EQ(gPanelPicks, c.panelPicks) << c.what;
    EXPECT_EQ(gFlexEndPicks, c.flexEndPicks) << c.what;
    EXPECT_EQ(LightRaySource(&scene, light, 0), c.raySource) << c.what;
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Selected), 0) << c.what << ": the selection stays";
  }
  scene.camDrag.coordPickMode = scene.camDrag.lightRayMode = 0;
  ThePerspPanelHooks = savedPanel;
  InstallCamViewHooks(savedCam);
  PickPerspectThing = savedPick;
  gPickKind = 0;
}

// Switching to a tracker's object by a click keeps the play range when the
// new shot spans the same frames, and takes the new shot's otherwise.
TEST_F(PerspectTest, SwitchingObjectsByAClickKeepsAPlayRangeOfTheSameFrames) {
  Perspect* v = Pane();
  auto* const savedPick = PickPerspectThing;
  PickPerspectThing = PickTheCase;
  const struct {
    int start, stop;
    bool kept;
  } cases[] = {{0, 20, true}, {5, 30, false}};
  for (const auto& c : cases) {
    scene.mondoDepth++;
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(20, A_SHOT, 0, ShotF::Stop);
    const ObjRef other = scene.NewCamera();
    const int shot = scene.GetInt(A_OBJ, other.row, ObjF::Shot);
    scene.SetInt(c.start, A_SHOT, shot, ShotF::Start);
    scene.SetInt(c.stop, A_SHOT, shot, ShotF::Stop);
    const int t = scene.CreateTracker(other.row);
    scene.RebuildObjectTrackerLists();
    const ObjRef first = cam;
    SetActiveObject(&scene, &first, 0);
    scene.playStart = 3, scene.playStop = 9;
    scene.mondoDepth--;
    gPickKind = KIND_TRACKER, gPickCode = t;
    MouseAt(v, WM_LBUTTONDOWN, 60, 60);
    MouseAt(v, WM_LBUTTONUP, 60, 60);
    ASSERT_EQ(scene.activeObject.row, other.row);
    EXPECT_EQ(scene.playStart == 3 && scene.playStop == 9, c.kept) << c.start << ".." << c.stop;
  }
  PickPerspectThing = savedPick;
  gPickKind = 0;
}

int gNoteHit = -1;
int HitTheNote(Perspect*, int, int, int) { return gNoteHit; }

// A note pressed and dragged: under 4 points of motion the release leaves no
// step; further it moves by the pointer's motion in view units, divided by
// the zoom unless the note stays on the view; the right button cancels.
TEST_F(PerspectTest, NoteMovesOnlyPastFourPoints) {
  Perspect* v = Pane();
  v->zoom2D = 2;
  scene.mondoDepth++;
  scene.NewNodeTab(A_NOTE, 0);
  const int64_t id = 4242;
  scene.Set(DT_LONG, &id, 8, A_NOTE, 0, NoteF::UniqueId);
  const double home[2] = {0.25, -0.5};
  scene.Set(DT_POINT, home, sizeof home, A_NOTE, 0, NoteF::Location);
  scene.SetInt(0, A_NOTE, 0, NoteF::Stationary);
  scene.mondoDepth--;
  auto* const saved = HitPerspectNote;
  HitPerspectNote = HitTheNote;
  gNoteHit = 0;
  const double unit = 2.0 / v->clientWidth, vunit = 2.0 / v->clientHeight;
  const struct {
    int dx, dy, stationary;
    bool cancel;
    const char* step;
    double x, y;
  } cases[] = {
      {2, 1, 0, false, "", 0.25, -0.5},                                  // 3 points: no move
      {40, 0, 0, false, "Moved note", 0.25 + 40 * unit / 2, -0.5},        // zoom 2 halves it
      {0, 30, 1, false, "Moved note", 0.25, -0.5 + 30 * vunit},           // on the view: not zoomed
      {40, 40, 0, true, "", 0.25, -0.5},                                  // right button: cancelled
  };
  for (const auto& c : cases) {
    scene.mondoDepth++;
    scene.Set(DT_POINT, home, sizeof home, A_NOTE, 0, NoteF::Location);
    scene.SetInt(c.stationary, A_NOTE, 0, NoteF::Stationary);
    scene.mondoDepth--;
    const int steps = scene.undoable.Count();
    MouseAt(v, WM_LBUTTONDOWN, 80, 80);
    ASSERT_EQ(v->dragKind, 42);
    MouseAt(v, WM_MOUSEMOVE, 80 + c.dx, 80 + c.dy);
    if (c.cancel) {
      MouseAt(v, WM_RBUTTONDOWN, 80 + c.dx, 80 + c.dy);
      MouseAt(v, WM_RBUTTONUP, 80 + c.dx, 80 + c.dy);
    }
    MouseAt(v, WM_LBUTTONUP, 80 + c.dx, 80 + c.dy);
    EXPECT_EQ(v->dragKind, 0);
    double at[2] = {0, 0};
    scene.Get(DT_POINT, at, sizeof at, A_NOTE, 0, NoteF::Location);
    EXPECT_NEAR(at[0], c.x, 1e-12) << c.dx << "," << c.dy;
    EXPECT_NEAR(at[1], c.y, 1e-12) << c.dx << "," << c.dy;
    Str name;
    if (*c.step) {
      ASSERT_EQ(scene.undoable.Count(), steps + 1);
      ASSERT_TRUE(scene.DescribeUndo(&name, 0));
      EXPECT_NE(std::strstr(name.Text(), c.step), nullptr) << name.Text();
    } else {
      EXPECT_EQ(scene.undoable.Count(), steps) << c.dx << "," << c.dy;
    }
  }
  HitPerspectNote = saved;
  gNoteHit = -1;
}

int gHandleCode = -1;
int HitTheHandle(Perspect*, int, int) { return gHandleCode; }
// The step writes its kind and the pointer's x into a scene setting,
// so that the hold has something to keep or drop.
void StepTheHandle(Perspect* view, int kind, int x, int) { view->scene->SetInt(1000 * kind + x, A_SCENE, ScnF::ActiveObject); }

// A handle drag runs in one hold named by its kind; the right button drops
// it with what it changed.
TEST_F(PerspectTest, HandleDragsNameTheirStepsAndTheRightButtonDropsThem) {
  Perspect* v = Pane();
  auto* const savedHit = HitPerspectHandle;
  auto* const savedStep = DragPerspectHandle;
  HitPerspectHandle = HitTheHandle;
  DragPerspectHandle = StepTheHandle;
  scene.mondoDepth++;
  scene.SetInt(-5, A_SCENE, ScnF::ActiveObject);
  scene.mondoDepth--;
  const struct {
    int code;
    WPARAM flags;
    bool cancel;
    int kind;
    const char* step;
  } cases[] = {
      {4, 0, false, 3, "3-D Move"},
      {4, MK_CONTROL, false, 4, "3-D Rotate"},
      {7, 0, false, 5, "Scale from edge"},
      {4, 0, true, 3, ""},
  };
  for (const auto& c : cases) {
    gHandleCode = c.code;
    const int steps = scene.undoable.Count();
    const int before = scene.GetInt(A_SCENE, ScnF::ActiveObject);
    MouseAt(v, WM_LBUTTONDOWN, 30, 30, c.flags);
    ASSERT_EQ(v->dragKind, c.kind) << c.code;
    MouseAt(v, WM_MOUSEMOVE, 35, 30, c.flags);
    MouseAt(v, WM_MOUSEMOVE, 45, 30, c.flags);
    EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::ActiveObject), 1000 * c.kind + 45) << "only the last step stays";
    if (c.cancel) MouseAt(v, WM_RBUTTONDOWN, 45, 30);
    MouseAt(v, WM_LBUTTONUP, 45, 30, c.flags);
    EXPECT_EQ(v->dragKind, 0);
    if (*c.step) {
      ASSERT_EQ(scene.undoable.Count(), steps + 1) << c.step;
      Str name;
      ASSERT_TRUE(scene.DescribeUndo(&name, 0));
      EXPECT_NE(std::strstr(name.Text(), c.step), nullptr) << name.Text();
    } else {
      EXPECT_EQ(scene.undoable.Count(), steps);
      EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::ActiveObject), before) << "dropped with the hold";
    }
  }
  HitPerspectHandle = savedHit;
  DragPerspectHandle = savedStep;
  gHandleCode = -1;
}

// Z held navigates in any mode and gives the mode back on release; C tries
// "Add Stereo 2nd", whose refusal gives the mode back at once.
TEST_F(PerspectTest, HeldKeysLendATemporaryMode) {
  Perspect* v = Pane();
  // "Move Vertices" refuses the press while the scene has no edit mesh.
  PerspectMode* refusing = FindPerspectMode("Move Vertices", 0);
  ASSERT_LT(scene.GetInt(A_SCENE, ScnF::EditMesh), 0);
  const struct {
    int keyCode;  // hardware code: Z 6, C 8, none -1
    int dragKind;
    PerspectMode* during;
  } cases[] = {{6, 1, PerspectModeAt(kNavRow)}, {8, 0, refusing}, {-1, 0, refusing}};
  for (const auto& c : cases) {
    v->SetMode(refusing);
    if (c.keyCode >= 0) SetHardwareKeyState(c.keyCode, true);
    MouseAt(v, WM_LBUTTONDOWN, 70, 70);
    EXPECT_EQ(v->dragKind, c.dragKind) << c.keyCode;
    EXPECT_EQ(v->activeMode, c.during) << c.keyCode;
    MouseAt(v, WM_MOUSEMOVE, 90, 70);
    MouseAt(v, WM_LBUTTONUP, 90, 70);
    if (c.keyCode >= 0) SetHardwareKeyState(c.keyCode, false);
    EXPECT_EQ(v->dragKind, 0);
    EXPECT_EQ(v->activeMode, refusing) << c.keyCode;
  }
}

// Over a handle, with a mesh selected, the cursor message answers the
// handle's cursor; otherwise the class cursor is the window's.
TEST_F(PerspectTest, HandlesSetTheirCursorOnlyWithAMeshSelected) {
  Perspect* v = Pane();
  auto* const savedHit = HitPerspectHandle;
  HitPerspectHandle = HitTheHandle;
  POINT at{40, 40};
  ClientToScreen(v->window, &at);
  SetCursorPos(at.x, at.y);
  const LPARAM client = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
  const HCURSOR arrow = FindAppCursor(32512) ? FindAppCursor(32512) : LoadCursor(nullptr, IDC_ARROW);
  ASSERT_NE(GetAppCursor(100), arrow);
  auto cursorNow = [&] {
    SendMessage(v->window, WM_SETCURSOR, reinterpret_cast<WPARAM>(v->window), client);
    return GetCurrentCursor();
  };
  gHandleCode = 4;
  EXPECT_EQ(cursorNow(), arrow) << "no mesh selected";
  scene.mondoDepth++;
  const int mesh = 0;
  scene.NewList(DT_INT, &mesh, 4, A_SCENE, ScnF::MultiSelection);
  scene.Set(DT_INT, &mesh, 4, A_SCENE, ScnF::MultiSelection, 0);
  scene.mondoDepth--;
  const struct {
    int code, showHandles, cursor;  // 0: the class cursor
  } cases[] = {{4, 1, 100}, {7, 1, 102}, {-1, 1, 0}, {4, 0, 0}};
  for (const auto& c : cases) {
    gHandleCode = c.code;
    v->showHandles = c.showHandles;
    EXPECT_EQ(cursorNow(), c.cursor ? GetAppCursor(c.cursor) : arrow) << c.code << " " << c.showHandles;
  }
  HitPerspectHandle = savedHit;
  gHandleCode = -1;
}

TEST_F(PerspectTest, UnansweredNavigationQuestionAsksAgain) {
  Perspect* v = Pane();
  SetPref(kPrefMayaNav, -1);
  SetDialogAnswerHook(Answer);
  const struct {
    int answer, pref;
  } cases[] = {{IDCANCEL, -1}, {IDCANCEL, -1}, {IDNO, 0}};
  for (const auto& c : cases) {
    gAskedText.clear();
    gAnswer = c.answer;
    MouseAt(v, WM_LBUTTONDOWN, 40, 40);
    MouseAt(v, WM_LBUTTONUP, 40, 40);
    EXPECT_EQ(gAskedText.rfind("Enable Maya-style alt/opt-Left/Middle/Right 3D navigation also? ", 0), 0u);
    EXPECT_EQ(PrefInt(kPrefMayaNav), c.pref);
    EXPECT_EQ(v->dragKind, 0) << "the asking click starts no drag";
  }
  gAskedText.clear();
  MouseAt(v, WM_LBUTTONDOWN, 40, 40);
  MouseAt(v, WM_LBUTTONUP, 40, 40);
  EXPECT_EQ(gAskedText, "") << "answered: not asked again";
}

class PerspectPaintTest : public PerspectTest {
 protected:
  void SetUp() override {
    PerspectTest::SetUp();
    folder = MakeTempDir("perspgl");
    savedFolder = UserFolder;
    UserFolder = const_cast<char*>(folder.c_str());
    ResetOpenGLErrorLog();
    OGLErrorChecking = 1;
  }
  void TearDown() override {
    ResetOpenGLErrorLog();
    UserFolder = savedFolder;
    PerspectTest::TearDown();
  }
  std::string folder;
  char* savedFolder = nullptr;
};

// A pane and a floating view open, paint and close; an error left pending
// by the paint is logged once with the view's source and line.
TEST_F(PerspectPaintTest, PaintsAndLogsAPendingGLError) {
  Perspect* pane = Pane();
  HWND floating = Floating();
  ASSERT_NE(floating, nullptr);
  for (Perspect* v : {pane, PerspectOf(floating)}) {
    ASSERT_NE(v->glView, nullptr);
    UpdateWindow(v->window);
    SendMessage(v->window, WM_PAINT, 0, 0);
  }
  EXPECT_EQ(ReadTextFile(folder + "/openglog.txt"), "");
  GLViewMakeCurrent(pane->glView);
  glEnable(0x7fff);  // GL_INVALID_ENUM, still pending when the paint checks
  SendMessage(pane->window, WM_PAINT, 0, 0);
  const std::string log = ReadTextFile(folder + "/openglog.txt");
  EXPECT_EQ(log.rfind("*** OpenGL error 1280 at Main/perspgl line ", 0), 0u) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  DestroyWindow(floating);
  DestroyWindow(pane->window);
  EXPECT_FALSE(IsWindow(floating));
}

// Without an OpenGL view the window paints a notice instead of stopping the
// program; its commands and messages still work.
TEST_F(PerspectPaintTest, AViewWithoutOpenGLStillPaintsAndAnswers) {
  Perspect* v = Pane();
  ASSERT_NE(v->glView, nullptr);
  GLViewMakeCurrent(v->glView);
  v->ReleaseGLResources();
  ASSERT_EQ(v->glView, nullptr);
  InvalidateRect(v->window, nullptr, TRUE);
  SendMessage(v->window, WM_PAINT, 0, 0);
  SendMessage(v->window, WM_COMMAND, 40145, 0);
  EXPECT_EQ(SendMessage(v->window, WMU_DROPGLMESHES, 0, 0), 1);
  v->SetMode(PerspectModeAt(kFovRow));
  EXPECT_EQ(v->activeMode, PerspectModeAt(kFovRow));
  DestroyWindow(v->window);
}

std::vector<int> gDropped;
void RecordDrop(QilI*, int row) { gDropped.push_back(row); }

// One mesh row's GL data goes with its cache entry; a row past the arrays
// drops only the entry, a negative row nothing; message 3849 drops all.
TEST_F(PerspectPaintTest, MeshGLDataGoesByRowOrAllAtOnce) {
  Perspect* v = Pane();
  ASSERT_NE(v->glView, nullptr);
  GLViewMakeCurrent(v->glView);
  GLuint names[3] = {0, 0, 0};
  glGenTextures(3, names);
  for (GLuint n : names) {
    glBindTexture(GL_TEXTURE_2D, n);  // a name becomes a texture when bound
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  auto record = [](GLuint name) {
    auto* r = new MeshTexture;
    r->name = name;
    return r;
  };
  v->meshTextures = {record(names[0]), nullptr, record(names[1])};
  v->meshBuffers = {new PerspMeshBuffers, new PerspMeshBuffers};
  auto* const saved = ThePerspMeshCacheDrop;
  ThePerspMeshCacheDrop = RecordDrop;
  gDropped.clear();
  v->ReleaseMeshGLData(2);
  EXPECT_EQ(v->meshTextures[2], nullptr);
  EXPECT_NE(v->meshTextures[0], nullptr);
  EXPECT_FALSE(glIsTexture(names[1]));
  EXPECT_TRUE(glIsTexture(names[0]));
  v->ReleaseMeshGLData(1);
  EXPECT_EQ(v->meshBuffers[1], nullptr);
  EXPECT_NE(v->meshBuffers[0], nullptr);
  v->ReleaseMeshGLData(7);
  v->ReleaseMeshGLData(-1);
  EXPECT_EQ(gDropped, (std::vector<int>{2, 1, 7}));
  EXPECT_EQ(SendMessage(v->window, WMU_DROPGLMESHES, 0, 0), 1);
  EXPECT_TRUE(v->meshTextures.empty());
  EXPECT_TRUE(v->meshBuffers.empty());
  GLViewMakeCurrent(v->glView);
  EXPECT_FALSE(glIsTexture(names[0]));
  EXPECT_TRUE(glIsTexture(names[2])) << "not the view's: left alone";
  glDeleteTextures(1, &names[2]);
  ThePerspMeshCacheDrop = saved;
}

TEST(PerspectGL, ExtensionMustBeAWholeWord) {
  const struct {
    const char* list;
    bool has;
  } cases[] = {
      {"GL_ARB_texture_non_power_of_two", true},
      {"GL_A GL_ARB_texture_non_power_of_two GL_B", true},
      {"GL_ARB_texture_non_power_of_two_extended GL_B", false},
      {"XGL_ARB_texture_non_power_of_two", false},
      {"GL_ARB_texture_non_power_of_two_x GL_ARB_texture_non_power_of_two", true},
      {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasExtensionWord(c.list, "GL_ARB_texture_non_power_of_two"), c.has) << (c.list ? c.list : "null");
}

}  // namespace

// The view's camera set-up: clipping from the scene or the preferences, the
// frustum's zoom and offset, the lights' slots and a cyclic host chain.
class PerspectSetupTest : public PerspectPaintTest {
 protected:
  void SetUp() override {
    PerspectPaintTest::SetUp();
    view = Pane();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->glView, nullptr);
    GLViewMakeCurrent(view->glView);
    scene.Begin(QM_BEGIN_TAG);
  }
  void TearDown() override {
    if (scene.holding) scene.Cancel();
    PerspectPaintTest::TearDown();
  }
  void SetUpView() { view->SetupView(0, view->window, nullptr); }
  std::vector<double> Projection() {
    std::vector<double> m(16);
    glGetDoublev(GL_PROJECTION_MATRIX, m.data());
    return m;
  }
  int NewLight(int kind, int show, int rgb) {
    const int row = scene.GetSafeCount(A_LIGHT);
    scene.NewNodeTab(A_LIGHT, row);
    scene.SetInt(kind, A_LIGHT, row, LightF::Kind);
    scene.SetInt(show, A_LIGHT, row, LightF::Show);
    scene.SetInt(rgb, A_LIGHT, row, LightF::Color);
    scene.SetInt(2, A_LIGHT, row, LightF::TimeMode);
    return row;
  }
  Perspect* view = nullptr;
};

TEST_F(PerspectSetupTest, ClippingComesFromTheSceneElseThePreferenceTimesWorldSize) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetDouble(397, 0.01);
  TheWFPrefs->SetDouble(398, 20);
  TheWFPStore->Accept("Perspective view test clipping");
  scene.SetDouble(100, A_OBJ, cam.row, ObjF::WorldSize);
  const struct {
    double perspNear, perspFar, wantNear, wantFar;
  } cases[] = {{0, 0, 1, 2000}, {0.5, 300, 0.5, 300}};
  for (const auto& c : cases) {
    scene.SetDouble(c.perspNear, A_SCENE, ScnF::PerspNear);
    scene.SetDouble(c.perspFar, A_SCENE, ScnF::PerspFar);
    SetUpView();
    EXPECT_DOUBLE_EQ(view->nearClip, c.wantNear) << c.perspNear;
    EXPECT_DOUBLE_EQ(view->farClip, c.wantFar) << c.perspFar;
    EXPECT_DOUBLE_EQ(view->worldSize, 100);
  }
}

TEST_F(PerspectSetupTest, ZoomNarrowsAndOffsetMovesTheImageWindow) {
  SetUpView();
  const std::vector<double> plain = Projection();
  view->zoom2D = 2;
  SetUpView();
  std::vector<double> zoomed = Projection();
  EXPECT_NEAR(zoomed[0], 2 * plain[0], 1e-9);  // x scale
  EXPECT_NEAR(zoomed[5], 2 * plain[5], 1e-9);  // y scale
  view->zoom2D = 1;
  view->offset2D[0] = 1;
  SetUpView();
  const std::vector<double> moved = Projection();
  EXPECT_NEAR(moved[0], plain[0], 1e-9);
  EXPECT_NEAR(moved[8], 1, 1e-9);  // the former right edge is the centre
  EXPECT_NEAR(moved[9], 0, 1e-9);
}

TEST_F(PerspectSetupTest, ShownLightsTakeSlotsInOrderAndAnUnknownKindIsSkipped) {
  const struct {
    const char* name;
    std::vector<std::array<int, 3>> lights;  // kind, show, colour
    int slot0Colour, used;
  } cases[] = {
      {"none: the default white light", {}, 0xFFFFFF, 1},
      {"the only light hidden: the default", {{0, 0, 0x0000FF}}, 0xFFFFFF, 1},
      {"first hidden: the second in slot 0", {{0, 0, 0x0000FF}, {1, 1, 0x00FF00}}, 0x00FF00, 1},
      {"an unknown kind is not lit", {{7, 1, 0x0000FF}, {0, 1, 0xFF0000}}, 0xFF0000, 1},
      {"two shown", {{0, 1, 0x0000FF}, {1, 1, 0x00FF00}}, 0x0000FF, 2},
  };
  for (const auto& c : cases) {
    if (scene.GetSafeCount(A_LIGHT) > 0) scene.Delete(scene.GetSafeCount(A_LIGHT), A_LIGHT, 0);
    for (const auto& l : c.lights) NewLight(l[0], l[1], l[2]);
    SetUpView();
    float diffuse[4] = {};
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    const int rgb = int(std::lround(diffuse[0] * 255)) | int(std::lround(diffuse[1] * 255)) << 8 |
                    int(std::lround(diffuse[2] * 255)) << 16;
    EXPECT_EQ(rgb, c.slot0Colour) << c.name;
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0)) << c.name;
    EXPECT_EQ(glIsEnabled(GL_LIGHT1) == GL_TRUE, c.used > 1) << c.name;
    EXPECT_FALSE(glIsEnabled(GL_LIGHT2)) << c.name;
  }
}

// A far-away light shines from the side of its stored position (GL keeps
// the direction in eye coordinates); keyed illumination overrides the
// colour bytes, and a positional light sits at its point.
TEST_F(PerspectSetupTest, LightsShineFromTheirPlaceInTheirKeyedColour) {
  const struct {
    const char* name;
    int kind;
    Vector at;
    bool keyed;
    float want[4], colour[3];
  } cases[] = {
      {"far away, up and to the side", 1, {3, 0, 4}, false, {0.6f, 0, 0.8f, 0}, {1, 0, 0}},
      {"far away, keyed colour", 1, {0, -2, 0}, true, {0, -1, 0, 0}, {0.5f, 0.25f, 2}},
      {"nearby", 0, {1, 2, 3}, false, {1, 2, 3, 1}, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    if (scene.GetSafeCount(A_LIGHT) > 0) scene.Delete(scene.GetSafeCount(A_LIGHT), A_LIGHT, 0);
    const int light = CreateLight(&scene);
    scene.SetInt(c.kind, A_LIGHT, light, LightF::Kind);
    scene.SetInt(0x0000FF, A_LIGHT, light, LightF::Color);
    scene.SetInt(2, A_LIGHT, light, LightF::TimeMode);
    scene.Set(DT_VECTOR, &c.at, sizeof c.at, A_LIGHT, light, LightF::FixedPos);
    if (c.keyed) {
      const double rgb[3] = {c.colour[0], c.colour[1], c.colour[2]};
      SetLightColor(&scene, light, 0, rgb);
    }
    SetUpView();
    float m[16], position[4], diffuse[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    for (int r = 0; r < 4; r++) {
      float eye = 0;
      for (int k = 0; k < 4; k++) eye += m[4 * k + r] * c.want[k];
      EXPECT_NEAR(position[r], eye, 1e-4) << c.name << " row " << r;
    }
    for (int k = 0; k < 3; k++) EXPECT_NEAR(diffuse[k], c.colour[k], 1e-6) << c.name << " channel " << k;
  }
}

// Two moving objects hosting each other: the lock's walk to its camera ends.
TEST_F(PerspectSetupTest, ACyclicHostChainDrawsWithoutHanging) {
  const ObjRef a = scene.NewObject(1), b = scene.NewObject(1);
  scene.SetInt(b.row, A_OBJ, a.row, ObjF::Host);
  scene.SetInt(a.row, A_OBJ, b.row, ObjF::Host);
  view->lockObject = a.row;
  view->lockToHost = 0;  // else the lock follows the active object
  SetUpView();
  EXPECT_EQ(view->lockObject, a.row);
  UpdateWindow(view->window);
  SendMessage(view->window, WM_PAINT, 0, 0);
}

// Looking straight down on the ground grid of world size 100, with ±110
// units across the view: lines every 10 units, border and centre in the axes
// colour, background between them (each within a pixel).
TEST_F(PerspectSetupTest, GridShowsLinesEveryTenthOfTheWorldSizeAndAxesColouredBorder) {
  scene.SetDouble(100, A_OBJ, cam.row, ObjF::WorldSize);
  scene.SetDouble(1, A_SCENE, ScnF::PerspNear);
  scene.SetDouble(1000, A_SCENE, ScnF::PerspFar);
  const double down[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 300};
  std::copy(down, down + 12, view->viewLocation);
  view->fov = 2 * std::atan(110.0 / 300);
  view->showGrid = 1;
  view->aaLineWidth = 0;  // smoothed lines cover two pixels in part
  view->showWedge = 0;
  RenderPerspectFrame(view, 0);
  glFinish();
  const int w = view->backingWidth, h = view->backingHeight;
  ASSERT_GT(w, 0);
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  auto colourNear = [&](double x, int row) {  // the colours within a pixel of world x on the row
    const double column = (x / 110 + 1) / 2 * w;
    std::vector<int> found;
    for (int c = int(std::floor(column)) - 1; c <= int(std::floor(column)) + 1; c++) {
      const uint8_t* p = &rgb[(size_t(row) * w + c) * 3];
      found.push_back(p[0] | p[1] << 8 | p[2] << 16);
    }
    return found;
  };
  // World y = -55, between two lines, below the information text.
  const int row = int(h * (0.5 - 0.5 * 55 / (110.0 * h / w)));
  const struct {
    double x;
    int colour;
  } cases[] = {{0, PrefColor(5)}, {10, PrefColor(3)}, {-90, PrefColor(3)}, {100, PrefColor(5)},
               {-100, PrefColor(5)}, {55, PrefColor(325)}};
  for (const auto& c : cases) {
    const std::vector<int> found = colourNear(c.x, row);
    EXPECT_NE(std::find(found.begin(), found.end(), c.colour & 0xFFFFFF), found.end()) << "x " << c.x;
  }
  // Outside the border only the background.
  for (int colour : colourNear(105, row)) EXPECT_EQ(colour, PrefColor(325) & 0xFFFFFF);
}
