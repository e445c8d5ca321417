// The key value dialog's helpers and runs, the slide and delete drags, and
// the "Approximate Keys" dialog's preview, OK and Cancel, on real tracker
// keys in a graphs-mode window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graph/chanroot.h"
#include "graph/chantracker.h"
#include "graph/editor/gredit.h"
#include "graph/editor/greditapprox.h"
#include "graph/editor/greditpick.h"
#include "graph/editor/gredittools.h"
#include "graph/editor/gredittools_pvt.h"
#include "graph/keyvalue.h"
#include "graph/tests/greditfixture.h"
#include "panels/spinner.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "scene/types/fields.h"
#include "scene/sceneaxs.h"

namespace {

// Nine places, five before the point and four after it, one character each. 1234.5678 gives a
// blank and then 12345678. Units and decimals are shown even when zero, so -0.00004, which rounds
// to zero, still shows five zeros with its sign before them.
TEST(KeyValueDigits, UnitsAndDecimalsAlwaysAndTheSignLeftOfTheTopDigit) {
  struct Case {
    double v;
    const char* shown;  // 10 000s .. 0.0001s
  } const cases[] = {
      {-0.00004, "   -00000"}, {1234.5678, " 12345678"}, {-12.5, "  -125000"},
      {0, "    00000"},        {98765.4321, "987654321"}, {-7, "   -70000"},
  };
  for (const Case& c : cases) {
    char out[10] = {};
    // The buffer has a tenth, zeroed character, but exactly nine are compared, so that leading
    // blanks count too.
    KeyValueDigitTexts(c.v, out);
    EXPECT_EQ(std::string(out, 9), c.shown) << c.v;
  }
}

// A left click adds sign times ten to the power of place: -3 with place 4 gives 9997. A right
// click ignores the sign and rounds to the place above: with place 2, the hundreds, 1567 becomes
// 2000 and 1234.5678 becomes 1000.
TEST(KeyValueDigits, ButtonsAddAPlaceOrRoundToTheNextOne) {
  struct Case {
    double v;
    int place, sign;
    bool right;
    double result;
  } const cases[] = {
      {1234.5678, 2, 1, true, 1000}, {1567, 2, -1, true, 2000}, {1.2345, -2, 1, true, 1.2},
      {1.5, 0, 1, false, 2.5},       {1.5, -1, -1, false, 1.4}, {-3, 4, 1, false, 9997},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(KeyValueDigitStep(c.v, c.place, c.sign, c.right), c.result, 1e-9) << c.v << " " << c.place;
}

// Opens a graphs-mode window on a real scene, makes keys through the scene, works the tools or
// dialogs, and reads the keys back through freshly made channel nodes. Dialogs are answered by the
// function a test puts in Drive, which runs inside the call that opened them.
class GreditValueTest : public GreditWindowTest {
 protected:
  // The dialogs contain these control classes, and Windows can't create a dialog whose control
  // classes aren't registered. Once for the whole suite is enough.
  static void SetUpTestSuite() {
    GreditWindowTest::SetUpTestSuite();
    RegisterSpinner();
    RegisterChekr();
    RegisterButt();
  }
  void SetUp() override {
    GreditWindowTest::SetUp();
    // Lets the scene record undo steps, which LastUndo reads. TearDown raises the depth again.
    scene.mondoDepth--;
    e = Open(0, 900, 400);
    ASSERT_NE(e, nullptr);
    e->graff = 1;
    e->Layout(e->hwnd);
    e->timeLock = 0;
    Drive() = nullptr;
    // Installed once for each test. A test then just assigns Drive(), and while that is empty the
    // hook leaves the dialog alone.
    SetDialogDriveHook([](HWND dialog, int id) {
      if (Drive()) Drive()(dialog, id);
    });
  }
  void TearDown() override {
    SetDialogDriveHook(nullptr);
    // The function captures the finished test's locals by reference, so it must not live on into
    // the next test.
    Drive() = nullptr;
    scene.mondoDepth++;
    GreditWindowTest::TearDown();
  }
  static std::function<void(HWND, int)>& Drive() {
    static std::function<void(HWND, int)> drive;
    return drive;
  }
  std::string LastUndo() {
    Str s;
    scene.DescribeUndo(&s, 0);
    return s.Text();
  }
  // Each pair is a frame and a weight. All keys of the new tracker go into one undo step, and the
  // cache is synchronised afterwards so that the reads that follow see them.
  int Weighted(const std::vector<std::pair<int, double>>& keys) {
    scene.Begin(QM_BEGIN_TAG);
    const int t = scene.CreateTracker(cam.row);
    for (const auto& k : keys) scene.SetWeightKey(t, k.first, k.second);
    scene.Accept("Test keys");
    scene.SyncCache();
    return t;
  }
  // Adds to the selections that are already stored, for one channel of one tracker. Tests that
  // loop over several trackers call Unselect in between, or the next drag would take the earlier
  // keys along.
  void Select(int t, int channel, std::initializer_list<int> frames) {
    Tab<int> f;
    for (int i : frames) f.Add(i);
    scene.Begin(QM_BEGIN_TAG);
    scene.ChangeKeySelection(KeySelectionHeader{{A_TRACKER, t, -1, 255, channel}}, f, true);
    scene.Accept("Test selection");
  }
  void Unselect() {
    scene.Begin(QM_BEGIN_TAG);
    scene.ClearKeySelections();
    scene.Accept("Test unselect");
  }
  // The channel's keys (frame, value) over frames 0 .. 99.
  std::vector<std::pair<int, double>> Keys(int t, int channel) {
    // A node made just for this read, so the result shows the scene as it is now, even in the
    // middle of a drag or a dialog.
    ChannelTracker node(e, t, cam.row);
    Tab<ChannelData*> d;
    node.Fetch(0, 99, &d);
    std::vector<std::pair<int, double>> out;
    for (const ChannelData* c : d) {
      // Fetch returns the data of other channels as well.
      if (c->value != channel) continue;
      // Frame 0 holds the channel's own first key.
      for (int i = 0; i < c->status.Count(); ++i)
        if (c->status[i] == 2 && c->firstFrame + i > 0) out.push_back({c->firstFrame + i, std::round(static_cast<double>(c->values[i]) * 1000) / 1000});
    }
    // The fetched records belong to the caller. The values were copied into out before this.
    FreeChannelData(&d);
    return out;
  }
  std::vector<int> Frames(int t, int channel) {
    std::vector<int> out;
    for (const auto& k : Keys(t, channel)) out.push_back(k.first);
    return out;
  }
  int Tool(const char* handler, UINT msg, WPARAM keys, int x, int y, int command = 0) {
    return GreditToolHandler(e, handler, msg, keys, MAKELPARAM(x, y), x, y, command);
  }
  // The client point (y downwards) of the channel's value at a frame, the
  // tracker's row exposed under "Active Trackers" with the channel drawn.
  POINT At(int t, int channel, int frame, double value) {
    // Drawing state is kept for the view and not in this temporary node, so setting it here also
    // holds for the tree built below. Some tests call At for this effect alone.
    ChannelTracker(e, t, cam.row).SetExposed(e->view, true);
    ChannelTracker(e, t, cam.row).SetChannelDrawn(e->view, channel, true);
    ChannelRoot* root = e->GetRoot();
    ChannelNode* fork = root->Child(4);
    ChannelNode* node = nullptr;
    for (int i = 0; fork && i < fork->NChild(); ++i)
      if (fork->Child(i) && fork->Child(i)->TrackerID() == t) node = fork->Child(i);
    POINT p{-1, -1};
    if (node) {
      // The canvas shows slightly more than the channel's range, from -0.02 to 1.02 of it. If
      // Value returned its argument and the canvas ran from 0 to 104, a value of 0.25 would lie at
      // 0.27 * 104 / 1.04 = 27.
      const ChannelMapping m = e->MappingOf(node, channel);
      const double low = m.Value(-0.02), high = m.Value(1.02);
      const double gy = e->canvas.bottom + (value - low) * (e->canvas.top - e->canvas.bottom) / (high - low);
      // Graph heights grow upwards and client y grows downwards, hence the flip from the last
      // client line.
      p = POINT{static_cast<int>(std::lround(e->FrameToX(frame))), e->clientH - 1 - static_cast<int>(std::lround(gy))};
    }
    // The node and its mapping come from this tree, so it may go only after the point is worked
    // out. A tracker that wasn't found gives (-1, -1).
    delete root;
    return p;
  }
  // Joins the frames of all stored selections, whatever their tracker or channel, in stored order.
  // Tests that use it keep to one channel of one tracker.
  std::vector<int> SavedFrames() {
    std::vector<int> out;
    for (int i = 0, n = scene.GetSafeCount(A_SCENE, ScnF::KeySelections); i < n; ++i) {
      KeySelectionHeader h;
      Tab<int> frames;
      scene.GetKeySelection(i, &h, &frames);
      for (int f : frames) out.push_back(f);
    }
    return out;
  }
  // The client y of a channel's track row at x: the first whose hit
  // (every frame, or existing keys) is that channel alone.
  int TrackRowY(int channel, int x, int allFrames) {
    // Tries each client line from the canvas's top to its bottom, with a fresh tree every time,
    // and gives -1 if no line fits.
    for (int cy = e->clientH - 1 - e->canvas.top; cy < e->clientH - 1 - e->canvas.bottom; ++cy) {
      ChannelRoot* root = e->GetRoot();
      KeyRecordList rows;
      const double b = BelowCanvasTop(e, cy);
      TrackKeysInRect(e, root, x - 4, b - 4, x + 4, b + 4, &rows, allFrames);
      // Exactly one record with one frame rules out a row that stands for several channels, and a
      // box that touches two rows at once.
      const bool found = rows.Count() == 1 && rows[0]->address.value == channel && rows[0]->frames.Count() == 1;
      // Both the records and the tree are freed before the return, so the line that is found leaks
      // nothing either.
      FreeKeyRecords(&rows);
      delete root;
      if (found) return cy;
    }
    return -1;
  }
  // At 20 pixels per frame, the box of 4 pixels either side of x that TrackRowY uses can't reach a
  // second frame.
  void TracksMode() {
    e->graff = 0;
    e->Layout(e->hwnd);
    e->pixPerFrame = 20;
  }
  // A drag of the mode started at (x, y) as its press leaves it.
  void Press(int mode, int x, int y, bool subStart) {
    // Starts a drag without a hit test, so it acts on the selected keys wherever x and y are. The
    // hold must be open before the sub-start is marked in it. Slides (102) ask for that mark and
    // deletes (104) don't.
    OpenToolHold(e);
    if (subStart) scene.SetSubStart();
    CaptureToolDrag(e, mode, x, y, true);
  }
  Gredit* e = nullptr;
};

using Keyed = std::vector<std::pair<int, double>>;

TEST_F(GreditValueTest, TheDialogSetsAllToTheFirstAtOnceAndCancelRestores) {
  const int t = Weighted({{4, 0.2}, {6, 0.5}, {8, 0.7}});
  Select(t, kTkWeight, {4, 6, 8});
  Keyed seen;
  std::string title;
  Drive() = [&](HWND dialog, int id) {
    ASSERT_EQ(id, kKeyValueDialog);
    seen = Keys(t, kTkWeight);
    char text[128] = {};
    GetDlgItemText(dialog, 1761, text, sizeof text);
    title = text;
    EndDialog(dialog, 2);
  };
  const std::string before = LastUndo();
  SetSelectedKeyValues(e);
  EXPECT_EQ(seen, (Keyed{{4, 0.2}, {6, 0.2}, {8, 0.2}}));
  EXPECT_EQ(Keys(t, kTkWeight), (Keyed{{4, 0.2}, {6, 0.5}, {8, 0.7}}));
  EXPECT_EQ(LastUndo(), before) << "Cancel leaves no undo step";
}

// The dialog's title names a sub-node by its label, its parent's first.
TEST_F(GreditValueTest, TheDialogTitleShowsASubNodesLabel) {
  struct PartNode : TestNode {
    using TestNode::TestNode;
    // Builds the full name from the parent's name and its own, which is what puts "Tracker1/Part"
    // in front of the channel's label.
    void GetFQName(Str* out) override { FQHelper(out); }
  };
  TestNode tracker(e, "Tracker1", 1);
  tracker.kids.push_back([&]() -> ChannelNode* { return new PartNode(e, "Part", 1); });
  // Child runs the function above and so creates the part with its parent set, which the full name
  // needs.
  ChannelNode* part = tracker.Child(0);
  ASSERT_NE(part, nullptr);
  std::string title;
  Drive() = [&](HWND dialog, int) {
    char text[128] = {};
    GetDlgItemText(dialog, 1761, text, sizeof text);
    title = text;
    EndDialog(dialog, 2);
  };
  SetKeyValueAtFrame(e, part, 0, 5);
  EXPECT_EQ(title, "Tracker1/Part/U. Pos");
}

// The first key goes from 0.25 to 0.5, a difference of 0.25. In shift mode the second key gets the
// same difference and ends at 0.75, where the other mode would set it to 0.5.
TEST_F(GreditValueTest, ShiftModeMovesEveryKeyByTheDifferenceAndOkAccepts) {
  const int t = Weighted({{4, 0.25}, {6, 0.5}});
  Select(t, kTkWeight, {4, 6});
  Drive() = [&](HWND dialog, int) {
    SpinnerSetValue(SpinnerOf(GetDlgItem(dialog, kKeyValueSpinner)), 0.5);
    CheckDlgButton(dialog, 1789, 0);
    CheckDlgButton(dialog, 1790, 1);
    // CheckDlgButton changes the button without telling the dialog, so the click's message is sent
    // by hand.
    SendMessage(dialog, WM_COMMAND, 1790, 0);
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
  };
  SetSelectedKeyValues(e);
  EXPECT_EQ(Keys(t, kTkWeight), (Keyed{{4, 0.5}, {6, 0.75}}));
  EXPECT_EQ(LastUndo(), "Set Key value(s)");
}

TEST_F(GreditValueTest, NothingOpensWithoutASelectedKey) {
  int opened = 0;
  Drive() = [&](HWND dialog, int) {
    ++opened;
    // Closes a dialog that opens against expectation, so that the test fails instead of waiting
    // for ever.
    EndDialog(dialog, 2);
  };
  SetSelectedKeyValues(e);
  EXPECT_EQ(opened, 0);
}

// A test node whose channels are of one range index; values written to
// it are what it samples afterwards.
class RangeNode : public TestNode {
 public:
  RangeNode(GreditCore* c, int range) : TestNode(c, "Probe", 1), range(range) {}
  int GetChannelRangeIndex(int) override { return range; }
  // Each write wraps the former sample function: written frames give the written value, all others
  // still ask the function before. That one is copied into the new function, because sample itself
  // is being replaced.
  void SetValue(int, int frame, double v) override {
    written[frame] = v;
    const auto before = sample;
    sample = [this, before](int value, int f) { return written.count(f) ? written[f] : before(value, f); };
  }
  int range;
  std::map<int, double> written;
};

// With a world size of 40, the practically unlimited range 5 steps by 0.2, while range 1, from -1
// to 1, steps by 0.002. The sample at frame 3 is 3.5, which range 5 shows as it is and range 1
// cuts to 1.
TEST_F(GreditValueTest, TheDialogsLimitsAndStepFollowTheChannelsRange) {
  scene.Begin(QM_BEGIN_TAG);
  scene.SetDouble(40, A_OBJ, cam.row, ObjF::WorldSize);
  scene.Accept("Test size");
  struct Case {
    int range;
    double low, high, step;
  } const cases[] = {{5, -100000000, 100000000, 0.2}, {1, -1, 1, 0.002}};
  for (const Case& c : cases) {
    RangeNode node(e, c.range);
    node.sample = [](int, int f) { return 0.5 + f; };
    Spinner seen;
    Drive() = [&](HWND dialog, int) {
      // Copies the whole spinner, since the original goes away with the dialog and the checks come
      // later.
      seen = *SpinnerOf(GetDlgItem(dialog, kKeyValueSpinner));
      EndDialog(dialog, 2);
    };
    SetKeyValueAtFrame(e, &node, 0, 3);
    EXPECT_EQ(seen.minimum, c.low) << c.range;
    EXPECT_EQ(seen.maximum, c.high) << c.range;
    EXPECT_NEAR(seen.step, c.step, 1e-12) << c.range;
    EXPECT_EQ(seen.value, std::clamp(3.5, c.low, c.high)) << c.range;
  }
  // A frame without a value opens nothing.
  RangeNode empty(e, 1);
  empty.has = [](int) { return false; };
  int opened = 0;
  Drive() = [&](HWND dialog, int) {
    ++opened;
    EndDialog(dialog, 2);
  };
  SetKeyValueAtFrame(e, &empty, 0, 3);
  EXPECT_EQ(opened, 0);
}

// The high word of the command tells a right click (1) from a left one (0). The value goes from
// 1567 to 2000 by rounding to thousands, to 1990 by taking off ten, and to 1990.01 by adding a
// hundredth.
TEST_F(GreditValueTest, DigitButtonsOfTheDialogStepAndRoundTheValue) {
  RangeNode node(e, 5);
  node.sample = [](int, int) { return 1567.0; };
  std::vector<double> values;
  std::string tens, units;
  Drive() = [&](HWND dialog, int) {
    // Looked up anew after every button, so that it reads what the spinner holds at that moment.
    auto value = [&] { return SpinnerOf(GetDlgItem(dialog, kKeyValueSpinner))->value; };
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1769, 1), 0);  // right click, hundreds "+"
    values.push_back(value());
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1773, 0), 0);  // tens "-"
    values.push_back(value());
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1781, 0), 0);  // 0.01 "+"
    values.push_back(value());
    char text[8] = {};
    // Read after all three clicks: 1990.01 has a 9 in the tens and a 0 in the units.
    GetDlgItemText(dialog, 1771, text, sizeof text);
    tens = text;
    GetDlgItemText(dialog, 1774, text, sizeof text);
    units = text;
    EndDialog(dialog, 2);
  };
  SetKeyValueAtFrame(e, &node, 0, 3);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0], 2000);
  EXPECT_EQ(values[1], 1990);
  EXPECT_NEAR(values[2], 1990.01, 1e-4);  // the curve keeps single precision
  EXPECT_EQ(tens, "9");
  EXPECT_EQ(units, "0");
}

