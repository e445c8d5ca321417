// The graph editor's commands under the test display: sort orders, tools
// and their right-click meanings, the number zone, exactify, node commands,
// undo labels of the key tools, an unknown command, the button strips with
// their tips and states, and the ticks of the right-click menus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "graph/chanroot.h"
#include "graph/chantracker.h"
#include "graph/editor/gredit.h"
#include "graph/tests/greditfixture.h"
#include "platform/dlghook.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "scene/sceneaxs.h"
#include "testing/keymaptest.h"
#include "ui/uieventnotes.h"

namespace {

// Opens view 0 on the base fixture's scene and sends it menu commands the way a menu or strip
// button would. The tests then read the outcome from the editor's fields, from the scene and from
// the label of the newest undo step. The helpers wrap their own scene changes in steps with "Test
// ..." labels, so a label left by a command can be told from one left by the setup.
class GreditCommandTest : public GreditWindowTest {
 protected:
  void SetUp() override {
    GreditWindowTest::SetUp();
    scene.mondoDepth--;  // the commands' undo steps are recorded
    e = Open(0);
    ASSERT_NE(e, nullptr);
  }
  void TearDown() override {
    // Cleared here and not in the test that sets it, because a failed ASSERT leaves a test early
    // while TearDown still runs.
    SetDialogAnswerHook(nullptr);
    // Gives back the level SetUp took. The base TearDown lowers the depth once itself, so without
    // this line the count would end one too low.
    scene.mondoDepth++;
    GreditWindowTest::TearDown();
  }
  // The id travels in the low word of wParam and `right` in the high word, where 1 stands for a
  // click with the right button. SendMessage returns only after the window has handled the
  // command, so a test can check its effect on the next line.
  LRESULT Command(int id, int right = 0) {
    return SendMessage(e->hwnd, WM_COMMAND, MAKEWPARAM(id, right), 0);
  }
  std::string LastUndo() {
    Str s;
    scene.DescribeUndo(&s, 0);
    return s.Text();
  }
  // Adds an unselected tracker to the camera in a step of its own. That step becomes the newest
  // one, so LastUndo() gives "Test tracker" until something else is accepted.
  int Tracker() {
    scene.Begin(QM_BEGIN_TAG);
    const int t = scene.CreateTracker(cam.row);
    scene.SetSelected(t, 0);
    scene.Accept("Test tracker");
    return t;
  }
  // A tracker key selection on "U. Size" (channel 1) at the frames.
  void SelectSizeKeys(int t, std::initializer_list<int> frames) {
    // The header carries the tracker in its second place and the channel in its last. The
    // selection is accepted as its own step, so the label of a command sent afterwards is not
    // mixed up with it.
    scene.Begin(QM_BEGIN_TAG);
    Tab<int> f;
    for (int i : frames) f.Add(i);
    scene.ChangeKeySelection(KeySelectionHeader{{A_TRACKER, t, -1, 255, 1}}, f, true);
    scene.Accept("Test selection");
  }
  Gredit* e = nullptr;
};

// The rows run one after another on the same window with nothing reset between them, so each
// expected order depends on the row before. The first 40059 finds order 0 and sets 2, the second
// finds 2 and goes back to 0. A row added in the middle changes what the later ones must expect.
TEST_F(GreditCommandTest, SortCommandsAndTheSortButton) {
  struct Step {
    int id, right;
    int editor, scene;  // the orders after the command
  } const steps[] = {
      {40249, 0, 0, 0},  // by time
      {40059, 0, 2, 2},  // alphabetic
      {40059, 0, 0, 0},  // alphabetic again: back to time
      {40432, 0, 1, 1},  // lifetime
      {40432, 0, 1, 1},  // lifetime twice stays
      {40143, 0, 3, 3},  // error
      {40143, 0, 0, 0},
      // The button cycles time, lifetime, alphabetic, error and leaves the
      // scene's order alone; the right button goes backwards.
      {40287, 0, 1, 0},
      {40287, 0, 2, 0},
      {40287, 0, 3, 0},
      {40287, 0, 0, 0},
      {40287, 1, 3, 0},
      {40287, 1, 2, 0},
  };
  for (const Step& s : steps) {
    Command(s.id, s.right);
    EXPECT_EQ(e->sortMode, s.editor) << s.id << " right " << s.right;
    EXPECT_EQ(scene.trackerSortMode, s.scene) << s.id << " right " << s.right;
  }
  // The last row left the editor at order 2, so one more left click brings it to 3, the value the
  // button's state must show after the sync.
  Command(40287);
  ASSERT_NE(e->StripButtonOf(40287), nullptr);
  e->SyncToolbars();
  EXPECT_EQ(e->StripButtonOf(40287)->state, 3) << "the button's picture follows the order";
}

TEST_F(GreditCommandTest, ToolsAndTheirRightClicks) {
  const int a = Tracker(), b = Tracker();
  struct Case {
    int graff, id, right;
    int canvasMode, yardMode;
    bool selectsAll;
  } const cases[] = {
      {1, 40253, 0, 0, 10, false}, {1, 40254, 0, 1, 10, false}, {1, 40290, 0, 7, 10, false},
      {1, 40258, 0, 5, 10, false}, {1, 40259, 0, 6, 10, false},
      // Right clicks on Isolate and Deglitch select every tracker and keep
      // the tool.
      {1, 40258, 1, 1, 10, true},  {1, 40290, 1, 1, 10, true},
      // Tracks mode: its four tools; the graphs-only ones only redraw.
      {0, 40255, 0, 1, 11, false}, {0, 40257, 0, 1, 13, false}, {0, 40254, 0, 1, 10, false},
      {0, 40258, 1, 1, 10, false}, {0, 40259, 0, 1, 10, false},
  };
  // Every row starts again from canvas tool 1, yard tool 10 and two unselected trackers, so the
  // rows can be reordered freely. A row that expects 1 and 10 therefore shows only that the
  // command left both tools as they were.
  for (const Case& c : cases) {
    e->graff = c.graff;
    e->canvasMode = 1;
    e->yardMode = 10;
    scene.Begin(QM_BEGIN_TAG);
    scene.SetSelected(a, 0);
    scene.SetSelected(b, 0);
    scene.Accept("Test deselect");
    Command(c.id, c.right);
    SCOPED_TRACE(testing::Message() << c.id << " graff " << c.graff << " right " << c.right);
    EXPECT_EQ(e->canvasMode, c.canvasMode);
    EXPECT_EQ(e->yardMode, c.yardMode);
    // True only when both trackers are selected. A row with selectsAll false would still pass if
    // just one of them were.
    EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::Selected) && scene.GetInt(A_TRACKER, b, TrkF::Selected),
              c.selectsAll);
    if (c.selectsAll) {
      EXPECT_EQ(LastUndo(), "Select All");
    }
  }
  // A right click on Zoom resets every channel zoom and fits the time axis.
  e->graff = 1;
  // Each value is first moved away from its reset state, or the checks below would hold without
  // the command. The divisor 100 is the length of the fixture's shot, frames 0 to 99.
  e->chanScale[3] = 4;
  e->SetOffset(2, 0.5);
  e->pixPerFrame = 55;
  e->timeOffset = 300;
  Command(40259, 1);
  EXPECT_EQ(e->canvasMode, 1);
  EXPECT_EQ(e->chanScale[3], 1.0);
  EXPECT_EQ(e->PanOffset(2), 0.0);
  EXPECT_DOUBLE_EQ(e->pixPerFrame, e->CanvasWidth() / 100);
  EXPECT_EQ(e->timeOffset, 0);
}

