// The perspective view's toolbars in a real view window: where the
// definitions come from, the buttons' mode bindings, a drag on a bound
// button, and the "Toolbars" popup's commands.
#include "persp/perspbars.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/fileutil.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "platform/cursor.h"
#include "platform/dlghook.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/viewstate.h"
#include "testing/testutil.h"
#include "ui/appcursor.h"
#include "ui/analytics.h"
#include "ui/oglmovable.h"
#include "ui/tests/barpresets.h"

namespace {

// True only when the open, the write and the close all succeed. The close is tested first so that
// it runs even after a failed write, and its own result counts because buffered text may reach the
// disk only then.
bool WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const bool ok = std::fputs(text.c_str(), f) >= 0;
  return std::fclose(f) == 0 && ok;
}

// Builds a definitions file holding one bar. Both arguments go into the XML unescaped, so name
// must be free of quotes and markup, and buttons must be well-formed elements. The default gives a
// bar without buttons.
std::string Bar(const char* name, const char* buttons = "") {
  return std::string("<?xml version=\"1.0\"?>\n<Bars nominal=\"320,240\">\n <Bar name=\"") + name +
         "\" location=\"4,4\">" + buttons + "</Bar>\n</Bars>\n";
}

// Opens view windows on a scene of its own, with the two global folder pointers turned to
// directories under the test folder. A test writes its bar files first and calls Pane()
// afterwards, because the view takes its bars when it opens.
class PerspBars : public ::testing::Test {
protected:
  PerspBars() : scene(1) {}
  static void SetUpTestSuite() {
    InitApplication(0);
    // The store belongs to the whole process and may already exist from another suite, so it is
    // created only when absent.
    if (!TheWFPrefs) WFPStore::Create();
    RegisterAppCursors();
    RegisterPerspectClass();
  }
  void SetUp() override {
    NewScene(&cam, &scene);
    scene.activeObject = cam;
    const std::string root = TestFolder();
    user = root + "/user";
    support = root + "/support";
    ASSERT_EQ(MakeDirs(user.c_str()), 1);
    ASSERT_EQ(MakeDirs(support.c_str()), 1);
    // These globals outlive the fixture, so the old pointers are kept for TearDown.
    savedUser = UserFolder;
    savedSupport = SupportFolder;
    // The globals now point into the fixture's own strings. Neither string may be changed while a
    // test runs, and the pointers have to be put back before the strings are destroyed.
    UserFolder = const_cast<char*>(user.c_str());
    SupportFolder = const_cast<char*>(support.c_str());
  }
  void TearDown() override {
    // The views were given a pointer to the scene member, so their windows must go while the
    // fixture is still alive. A window that a test has already closed is skipped.
    for (HWND w : opened)
      if (IsWindow(w)) DestroyWindow(w);
    // The hook is global too; left in place, it would answer dialogs of later tests.
    SetDialogAnswerHook(nullptr);
    UserFolder = savedUser;
    SupportFolder = savedSupport;
  }
  // Width and height are those of the outer window, so the client area is smaller. Callers check
  // the result for null before using it.
  Perspect* Pane(int width = 320, int height = 240) {
    // This lives on the stack, which suits data read while CreateWindowEx runs; the view must not
    // keep its address.
    PerspectCreate create{&scene, 13};
    HWND w = CreateWindowEx(0, "Perspect", "perspect", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, width, height, nullptr,
                            nullptr, nullptr, &create);
    opened.push_back(w);
    return PerspectOf(w);
  }
  // Mouse messages read the pointer, not lParam: it is put there first.
  void MouseAt(Perspect* v, UINT msg, int x, int y, WPARAM flags = 0) {
    // The arguments are client coordinates, but SetCursorPos wants screen coordinates, hence the
    // conversion. The message itself still carries the client pair.
    POINT p{x, y};
    ClientToScreen(v->window, &p);
    SetCursorPos(p.x, p.y);
    SendMessage(v->window, msg, flags, MAKELPARAM(x, y));
  }
  // A missing or empty set gives a readable name, so a failed load shows up as a plain mismatch in
  // the expectation instead of a crash.
  std::string FirstBar(Perspect* v) {
    if (!v->toolbars || v->toolbars->barsInOrder.Count() == 0) return "(none)";
    return v->toolbars->barsInOrder[0]->name.Text();
  }
  QilI scene;
  ObjRef cam;
  std::vector<HWND> opened;
  std::string user, support;
  char* savedUser = nullptr;
  char* savedSupport = nullptr;
};