TEST_F(GreditValueTest, AChannelWithoutARangeStepsByTheWorldSize) {
  scene.Begin(QM_BEGIN_TAG);
  scene.SetDouble(40, A_OBJ, cam.row, ObjF::WorldSize);
  scene.Accept("Test size");
  // Calls the step function without a dialog. The same world size of 40 gives 0.2 for the wide
  // limits and 0.002 for -1 to 1, the steps that the dialog's spinner shows.
  EXPECT_DOUBLE_EQ(KeyValueStep(&scene, -100000000, 100000000), 0.2);
  EXPECT_DOUBLE_EQ(KeyValueStep(&scene, -1, 1), 0.002);
}

TEST_F(GreditValueTest, APlainClickKeepsASelectedKeyAndEmptyCanvasClears) {
  // Keys 20 frames apart are then 200 pixels apart, so a click or a small band at one can't reach
  // the other.
  e->pixPerFrame = 10;
  const int t = Weighted({{10, 0.25}, {30, 0.5}});
  const POINT k10 = At(t, kTkWeight, 10, 0.25), k30 = At(t, kTkWeight, 30, 0.5);
  ASSERT_GE(k10.x, e->canvas.left);
  Select(t, kTkWeight, {10});
  // A click is a press that starts drag mode 100 and a release handled by that mode's own drag
  // handler. The selection is final only after the release.
  auto click = [&](POINT p, WPARAM keys) {
    Tool("CanvasSel", WM_LBUTTONDOWN, keys, p.x, p.y);
    EXPECT_EQ(e->dragMode, 100);
    Tool("DragCanvasSel", WM_LBUTTONUP, keys, p.x, p.y);
    EXPECT_EQ(e->dragMode, 0);
  };
  click(k10, 0);
  EXPECT_EQ(SavedFrames(), (std::vector<int>{10}));
  click(k30, MK_SHIFT);
  EXPECT_EQ(SavedFrames(), (std::vector<int>{10, 30}));
  click(k30, 0);
  EXPECT_EQ(SavedFrames(), (std::vector<int>{10, 30})) << "a plain click on a selected key keeps the selection";
  // 100 pixels to the right is frame 20, halfway between the keys, and 60 pixels up is clear of
  // the curve.
  click(POINT{k10.x + 100, k10.y - 60}, 0);
  EXPECT_EQ(SavedFrames(), std::vector<int>{}) << "a click on empty canvas clears it";
  // A band over the key at 30 alone selects it.
  Tool("CanvasSel", WM_LBUTTONDOWN, 0, k30.x - 20, k30.y - 20);
  // The band covers two frames either side of frame 30. Moving this far is what turns the press
  // from a click into a box.
  Tool("DragCanvasSel", WM_MOUSEMOVE, 0, k30.x + 20, k30.y + 20);
  EXPECT_TRUE(e->boxActive);
  Tool("DragCanvasSel", WM_LBUTTONUP, 0, k30.x + 20, k30.y + 20);
  EXPECT_EQ(SavedFrames(), (std::vector<int>{30}));
  EXPECT_EQ(LastUndo(), "Select keys");
}