// The gutter moves by the zone's width plus 6, here 80 + 6 = 86. Setting the flag by hand leaves
// the gutter where it is, so both passes start from the same position. With a gutter at 300, the
// pass that starts with the zone on goes to 214 and back to 300, the other to 386 and back to 300.
TEST_F(GreditCommandTest, TheNumberZoneOnThenOffRestoresTheGutter) {
  e->numZoneWid = 80;
  const int gutter = e->gutterX;
  for (int on : {1, 0}) {
    e->showNumberZone = on;
    Command(40600);
    EXPECT_EQ(e->gutterX, on ? gutter - 86 : gutter + 86);
    Command(40600);
    EXPECT_EQ(e->gutterX, gutter);
    EXPECT_EQ(e->showNumberZone, on);
  }
}

// The last message RecordAlert answered, and how many it has answered since the record was reset.
// The count tells a repeated message from one that was never shown.
struct Alert {
  std::string caption, text;
  int count = 0;
};
// A function's static object, because the hook is a plain function without room for state of its
// own. It outlives a test, so a test that counts alerts has to reset it first.
Alert& LastAlert() {
  static Alert a;
  return a;
}
// Records and answers only id -1. Other ids get kNoAnswer and are not counted. The null checks are
// needed because a std::string must not be assigned a null pointer.
int RecordAlert(int id, const char* caption, const char* text) {
  if (id != -1) return kNoAnswer;
  Alert& a = LastAlert();
  a.caption = caption ? caption : "";
  a.text = text ? text : "";
  ++a.count;
  return IDOK;
}