TEST_F(PerspBars, UserFolderFileWinsOverTheSupportFolders) {
  // Both files exist at the start, so the first check proves precedence and not merely that the
  // user's folder is searched.
  ASSERT_TRUE(WriteText(support + "/pertool14.xml", Bar("Support")));
  ASSERT_TRUE(WriteText(user + "/pertool14.xml", Bar("User")));
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(FirstBar(v), "User");
  // "Restore to defaults" reloads: without the user's file, the support one.
  std::remove((user + "/pertool14.xml").c_str());
  SendMessage(v->window, WM_COMMAND, 40660, 0);
  EXPECT_EQ(FirstBar(v), "Support");
}

TEST_F(PerspBars, FirstButtonOfEachBoundCommandDragsItsMode) {
  ASSERT_TRUE(WriteText(support + "/pertool14.xml",
                        Bar("Nav", "<Text name=\"Orbit\" id=\"40369\"/><Text name=\"Orbit2\" id=\"40369\"/>"
                                   "<Text name=\"Scrub\" id=\"40373\"/><Text name=\"Navigate\" id=\"40090\"/>"
                                   "<Text name=\"Pin\" id=\"40557\"/>")));
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(FirstBar(v), "Nav");
  const OGLMovableBar* bar = v->toolbars->barsInOrder[0];
  ASSERT_EQ(bar->buttons.Count(), 5);
  // One row per button, in file order. Orbit2 repeats id 40369, which Orbit has already taken, so
  // it stays unbound. An argument of -1 does not by itself mean unbound: Scrub is bound and has -1
  // as well.
  const struct {
    bool bound;
    int argument;
  } want[] = {{true, 4}, {false, -1}, {true, -1}, {false, -1}, {true, 0}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(bar->buttons[i]->perspectiveMode != nullptr, want[i].bound) << bar->buttons[i]->name.Text();
    EXPECT_EQ(bar->buttons[i]->modeArgument, want[i].argument) << bar->buttons[i]->name.Text();
  }
  EXPECT_NE(bar->buttons[0]->perspectiveMode, bar->buttons[2]->perspectiveMode);
}