TEST_F(GreditValueTest, TheValuesToolDragsTheSelectedKeysUpAndBackToTheStart) {
  e->pixPerFrame = 10;
  const int t = Weighted({{10, 0.25}, {30, 0.5}});
  const POINT k10 = At(t, kTkWeight, 10, 0.25);
  Tool("CanvasSet", WM_LBUTTONDOWN, 0, k10.x, k10.y);
  EXPECT_EQ(e->dragMode, 101) << "a press on a key drags values";
  EXPECT_EQ(SavedFrames(), (std::vector<int>{10}));
  // Client y grows downwards, so 30 less means up and a larger value.
  Tool("DragCanvasSet", WM_MOUSEMOVE, 0, k10.x, k10.y - 30);
  const Keyed up = Keys(t, kTkWeight);
  ASSERT_EQ(up.size(), 2u);
  EXPECT_GT(up[0].second, 0.25);
  EXPECT_EQ(up[1].second, 0.5) << "an unselected key stays";
  // Back to the start: the values of the press.
  Tool("DragCanvasSet", WM_MOUSEMOVE, 0, k10.x, k10.y);
  // Each move starts again from the values at the press and doesn't add to the last move.
  // Otherwise small errors would build up and the start could not be reached exactly.
  EXPECT_EQ(Keys(t, kTkWeight), (Keyed{{10, 0.25}, {30, 0.5}}));
  Tool("DragCanvasSet", WM_MOUSEMOVE, 0, k10.x, k10.y - 30);
  Tool("DragCanvasSet", WM_LBUTTONUP, 0, k10.x, k10.y - 30);
  // The same offset gives the same values as the first time, and the release keeps them.
  EXPECT_EQ(Keys(t, kTkWeight), up);
  EXPECT_EQ(LastUndo(), "Adjust keys");
  // A press off every key starts a selection band instead; so does a
  // deglitch click on empty canvas.
  for (const char* tool : {"CanvasSet", "CanvasDeglitch"}) {
    Tool(tool, WM_LBUTTONDOWN, 0, k10.x + 100, k10.y - 60);
    EXPECT_EQ(e->dragMode, 100) << tool;
    Tool("DragCanvasSel", WM_LBUTTONUP, 0, k10.x + 100, k10.y - 60);
  }
}