TEST_F(GreditCommandTest, ExactifyWithoutTrackersCancelsAndSays) {
  LastAlert() = Alert{};
  SetDialogAnswerHook(RecordAlert);
  const int t = Tracker();  // an undo step before, so a cancelled one shows
  const std::string before = LastUndo();
  ASSERT_EQ(before, "Test tracker");
  Command(40291);
  EXPECT_EQ(LastAlert().count, 1);
  EXPECT_EQ(LastAlert().caption, "Quillmere Exactify");
  EXPECT_EQ(LastAlert().text, "Can only exactify trackers, no action taken.");
  // The label is still the one from before the command, so the cancelled step left nothing on the
  // undo list.
  EXPECT_EQ(LastUndo(), before);
  // With a tracker key selected it runs (the unsolved tracker keeps its
  // keys, so the step holds no change) and says nothing.
  SelectSizeKeys(t, {4});
  Command(40291);
  EXPECT_EQ(LastAlert().count, 1) << "no message when it exactified";
}

// The rows build on each other: the fourth can delete whole keys only because the third left one
// at frame 4. The selection is on channel 1 while the types are read on channel 2, which is how
// deleting a single component shows up as a key of type 0 still being there.
TEST_F(GreditCommandTest, KeyToolsRunInsideTheirUndoSteps) {
  const int t = Tracker();
  scene.Begin(QM_BEGIN_TAG);
  scene.SetSizeWHKey(t, 4, 0.01, 0.02);
  scene.SetSizeWHKey(t, 6, 0.01, 0.02);
  scene.Accept("Test keys");
  // Made after the keys are set, since a tracker node reads its tracker when it is made.
  ChannelTracker node(e, t, cam.row);
  const int typeAt6 = node.GetKeyType(2, 6);
  // Makes sure there is a key at frame 6. Otherwise the last check could compare -1 with -1 and
  // prove nothing.
  ASSERT_GE(typeAt6, 0);
  struct Case {
    int id;
    const char* label;
    int typeAt4;  // the key type at frame 4 after the command, -1 no key
    int selected;  // saved selections left
  } const cases[] = {
      {40251, "Set linear keys", 1, 1},
      {40252, "Set smooth keys", 0, 1},
      {40250, "Delete selected keys", 0, 0},  // the selected component: V. Size keeps its key
      {40272, "Delete selected keys", -1, 0},  // whole keys
  };
  for (const Case& c : cases) {
    // Selected again for every row, because the two delete commands leave no saved selection
    // behind.
    SelectSizeKeys(t, {4});
    Command(c.id);
    EXPECT_EQ(node.GetKeyType(2, 4), c.typeAt4) << c.id;
    EXPECT_EQ(scene.GetSafeCount(A_SCENE, ScnF::KeySelections), c.selected) << c.id;
    EXPECT_EQ(LastUndo(), c.label) << c.id;
  }
  EXPECT_EQ(node.GetKeyType(2, 6), typeAt6) << "an unselected key stays";
}

// Stepping wraps at both ends. In the order b, c, a the walk starts at c, goes on to a, wraps
// forward to b, and the step back from b wraps to a. Creation order a, b, c would give a first as
// well, but only by wrapping, and the step back from b then tells nothing new, so the errors must
// stay distinct for the order to be defined.
TEST_F(GreditCommandTest, NextAndPreviousTrackerStepInTheEditorsSortOrder) {
  const int a = Tracker(), b = Tracker(), c = Tracker();
  scene.Begin(QM_BEGIN_TAG);
  const double errors[3] = {1, 3, 2};  // by error, largest first: b, c, a
  const int rows[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) scene.SetDouble(errors[i], A_TRACKER, rows[i], TrkF::Error);
  scene.DeselectAll();
  scene.SetSelected(c, 1);
  scene.Accept("Test errors");
  e->sortMode = 3;
  const struct {
    int id, selected;
    const char* label;
  } steps[] = {{40332, a, "Next Tracker"}, {40332, b, "Next Tracker"}, {40333, a, "Prior Tracker"}};
  for (const auto& step : steps) {
    Command(step.id);
    ASSERT_EQ(scene.SelectedCount(), 1) << step.id;
    EXPECT_EQ(scene.GetSelected(0), step.selected) << step.id;
    EXPECT_EQ(LastUndo(), step.label) << step.id;
  }
}

