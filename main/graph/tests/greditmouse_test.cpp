// The graph editor's mouse dispatch under the test display: drags first,
// then the areas and the canvas tools, the node-list handlers with their
// tooltips, and real clicks on a tracker's row icons.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "graph/editor/gredittools.h"
#include "graph/tests/greditfixture.h"
#include "platform/geometry.h"
#include "platform/tests/wintest.h"
#include "platform/tests/xinput.h"
#include "platform/view.h"
#include "platform/view_pvt.h"
#include "platform/keys.h"
#include "ui/panels/translate.h"

namespace {

class GreditMouseTest : public GreditWindowTest {
 protected:
  void SetUp() override {
    GreditWindowTest::SetUp();
    GreditLastHandler() = GreditHandlerCall{};
    e = Open(0, 900, 400);
    ASSERT_NE(e, nullptr);
    e->Layout(e->hwnd);
  }
  // A message at a client point (y downwards).
  LRESULT Send(UINT msg, int x, int y) { return e->MouseDispatch(e->hwnd, msg, 0, MAKELPARAM(x, y)); }
  // The client point (y downwards) inside an area (y upwards).
  POINT In(const RECT& r) { return POINT{(r.left + r.right) / 2, e->clientH - 1 - (r.top + r.bottom) / 2}; }
  std::string Last() { return GreditLastHandler().name ? GreditLastHandler().name : ""; }
  Gredit* e = nullptr;
};

TEST_F(GreditMouseTest, ADragTakesEveryMessageAndARightPressEndsItFirst) {
  struct Case {
    int drag;
    UINT msg;
    const char* handler;
    int dragAfter;
  } const cases[] = {
      {100, WM_RBUTTONDOWN, "DragCanvasSel", 0},  {100, WM_MOUSEMOVE, "DragCanvasSel", 100},
      {100, WM_LBUTTONUP, "DragCanvasSel", 0},    {8, WM_CAPTURECHANGED, "", 0},
      {214, WM_LBUTTONUP, "DragYardNoKey", 0},
      {12, WM_RBUTTONDOWN, "", 0},                {77, WM_LBUTTONUP, "", 77},
  };
  const POINT p = In(e->list);  // over the list: a drag still takes it
  for (const Case& c : cases) {
    GreditLastHandler() = GreditHandlerCall{};
    e->dragMode = c.drag;
    EXPECT_EQ(Send(c.msg, p.x, p.y), 0);
    EXPECT_EQ(Last(), c.handler) << c.drag << " " << c.msg;
    EXPECT_EQ(e->dragMode, c.dragAfter) << c.drag << " " << c.msg;
    if (*c.handler) {
      EXPECT_EQ(GreditLastHandler().msg, c.msg) << "the handler sees the press after the drag ended";
    }
  }
  e->dragMode = 0;
}

TEST_F(GreditMouseTest, CanvasMessagesGoToTheToolOfTheModeAndSquishTwoToNoKeys) {
  struct Case {
    int graff, squish, canvasMode, yardMode;
    const char* handler;
  } const cases[] = {
      {1, 0, 0, 10, "CanvasSel"},  {1, 0, 7, 10, "CanvasDeglitch"}, {1, 2, 3, 10, "CanvasAdd"},
      {0, 0, 1, 11, "YardTime"},   {0, 0, 1, 13, "YardDel"},        {0, 2, 1, 11, "YardNoKey"},
      {0, 2, 1, 10, "YardNoKey"},
  };
  for (const Case& c : cases) {
    e->graff = c.graff;
    e->squish = c.squish;
    e->canvasMode = c.canvasMode;
    e->yardMode = c.yardMode;
    e->Layout(e->hwnd);
    const POINT p = In(e->canvas);
    for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_MBUTTONUP}) {
      GreditLastHandler() = GreditHandlerCall{};
      Send(msg, p.x, p.y);
      EXPECT_EQ(Last(), c.handler) << c.graff << " squish " << c.squish << " msg " << msg;
      // A press may start the tool's drag: end it before the next message.
      if (e->dragMode) Send(WM_CAPTURECHANGED, p.x, p.y);
    }
    // A right press starts the view zoom whatever the tool.
    GreditLastHandler() = GreditHandlerCall{};
    Send(WM_RBUTTONDOWN, p.x, p.y);
    EXPECT_EQ(Last(), "");
    EXPECT_EQ(e->dragMode, 8);
    Send(WM_CAPTURECHANGED, p.x, p.y);
    EXPECT_EQ(e->dragMode, 0);
  }
}