TEST_F(GreditValueTest, IsolateSelectsEveryTrackerWhoseCurvePassesUnderThePointer) {
  e->pixPerFrame = 10;
  // The first two curves lie on top of each other at 0.25, and the third runs apart at 0.75. Frame
  // 20 is between the keys, so the curve itself is hit and not a key.
  const int a = Weighted({{10, 0.25}, {30, 0.25}}), b = Weighted({{10, 0.25}, {30, 0.25}});
  const int other = Weighted({{10, 0.75}, {30, 0.75}});
  scene.Begin(QM_BEGIN_TAG);
  // Selected beforehand, so that the test also proves that isolating takes the selection away from
  // the others.
  scene.SetSelected(other, 1);
  scene.Accept("Test select");
  // These two calls are only for exposing and drawing the curves. The point that is clicked is
  // worked out last, when all three rows are open.
  At(b, kTkWeight, 20, 0.25);
  At(other, kTkWeight, 20, 0.75);
  const POINT p = At(a, kTkWeight, 20, 0.25);
  Tool("CanvasIso", WM_LBUTTONDOWN, 0, p.x, p.y);
  EXPECT_EQ(e->dragMode, 105);
  Tool("DragCanvasIso", WM_LBUTTONUP, 0, p.x, p.y);
  scene.RefreshSelection();
  auto sel = [&](int t) { return scene.GetInt(A_TRACKER, t, TrkF::Selected) != 0; };
  EXPECT_TRUE(sel(a));
  EXPECT_TRUE(sel(b));
  EXPECT_FALSE(sel(other));
  EXPECT_EQ(LastUndo(), "Isolate trackers");
  EXPECT_EQ(scene.flashTrackers.Count(), 2);
}