TEST_F(PerspBars, DragOnTheOrbitButtonOrbitsThenRestoresModeAndModifier) {
  ASSERT_TRUE(WriteText(support + "/pertool14.xml", Bar("Nav", "<Text name=\"Orbit\" id=\"40369\"/>")));
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(FirstBar(v), "Nav");
  // The starting mode and modifier (1) differ from what the Orbit button sets (the kNavRow mode
  // and 4), so both the switch and the return can be seen.
  PerspectMode* zoom = PerspectModeAt(kZoomRow);
  v->SetMode(zoom);
  v->navModifier = 1;
  // The rectangle is copied, and the press lands at its centre.
  const RECT r = v->toolbars->barsInOrder[0]->buttons[0]->rect;
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  double before[12];
  std::copy(v->viewLocation, v->viewLocation + 12, before);
  // The press alone switches the mode and puts the button's argument, 4, into navModifier; no
  // movement is needed.
  MouseAt(v, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
  EXPECT_EQ(v->navModifier, 4);
  EXPECT_EQ(v->activeMode, PerspectModeAt(kNavRow));
  MouseAt(v, WM_MOUSEMOVE, x + 40, y + 10, MK_LBUTTON);
  MouseAt(v, WM_MOUSEMOVE, x + 80, y + 20, MK_LBUTTON);
  EXPECT_FALSE(std::equal(before, before + 12, v->viewLocation)) << "the view orbited";
  // The release is sent well away from the press point, and must still end the drag and restore
  // both values.
  MouseAt(v, WM_LBUTTONUP, x + 80, y + 20);
  EXPECT_EQ(v->navModifier, 1);
  EXPECT_EQ(v->activeMode, zoom);
}

TEST_F(PerspBars, HidingAToolbarWritesOneUsageEventNamingIt) {
  ASSERT_TRUE(WriteText(support + "/pertool14.xml",
                        "<Bars><Bar name=\"One\"/><Bar name=\"Two\"/></Bars>\n"));
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->toolbars->barsInOrder.Count(), 2);
  // The record list is shared by the whole process, so the test measures growth from here instead
  // of expecting a fixed count.
  const size_t records = TheAnalytics.records.size();
  // The command is 51300 plus the bar's index, so 51301 means the second bar, "Two". It toggles: a
  // visible bar is hidden, a hidden one is shown.
  SendMessage(v->window, WM_COMMAND, 51301, 0);
  EXPECT_EQ(v->toolbars->barsInOrder[1]->visible, 0);
  EXPECT_EQ(v->toolbars->barsInOrder[0]->visible, 1);
  ASSERT_EQ(TheAnalytics.records.size(), records + 1);
  const Analytics::Record& r = TheAnalytics.records.back();
  EXPECT_EQ(r.type, "PerspectToolbar");
  ASSERT_EQ(r.fields.Count(), 1);
  EXPECT_STREQ(r.fields.Key(0), "ToolbarName");
  EXPECT_STREQ(r.fields.Value(0), "Two");
  SendMessage(v->window, WM_COMMAND, 51302, 0);  // beyond the toolbars: nothing
  EXPECT_EQ(TheAnalytics.records.size(), records + 1);
}

TEST_F(PerspBars, RestoreToFactoryAsksAndCancelKeepsTheSet) {
  ASSERT_TRUE(WriteText(support + "/pertool14.xml", Bar("Before")));
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  // The file changes behind the open view. From here on "Before" means the set was kept and
  // "After" means it was reloaded.
  ASSERT_TRUE(WriteText(support + "/pertool14.xml", Bar("After")));
  // Static because the hook is a lambda without captures, which can still reach a static local;
  // the test changes the answer between the two commands.
  static int answer;
  // Only the expected question gets the answer. Other dialogs, and those without text, get
  // kNoAnswer, so a different prompt cannot pass for this one.
  SetDialogAnswerHook([](int, const char*, const char* text) {
    return text && std::string(text).find("factory perspective toolbars") != std::string::npos ? answer : kNoAnswer;
  });
  answer = IDCANCEL;
  SendMessage(v->window, WM_COMMAND, 40658, 0);
  EXPECT_EQ(FirstBar(v), "Before");
  answer = IDOK;
  SendMessage(v->window, WM_COMMAND, 40658, 0);
  EXPECT_EQ(FirstBar(v), "After");
}

// Save as defaults copies the scene's bars to the user's and leaves the
// view's set; Restore to defaults copies the user's back and rebuilds the
// view's bars from them.
TEST_F(PerspBars, SaveAndRestoreDefaultsGoThroughTheStore) {
  // The names differ between the two sources, so the first bar's name tells which one the view was
  // built from.
  WFPreset* sceneDefs = PutBarDefinitions(WFSRC_SCENE, kPerspBarsName, "Mine", "40369");
  WFPreset* userDefs = PutBarDefinitions(WFSRC_USER, kPerspBarsName, "Theirs", "40369");
  ASSERT_TRUE(sceneDefs && userDefs);
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(FirstBar(v), "Mine");
  // Kept to compare addresses: a rebuilt set would be a different object even if its bars had the
  // same names.
  OGLMovableBars* before = v->toolbars;
  SendMessage(v->window, WM_COMMAND, 40377, 0);
  // Still one child: the copy replaces the user's "Theirs" and does not add to it.
  ASSERT_EQ(userDefs->ChildCount(), 1);
  EXPECT_STREQ(userDefs->Child(0)->name.Text(), "Mine");
  EXPECT_EQ(v->toolbars, before) << "saving does not rebuild the set";
  // Saving has just made both sources "Mine". The user's must differ again, or the restore below
  // would prove nothing.
  PutBarDefinitions(WFSRC_USER, kPerspBarsName, "Theirs", "40369");
  SendMessage(v->window, WM_COMMAND, 40660, 0);
  ASSERT_EQ(sceneDefs->ChildCount(), 1);
  EXPECT_STREQ(sceneDefs->Child(0)->name.Text(), "Theirs");
  EXPECT_EQ(FirstBar(v), "Theirs");
  // The store outlives this test, so definitions left in it would still be there for later ones.
  DropBarDefinitions(kPerspBarsName, {WFSRC_SCENE, WFSRC_USER});
}