// The key selection belongs to the tracker that stays, yet the count must fall to 0. This shows
// that the command drops all saved key selections and not just those of the tracker it deletes.
TEST_F(GreditCommandTest, DeletingTheSelectedTrackersDropsTheSavedKeySelections) {
  const int keep = Tracker(), gone = Tracker();
  scene.Begin(QM_BEGIN_TAG);
  scene.SetSelected(gone, 1);
  scene.Accept("Test select");
  SelectSizeKeys(keep, {3, 4});
  Command(40331);
  EXPECT_EQ(LastUndo(), "Delete Trackers");
  EXPECT_EQ(scene.GetSafeCount(A_SCENE, ScnF::KeySelections), 0);
  EXPECT_EQ(scene.GetSafeCount(A_OBJ, cam.row, ObjF::Trackers), 1);
}

TEST_F(GreditCommandTest, SettingsCommandsAndModes) {
  struct Case {
    int id, right;
    int Gredit::*field;
    int before, after;
  } const cases[] = {
      {40281, 0, &Gredit::squish, 0, 1},       {40281, 0, &Gredit::squish, 1, 2},
      {40281, 0, &Gredit::squish, 2, 0},       {40281, 1, &Gredit::squish, 0, 2},
      {40281, 1, &Gredit::squish, 2, 1},       {40324, 0, &Gredit::squish, 0, 1},
      {40322, 0, &Gredit::squish, 0, 2},       {40323, 0, &Gredit::squish, 2, 0},
      {40282, 0, &Gredit::colorBkg, 1, 0},     {40266, 0, &Gredit::snapGrid, 1, 0},
      {40265, 0, &Gredit::timeLock, 0, 1},     {40267, 0, &Gredit::showSelectedNodes, 1, 0},
      {40704, 0, &Gredit::timerangeMode, 1, 0}, {40705, 0, &Gredit::timerangeMode, 0, 1},
      {40274, 0, &Gredit::graff, 1, 0},        {40274, 0, &Gredit::graff, 0, 1},
      {40286, 0, &Gredit::graff, 1, 0},        {40285, 0, &Gredit::graff, 0, 1},
  };
  // The member pointer lets one table cover different fields. Each starting value is written
  // straight into the editor, so no row depends on an earlier one. For squish, left clicks go 0,
  // 1, 2, 0 and right clicks the other way, 0 to 2 and 2 to 1.
  for (const Case& c : cases) {
    e->*c.field = c.before;
    Command(c.id, c.right);
    EXPECT_EQ(e->*c.field, c.after) << c.id << " from " << c.before << " right " << c.right;
  }
  e->graff = 1;
  Command(40286);
  EXPECT_EQ(e->strips[1].buttons.size(), 4u) << "tracks mode has four tools";
  Command(40285);
  EXPECT_EQ(e->strips[1].buttons.size(), 8u);
  // Menu ghosts are a preference, kept in its own undo step.
  const int ghosts = e->menuGhosts;
  Command(40280);
  EXPECT_EQ(e->menuGhosts, !ghosts);
  EXPECT_EQ(TheWFPrefs->GetInt(52), !ghosts);
  // The second toggle also puts the preference back, as TheWFPrefs is shared with the tests that
  // run later.
  Command(40280);
  EXPECT_EQ(TheWFPrefs->GetInt(52), ghosts);
}