TEST_F(GreditValueTest, TheTracksAddToolFlipsAnOnOffTrack) {
  TracksMode();
  scene.Begin(QM_BEGIN_TAG);
  const int t = scene.CreateTracker(cam.row);
  // One key at frame 0 turns the tracker on for the frames after it, so there is no key at frame
  // 12 yet.
  scene.SetEnable(t, 0, true);
  scene.Accept("Test tracker");
  scene.SyncCache();
  ChannelTracker(e, t, cam.row).SetExposed(e->view, true);
  const int x = static_cast<int>(std::lround(e->FrameToX(12)));
  // Asks for every frame and not just existing keys, because the enable track has no key under
  // this x.
  const int y = TrackRowY(kTkEnable, x, 1);
  ASSERT_GE(y, 0) << "no enable track row";
  ChannelTracker node(e, t, cam.row);
  ASSERT_TRUE(node.IsEnabled(12));
  Tool("YardAdd", WM_LBUTTONDOWN, 0, x, y);
  EXPECT_EQ(e->dragMode, 212);
  Tool("DragYardAdd", WM_LBUTTONUP, 0, x, y);
  EXPECT_FALSE(ChannelTracker(e, t, cam.row).IsEnabled(12));
  // The click changes its own frame alone; the frame before must stay on.
  EXPECT_TRUE(ChannelTracker(e, t, cam.row).IsEnabled(11));
  EXPECT_EQ(LastUndo(), "Add keys");
  Tool("YardAdd", WM_LBUTTONDOWN, 0, x, y);
  Tool("DragYardAdd", WM_LBUTTONUP, 0, x, y);
  EXPECT_TRUE(ChannelTracker(e, t, cam.row).IsEnabled(12)) << "and back";
}

