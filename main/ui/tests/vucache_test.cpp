// The view-state store and the life of a window's view state.
#include "ui/vucache.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/tests/vutest.h"

namespace {

using Strings = std::vector<std::string>;

// Uses the VuTest fixture unchanged. A VuState works on one preset at a time: Begin picks the
// preset and opens a unit of the store, the setters write named values into it, and End, a further
// Begin or leaving the scope closes the unit.
class VuStateTest : public VuTest {};

TEST_F(VuStateTest, AValueIsItsNameAndTypeTogether) {
  // AddState itself writes MenuID, InstanceNumber and FloatingState from its three arguments, so
  // those names come first in the list below.
  WFPreset* p = AddState(40012, 1, 0);
  VuState s;
  s.Begin("Edit", p);
  s.SetString("zoom", "near");
  s.SetDouble("zoom", 2);  // another type: a second value
  s.SetDouble("zoom", 3);  // the same type again: replaced in place
  s.SetDouble("pan", 1);
  // Names come in the order of first writing. The third "zoom" call replaced a number and so
  // neither added a name nor moved one behind "pan".
  EXPECT_EQ(Names(p),
            (Strings{"MenuID", "InstanceNumber", "FloatingState", "zoom", "zoom", "pan"}));
  Str text;
  EXPECT_TRUE(s.GetString("zoom", &text, ""));
  EXPECT_STREQ(text.Text(), "near");
  double zoom;
  EXPECT_TRUE(s.GetDouble("zoom", &zoom, 0));
  EXPECT_EQ(zoom, 3);
  int absent;
  // A failed read still writes the caller's default to the output, so absent may be read without
  // testing the result.
  EXPECT_FALSE(s.GetInt("nothing", &absent, 17));
  EXPECT_EQ(absent, 17);
}

// Integers are the nearest (ties to even); numbers that are not finite or
// do not fit read as absent.
TEST_F(VuStateTest, IntegersReadAsTheNearestOrAsAbsent) {
  const double kInf = std::numeric_limits<double>::infinity();
  // Where found is false, want is the default handed to GetInt, -1. 3e9 is finite but above
  // 2147483647, the largest int, while that number itself still fits. 2.5 and 3.5 go to their even
  // neighbours 2 and 4.
  const struct {
    double stored;
    bool found;
    int want;
  } cases[] = {{2.5, true, 2},     {3.5, true, 4},   {-2.5, true, -2},
               {7, true, 7},       {NAN, false, -1}, {kInf, false, -1},
               {-kInf, false, -1}, {3e9, false, -1}, {2147483647.0, true, 2147483647}};
  WFPreset* p = AddState(40012, 1, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    VuState s;
    s.Begin("Edit", p);
    s.SetDouble("n", c.stored);
    int got;
    EXPECT_EQ(s.GetInt("n", &got, -1), c.found);
    EXPECT_EQ(got, c.want);
    const RECT r{0, 0, 10, 10};
    s.SetRect("r", r);
    // Writes the right edge straight into the stored array, because SetRect takes a RECT of
    // integers and could not carry 2.5 or NAN.
    p->Value(s.FindOrAddValue("r", WFVT_rect))->Array()[2] = c.stored;
    RECT out;
    // Edges follow the same reading rule as GetInt: a stored 2.5 gives a right edge of 2. One edge
    // that reads as absent makes GetRect return false, and the right edge is then 3, from the
    // default {1, 2, 3, 4}.
    EXPECT_EQ(s.GetRect("r", &out, RECT{1, 2, 3, 4}), c.found);
    EXPECT_EQ(out.right, c.found ? c.want : 3);
  }
}

TEST_F(VuStateTest, EachBeginOutsideATransactionIsOneUnit) {
  WFPreset* a = AddState(40012, 1, 0);
  WFPreset* b = AddState(40012, 2, 0);
  // Taken after both AddState calls, so whatever they recorded is not counted.
  const int before = Units();
  {
    // The inner block matters: the unit opened by the last Begin is closed when s goes out of
    // scope, so the count must wait until then.
    VuState s;
    s.Begin("First", a);
    s.SetInt("x", 1);
    s.Begin("Second", b);
    s.SetInt("x", 2);
  }
  EXPECT_EQ(Units(), before + 2);
  Str label;
  // Index 0 is the most recent unit, the one of the second Begin.
  TheWFPStore->DescribeUndo(&label, 0);
  EXPECT_STREQ(label.Text(), "Second");

  TheWFPStore->Begin(WFP_BEGIN_TAG);
  {
    VuState s;
    s.Begin("Inner", a);
    // A state of -1 marks a VuState that found a transaction already open and joined it. It must
    // not close that transaction, neither at the next Begin nor at its end, since the owner still
    // has to Accept it.
    EXPECT_EQ(s.state, -1);
    s.SetInt("x", 3);
    s.Begin("Inner again", b);
    s.SetInt("x", 4);
  }
  EXPECT_EQ(Units(), before + 2);  // nothing of its own
  TheWFPStore->Accept("Outer");
  EXPECT_EQ(Units(), before + 3);
}

TEST_F(VuStateTest, WindowKindNames) {
  // The name takes part for 40319 and 40501, each with its own prefix. Other known ids give a
  // fixed title, with an empty name treated like a null one, and an id without a title becomes
  // "MenuID" and its number.
  const struct {
    int menuId;
    const char* name;
    const char* want;
  } cases[] = {{40319, "Tracking", "Scriptbar: Tracking"},
               {40501, "Export", "Script: Export"},
               {40012, "", "3-D Viewport"},
               {40012, nullptr, "3-D Viewport"},
               {40079, nullptr, "Content View"},
               {12345, nullptr, "MenuID12345"},
               {40002, nullptr, "Main User Interface"}};
  for (const auto& c : cases) {
    Str out;
    VuCache::WindowKindName(c.menuId, c.name, &out);
    EXPECT_STREQ(out.Text(), c.want);
  }
  EXPECT_TRUE(IsPlacementValueName("SecondaryName"));
  // The saved rectangle is stored under "placement" in small letters; the capitalised spelling is
  // not a placement name.
  EXPECT_FALSE(IsPlacementValueName("Placement"));
  EXPECT_FALSE(IsPlacementValueName("zoom"));
}

TEST_F(VuStateTest, ScratchEntriesRoundTripAndRestoreStopsAtAGap) {
  QilI scene(0), fresh(0);
  NewScene(&scene);
  NewScene(&fresh);
  // Serves as the number of tables. There must be at least one, because the records below refer to
  // table 0.
  const int tables = scene.GetSafeCount(-1);
  ASSERT_GT(tables, 0);
  scene.SetScratchInt(0x120, 5, 0);
  scene.SetScratchInt(0x121, 6, 0);  // another kind
  WFPreset* p = AddState(40268, 0, 0);
  VuState s;
  s.Begin("Save", p);
  // The fourth argument is the number of the first record to write and the result is the next free
  // number: starting at 0, one entry matches and 1 comes back.
  EXPECT_EQ(s.SaveScratch(&scene, 0x120, 0, 0, nullptr), 1);
  // The third argument names bits to ignore in the kind. Without bit 0, 0x121 equals 0x120, so two
  // entries match and are written as scratch1 and scratch2, which makes the result 3.
  EXPECT_EQ(s.SaveScratch(&scene, 0x120, 0x1, 1, nullptr), 3);  // both, less bit 0
  Str text;
  s.GetString("scratch0", &text, "");
  // The first field is the table and the last two are kind and value. The kind is written in
  // hexadecimal without a prefix: 0x120 appears as 120.
  EXPECT_STREQ(text.Text(), "0,-1,-1,-1,120,5");

  // Closes the "Save" unit first; a VuState begun while it is open would join it instead of having
  // a unit of its own.
  s.End();
  VuState r;
  r.Begin("Restore", AddState(40268, 1, 0));
  r.SetString("scratch0", "0,-1,-1,-1,77,1");
  char beyond[64];
  // Tables count from 0, so the count used as an index names the one just past the last.
  std::snprintf(beyond, sizeof beyond, "%d,-1,-1,-1,78,2", tables);  // no such table: skipped
  r.SetString("scratch1", beyond);
  r.SetString("scratch2", "not a record");
  r.SetString("scratch3", "0,-1,-1,-1,79,3");
  r.SetString("scratch5", "0,-1,-1,-1,80,4");  // after the gap at 4: never read
  // A record that cannot be used is passed over and reading goes on, which is how scratch3 is
  // still reached after two bad ones. A missing number ends the loop, so records have to be
  // numbered without gaps.
  r.RestoreScratch(&fresh);
  EXPECT_EQ(fresh.GetScratchInt(0x77, 0), 1);
  EXPECT_EQ(fresh.GetScratchInt(0x79, 0), 3);
  EXPECT_EQ(fresh.FindScratch(0x80, 0), nullptr);
}

// ---- window life ----

class VuWindowTest : public VuTest {};

TEST_F(VuWindowTest, TheFirstOpeningMakesExactlyFourValues) {
  HWND w = Window();
  // Another kind's view state already stands at index 0, so the new one is expected at index 1.
  AddState(40012, 1, 0);
  {
    VuState s;
    ASSERT_TRUE(VuCache::OpenWindowState(&TheVuCache, &s, 40293, 0, 1, w));
  }
  WFPreset* holder = Holder();
  ASSERT_EQ(holder->ChildCount(), 2);
  WFPreset* p = holder->Child(1);
  EXPECT_EQ(Names(p), (Strings{"MenuID", "InstanceNumber", "HWND", "FloatingState"}));
  EXPECT_STREQ(p->name.Text(), "Time Bar");
  EXPECT_STREQ(p->type.Text(), "Viewport Setting");
  // The floating argument 1 is stored as 2, and 0 is stored as 0. The value 1 is what closing a
  // window writes, so the stored number is not the argument itself.
  EXPECT_EQ(IntOf(p, "FloatingState"), 2);
  EXPECT_EQ(VuCache::FindWindowState(holder, w), 1);

  HWND other = Window();
  {
    VuState s;
    // Same kind and instance with another window: the existing view state is taken over. Its HWND
    // is replaced rather than a child added, so the first window no longer leads to any view
    // state.
    ASSERT_TRUE(VuCache::OpenWindowState(&TheVuCache, &s, 40293, 0, 0, other));
  }
  EXPECT_EQ(holder->ChildCount(), 2);
  EXPECT_EQ(Names(p), (Strings{"MenuID", "InstanceNumber", "HWND", "FloatingState"}));
  EXPECT_EQ(IntOf(p, "FloatingState"), 0);
  EXPECT_EQ(VuCache::FindWindowState(holder, other), 1);
  EXPECT_EQ(VuCache::GetInstanceNumber(other), 0);
  EXPECT_EQ(VuCache::FindWindowState(holder, w), -1);

  DestroyWindow(other);
  EXPECT_EQ(VuCache::FindWindowState(holder, other), -1);  // a destroyed window names nothing
  // CloseWindowState was not called here, yet the kind no longer counts as open once its window is
  // destroyed.
  EXPECT_FALSE(VuCache::IsWindowKindOpen(nullptr, 40293, 0));
}

TEST_F(VuWindowTest, NamedKindsAreFoundByTheirName) {
  HWND w = Window();
  {
    VuState s;
    // A kind opened by name gets instance number -1 and keeps its name in SecondaryName. Later
    // lookups must pass both -1 and the same name.
    ASSERT_TRUE(VuCache::OpenNamedWindowState(&TheVuCache, &s, "Tracking", 40319, 1, w));
  }
  WFPreset* p = Holder()->Child(0);
  EXPECT_EQ(Names(p),
            (Strings{"MenuID", "SecondaryName", "InstanceNumber", "HWND", "FloatingState"}));
  EXPECT_STREQ(p->name.Text(), "Scriptbar: Tracking");
  EXPECT_EQ(IntOf(p, "InstanceNumber"), -1);
  EXPECT_TRUE(VuCache::IsWindowKindOpen("Tracking", 40319, -1));
  // The whole name has to match; sharing the beginning "Tracking" is not enough.
  EXPECT_FALSE(VuCache::IsWindowKindOpen("Tracking 2", 40319, -1));
  VuState e;
  EXPECT_FALSE(VuCache::ExamineWindowState(&TheVuCache, &e, 40319, -1, "Other"));
  EXPECT_EQ(Holder()->ChildCount(), 1);  // examining creates nothing
}

TEST_F(VuWindowTest, FloatingPlacementsAreFittedToTheWorkArea) {
  // The work area is {0, 25, 1920, 1075}. A rectangle that fits is moved with its size kept:
  // {1800, 200, 2100, 400} is 300 wide, so its left edge becomes 1920 - 300 = 1620. One larger
  // than the area is cut down to it. A width of zero stays as it is, but a negative width makes
  // the stored value disappear.
  const struct {
    const char* name;
    RECT stored;
    bool kept;
    RECT want;
  } cases[] = {
      {"too large", {100, 100, 3100, 2100}, true, {0, 25, 1920, 1075}},
      {"narrow, as a one-button bar", {100, 100, 140, 400}, true, {100, 100, 140, 400}},
      {"negative width", {300, 100, 200, 400}, false, {}},
      {"beyond the right edge", {1800, 200, 2100, 400}, true, {1620, 200, 1920, 400}},
      {"above the work area", {10, 0, 310, 200}, true, {10, 25, 310, 225}},
      {"no width", {400, 300, 400, 500}, true, {400, 300, 400, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddState(40611, 0, 1, &c.stored);
    HWND w = Window();
    {
      VuState s;
      // Opening is what fits the placement, and the result goes back into the preset, where RectOf
      // reads it.
      VuCache::OpenWindowState(&TheVuCache, &s, 40611, 0, 1, w);
    }
    bool found;
    const RECT got = RectOf(VuCache::FindStateByMenuID(40611), "placement", &found);
    EXPECT_EQ(found, c.kept);
    if (c.kept) { EXPECT_EQ(got, c.want); }
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    // Removes this case's view state, the holder's one child, so that the next lookup of 40611
    // finds the preset of its own case.
    Holder()->DeleteChild(0);
    TheWFPStore->Accept("Next case");
  }
}

// A window that writes "zoom" 3 whenever it is asked to save.
bool SavesZoom(HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
  if (msg != WMU_SAVEVIEWSTATE) return false;
  VuState s;
  // SaveWindowState comes first and writes the placement values, so "zoom" ends up behind them in
  // the preset. It returns false for a window without a view state, and then nothing may be
  // written.
  if (VuCache::SaveWindowState(&TheVuCache, &s, hwnd)) s.SetInt("zoom", 3);
  *result = 0;
  return true;
}

TEST_F(VuWindowTest, SavingKeepsPlacementValuesAndClosingRecordsTheClose) {
  HWND w = Window(200, 150, 400, 300);
  ShowWindow(w, SW_SHOW);
  Pump(20);
  {
    VuState s;
    VuCache::OpenWindowState(&TheVuCache, &s, 40611, 0, 1, w);
    s.SetInt("old_setting", 1);
    s.SetInt("PrimaryPanel", 4);
  }
  Override() = SavesZoom;
  VuCache::SaveAllWindowStates(&TheVuCache);
  WFPreset* p = VuCache::FindStateByMenuID(40611);
  // "old_setting" is gone, while "PrimaryPanel" counts as a placement value and keeps its
  // position. The four values from "placement" to "dpi" are added by the save, and the window's
  // own "zoom" follows.
  EXPECT_EQ(Names(p), (Strings{"MenuID", "InstanceNumber", "HWND", "FloatingState", "PrimaryPanel",
                               "placement", "monitor", "usable", "dpi", "zoom"}));
  RECT frame;
  GetWindowRect(w, &frame);
  EXPECT_EQ(RectOf(p, "placement"), frame);
  EXPECT_EQ(RectOf(p, "monitor"), (RECT{0, 0, 1920, 1080}));
  EXPECT_EQ(RectOf(p, "usable"), (RECT{0, 25, 1920, 1075}));
  VuState dpi;
  dpi.Attach(p);
  double value;
  dpi.GetDouble("dpi", &value, 0);
  EXPECT_EQ(value, 96 * GetWindowBackingScale(w));  // 96 unless GDK_SCALE=2

  // An empty step separates the save above from the close below, and the count is read after it,
  // so the difference belongs to the close alone.
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPStore->Accept("mark");
  const int before = Units();
  VuCache::CloseWindowState(&TheVuCache, w);
  EXPECT_EQ(Units(), before + 1);  // the window's save joined the close
  EXPECT_EQ(IntOf(p, "FloatingState"), 1);
  EXPECT_EQ(IntOf(p, "zoom"), 3);
  // Starts as the live window, so a null afterwards proves that GetHwnd wrote it and that the
  // close cleared the stored handle.
  HWND h = w;
  VuState s;
  s.Attach(p);
  s.GetHwnd(&h);
  EXPECT_EQ(h, nullptr);
  // A window without a view state: nothing happens.
  VuState none;
  EXPECT_FALSE(VuCache::SaveWindowState(&TheVuCache, &none, w));
  EXPECT_FALSE(VuCache::UpdateWindowState(&TheVuCache, &none, w));
}

// ---- launching ----

struct Launched {
  // Names passed to the script bar opener, in call order.
  std::vector<std::string> scriptBars;
  // Low words of the WM_COMMAND messages that reached the main window, in order of arrival.
  std::vector<int> commands;
};
// Global because the opener lambda that fills it has no captures; SetUp empties it for each test.
Launched gLaunched;

// Records the two ways in which LaunchFloatingWindows reopens windows: through an installed opener
// for script bars and through WM_COMMAND sent to the main window. Neither opens a real window
// here, so the view states show what the launch itself did to them.
class VuLaunchTest : public VuTest {
 protected:
  void SetUp() override {
    VuTest::SetUp();
    gLaunched = {};
    main = Window(0, 25, 800, 600);
    scene.mainWindow = main;
    VuOpeners o;
    o.openScriptBar = [](QilI*, const char* name) {
      gLaunched.scriptBars.push_back(name);
      // A result of -1 says that the script bar no longer exists, and the launch then deletes its
      // view state. Results of 0 and 1 leave it in place.
      return std::strcmp(name, "Gone") == 0 ? -1 : 1;
    };
    InstallVuOpeners(o);
    Override() = [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
      // Messages of other windows and other kinds are declined, so they are not counted as
      // launches.
      if (hwnd != main || msg != WM_COMMAND) return false;
      gLaunched.commands.push_back(LOWORD(wParam));
      *result = 0;
      return true;
    };
  }
  void TearDown() override {
    scene.mainWindow = nullptr;
    VuTest::TearDown();
  }
  static void AddScriptBar(const char* name) {
    // Instance -1 is the one used for named kinds, and 2 marks the window as open and floating,
    // which makes the launch try it.
    WFPreset* p = AddState(40319, -1, 2);
    VuState s;
    s.Begin("Name", p);
    s.SetString("SecondaryName", name);
  }
  QilI scene{0};
  HWND main = nullptr;
};

TEST_F(VuLaunchTest, AScriptBarThatIsGoneLosesItsViewStateAlone) {
  AddScriptBar("Keep");
  AddScriptBar("Gone");
  AddScriptBar("Also");
  VuCache::LaunchFloatingWindows(&TheVuCache, &scene);
  // "Also" follows the entry deleted during the walk and must still be visited; stepping on by
  // index after the deletion would miss it.
  EXPECT_EQ(gLaunched.scriptBars, (Strings{"Keep", "Gone", "Also"}));
  WFPreset* holder = Holder();
  ASSERT_EQ(holder->ChildCount(), 2);
  Str name;
  VuState s;
  s.Attach(holder->Child(1));
  s.GetString("SecondaryName", &name, "");
  EXPECT_STREQ(name.Text(), "Also");
  // The stored 2 has become 1: the launch marks the view state closed, and it is the opening of a
  // window that sets 2 again. The opener here opens none.
  EXPECT_EQ(IntOf(holder->Child(0), "FloatingState"), 1);  // nothing opened it again
}

TEST_F(VuLaunchTest, OnlyTheTableKindsAreOpenedAndOpenWindowsAreLeftAlone) {
  AddState(40611, 0, 2);  // Coordinates View: opened by its command
  AddState(40001, 0, 2);  // a command id outside the table: never sent
  AddState(52000, 0, 2);  // an exporter's id: never sent
  AddState(40612, 0, 1);  // closed: stays closed
  HWND open = Window();
  {
    VuState s;
    VuCache::OpenWindowState(&TheVuCache, &s, 40585, 0, 1, open);  // open already
  }
  VuCache::LaunchFloatingWindows(&TheVuCache, &scene);
  EXPECT_EQ(gLaunched.commands, (std::vector<int>{40611}));
  // No command was sent for this id, yet its state went from 2 to 1 like that of the others being
  // launched.
  EXPECT_EQ(IntOf(VuCache::FindStateByMenuID(40001), "FloatingState"), 1);
  EXPECT_EQ(IntOf(VuCache::FindStateByMenuID(40585), "FloatingState"), 2);
}

TEST_F(VuLaunchTest, TheMainWindowTakesItsPlacement) {
  // The first frame lies close to the work area and is widened to exactly that area. The last one
  // is 200 - 100 = 100 wide and is ignored, so the window keeps the frame set at the start of the
  // case: top 25 plus height 600 gives bottom 625.
  const struct {
    const char* name;
    RECT stored;
    RECT want;
  } cases[] = {
      {"nearly the work area", {10, 30, 1910, 1030}, {0, 25, 1920, 1075}},
      {"a smaller frame", {100, 100, 900, 700}, {100, 100, 900, 700}},
      {"too small to apply", {100, 100, 200, 700}, {0, 25, 800, 625}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the window back to a known frame, since the previous case may have moved it.
    MoveWindow(main, 0, 25, 800, 600, TRUE);
    WFPreset* p = AddState(40002, 0, 0, &c.stored);
    VuCache::LaunchFloatingWindows(&TheVuCache, &scene);
    RECT got;
    GetWindowRect(main, &got);
    EXPECT_EQ(got, c.want);
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    Holder()->DeleteChild(Holder()->IndexOfChild(p));
    TheWFPStore->Accept("Next case");
  }
}

// What the openers were asked to open, oldest first.
struct OpenCall {
  std::string what;  // "advanced features", "script bar", "assistant"
  std::string name;  // the script bar's or script's name
};
// One list for all the openers, so the order between different kinds of call can be checked as
// well.
std::vector<OpenCall>& OpenCalls() {
  static std::vector<OpenCall> calls;
  return calls;
}

TEST_F(VuLaunchTest, TheOpenersAreCalledAndTheViewStatesKept) {
  VuOpeners o;
  o.openAdvancedFeatures = [](QilI*) { OpenCalls().push_back({"advanced features", ""}); };
  o.openScriptBar = [](QilI*, const char* name) {
    // A null name is turned into an empty one, because a std::string must not be built from a null
    // pointer.
    OpenCalls().push_back({"script bar", name ? name : ""});
    return 0;
  };
  o.openToolScript = [](QilI*, const char* name) {
    OpenCalls().push_back({"tool script", name ? name : ""});
    return 0;
  };
  o.openAssistant = [](QilI*) { OpenCalls().push_back({"assistant", ""}); };
  // Takes the place of the opener installed by SetUp, so gLaunched.scriptBars is not filled in
  // this test.
  InstallVuOpeners(o);
  OpenCalls().clear();
  AddState(1238, 0, 2);
  AddScriptBar("Bar");
  WFPreset* assistant = AddState(40526, 0, 2);
  AddState(40526, 1, 2);  // its "windowstate" is not 0: not started
  {
    VuState s;
    s.Begin("Assistant", assistant);
    s.SetInt("windowstate", 0);
  }
  VuCache::LaunchFloatingWindows(&TheVuCache, &scene);
  ASSERT_EQ(OpenCalls().size(), 3u);
  EXPECT_EQ(OpenCalls()[0].what, "advanced features");
  EXPECT_EQ(OpenCalls()[1].name, "Bar");
  EXPECT_EQ(OpenCalls()[2].what, "assistant");
  // Four view states but three calls: the skipped assistant keeps its view state too, and an
  // opener result of 0 does not delete the script bar's.
  EXPECT_EQ(Holder()->ChildCount(), 4);
  EXPECT_TRUE(gLaunched.commands.empty());
}

TEST_F(VuLaunchTest, ClosingAllFloatingWindowsRecordsThemClosed) {
  // Anything but the 0 set further down, with which the call below would do nothing.
  SetPref(332, 3);
  HWND floating = Window();
  HWND docked = Window();
  {
    VuState s;
    VuCache::OpenWindowState(&TheVuCache, &s, 40611, 0, 1, floating);
    VuCache::OpenWindowState(&TheVuCache, &s, 40012, 1, 0, docked);
    VuCache::OpenWindowState(&TheVuCache, &s, 40002, 0, 1, main);
  }
  Override() = [](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    // The window records its own close while it is being destroyed. Returning false afterwards
    // lets the destruction take its normal course.
    if (msg == WM_DESTROY) VuCache::CloseWindowState(&TheVuCache, hwnd);
    return false;
  };
  // Three outcomes: the floating window is destroyed, the docked one lives on but loses its link
  // to its view state, and the main window keeps both although it was opened as floating too.
  VuCache::CloseAllFloatingWindows(&TheVuCache, &scene);
  EXPECT_FALSE(IsWindow(floating));
  EXPECT_TRUE(IsWindow(docked));
  EXPECT_TRUE(IsWindow(main));
  EXPECT_EQ(IntOf(VuCache::FindStateByMenuID(40611), "FloatingState"), 1);
  EXPECT_EQ(VuCache::FindWindowState(Holder(), docked), -1);  // detached from its view state
  EXPECT_GE(VuCache::FindWindowState(Holder(), main), 0);

  SetPref(332, 0);  // "Never load": nothing is touched
  HWND again = Window();
  {
    VuState s;
    VuCache::OpenWindowState(&TheVuCache, &s, 40611, 0, 1, again);
  }
  VuCache::CloseAllFloatingWindows(&TheVuCache, &scene);
  EXPECT_TRUE(IsWindow(again));
  EXPECT_GE(VuCache::FindWindowState(Holder(), again), 0);
}

}  // namespace