TEST_F(GreditCommandTest, NodeCommandsActOnTheLineUnderTheMenu) {
  // The root's first child is on row 1 (y 18 .. 35).
  e->yOffset = 0;
  // The caller owns the tree GetRoot returns. The test deletes it before each command and fetches
  // a new one afterwards, so what it reads is the exposure that outlasts a tree and not the state
  // of old nodes.
  ChannelRoot* root = e->GetRoot();
  ASSERT_GT(root->NChild(), 0);
  ChannelNode* first = root->Child(0);
  ASSERT_NE(first, nullptr);
  Str name;
  first->GetName(&name);
  delete root;
  // Stands in for the right click that opened the menu. At y 20 the point lies on row 1, the line
  // of the root's first child.
  e->popupPoint = POINT{40, 20};
  // Closing everything first gives the expose command below something to change.
  Command(40262);  // close all
  root = e->GetRoot();
  for (int i = 0; i < root->NChild(); ++i)
    if (root->Child(i)) {
      EXPECT_FALSE(root->Child(i)->IsExposed(0)) << i;
    }
  delete root;
  Command(40269);  // expose the clicked node and all below
  root = e->GetRoot();
  EXPECT_TRUE(root->Child(0)->IsExposed(0)) << name.Text();
  delete root;
  Command(40270);
  root = e->GetRoot();
  EXPECT_FALSE(root->Child(0)->IsExposed(0));
  delete root;
  // Home, and End on a list shorter than the window.
  e->yOffset = -36;
  Command(40284);
  EXPECT_EQ(e->yOffset, 0);
  e->xOffset = 5;
  e->yOffset = -18;
  Command(40283);
  EXPECT_EQ(e->xOffset, 0);
  EXPECT_EQ(e->yOffset, 0);
  // Below every line a node command does nothing but refresh.
  e->popupPoint = POINT{40, 3000};
  Command(40269);
  Command(40264);
  EXPECT_TRUE(IsWindow(e->hwnd));
}

TEST_F(GreditCommandTest, AnUnknownCommandIsLoggedAndIgnored) {
  char path[] = "/tmp/greditcmd_logXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the unique name is needed, since the log is given the path and not the descriptor.
  close(fd);
  ErrorLog log;
  ErrorLog::InitAt(&log, path, false);
  ErrorLog* saved = TheErrorLog;
  // The global now points to an object on this test's stack. Nothing up to the line that restores
  // it may leave the test, so use EXPECT and not ASSERT in between.
  TheErrorLog = &log;
  const int notes = UIEventNotes::posted;
  for (int id : {40300, 41999, 40058}) EXPECT_EQ(Command(id), 0) << id;
  // Must come before the file is read, or lines still held by the log could be missing.
  ErrorLog::Flush(&log);
  TheErrorLog = saved;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(path);
  for (const char* id : {"40300", "41999", "40058"})
    EXPECT_NE(text.str().find(std::string("command ") + id), std::string::npos) << id;
  EXPECT_EQ(UIEventNotes::posted, notes + 6) << "start and done notes for each";
  EXPECT_EQ(UIEventNotes::lastKind, 2);
  EXPECT_TRUE(IsWindow(e->hwnd));
}

TEST_F(GreditCommandTest, StripsPerModeWithTipsAndStates) {
  // Key 116 is F5 on Windows. The binding has to exist before the strips are built, because the
  // tip of the reset button names the key.
  TestKeyMap keys({{116, "Gred/Reset time axis"}});
  e->graff = 1;
  e->BuildToolbars();
  struct Count {
    int graff;
    size_t view, tools, options;
  } const counts[] = {{1, 5, 8, 2}, {0, 5, 4, 2}};
  for (const Count& c : counts) {
    e->graff = c.graff;
    e->BuildToolbars();
    EXPECT_EQ(e->strips[0].buttons.size(), c.view) << c.graff;
    EXPECT_EQ(e->strips[1].buttons.size(), c.tools) << c.graff;
    EXPECT_EQ(e->strips[2].buttons.size(), c.options) << c.graff;
    // One column per button, so the tool strip stays a single row.
    EXPECT_EQ(e->strips[1].columns, static_cast<int>(c.tools));
  }
  // Looked up after the last rebuild. The loop ended with graff 0, so the checks from here to the
  // next change of graff are on tracks mode.
  OGLGridButton* reset = e->StripButtonOf(40273);
  ASSERT_NE(reset, nullptr);
  EXPECT_NE(std::string(reset->tipText.Text()).find("Reset time zoom"), std::string::npos);
  EXPECT_NE(std::string(reset->tipText.Text()).find("F5"), std::string::npos) << "the editor's key";
  // Tracks mode with squish 2: no tool shows pressed; the squish button its
  // second picture.
  e->squish = 2;
  e->yardMode = 11;
  e->SyncToolbars();
  for (auto& b : e->strips[1].buttons) EXPECT_EQ(b->on, 0) << b->id;
  EXPECT_EQ(e->StripButtonOf(40281)->on, 1);
  EXPECT_EQ(e->StripButtonOf(40281)->state, 1);
  e->squish = 0;
  e->SyncToolbars();
  EXPECT_EQ(e->StripButtonOf(40255)->on, 1);
  EXPECT_EQ(e->StripButtonOf(40286)->on, 1);
  EXPECT_EQ(e->StripButtonOf(40285)->on, 0);
  e->graff = 1;
  e->BuildToolbars();
  e->canvasMode = 7;
  e->SyncToolbars();
  EXPECT_EQ(e->StripButtonOf(40290)->on, 1);
  EXPECT_EQ(e->StripButtonOf(40253)->on, 0);
}