TEST_F(GreditValueTest, TracksToolsSlideAndDeleteTheKeysOfATrackRow) {
  TracksMode();
  const int t = Weighted({{10, 0.25}, {30, 0.5}});
  ChannelTracker(e, t, cam.row).SetExposed(e->view, true);
  const int x = static_cast<int>(std::lround(e->FrameToX(10)));
  // There is a key at frame 10, so the row is found by existing keys.
  const int y = TrackRowY(kTkWeight, x, 0);
  ASSERT_GE(y, 0) << "no weight track row";
  Tool("YardTime", WM_LBUTTONDOWN, 0, x, y);
  EXPECT_EQ(e->dragMode, 211) << "a press on a key slides it";
  // 52 pixels at 20 per frame are 2.6 frames, which round to 3, so the key goes from 10 to 13.
  Tool("DragYardTime", WM_MOUSEMOVE, 0, x + 52, y);
  Tool("DragYardTime", WM_LBUTTONUP, 0, x + 52, y);
  EXPECT_EQ(Frames(t, kTkWeight), (std::vector<int>{13, 30}));
  EXPECT_EQ(LastUndo(), "Time-shift keys");
  const int x13 = static_cast<int>(std::lround(e->FrameToX(13)));
  // The row's y is still good, since a slide moves the key along its row. Only x has to follow it
  // to frame 13.
  Tool("YardDel", WM_LBUTTONDOWN, 0, x13, y);
  EXPECT_EQ(e->dragMode, 213);
  Tool("DragYardDel", WM_LBUTTONUP, 0, x13, y);
  EXPECT_EQ(Frames(t, kTkWeight), (std::vector<int>{30}));
  EXPECT_EQ(LastUndo(), "Delete hit keys");
}

