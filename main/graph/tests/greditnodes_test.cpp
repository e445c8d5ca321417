// The node list's column handlers on real tracker rows: selection by
// colour, name clicks and row drags, sibling ranges, master draw, channel
// colours, and the tool-box and time-bar toggles.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "graph/editor/gredittools.h"
#include "graph/editor/gredittools_pvt.h"
#include "graph/keylist.h"
#include "graph/tests/greditfixture.h"
#include "platform/commdlg.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/dialogs/namedlg.h"
#include "scene/sceneaxs.h"

namespace {

// Calls the column and tool handlers directly, without the window's message dispatcher, on
// trackers made in a real scene. Tests keep tracker ids rather than nodes, because the tree is
// rebuilt for each lookup and after each change the new state is read from a fresh node or from
// the scene.
class GreditNodesTest : public GreditWindowTest {
 protected:
  void SetUp() override {
    GreditWindowTest::SetUp();
    scene.mondoDepth--;  // undo steps are recorded
    e = Open(0, 900, 400);
    ASSERT_NE(e, nullptr);
    // The mode is set before Layout, so that the layout is worked out for it.
    e->graff = 1;
    e->Layout(e->hwnd);
  }
  void TearDown() override {
    // The hook goes first, then the function behind it. That function often captures a test's
    // local variables by reference, and those are gone by the time TearDown runs.
    SetDialogDriveHook(nullptr);
    Drive() = nullptr;
    // Deleting null does nothing, so a test that never built a tree, or whose SetUp stopped at the
    // assertion, also ends properly.
    delete root;
    // Balances the decrement in SetUp, so the depth is as the base fixture left it when its own
    // TearDown runs.
    scene.mondoDepth++;
    GreditWindowTest::TearDown();
  }
  // The hook set in Driven captures nothing, so it reaches the current test's function through
  // this static.
  static std::function<void(HWND, int)>& Drive() {
    static std::function<void(HWND, int)> drive;
    return drive;
  }
  // Must be called before the handler that opens the dialog, since the function runs while that
  // handler is still waiting for its answer. A second call replaces the first function.
  void Driven(std::function<void(HWND, int)> drive) {
    Drive() = std::move(drive);
    SetDialogDriveHook([](HWND dialog, int id) {
      if (Drive()) Drive()(dialog, id);
    });
  }
  // Index 0 is the newest undo step, so the name a handler has just accepted is read here.
  std::string LastUndo() {
    Str s;
    scene.DescribeUndo(&s, 0);
    return s.Text();
  }
  // Creation, colour and selection are one undo step under the active camera. Colours have red in
  // the low byte, so 0x0000FF is red and 0xFF0000 is blue.
  int Tracker(int colour, bool selected) {
    scene.Begin(QM_BEGIN_TAG);
    const int t = scene.CreateTracker(cam.row);
    scene.SetInt(colour, A_TRACKER, t, TrkF::Color);
    scene.SetSelected(t, selected ? 1 : 0);
    scene.Accept("Test tracker");
    scene.SyncCache();
    return t;
  }
  bool Selected(int t) { return scene.GetInt(A_TRACKER, t, TrkF::Selected) != 0; }
  // Keeps the order of the given ids, so that a result can be compared with a literal vector.
  std::vector<int> SelectedOf(const std::vector<int>& ts) {
    std::vector<int> out;
    for (int t : ts)
      if (Selected(t)) out.push_back(t);
    return out;
  }
  // The tracker's row under "Active Trackers" in a fresh tree.
  ChannelNode* Node(int t) {
    // Every node taken from the former tree dies here. A pointer kept from one call must not be
    // used after the next call, which is why the tests ask again by id.
    delete root;
    root = e->GetRoot();
    ChannelNode* fork = root->Child(4);
    for (int i = 0; fork && i < fork->NChild(); ++i)
      if (fork->Child(i) && fork->Child(i)->TrackerID() == t) return fork->Child(i);
    return nullptr;
  }
  // A client y on the tracker's own list row.
  int RowY(int t) {
    // Node has just rebuilt the tree, so the row numbers compared below belong to the same root
    // that is searched.
    ChannelNode* want = Node(t);
    for (int y = 0; want && y < e->clientH; ++y) {
      // The search position is put back to the list's origin for each y, so that one probe doesn't
      // start where the last one ended.
      e->cursorX = e->list.left + e->xOffset;
      e->cursorY = e->yOffset;
      // Starts at a number that is neither a channel nor -1, the header row, so a value the search
      // leaves alone can't pass for a header hit.
      int value = -2;
      ChannelNode* n = e->HitNodeInt(root, y, &value);
      // The first y that hits is the row's edge; two pixels further is inside it. A row that is
      // never hit gives -1, which callers assert against.
      if (n && n->number == want->number && value == -1) return y + 2;
    }
    return -1;
  }
  // A Node(t) argument is evaluated before this body reads root, so the handler gets the tree that
  // the node belongs to. A value of -1 means the node's header row, other values a channel row.
  int List(const char* handler, UINT msg, WPARAM keys, ChannelNode* node, int value, int x = 0, int y = 0) {
    return GreditListHandler(e, handler, msg, keys, MAKELPARAM(x, y), root, x, y, 0, node, value);
  }
  int Tool(const char* handler, UINT msg, WPARAM keys, int x, int y) {
    return GreditToolHandler(e, handler, msg, keys, MAKELPARAM(x, y), x, y, 0);
  }
  Gredit* e = nullptr;
  // Owned by the fixture: Node replaces it and TearDown deletes the last one. It stays null in
  // tests that build their own nodes.
  ChannelRoot* root = nullptr;
};

// The clicked tracker's state decides the direction. With a, b and c selected, Shift on a takes
// out the red a and b and leaves the blue c; Control on the unselected d then gives a, b and d,
// and drops c.
TEST_F(GreditNodesTest, ColourClicksSelectTheSameColouredSiblings) {
  const int red = 0x0000FF, blue = 0xFF0000;
  const int a = Tracker(red, true), b = Tracker(red, true), c = Tracker(blue, true), d = Tracker(red, false);
  const std::vector<int> all{a, b, c, d};
  // Shift on a selected tracker unselects its same-coloured siblings.
  List("Color", WM_LBUTTONDOWN, MK_SHIFT, Node(a), -1);
  EXPECT_EQ(SelectedOf(all), (std::vector<int>{c}));
  EXPECT_EQ(LastUndo(), "Select by color");
  // Control on an unselected one makes them the whole selection.
  List("Color", WM_LBUTTONDOWN, MK_CONTROL, Node(d), -1);
  EXPECT_EQ(SelectedOf(all), (std::vector<int>{a, b, d}));
  // A plain click, or a click on a channel row, selects nothing.
  List("Color", WM_LBUTTONDOWN, 0, Node(c), -1);
  List("Color", WM_LBUTTONDOWN, MK_CONTROL, Node(c), 8);
  EXPECT_EQ(SelectedOf(all), (std::vector<int>{a, b, d}));
  // A tracker of a camera that is not active: nothing.
  ChannelNode* node = Node(c);
  ASSERT_NE(node, nullptr);
  // The node was fetched while its camera was still active, since the tree lists the active
  // object's trackers. Only the click itself sees the other object.
  scene.activeObject = ObjRef{7};
  const std::string before = LastUndo();
  List("Color", WM_LBUTTONDOWN, MK_CONTROL, node, -1);
  // Put back before the checks, so that a failing check can't leave the wrong object active.
  scene.activeObject = cam;
  EXPECT_EQ(SelectedOf(all), (std::vector<int>{a, b, d}));
  EXPECT_EQ(LastUndo(), before) << "no undo step either";
}

// The same double click has three targets: the node's colour on the header row, one curve's colour
// on a channel row, and with Shift the preference shared by all curves of that kind.
TEST_F(GreditNodesTest, ColourDoubleClicksSetTheNodeTheCurveOrTheChannelKind) {
  const int t = Tracker(0x00FF00, false);
  Driven([&](HWND, int id) {
    ASSERT_EQ(id, kColorDialogId);
    AcceptColorDialog(0x2468AC);
  });
  // The header row: the node's colour, one undo step.
  List("Color", WM_LBUTTONDBLCLK, 0, Node(t), -1);
  EXPECT_EQ(Node(t)->GetColor(), 0x2468AC);
  EXPECT_EQ(LastUndo(), "Set Color");
  // A channel row: that curve's colour, no undo step.
  List("Color", WM_LBUTTONDBLCLK, 0, Node(t), 8);
  EXPECT_EQ(Node(t)->ChannelColor(8), 0x2468AC);
  EXPECT_EQ(LastUndo(), "Set Color");
  // With Shift: the channel kind's default colour preference.
  const int pref = Node(t)->GetChannelColorIndex(9);
  const int before = PrefColor(pref);
  Driven([&](HWND, int) { AcceptColorDialog(0x13579B); });
  List("Color", WM_LBUTTONDBLCLK, MK_SHIFT, Node(t), 9);
  EXPECT_EQ(PrefColor(pref), 0x13579B);
  // Writes the old colour back within a Begin and Accept pair of the preference store, so that
  // later tests find the default they expect.
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetColor(before, PREF_COLOR, pref);
  TheWFPStore->Accept("Test colour back");
  // Cancelled: nothing changes.
  Driven([&](HWND, int) { CancelCommonDialog(); });
  List("Color", WM_LBUTTONDBLCLK, 0, Node(t), -1);
  EXPECT_EQ(Node(t)->GetColor(), 0x2468AC);
}

TEST_F(GreditNodesTest, ANameDoubleClickRenamesTheNode) {
  const int t = Tracker(1, false);
  // Fills in the name and presses OK from inside the double click's own call, so the new name can
  // be read as soon as List returns.
  Driven([&](HWND dialog, int id) {
    ASSERT_EQ(id, kNameDialog);
    SetDlgItemText(dialog, kNameEdit, "Renamed");
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
  });
  List("Name", WM_LBUTTONDBLCLK, 0, Node(t), -1);
  Str name;
  Node(t)->GetName(&name);
  EXPECT_STREQ(name.Text(), "Renamed");
  EXPECT_EQ(LastUndo(), "Set node name");
}

TEST_F(GreditNodesTest, ARightClickInAChannelColourBoxResetsItWithoutAnUndoStep) {
  const int t = Tracker(0x00FF00, false);
  ChannelNode* node = Node(t);
  ASSERT_NE(node, nullptr);
  // Set straight on the node, which makes no undo step of its own. The check after it proves that
  // the channel really has its own colour before the click takes it away.
  node->SetChannelColor(8, 0x123456);
  ASSERT_EQ(node->ChannelColor(8), 0x123456);
  const std::string before = LastUndo();
  List("Color", WM_RBUTTONDOWN, 0, node, 8);
  // Once reset, the channel shows the preference colour of its kind again, read through the same
  // index as a channel that never had its own colour.
  EXPECT_EQ(Node(t)->ChannelColor(8), PrefColor(Node(t)->GetChannelColorIndex(8)));
  EXPECT_EQ(LastUndo(), before);
}

// The press selects and starts the drag, and the release accepts it. The limit of 4 pixels holds
// for each axis by itself: (-4, 4) still counts as a click although the pointer went more than 5
// pixels in a straight line.
TEST_F(GreditNodesTest, ANameClickMovedFourPixelsFlashesAndFiveDragSelects) {
  const int a = Tracker(1, false), b = Tracker(1, false);
  struct Case {
    int dx, dy;
    bool flashes;
  } const cases[] = {{4, 0, true}, {-4, 4, true}, {5, 0, false}, {0, -5, false}};
  for (const Case& c : cases) {
    // The list still holds the tracker flashed by the case before, which would spoil the count
    // below.
    scene.flashTrackers.Clear();
    const int y = RowY(a);
    ASSERT_GE(y, 0);
    List("Name", WM_LBUTTONDOWN, 0, Node(a), -1, 200, y);
    EXPECT_EQ(e->dragMode, 1);
    EXPECT_TRUE(Selected(a));
    Tool("Drag1", WM_MOUSEMOVE, 0, 200 + c.dx, y + c.dy);
    Tool("Drag1", WM_LBUTTONUP, 0, 200 + c.dx, y + c.dy);
    EXPECT_EQ(e->dragMode, 0);
    EXPECT_FALSE(e->toolHold);
    EXPECT_EQ(LastUndo(), "Select") << c.dx;
    EXPECT_EQ(scene.flashTrackers.Count(), c.flashes ? 1 : 0) << c.dx << "," << c.dy;
    if (c.flashes) {
      EXPECT_EQ(scene.flashTrackers[0], a);
    }
  }
  (void)b;
}

// Only the fourth tracker is selected, so it can't serve as the start of a range to itself and the
// range runs from the first one. The pointer doesn't move, yet nothing flashes, unlike after a
// plain click.
TEST_F(GreditNodesTest, ShiftClickOnTheOnlySelectedSiblingSelectsFromTheFirst) {
  std::vector<int> ts;
  for (int i = 0; i < 5; ++i) ts.push_back(Tracker(1, i == 3));
  const int y = RowY(ts[3]);
  ASSERT_GE(y, 0);
  List("Name", WM_LBUTTONDOWN, MK_SHIFT, Node(ts[3]), -1, 200, y);
  Tool("Drag1", WM_LBUTTONUP, MK_SHIFT, 200, y);
  EXPECT_EQ(SelectedOf(ts), (std::vector<int>{ts[0], ts[1], ts[2], ts[3]}));
  EXPECT_EQ(scene.flashTrackers.Count(), 0);
  // A right press cancels a row drag: the selection is as before.
  const int y1 = RowY(ts[4]);
  // The plain press has already changed the selection to the fifth tracker alone, so there is
  // something for the right press to undo.
  List("Name", WM_LBUTTONDOWN, 0, Node(ts[4]), -1, 200, y1);
  EXPECT_EQ(SelectedOf(ts), (std::vector<int>{ts[4]}));
  e->dragMode = 0;  // as the dispatcher leaves it
  Tool("Drag1", WM_RBUTTONDOWN, 0, 200, y1);
  EXPECT_EQ(SelectedOf(ts), (std::vector<int>{ts[0], ts[1], ts[2], ts[3]}));
}

// In this state the press starts no drag and needs no release: the step is accepted at once and
// has its own name, "Select tracker" instead of "Select".
TEST_F(GreditNodesTest, WithOnlySelectedTheNameClickIsAcceptedAtOnce) {
  const int t = Tracker(1, false);
  ChannelNode* node = Node(t);
  ASSERT_NE(node, nullptr);
  e->onlySelected = 1;
  List("Name", WM_LBUTTONDOWN, 0, node, -1, 10, 10);
  e->onlySelected = 0;
  EXPECT_EQ(e->dragMode, 0);
  EXPECT_TRUE(Selected(t));
  EXPECT_EQ(LastUndo(), "Select tracker");
}

// Siblings whose selection the test sets.
class Sib : public TestNode {
 public:
  Sib(GreditCore* c, bool on) : TestNode(c, "s", 0) { selected = on; }
  // Keeps the state in the node itself, as there is no tracker in the scene behind it.
  void SetSelected(bool on, bool) override { selected = on; }
};

// A mesh row of the given colour.
class MeshRow : public Sib {
 public:
  // The parameter hides the inherited member of the same name, hence this->.
  MeshRow(GreditCore* c, bool on, int colour) : Sib(c, on) { this->colour = colour; }
  int MeshID() override { return 0; }
  int GetColor() override { return colour; }
};

TEST_F(GreditNodesTest, AColourClickOnAMeshWorksWhateverObjectIsActive) {
  TestNode parent(e, "Meshes", 0);
  std::vector<MeshRow*> rows;
  // Children are made by these functions when Child first asks for them, so c is captured by
  // value: the loop variable is gone by then. The rows vector keeps plain pointers for the checks.
  for (int c : {1, 2, 1}) parent.kids.push_back([this, &rows, c] {
    MeshRow* r = new MeshRow(e, false, c);
    rows.push_back(r);
    return r;
  });
  ChannelNode* first = parent.Child(0);
  // Makes the other rows before the click, so that rows has all three entries when it is read.
  for (int i = 1; i < parent.NChild(); ++i) parent.Child(i);
  // Trackers ignore colour clicks when their camera isn't active; mesh rows must not. The first
  // and third rows share colour 1, so a click on the first selects these two and leaves the
  // second.
  scene.activeObject = ObjRef{7};
  List("Color", WM_LBUTTONDOWN, MK_CONTROL, first, -1);
  scene.activeObject = cam;
  EXPECT_TRUE(rows[0]->IsSelected());
  EXPECT_FALSE(rows[1]->IsSelected());
  EXPECT_TRUE(rows[2]->IsSelected());
}

// An anchor of -1 means that the start has to be found. In "01000" with index 3 the nearest
// selected sibling is 1, so 1 to 3 are set, both ends included, which gives "01110". Siblings
// outside the range keep their state.
TEST(SelectSiblingRange, RunsFromTheAnchorOrTheNearestSelectedSibling) {
  struct Case {
    const char* before;  // '1' selected
    int anchor, index;
    bool state;
    const char* after;
  } const cases[] = {
      {"00000", -1, 3, true, "11110"},  // none selected: from the first
      {"00010", -1, 3, true, "11110"},  // the only selected one: from the first
      {"01000", -1, 3, true, "01110"},  // the one before
      {"01000", -1, 0, true, "11000"},  // the one after
      {"10001", -1, 2, true, "11101"},  // a tie goes to the one before
      {"10000", -1, 3, true, "11110"},
      {"00001", -1, 2, true, "00111"},  // strictly nearer after
      {"11111", 1, 3, false, "10001"},  // an anchor, unselecting
      {"00000", 3, 1, true, "01110"},   // an anchor below
      {"00000", -1, 5, true, "00000"},  // outside the children
  };
  GreditScene gs;
  GreditCore core{&gs, 0, 1};
  for (const Case& c : cases) {
    TestNode parent(&core, "p", 0);
    std::vector<Sib*> kids;
    for (const char* p = c.before; *p; ++p) {
      // Copied into the function below, since p has moved on by the time the child is made.
      const bool on = *p == '1';
      parent.kids.push_back([&core, &kids, on] {
        Sib* s = new Sib(&core, on);
        kids.push_back(s);
        return s;
      });
    }
    // All siblings must exist with their starting state before the range is worked out from them.
    for (int i = 0; i < parent.NChild(); ++i) parent.Child(i);
    SelectSiblingRange(&parent, c.anchor, c.index, c.state);
    std::string after;
    for (int i = 0; i < parent.NChild(); ++i) after += parent.Child(i)->IsSelected() ? '1' : '0';
    EXPECT_EQ(after, c.after) << c.before << " " << c.anchor << " " << c.index;
  }
}

// IsDrawn answers 1 when all channels are drawn, 0 when none are and -1 for a mixture. A click on
// a mixture turns all off, and the next click turns all on.
TEST_F(GreditNodesTest, MasterDrawOnAMixedNodeTurnsEveryChannelOff) {
  const int t = Tracker(1, false);
  ChannelNode* node = Node(t);
  ASSERT_NE(node, nullptr);
  node->SetDrawn(e->view, true);
  node->SetChannelDrawn(e->view, 8, false);
  ASSERT_EQ(node->IsDrawn(e->view), -1);
  List("MasterDraw", WM_LBUTTONDOWN, 0, node, -1);
  EXPECT_EQ(Node(t)->IsDrawn(e->view), 0);
  List("MasterDraw", WM_LBUTTONDOWN, 0, Node(t), -1);
  EXPECT_EQ(Node(t)->IsDrawn(e->view), 1);
}

// A left click swaps the two open sizes and opens a closed box to the larger one. A right click
// closes an open box and opens a closed one to the smaller size. Heights are 72, 28 and 6 for
// modes 2, 1 and 0.
TEST_F(GreditNodesTest, TheToolboxCyclesAndTheTimeBarToggles) {
  struct Case {
    UINT msg;
    int from, to;
  } const cases[] = {
      {WM_LBUTTONDOWN, 2, 1}, {WM_LBUTTONDOWN, 1, 2}, {WM_LBUTTONDOWN, 0, 2},
      {WM_RBUTTONDOWN, 2, 0}, {WM_RBUTTONDOWN, 0, 1}, {WM_RBUTTONDOWN, 1, 0},
  };
  for (const Case& c : cases) {
    e->toolboxMode = c.from;
    Tool("Toolbox", c.msg, 0, 5, e->clientH - 5);
    EXPECT_EQ(e->toolboxMode, c.to) << c.msg << " from " << c.from;
    EXPECT_EQ(e->toolboxHeight, c.to == 2 ? 72 : c.to == 1 ? 28 : 6) << "laid out again";
  }
  e->toolboxMode = 1;
  // The same point is asked twice, so the differing answers come from the mode alone.
  EXPECT_EQ(Tool("Toolbox", WM_SETCURSOR, 0, 5, 5), 0);
  e->toolboxMode = 0;
  EXPECT_EQ(Tool("Toolbox", WM_SETCURSOR, 0, 5, 5), 1);
  const int slider = e->showTimeSlider;
  Tool("TimeWidget", WM_LBUTTONDOWN, 0, 5, 5);
  EXPECT_EQ(e->showTimeSlider, !slider);
}

TEST_F(GreditNodesTest, EveryColumnAnswersItsTip) {
  const int t = Tracker(1, false);
  ChannelNode* node = Node(t);
  struct Case {
    const char* handler;
    int value;
    const char* starts;
  } const cases[] = {
      {"Visible", -1, "Click to toggle the visibility"},
      {"Color", -1, "Shift-click: add trackers"},
      {"Color", 8, "Double-click: change the color of this curve"},
      {"Lock", -1, "Toggle the tracker lock"},
      {"Enable", -1, "Toggle the enable on and off."},
      {"MasterDraw", -1, "Toggle the draw controls"},
      {"MasterInclude", -1, "Toggle the include-in-composite"},
  };
  for (const Case& c : cases) {
    Str tip;
    // The tip's string travels as a pointer in wParam, and the answer 1 says that the handler has
    // filled it.
    EXPECT_EQ(GreditListHandler(e, c.handler, kGreditTipText, reinterpret_cast<WPARAM>(&tip), 0, root, 0, 0, 0, node, c.value), 1);
    // Finding the text at position 0 with a search limited to position 0 is a test for "starts
    // with", so the rest of the tip may change freely.
    EXPECT_EQ(std::string(tip.Text()).rfind(c.starts, 0), 0u) << c.handler << ": " << tip.Text();
  }
  for (const char* area : {"Toolbox", "TimeWidget"}) {
    Str tip;
    EXPECT_EQ(GreditToolHandler(e, area, kGreditTipText, reinterpret_cast<WPARAM>(&tip), 0, 0, 0, 0), 1);
    EXPECT_FALSE(tip.IsEmpty()) << area;
  }
}

TEST_F(GreditNodesTest, LockAndVisibilityClicksAreUndoSteps) {
  const int t = Tracker(1, true);
  // Read before the click, because the test asks for a change and not for a certain state.
  const int shown = scene.GetInt(A_TRACKER, t, TrkF::Show);
  List("Visible", WM_LBUTTONDOWN, 0, Node(t), -1);
  EXPECT_NE(scene.GetInt(A_TRACKER, t, TrkF::Show), shown);
  EXPECT_EQ(LastUndo(), "Change Visibility");
  List("Lock", WM_LBUTTONDOWN, 0, Node(t), -1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::IsDone), 1);
  EXPECT_EQ(LastUndo(), "Change Lock");
}

}  // namespace