// Looks the item up by command id, as the FALSE says, not by position. A missing item also gives
// false, so an expected false does not prove that the menu has the item.
bool Checked(HMENU menu, int id) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  return GetMenuItemInfo(menu, id, FALSE, &info) && (info.fState & MFS_CHECKED);
}
// Works like Checked. Here the tests expect true, so a missing item makes them fail.
bool Greyed(HMENU menu, int id) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  return GetMenuItemInfo(menu, id, FALSE, &info) && (info.fState & MFS_GRAYED);
}

TEST_F(GreditCommandTest, MenusTickToolSortAndSquishAndGreyKeyTypesWithoutKeys) {
  scene.rightClickMenus = LoadMenu(AppInstance, kRightClickMenus);
  ASSERT_NE(scene.rightClickMenus, nullptr);
  // The four popups are the submenus at positions 4 to 7 of the loaded menu, which goes on owning
  // them.
  for (int i = 0; i < 4; ++i) e->popups[i] = GetSubMenu(scene.rightClickMenus, 4 + i);
  e->graff = 1;
  e->canvasMode = 6;
  e->sortMode = 3;
  HMENU canvas = e->PreparePopup(1);
  ASSERT_EQ(canvas, e->popups[1]);
  // Exactly one of the seven consecutive tool ids may be ticked, the one for canvas tool 6.
  for (int id = 40253; id <= 40259; ++id) EXPECT_EQ(Checked(canvas, id), id == 40259) << id;
  EXPECT_FALSE(Checked(canvas, 40290));
  EXPECT_TRUE(Greyed(canvas, 40251)) << "no selected key";
  EXPECT_TRUE(Greyed(canvas, 40252));
  EXPECT_TRUE(Checked(canvas, 40600));
  HMENU list = e->PreparePopup(0);
  EXPECT_TRUE(Checked(list, 40143));
  EXPECT_FALSE(Checked(list, 40059));
  e->popupPoint = POINT{40, 3000};
  EXPECT_TRUE(Greyed(list, 40430)) << "no node under the point";
  e->graff = 0;
  e->yardMode = 12;
  e->squish = 2;
  // The same index gives popups[3] in tracks mode and popups[1] in graphs mode. Squish 2 does not
  // hide the tool here: the menu still ticks it, while the strip shows no tool pressed.
  HMENU yard = e->PreparePopup(1);
  ASSERT_EQ(yard, e->popups[3]);
  EXPECT_TRUE(Checked(yard, 40256));
  EXPECT_FALSE(Checked(yard, 40253));
  EXPECT_TRUE(Checked(yard, 40322));
  EXPECT_FALSE(Checked(yard, 40324));
  EXPECT_FALSE(Checked(yard, 40323));
  // The window stays open until TearDown, so it must let go of the submenu handles before
  // DestroyMenu takes them away with their parent.
  for (int i = 0; i < 4; ++i) e->popups[i] = nullptr;
  DestroyMenu(scene.rightClickMenus);
  scene.rightClickMenus = nullptr;
}

// The returned text is the caller's to release with free, which is why the second one is copied
// into a string first.
TEST_F(GreditCommandTest, HandlerTipsAreTheUntranslatedTextsByDefault) {
  char* tip = Gredit::GetHandlerTip("ExposedHandler");
  ASSERT_NE(tip, nullptr);
  EXPECT_STREQ(tip, "Click to expose or close this node.");
  free(tip);
  tip = Gredit::GetHandlerTip("PanHandler");
  const std::string pan = tip;
  free(tip);
  EXPECT_EQ(pan.back(), ' ') << "the pan handler's tip keeps its trailing blank";
}

}  // namespace