// The offset is rounded to the nearest whole frame: 9 pixels are 0.45 frames and move nothing,
// while 52 pixels either way are 2.6 and move by 3. With Control the key at 10 stays and a copy
// lands on 13.
TEST_F(GreditValueTest, SlidingRoundsToWholeFramesAndControlClones) {
  e->pixPerFrame = 20;
  struct Case {
    int dx;
    WPARAM keys;
    std::vector<int> frames;
  } const cases[] = {
      {9, 0, {10, 30}},              // under half a frame
      {52, 0, {13, 30}},             // 2.6 frames
      {-52, 0, {7, 30}},
      {52, MK_CONTROL, {10, 13, 30}},  // a clone, the old key stays
  };
  for (const Case& c : cases) {
    // Each case gets its own tracker, so the frames left by the case before don't matter.
    const int t = Weighted({{10, 0.25}, {30, 0.5}});
    Select(t, kTkWeight, {10});
    Press(102, 400, 200, true);
    Tool("DragCanvasTime", WM_MOUSEMOVE, c.keys, 400 + c.dx, 200);
    Tool("DragCanvasTime", WM_LBUTTONUP, c.keys, 400 + c.dx, 200);
    EXPECT_EQ(Frames(t, kTkWeight), c.frames) << c.dx << " " << c.keys;
    // The 9 pixel case moves no key, so the name of its undo step isn't checked.
    if (c.dx != 9) {
      EXPECT_EQ(LastUndo(), "Time-shift keys");
    }
    Unselect();
  }
}

TEST_F(GreditValueTest, ReleasingControlMidDragRemovesTheOriginals) {
  e->pixPerFrame = 20;
  const int t = Weighted({{10, 0.25}, {30, 0.5}});
  Select(t, kTkWeight, {10});
  Press(102, 400, 200, true);
  // 60 pixels are exactly 3 frames, so this test doesn't depend on rounding.
  Tool("DragCanvasTime", WM_MOUSEMOVE, MK_CONTROL, 460, 200);
  EXPECT_EQ(Frames(t, kTkWeight), (std::vector<int>{10, 13, 30}));
  // The pointer stays where it was and just the key state differs. The drag is worked out again
  // from the press, so the clone turns into a plain move and leaves no copy behind.
  Tool("DragCanvasTime", WM_MOUSEMOVE, 0, 460, 200);
  EXPECT_EQ(Frames(t, kTkWeight), (std::vector<int>{13, 30}));
  // A right press cancels: the keys are back.
  e->dragMode = 0;
  Tool("DragCanvasTime", WM_RBUTTONDOWN, 0, 460, 200);
  EXPECT_EQ(Frames(t, kTkWeight), (std::vector<int>{10, 30}));
}

TEST_F(GreditValueTest, OnlyTheSelectedComponentSlidesUnlessCommand) {
  e->pixPerFrame = 20;
  for (int command : {0, 1}) {
    scene.Begin(QM_BEGIN_TAG);
    const int t = scene.CreateTracker(cam.row);
    // One call makes the U and the V key at frame 10, but only U is selected below. Without
    // Command, U goes to 13 and V stays, so both frames have a key. With Command both go, and 10
    // is empty.
    scene.SetKey(t, 10, 0.25, 0.5, true);
    scene.Accept("Test key");
    scene.SyncCache();
    Select(t, kTkUPos, {10});
    Press(102, 400, 200, true);
    Tool("DragCanvasTime", WM_MOUSEMOVE, 0, 460, 200, command);
    Tool("DragCanvasTime", WM_LBUTTONUP, 0, 460, 200, command);
    // FindKey gives a negative number when the tracker has no key at that frame, and any index
    // from 0 up counts as found.
    EXPECT_GE(scene.FindKey(t, 13), 0) << command;
    EXPECT_EQ(scene.FindKey(t, 10) >= 0, command == 0) << "V stays at 10 without Command";
    Unselect();
  }
}