// With OK, Restore to factory puts the factory bars in the user's and the
// scene's definitions and the view shows them.
TEST_F(PerspBars, RestoreToFactoryCopiesTheFactoryBarsToUserAndScene) {
  PutBarDefinitions(WFSRC_BUILTIN, kPerspBarsName, "Factory", "40369");
  // Scene and user both start as "Mine", so "Factory" can only have come from the built-in
  // definitions.
  WFPreset* sceneDefs = PutBarDefinitions(WFSRC_SCENE, kPerspBarsName, "Mine", "40369");
  WFPreset* userDefs = PutBarDefinitions(WFSRC_USER, kPerspBarsName, "Mine", "40369");
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(FirstBar(v), "Mine");
  SetDialogAnswerHook([](int, const char*, const char*) { return int(IDOK); });
  SendMessage(v->window, WM_COMMAND, 40658, 0);
  for (WFPreset* defs : {sceneDefs, userDefs}) {
    ASSERT_EQ(defs->ChildCount(), 1);
    EXPECT_STREQ(defs->Child(0)->name.Text(), "Factory");
  }
  EXPECT_EQ(FirstBar(v), "Factory");
  DropBarDefinitions(kPerspBarsName, {WFSRC_BUILTIN, WFSRC_SCENE, WFSRC_USER});
}

// The shipped bars: the paint, GeoH, smudge-relax and pin bars (the last
// three named as the GeoHTrack panel shows them) start hidden with
// their drag buttons bound; once shown, every paint writes their labels from
// the settings, and a column is wide enough for the widest label written.
class FactoryBars : public PerspBars {
 protected:
  // Copies the shipped file into the support folder under the name the view looks for. The test
  // writes no user file that would take precedence.
  void SetUp() override {
    PerspBars::SetUp();
    std::ifstream in(QM_PERSP_FACTORY_BARS);
    std::stringstream text;
    text << in.rdbuf();
    // Reading through rdbuf() leaves the state of in alone, so good() here tells whether the file
    // could be opened.
    ASSERT_TRUE(in.good() && WriteText(support + "/pertool14.xml", text.str()));
    saved = TheToolSettings;
  }
  void TearDown() override {
    TheToolSettings = saved;
    PerspBars::TearDown();
  }
  // Gives the first bar of that name, or null. It takes v->toolbars for granted, so the view must
  // have loaded its set.
  OGLMovableBar* Named(Perspect* v, const char* name) {
    for (int i = 0; i < v->toolbars->barsInOrder.Count(); ++i)
      if (v->toolbars->barsInOrder[i]->name == name) return v->toolbars->barsInOrder[i];
    return nullptr;
  }
  // Marks the whole client area for repainting, then sends WM_PAINT directly, so the painting is
  // over and the labels can be read on return.
  static void Paint(Perspect* v) {
    InvalidateRect(v->window, nullptr, FALSE);
    SendMessage(v->window, WM_PAINT, 0, 0);
  }
  // Keyed by command id, so comparisons do not depend on button order. If two buttons shared an
  // id, the later one's label would be kept.
  static std::map<int, std::string> Labels(const OGLMovableBar* bar) {
    std::map<int, std::string> out;
    for (int k = 0; k < bar->buttons.Count(); ++k) out[bar->buttons[k]->id] = bar->buttons[k]->name.Text();
    return out;
  }
  // The order matters: the expected label sets below are listed in it, and these bars must follow
  // Navigation in the same order for the show commands to reach them.
  static constexpr const char* kBars[4] = {"Paint", "GeoHTrack", "Smudge-Relax", "Pinning"};
  ToolSettings saved;
};