TEST_F(GreditMouseTest, AreasAndTheirHandlers) {
  e->graff = 1;
  e->Layout(e->hwnd);
  struct Case {
    RECT Gredit::*area;
    int slider;
    const char* handler;  // a stand-in's, else ""
    int drag;             // the drag a left press starts
  } const cases[] = {
      {&Gredit::timeWidget, 1, "", 7},         {&Gredit::timeToggle, 1, "TimeWidget", 0},
      {&Gredit::gutter, 1, "", 12},            {&Gredit::numberSplit, 1, "", 14},
  };
  for (const Case& c : cases) {
    GreditLastHandler() = GreditHandlerCall{};
    e->showTimeSlider = c.slider;
    const POINT p = In(e->*c.area);
    Send(WM_LBUTTONDOWN, p.x, p.y);
    EXPECT_EQ(Last(), c.handler);
    EXPECT_EQ(e->dragMode, c.drag) << c.handler;
    Send(WM_CAPTURECHANGED, p.x, p.y);
    EXPECT_EQ(e->dragMode, 0);
  }
  // A narrow node list brings the time widget over the toolbox button,
  // which keeps its clicks.
  e->gutterX = 40;
  e->Layout(e->hwnd);
  GreditLastHandler() = GreditHandlerCall{};
  Send(WM_LBUTTONDOWN, 20, e->clientH - 1 - (e->toolboxButton.top + e->toolboxButton.bottom) / 2);
  EXPECT_EQ(Last(), "Toolbox");
  EXPECT_EQ(e->dragMode, 0);
  // Mouse moves over the node list reach nothing.
  GreditLastHandler() = GreditHandlerCall{};
  const POINT p = In(e->list);
  // Moves read the pointer itself: put it there.
  POINT screen = p;
  ClientToScreen(e->hwnd, &screen);
  SetCursorPos(screen.x, screen.y);
  e->MouseDispatch(e->hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  EXPECT_EQ(GreditLastHandler().count, 0) << Last();
  // A hidden number zone takes no clicks.
  e->showNumberZone = 0;
  e->Layout(e->hwnd);
  EXPECT_EQ(e->numberZone.right <= e->numberZone.left, true);
}

TEST_F(GreditMouseTest, AClickOnAStripButtonRunsItsCommand) {
  e->graff = 1;
  e->BuildToolbars();
  e->Layout(e->hwnd);
  // The view strip's first button, Track Mode, then its second, Graph Mode.
  const OGLButtonGrid& view = e->strips[0];
  for (int column : {0, 1}) {
    const int x = view.originX + column * view.cellWidth + view.cellWidth / 2;
    const int y = e->clientH - 1 - (view.originY + view.cellHeight / 2);
    SendMessage(e->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessage(e->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    EXPECT_EQ(e->graff, column) << column;
    EXPECT_EQ(e->strips[1].buttons.size(), column ? 8u : 4u);
  }
}

TEST_F(GreditMouseTest, ADoubleClickOnADrawToggleSetsItsWholeRangeIndex) {
  // Values 0 and 2 share range index 1, value 1 has its own.
  class Ranged : public TestNode {
   public:
    using TestNode::TestNode;
    int GetChannelRangeIndex(int v) override { return v == 1 ? 5 : 1; }
    bool IsChannelDrawn(int, int v) override { return drawn[v]; }
    void SetChannelDrawn(int, int v, bool on) override { drawn[v] = on; }
    bool drawn[3] = {true, true, true};
  } node(e, "ranged", 3);
  // The click before the double click flips value 0 off; the double click
  // sets every other value of its range index to match.
  e->IsDrawnHandler(e->hwnd, WM_LBUTTONDOWN, 0, 0, &node, 0, 0, 0, &node, 0);
  e->IsDrawnHandler(e->hwnd, WM_LBUTTONDBLCLK, 0, 0, &node, 0, 0, 0, &node, 0);
  EXPECT_FALSE(node.drawn[0]);
  EXPECT_TRUE(node.drawn[1]) << "another range index";
  EXPECT_FALSE(node.drawn[2]);
}

TEST_F(GreditMouseTest, ARightClickOnAZoomHandleResetsItsRangeAndLeavesNoDrag) {
  class Drawn : public TestNode {
   public:
    using TestNode::TestNode;
    int GetChannelRangeIndex(int v) override { return v == 2 ? 7 : 3; }
    int GetChannelOffsetIndex(int v) override { return 10 + v; }
    bool IsChannelDrawn(int, int v) override { return v != 1; }
  } node(e, "zoomed", 3);
  node.number = 4;
  e->chanScale[3] = 8;
  for (int k : {10, 11, 12}) e->SetOffset(k, 0.25);
  e->ZoomHandler(e->hwnd, WM_RBUTTONDOWN, 0, 0, &node, 0, 0, 0, &node, 0);
  EXPECT_EQ(e->chanScale[3], 1.0);
  EXPECT_EQ(e->PanOffset(10), 0.0);
  EXPECT_EQ(e->PanOffset(11), 0.25) << "not drawn";
  EXPECT_EQ(e->PanOffset(12), 0.25) << "another range index";
  EXPECT_EQ(e->dragMode, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  // The pan handle's right click resets only its own offset.
  e->PanHandler(e->hwnd, WM_RBUTTONDOWN, 0, 0, &node, 0, 0, 0, &node, 2);
  EXPECT_EQ(e->PanOffset(12), 0.0);
  EXPECT_EQ(e->dragMode, 0);
  // A left press starts the zoom drag with the zoom at the press; its end
  // releases the mouse.
  e->chanScale[3] = 2;
  e->ZoomHandler(e->hwnd, WM_LBUTTONDOWN, 0, 0, &node, 30, 40, 0, &node, 0);
  EXPECT_EQ(e->dragMode, 4);
  EXPECT_EQ(e->dragIndex, 3);
  EXPECT_EQ(e->dragStartValue, 2.0);
  EXPECT_EQ(e->dragStartY, 40);
  EXPECT_EQ(e->dragNode, 4);
  e->MouseDispatch(e->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(30, 40));
  EXPECT_EQ(e->dragMode, 0);
  EXPECT_FALSE(e->cursorHidden);
}

TEST_F(GreditMouseTest, HandlerTipsFillTheText) {
  TestNode node(e, "n", 1);
  Str text;
  EXPECT_EQ(e->ExposedHandler(e->hwnd, 3851, reinterpret_cast<WPARAM>(&text), 0, &node, 0, 0, 0,
                              &node, -1),
            1);
  EXPECT_STREQ(text.Text(), "Click to expose or close this node.");
  EXPECT_EQ(e->IsIncludedHandler(e->hwnd, 3851, reinterpret_cast<WPARAM>(&text), 0, &node, 0, 0, 0,
                                 &node, 0),
            1);
  EXPECT_NE(std::strstr(text.Text(), "composite track"), nullptr);
  // Other messages change nothing and answer 0.
  node.exposed = true;
  EXPECT_EQ(e->ExposedHandler(e->hwnd, WM_MOUSEMOVE, 0, 0, &node, 0, 0, 0, &node, -1), 0);
  EXPECT_TRUE(node.exposed);
}

// A translated handler tip, and Shift held through the X server.
TEST_F(GreditMouseTest, ShiftShowsTheUntranslatedTip) {
  TheTranslations.Clear();
  TheTranslations.Gather();
  TheTranslations.SortFull();
  const StringTable* table = TheStringTables;
  while (table && std::strcmp(table->name, "grhandletips")) table = table->next;
  ASSERT_NE(table, nullptr);
  Str text, english;
  const int found = LookupTranslation(table, "ExposedHandler", &text, &english);
  ASSERT_GT(found, 0);
  TheTranslations.SetTranslation(found - 1, "Klicken zum Auf- und Zuklappen.");
  auto tip = [] {
    char* t = Gredit::GetHandlerTip("ExposedHandler");
    std::string out = t;
    free(t);
    return out;
  };
  EXPECT_EQ(tip(), "Klicken zum Auf- und Zuklappen.");
  ASSERT_TRUE(FakeKeyTransition(kKeysymShiftL, true));
  const bool held = RunUntil([] { return GetAsyncKeyState(VK_SHIFT) < 0; });
  const std::string shifted = tip();
  ASSERT_TRUE(FakeKeyTransition(kKeysymShiftL, false));
  RunUntil([] { return GetAsyncKeyState(VK_SHIFT) >= 0; });
  TheTranslations.Clear();
  ASSERT_TRUE(held);
  EXPECT_EQ(shifted, "Click to expose or close this node.");
}

// Real clicks through the X server on the icons of a tracker's rows.
TEST_F(GreditMouseTest, ClicksOnATrackersRowIconsExpandItAndToggleDrawAndInclude) {
  const int t = scene.CreateTracker(cam.row);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(e->hwnd->nsWindow); }));
  Pump(50);
  // Where the tracker's row is: its row number and indentation.
  struct Row {
    int row = -1, indent = 0;
  };
  auto find = [&]() {
    Row r;
    ChannelRoot* root = e->GetRoot();
    std::function<void(ChannelNode*, int)> walk = [&](ChannelNode* n, int depth) {
      if (r.row >= 0) return;
      if (n->TrackerID() == t) {
        r = Row{n->firstRow, e->list.left + e->xOffset + 10 * depth};
        return;
      }
      if (!n->IsExposed(e->view)) return;
      for (int i = 0; i < n->NChild(); ++i)
        if (ChannelNode* c = n->Child(i)) walk(c, depth + 1);
    };
    walk(root, 0);
    delete root;
    return r;
  };
  auto state = [&](auto read) {
    ChannelRoot* root = e->GetRoot();
    std::function<ChannelNode*(ChannelNode*)> at = [&](ChannelNode* n) -> ChannelNode* {
      if (n->TrackerID() == t) return n;
      for (int i = 0; i < n->NChild(); ++i)
        if (ChannelNode* c = n->Child(i))
          if (ChannelNode* f = at(c)) return f;
      return nullptr;
    };
    ChannelNode* n = at(root);
    const bool v = n && read(n);
    delete root;
    return v;
  };
  const Row r = find();
  ASSERT_GE(r.row, 0) << "the active object's trackers are listed";
  const int s = 16 << e->displayShift;
  auto click = [&](int x, int row) {
    POINT pt{x, row * kGreditLineHeight + e->yOffset + 9};
    ClientToScreen(e->hwnd, &pt);
    ASSERT_TRUE(FakeClickAt(pt.x, pt.y));
    Pump(100);
  };
  const bool before = state([&](ChannelNode* n) { return n->IsExposed(e->view); });
  click(r.indent + s / 2, r.row);
  ASSERT_TRUE(RunUntil([&] {
    return state([&](ChannelNode* n) { return n->IsExposed(e->view); }) != before;
  }));
  if (before) click(r.indent + s / 2, r.row);  // open it again
  ASSERT_TRUE(state([&](ChannelNode* n) { return n->IsExposed(e->view); }));
  // The first listed value's toggle: drawn in graphs mode, included in
  // tracks mode.
  auto firstValue = [&](ChannelNode* n) {
    for (int v = 0; v < n->NChannel(); ++v)
      if (e->graff ? n->IsChannelPresent(v) : n->IsTrackUsed(v)) return v;
    return -1;
  };
  e->graff = 1;
  const bool drawn = state([&](ChannelNode* n) { return n->IsChannelDrawn(e->view, firstValue(n)); });
  click(r.indent + 10 + s / 2, r.row + 1);
  EXPECT_TRUE(RunUntil([&] {
    return state([&](ChannelNode* n) { return n->IsChannelDrawn(e->view, firstValue(n)); }) != drawn;
  }));
  e->graff = 0;  // rows of the values of this mode only: the row moves
  e->Layout(e->hwnd);
  const Row tr = find();
  const bool included =
      state([&](ChannelNode* n) { return n->IsTrackIncluded(e->view, firstValue(n)); });
  click(tr.indent + 10 + s / 2, tr.row + 1);
  EXPECT_TRUE(RunUntil([&] {
    return state([&](ChannelNode* n) { return n->IsTrackIncluded(e->view, firstValue(n)); }) !=
           included;
  }));
}

}  // namespace