TEST_F(GreditValueTest, ADeleteBandDraggedBackWithinFourPixelsRestoresEveryKey) {
  const int t = Weighted({{10, 0.25}, {30, 0.5}, {50, 0.75}});
  ChannelTracker node(e, t, cam.row);
  node.SetExposed(e->view, true);  // only exposed nodes draw curves
  node.SetChannelDrawn(e->view, kTkWeight, true);
  const int left = e->canvas.left + 1, right = e->canvas.right - 1;
  // Client lines just inside the canvas. The graph's top and bottom are measured upwards, so both
  // are flipped against the client height.
  const int top = e->clientH - e->canvas.top + 1, bottom = e->clientH - 1 - e->canvas.bottom - 1;
  Press(104, left, top, false);
  Tool("DragCanvasDel", WM_MOUSEMOVE, MK_SHIFT, right, bottom);
  EXPECT_TRUE(e->boxActive);
  // Kept for the second half of the test, where the same band drawn without Shift must leave the
  // same keys.
  const std::vector<int> during = Frames(t, kTkWeight);

  // Four pixels on each axis still count as no band at all, so the box disappears and the deleted
  // keys return before the button is released.
  Tool("DragCanvasDel", WM_MOUSEMOVE, 0, left + 4, top + 4);
  EXPECT_FALSE(e->boxActive);
  EXPECT_EQ(Frames(t, kTkWeight), (std::vector<int>{10, 30, 50}));
  Tool("DragCanvasDel", WM_LBUTTONUP, 0, left + 4, top + 4);
  EXPECT_EQ(e->dragMode, 0);
  EXPECT_EQ(Frames(t, kTkWeight), (std::vector<int>{10, 30, 50})) << "the release deletes nothing after a move";
  // Out and released there: one undo step.
  Press(104, left, top, false);
  Tool("DragCanvasDel", WM_MOUSEMOVE, 0, right, bottom);
  Tool("DragCanvasDel", WM_LBUTTONUP, 0, right, bottom);
  EXPECT_EQ(Frames(t, kTkWeight), during);
  EXPECT_EQ(LastUndo(), "Delete hit keys");
  // Without this check, the comparison above would also pass if neither band had deleted anything.
  EXPECT_LT(during.size(), 3u) << "the band took drawn keys";
}

TEST_F(GreditValueTest, ApproximationPreviewsAndCancelLeavesTheSceneAsBefore) {
  std::vector<std::pair<int, double>> keys;
  // A smooth wave between 0.2 and 0.8 with a key on each of 21 frames, so there are many keys that
  // an approximation can leave out.
  for (int f = 1; f <= 21; ++f) keys.push_back({f, 0.5 + 0.3 * std::sin(f * 0.4)});
  const int t = Weighted(keys);
  Select(t, kTkWeight, {1, 21});
  const Keyed before = Keys(t, kTkWeight);
  const std::string undo = LastUndo();
  std::string report;
  size_t during = 0;
  Drive() = [&](HWND dialog, int id) {
    ASSERT_EQ(id, kApproxDialog);
    // Each preview starts from the original keys. If it worked on the last preview's result, the 3
    // keys of the first round could never become 8 again.
    for (double n : {3.0, 5.0, 8.0}) {
      SpinnerSetValue(SpinnerOf(GetDlgItem(dialog, kApproxMaxKeys)), n);
      // Setting the spinner's value from code is followed by its change message sent by hand,
      // which is what makes the dialog work out a new preview.
      SendMessage(dialog, 1906, MAKEWPARAM(kApproxMaxKeys, 2), 0);
    }
    // No curve with fewer keys is likely to meet an error limit of 0, so the key limit decides and
    // all 8 keys are used.
    SpinnerSetValue(SpinnerOf(GetDlgItem(dialog, kApproxErrorLimit)), 0);
    SendMessage(dialog, 1906, MAKEWPARAM(kApproxErrorLimit, 2), 0);
    char text[256] = {};
    GetDlgItemText(dialog, kApproxReport, text, sizeof text);
    report = text;
    // Counted in the scene itself while the dialog is open, which shows that the preview changes
    // the real keys and Cancel has to put them back.
    during = Keys(t, kTkWeight).size();
    SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
  };
  // Sent to the window as its menu command, so the way from the command to the dialog is tested
  // too.
  SendMessage(e->hwnd, WM_COMMAND, 40288, 0);
  EXPECT_EQ(report.rfind("Weight: 8 keys, ", 0), 0u) << report;
  EXPECT_EQ(during, 8u);
  EXPECT_EQ(Keys(t, kTkWeight), before);
  EXPECT_EQ(LastUndo(), undo);
  // OK keeps one undo step; the dialog opens with the values last used.
  double shownKeys = 0;
  Drive() = [&](HWND dialog, int) {
    // Shows 8 although the first run was cancelled: Cancel takes back the keys but not the
    // settings.
    shownKeys = SpinnerOf(GetDlgItem(dialog, kApproxMaxKeys))->value;
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
  };
  SendMessage(e->hwnd, WM_COMMAND, 40288, 0);
  EXPECT_EQ(shownKeys, 8);
  EXPECT_EQ(LastUndo(), "Approximate keys");
  // OK was pressed without touching a control, so the dialog must have applied the remembered
  // settings when it opened or on OK.
  EXPECT_LT(Keys(t, kTkWeight).size(), before.size());
}

}  // namespace