// The view writes its title and information text from (4, 12) down the
// top left; the shown Navigation bar keeps to the top right, clear of it,
// in a Quad pane and in a view as wide as the bar's nominal one.
TEST_F(FactoryBars, TheNavigationBarLeavesTheTitleClear) {
  const int kTextRight = 160, kTextBottom = 12 + 6 * 16;  // six lines of the info text
  for (SIZE view : {SIZE{690, 430}, SIZE{640, 480}, SIZE{1200, 700}}) {
    Perspect* v = Pane(view.cx, view.cy);
    ASSERT_NE(v, nullptr);
    OGLMovableBar* nav = Named(v, "Navigation");
    ASSERT_NE(nav, nullptr);
    RECT client;
    GetClientRect(v->window, &client);
    const RECT& r = nav->barRect;
    EXPECT_TRUE(r.left >= kTextRight || r.top >= kTextBottom)
        << view.cx << "x" << view.cy << ": bar at " << r.left << "," << r.top;
    EXPECT_LE(r.right, client.right - 4) << view.cx;
    // With the top above 20, the bar cannot meet the first check by sitting below the text, which
    // ends at 12 + 96 = 108. It has to start at x 160 or further right.
    EXPECT_LT(r.top, 20) << "still along the top";
  }
}

TEST_F(FactoryBars, ShownParameterBarsTakeTheirLabelsAtEveryPaint) {
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->glView, nullptr);
  ASSERT_EQ(FirstBar(v), "Navigation");
  EXPECT_EQ(v->toolbars->barsInOrder[0]->visible, 1);
  OGLMovableBar* bars[4];
  for (int i = 0; i < 4; ++i) {
    bars[i] = Named(v, kBars[i]);
    ASSERT_NE(bars[i], nullptr) << kBars[i];
    EXPECT_EQ(bars[i]->visible, 0) << kBars[i];
  }
  // Every drag button of the three bars runs its mode.
  for (const OGLMovableBar* bar : bars)
    for (int k = 0; k < bar->buttons.Count(); ++k) {
      const int id = bar->buttons[k]->id;
      // These ids carry the two-way settings, such as Updating or Softly, and are expected to have
      // no mode bound.
      const bool toggle = id == 40580 || id == 40581 || id == 40588 || id == 40596;
      EXPECT_EQ(bar->buttons[k]->perspectiveMode != nullptr, !toggle) << id;
    }
  // The size is shown a thousandfold with three decimals, 0.0125 as "12.500", while density and
  // sharpness appear unscaled.
  TheToolSettings.spnSize = 0.0125, TheToolSettings.spnDensity = 0.5, TheToolSettings.spnSharp = 0.25;
  TheToolSettings.fuzRad = 40, TheToolSettings.fuzStr = 55, TheToolSettings.fuzFlow = 1.5;
  TheToolSettings.softenRange = 2, TheToolSettings.relaxKernel = 9;
  TheToolSettings.airbrushThru = 1, TheToolSettings.airbrushUpdating = 0;
  TheToolSettings.smudgeSoftly = 0, TheToolSettings.lockRelaxBoundary = 1;
  for (OGLMovableBar* bar : bars)
    for (int k = 0; k < bar->buttons.Count(); ++k) bar->buttons[k]->name = "stale";
  // With the four bars still hidden, this paint must leave the "stale" marks alone; the second
  // paint, after they are shown, must replace them.
  Paint(v);
  for (const OGLMovableBar* bar : bars)
    for (const auto& [id, label] : Labels(bar)) EXPECT_EQ(label, "stale") << "hidden: " << id;
  // Shown from the view menu's toolbar list (the Navigation bar is item 0).
  for (int i = 0; i < 4; ++i) SendMessage(v->window, WM_COMMAND, 51300 + 1 + i, 0);
  for (const OGLMovableBar* bar : bars) ASSERT_EQ(bar->visible, 1) << bar->name.Text();
  Paint(v);
  const std::map<int, std::string> want[4] = {
      {{40382, "Size: 12.500"}, {40381, "Density: 0.500"}, {40383, "Sharpness: 0.250"}},
      {{40552, "Brush: 40 px"},
       {40564, "Strength: 55%"},
       {40579, "Flow: 1.500"},
       {40590, "Range:      2"},
       {40580, "Brush: Thru"},
       {40581, "Updating: Off"},
       {40561, "stale"}},  // a command, not a setting: its label stays
      {{40552, "Brush: 40 px"},
       {40564, "Strength: 55%"},
       {40593, "Kernel: 9"},
       {40588, "Softly: No"},
       {40596, "Lock Edge: Yes"}},
      {{40556, "FOV changes or not"},
       {40557, "Width changes or not"},
       {40558, "Depth changes or not"},
       {40571, "Height changes or not"},
       {40559, "(Pin mesh/cam/obj)"},
       {40560, "Jump to frame/Re-pin"},
       {40807, "Pins as lines or polys"}},
  };
  // Whole maps are compared, so a missing or extra button fails as well as a wrong label.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Labels(bars[i]), want[i]) << kBars[i];
}

TEST_F(FactoryBars, ColumnsHoldTheWidestLabels) {
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  // The Range number is right-aligned in six places: "1e-08" has five characters and gets one more
  // blank, while "0.000123457" overflows the field and makes the longest label.
  const std::map<int, std::vector<const char*>> widest = {
      {40382, {"Size: 100.000*"}},
      {40381, {"Density: -1.000*"}},
      {40383, {"Sharpness: 1.000*"}},
      {40552, {"Brush: 1000 px"}},
      {40564, {"Strength: 100%"}},
      {40579, {"Flow: 2.000"}},
      {40590, {"Range:  1e-08", "Range:  1e+08", "Range: 0.000123457"}},
      {40593, {"Kernel: 50"}},
      {40580, {"Brush: Surface"}},
      {40581, {"Updating: Off"}},
      {40588, {"Softly: Yes"}},
      {40596, {"Lock Edge: Yes"}},
      {40556, {"FOV changes or not", "FOV chgs: 179.99"}},
      {40557, {"Width changes or not"}},
      {40558, {"Depth changes or not"}},
      {40571, {"Height changes or not"}},
      {40559, {"(Pin mesh/cam/obj)", "Pin whole scene"}},
      {40560, {"Jump to frame/Re-pin", "Jump to 99999/Re-pin"}},
      {40807, {"Pins as lines or polys"}},
  };
  for (const char* name : kBars) {
    OGLMovableBar* bar = Named(v, name);
    ASSERT_NE(bar, nullptr) << name;
    // The limit is the width laid out with the shipped labels, taken before any label is changed.
    const LONG width = bar->barRect.right - bar->barRect.left;
    for (int k = 0; k < bar->buttons.Count(); ++k) {
      const auto it = widest.find(bar->buttons[k]->id);
      if (it == widest.end()) continue;
      // A copy, because the name is overwritten below. One button is varied at a time while its
      // neighbours keep their shipped labels.
      const Str before = bar->buttons[k]->name;
      for (const char* label : it->second) {
        bar->buttons[k]->name = label;
        // The bar's rectangle follows the names only when it is laid out again, so this must come
        // before the width is read.
        OGLMovableBar::Layout(bar);
        EXPECT_LE(bar->barRect.right - bar->barRect.left, width) << name << ": " << label;
      }
      // Puts the shipped label and layout back, so that a long label here cannot affect the next
      // button's measurement.
      bar->buttons[k]->name = before;
      OGLMovableBar::Layout(bar);
    }
  }
}

}  // namespace
