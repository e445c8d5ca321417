// The phase-graph view: its mapping and pins, wires, hit parts, the bounded
// zoom, the mouse gestures through a real window (clicks, drags, lasso,
// connections, the right-button zoom) and the commands with their undo
// steps.
#include "panels/phaseview.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/base/folders.h"
#include "panels/crankui.h"
#include "panels/preffont.h"
#include "panels/prefsapply.h"
#include "phase/basephase.h"
#include "phase/phasegraph.h"
#include "platform/dc.h"
#include "platform/geometry.h"
#include "platform/macwindow.h"
#include "platform/menu.h"
#include "platform/menu_pvt.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "platform/view.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/scratch.h"
#include "ui/keymgr.h"
#include "ui/mousefilter.h"

namespace {

constexpr int kKind = 9;
int gInputs = 1;  // inputs the next new phase gets

class TestKind : public BasePhase {
 public:
  using BasePhase::BasePhase;
  void InitParams() override {
    const int64_t none = 0;
    for (int j = 0; j < gInputs; ++j) scene->Set(DT_LONG, &none, sizeof none, A_PHASE, row, PhzF::Inputs, j);
  }
  void GetTitle(Str* out) override { out->Set("Tester"); }
  int GetKind() override { return kKind; }
  void GetDescription(Str* out) override { out->Set("A test kind"); }
};
Phase* MakeTestKind(QilScene* s, int r) { return new TestKind(s, r); }

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

class PhaseViewTest : public WindowTest {
 protected:
  PhaseViewTest() : qi(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&qi);
    SetPhaseMakerForTest(kKind, MakeTestKind);
    RegisterPhaseViewClass();
    gInputs = 1;
  }
  void TearDown() override {
    if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
    SetPhaseMakerForTest(kKind, nullptr);
    WindowTest::TearDown();
  }
  // A phase of `inputs` inputs at (x, y), written outside any hold.
  int Add(double x, double y, int inputs = 1) {
    gInputs = inputs;
    qi.mondoDepth++;
    const int r = NewPhase(&qi, kKind);
    const Point p{x, y};
    qi.Set(DT_POINT, &p, sizeof p, A_PHASE, r, PhzF::Position);
    qi.mondoDepth--;
    return r;
  }
  void Edit(const std::function<void()>& f) {
    qi.mondoDepth++;
    f();
    qi.mondoDepth--;
  }
  // The window, with the mapping fixed at 72 pixels a unit and the graph
  // origin at client (100, 100).
  PhaView* Open() {
    hwnd = OpenPhaseViewWindow(&qi);
    EXPECT_NE(hwnd, nullptr);
    Pump(20);
    PhaView* v = GetPhaView(hwnd);
    v->scale = 72;
    v->originX = v->originY = 100;
    return v;
  }
  void Send(UINT msg, int x, int y, WPARAM keys = 0) { SendMessage(hwnd, msg, keys, At(x, y)); }
  Point Pos(int row) { return GetPhasePosition(&qi, row); }
  std::string LastUndo() {
    Str s;
    qi.DescribeUndo(&s, 0);
    return s.Text();
  }

  QilI qi;
  HWND hwnd = nullptr;
};

TEST_F(PhaseViewTest, ThreeInputsSitAtSixthsOfTheInputEdgeInBothLayouts) {
  const int r = Add(0, 0, 3);  // 2 x 1 box about (0, 0)
  PhaView v(&qi, nullptr);
  v.scale = 72;
  v.originX = v.originY = 100;
  v.vertical = 0;
  EXPECT_EQ(v.InputPinPos(r, 0).y, 76);
  EXPECT_EQ(v.InputPinPos(r, 1).y, 100);
  EXPECT_EQ(v.InputPinPos(r, 2).y, 124);
  EXPECT_EQ(v.InputPinPos(r, 0).x, 28);
  EXPECT_EQ(v.OutputPinPos(r).x, 172);
  v.vertical = 1;
  EXPECT_EQ(v.InputPinPos(r, 0).x, 100 - 72 + 24);
  EXPECT_EQ(v.InputPinPos(r, 2).x, 100 + 72 - 24);
  EXPECT_EQ(v.InputPinPos(r, 0).y, 64);
  EXPECT_EQ(v.OutputPinPos(r).y, 136);
  const int none = Add(5, 5, 0);
  int part = 99;
  v.vertical = 0;
  const POINT out = v.OutputPinPos(none);
  EXPECT_EQ(v.HitTest(out.x, out.y, &part), none);
  EXPECT_EQ(part, 0) << "a phase without inputs still has its output pin";
}

TEST_F(PhaseViewTest, ManhattanWiresDetourWhenTheInputIsLessThan28PixelsOn) {
  struct {
    int vertical;
    double gap;  // graph units from the output pin to the input edge
    size_t corners;
  } cases[] = {
      {0, 28 / 72.0, 4}, {0, 27 / 72.0, 6}, {0, -1, 6}, {1, 28 / 72.0, 4}, {1, 27 / 72.0, 6},
  };
  for (const auto& c : cases) {
    PhaView v(&qi, nullptr);
    v.vertical = c.vertical;
    v.scale = 72;
    const int a = Add(0, 0), b = c.vertical ? Add(0, 1 + c.gap) : Add(2 + c.gap, 0);
    const std::vector<POINT> w = v.WirePoints(a, b, 0);
    EXPECT_EQ(w.size(), c.corners) << c.vertical << " " << c.gap;
    v.manhattan = 0;
    EXPECT_EQ(v.WirePoints(a, b, 0).size(), 2u);
  }
}

TEST_F(PhaseViewTest, HitPartsAndTheSelectedPhaseFirst) {
  Add(0, 0);
  const int over = Add(0.5, 0);
  Edit([&] { SetPhaseSelected(&qi, over, true); });
  PhaView v(&qi, nullptr);
  v.scale = 72;
  v.originX = v.originY = 100;
  int part = 0;
  EXPECT_EQ(v.HitTest(100, 110, &part), over) << "the selected phase lies on top";
  EXPECT_EQ(part, kPhaHitBody);
  struct {
    int x, y, part;
  } cases[] = {
      {28, 100, 1},                  // the input pin of `under`
      {172 + 36, 136, kPhaHitResize},  // bottom-right of `over`
      {172 + 36 - 2, 64 + 2, kPhaHitRunTab},
      {172 + 36, 100, 0},  // output pin of `over`
  };
  for (const auto& c : cases) {
    v.HitTest(c.x, c.y, &part);
    EXPECT_EQ(part, c.part) << c.x << "," << c.y;
  }
  EXPECT_EQ(v.HitTest(400, 400, &part), -1);
}

TEST_F(PhaseViewTest, ZoomAndFillStayWithinBounds) {
  Add(0, 0);
  PhaView v(&qi, nullptr);
  v.SetClientSize(800, 600);
  v.FillView();
  EXPECT_EQ(v.scale, 72) << "never beyond 72 however few phases";
  for (int i = 0; i < 200; ++i) v.Zoom(120 << 16, 10, 10);
  EXPECT_EQ(v.scale, kPhaMaxScale);
  for (int i = 0; i < 400; ++i) v.Zoom(-120 * 65536, 10, 10);
  EXPECT_EQ(v.scale, kPhaMinScale);
  v.scale = 72;
  v.originX = 50;
  v.Zoom(120 << 16, 50, 0);
  EXPECT_NEAR(v.scale, 72 * std::sqrt(2.0), 1e-9) << "one notch zooms by the root of two";
  EXPECT_EQ(v.originX, 50) << "the point under the pointer stays";
  v.SetClientSize(20, 20);  // narrower than the 36-pixel margin
  v.FillView();
  EXPECT_EQ(v.scale, kPhaMinScale);
}

TEST_F(PhaseViewTest, ClicksAndDragsThroughTheWindow) {
  const int a = Add(0, 0), b = Add(3, 0);
  PhaView* v = Open();
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);  // draws the graph
  Pump(10);
  // 4 pixels is a click: b becomes the only selected phase.
  Edit([&] { SetPhaseSelected(&qi, a, true); });
  Send(WM_LBUTTONDOWN, 316, 110);
  Send(WM_MOUSEMOVE, 318, 112);
  Send(WM_LBUTTONUP, 318, 112);
  EXPECT_EQ(LastUndo(), "Select phase");
  EXPECT_EQ(Pos(b).x, 3);
  EXPECT_FALSE(IsPhaseSelected(&qi, a));
  EXPECT_TRUE(IsPhaseSelected(&qi, b));
  // Shift toggles a in.
  Send(WM_LBUTTONDOWN, 100, 110, MK_SHIFT);
  Send(WM_LBUTTONUP, 100, 110, MK_SHIFT);
  EXPECT_EQ(LastUndo(), "Toggle phase selection");
  EXPECT_TRUE(IsPhaseSelected(&qi, a));
  // From 5 pixels on every selected phase moves, snapped to the grid.
  Send(WM_LBUTTONDOWN, 100, 110);
  Send(WM_MOUSEMOVE, 105, 110);
  Send(WM_MOUSEMOVE, 136, 110);
  Send(WM_LBUTTONUP, 136, 110);
  EXPECT_EQ(LastUndo(), "Drag phase");
  EXPECT_DOUBLE_EQ(Pos(a).x, 0.5);
  EXPECT_DOUBLE_EQ(Pos(b).x, 3.5);
  EXPECT_EQ(v->dragMode, kPhaDragNone);
  EXPECT_EQ(GetCapture(), nullptr);
  // A press on empty canvas clears the selection even without a drag.
  Send(WM_LBUTTONDOWN, 600, 500);
  Send(WM_LBUTTONUP, 600, 500);
  EXPECT_EQ(LastUndo(), "Clear phase selection");
  EXPECT_FALSE(IsPhaseSelected(&qi, a));
  // A lasso around a's centre (136, 100) selects it alone.
  Send(WM_LBUTTONDOWN, 40, 40);
  EXPECT_EQ(v->dragMode, kPhaDragLasso);
  Send(WM_MOUSEMOVE, 40, 40);
  Send(WM_MOUSEMOVE, 240, 40);
  Send(WM_MOUSEMOVE, 240, 160);
  Send(WM_MOUSEMOVE, 40, 160);
  Send(WM_LBUTTONUP, 40, 160);
  EXPECT_EQ(LastUndo(), "Lasso phases");
  EXPECT_TRUE(IsPhaseSelected(&qi, a));
  EXPECT_FALSE(IsPhaseSelected(&qi, b));
}

TEST_F(PhaseViewTest, ConnectionDragsConnectAndLoopsAreUndone) {
  const int a = Add(0, 0), b = Add(3, 0);
  PhaView* v = Open();
  const POINT out = v->OutputPinPos(a), in = v->InputPinPos(b, 0);
  Send(WM_LBUTTONDOWN, out.x, out.y);
  Send(WM_MOUSEMOVE, in.x + 3, in.y - 2);
  EXPECT_EQ(v->dragPoint.x, in.x) << "the rubber band snaps to the input pin";
  Send(WM_LBUTTONUP, in.x + 3, in.y - 2);
  EXPECT_EQ(LastUndo(), "Connect to input");
  EXPECT_EQ(GetInputRow(&qi, b, 0), a);
  // b's output onto a's input would loop: undone whole.
  const POINT bout = v->OutputPinPos(b), ain = v->InputPinPos(a, 0);
  Send(WM_LBUTTONDOWN, bout.x, bout.y);
  Send(WM_MOUSEMOVE, ain.x, ain.y);
  Send(WM_LBUTTONUP, ain.x, ain.y);
  EXPECT_EQ(GetInputRow(&qi, a, 0), -1);
  EXPECT_FALSE(PhaseGraphHasCycle(&qi));
  // A drop on empty canvas changes nothing.
  Send(WM_LBUTTONDOWN, in.x, in.y);
  Send(WM_LBUTTONUP, 600, 500);
  EXPECT_EQ(GetInputRow(&qi, b, 0), a);
}

TEST_F(PhaseViewTest, RightDragZoomsAndEscapeCancelsAMove) {
  const int a = Add(0, 0);
  PhaView* v = Open();
  Send(WM_RBUTTONDOWN, 300, 300);
  Send(WM_MOUSEMOVE, 300, 290);
  Send(WM_RBUTTONUP, 300, 290);
  EXPECT_GT(v->scale, 72) << "upward doubles per 240 pixels";
  EXPECT_EQ(v->dragMode, kPhaDragNone);
  v->scale = 72;
  v->originX = v->originY = 100;
  Send(WM_LBUTTONDOWN, 100, 100);
  Send(WM_MOUSEMOVE, 160, 100);
  EXPECT_GT(Pos(a).x, 0);
  SendMessage(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(Pos(a).x, 0) << "the hold is cancelled";
  EXPECT_EQ(v->dragMode, kPhaDragNone);
}

// A right click without a drag opens "PhaserHit" over a phase and
// "PhaserMiss" elsewhere, at the pointer.
TEST_F(PhaseViewTest, ARightClickOpensTheMenuOfAHitOrAMiss) {
  Add(0, 0);
  PhaView* v = Open();
  ShowWindow(hwnd, SW_SHOW);
  Pump(20);
  for (bool hit : {true, false}) {
    SCOPED_TRACE(hit ? "hit" : "miss");
    const int x = hit ? 100 : 600, y = hit ? 100 : 500;
    Send(WM_RBUTTONDOWN, x, y);
    Send(WM_RBUTTONUP, x, y);
    EXPECT_EQ(v->dragMode, kPhaDragNone);
    GtkWidget* shown = OpenPopupMenuWidget();
    ASSERT_NE(shown, nullptr) << "no menu opened";
    EXPECT_EQ(v->target >= 0, hit);
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown));
    RunUntil([] { return OpenPopupMenuWidget() == nullptr; });
  }
}

// Shift+F10 and the Menu key open the menu a right click opens: on the
// first selected phase that shows, at its centre, else at the view's
// centre, where no phase lies here (the menu of a miss).
TEST_F(PhaseViewTest, TheKeyboardOpensTheMenuOfTheSelectedPhaseOrOfTheCentre) {
  const int a = Add(0, 0), b = Add(2, 0), far = Add(60, 60);
  PhaView* v = Open();
  ShowWindow(hwnd, SW_SHOW);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(hwnd->parentNSWindow); }));
  const struct {
    int selected;  // -1: none
    int target;    // the phase whose menu opens, -1: a miss
  } kCases[] = {{-1, -1}, {b, b}, {a, a}, {far, -1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.selected);
    Edit([&] {
      for (int r : {a, b, far}) SetPhaseSelected(&qi, r, r == c.selected);
    });
    SetFocus(hwnd);
    v->target = -2;
    EXPECT_TRUE(OpenContextMenuByKey(hwnd));
    GtkWidget* shown = OpenPopupMenuWidget();
    ASSERT_NE(shown, nullptr) << "no menu opened";
    EXPECT_EQ(v->target, c.target);
    EXPECT_EQ(v->dragMode, kPhaDragNone);
    EXPECT_EQ(GetCapture(), nullptr);
    const RECT rc = c.target >= 0 ? v->PhaseRect(c.target) : RECT{0, 0, v->width, v->height};
    EXPECT_EQ(v->menuPoint.x, (rc.left + rc.right) / 2);
    EXPECT_EQ(v->menuPoint.y, (rc.top + rc.bottom) / 2);
    // On the screen, where that point shows.
    POINT on = v->menuPoint;
    ClientToScreen(hwnd, &on);
    ASSERT_TRUE(RunUntil([] { return OpenPopupMenuOrigin().x >= 0; }));
    EXPECT_LE(std::abs(OpenPopupMenuOrigin().x - on.x), 12);
    EXPECT_LE(std::abs(OpenPopupMenuOrigin().y - on.y), 12);
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown));
    RunUntil([] { return OpenPopupMenuWidget() == nullptr; });
  }
}

TEST_F(PhaseViewTest, CommandsActOnTheTargetAndTheSelection) {
  const int a = Add(0, 0), b = Add(2, 1, 2), c = Add(4, 3);
  PhaView* v = Open();
  Edit([&] {
    ConnectPhaseInput(&qi, b, 0, GetPhaseUniqueID(&qi, c));
    SetPhaseSelected(&qi, b, true);
    SetPhaseSelected(&qi, c, true);
  });
  // Connect to selected: b's free second input, c's only input.
  v->target = a;
  v->OnCommand(kPhaCmdConnect);
  EXPECT_EQ(LastUndo(), "Connect");
  EXPECT_EQ(GetInputRow(&qi, b, 0), c);
  EXPECT_EQ(GetInputRow(&qi, b, 1), a);
  EXPECT_EQ(GetInputRow(&qi, c, 0), a);
  EXPECT_EQ(v->target, -1);
  // Disconnect from selected: both directions, the slots stay.
  v->target = a;
  v->OnCommand(kPhaCmdDisconnect);
  EXPECT_EQ(GetInputRow(&qi, b, 1), -1);
  EXPECT_EQ(qi.GetSafeCount(A_PHASE, b, PhzF::Inputs), 2);
  // Align without a target: the mean x of the selection.
  v->OnCommand(kPhaCmdAlignX);
  EXPECT_EQ(LastUndo(), "Align horizontally");
  EXPECT_DOUBLE_EQ(Pos(b).x, 3);
  EXPECT_DOUBLE_EQ(Pos(c).x, 3);
  EXPECT_DOUBLE_EQ(Pos(c).y, 3);
  // Delete on an unselected phase deletes only it.
  v->target = a;
  v->OnCommand(kPhaCmdDelete);
  EXPECT_EQ(LastUndo(), "Delete phase(s)");
  EXPECT_EQ(qi.GetCount(A_PHASE), 2);
}

TEST_F(PhaseViewTest, ANewPhaseAfterTheSelectedRootTakesItsPlace) {
  const int s = Add(0, 0), fed = Add(3, 0);
  Edit([&] {
    ConnectPhaseInput(&qi, fed, 0, GetPhaseUniqueID(&qi, s));
    SetRootPhase(&qi, s);
    SetPhaseSelected(&qi, s, true);
  });
  PhaView* v = Open();
  v->menuPoint = POINT{100 + 72, 100 + 144};
  v->OnCommand(kPhaCmdNewKind + kKind);
  EXPECT_EQ(LastUndo(), "Create new phase");
  ASSERT_EQ(qi.GetCount(A_PHASE), 3);
  const int n = 2;
  EXPECT_EQ(GetInputRow(&qi, n, 0), s);
  EXPECT_EQ(GetInputRow(&qi, fed, 0), n);
  EXPECT_EQ(GetRootPhase(&qi), n);
  EXPECT_TRUE(IsPhaseSelected(&qi, n));
  EXPECT_FALSE(IsPhaseSelected(&qi, s));
  EXPECT_DOUBLE_EQ(Pos(n).x, 1);
  EXPECT_DOUBLE_EQ(Pos(n).y, 2);
}

}  // namespace

namespace {

TEST_F(PhaseViewTest, TipsNameTheInputOrDescribeThePhaseWithItsNote) {
  const int a = Add(0, 0, 2);
  PhaView* v = Open();
  Str tip;
  const POINT in1 = v->InputPinPos(a, 1);
  ASSERT_TRUE(v->GetTipText(hwnd, in1, &tip));
  EXPECT_STREQ(tip.Text(), "In1");
  ASSERT_TRUE(v->GetTipText(hwnd, POINT{100, 110}, &tip));
  EXPECT_STREQ(tip.Text(), "A test kind");
  Edit([&] { qi.SetString("checked", A_PHASE, a, PhzF::Note); });
  ASSERT_TRUE(v->GetTipText(hwnd, POINT{100, 110}, &tip));
  EXPECT_STREQ(tip.Text(), "A test kind\r\nchecked");
  EXPECT_FALSE(v->GetTipText(hwnd, POINT{500, 500}, &tip));
}

TEST_F(PhaseViewTest, AResizeKeepsTheCentreAndTheZoomRelativeToTheSmallerSide) {
  PhaView* v = Open();
  v->SetClientSize(400, 300);
  v->scale = 60;
  v->originX = 200 - 60 * 2, v->originY = 150 - 60 * 1;  // graph (2, 1) at the centre
  SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(800, 600));
  EXPECT_DOUBLE_EQ(v->scale, 120);
  const Point c = v->ToGraph(400, 300);
  EXPECT_NEAR(c.x, 2, 1e-9);
  EXPECT_NEAR(c.y, 1, 1e-9);
}

}  // namespace

namespace {

// The colour of a preference as an opaque ARGB pixel of a Cairo image.
uint32_t Argb(int colourIndex) {
  const uint32_t c = static_cast<uint32_t>(PrefColor(colourIndex));
  return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// The view, sized w x h, painted into a new Cairo image of that size
// (flushed); the caller destroys it.
cairo_surface_t* PaintToImage(PhaView* v, int w, int h) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  PushGraphicsContext(cr);
  HDC dc = GetDC(nullptr);
  v->Paint(dc);
  ReleaseDC(nullptr, dc);
  PopGraphicsContext();
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

TEST_F(PhaseViewTest, PaintsBoxesRimsAndTheCrossOfAnUnreachablePhase) {
  const int root = Add(0, 0), lone = Add(0, 1.5);
  Edit([&] {
    SetRootPhase(&qi, root);
    SetPhaseHasBeenRun(&qi, root, true);
  });
  PhaView v(&qi, nullptr);
  v.SetClientSize(200, 220);
  v.scale = 72;
  v.originX = 100, v.originY = 60;
  cairo_surface_t* surface = PaintToImage(&v, 200, 220);
  auto at = [&](int x, int y) {
    const uint8_t* row = cairo_image_surface_get_data(surface) + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x];
  };
  struct {
    int x, y, colour;
    const char* what;
  } probes[] = {
      {5, 215, 251, "background"},
      {40, 90, 243, "the root's box: reachable and run"},
      {27, 40, 244, "the default colour's rim"},
      {40, 195, 241, "the lone phase's box"},
      {100, 168, 252, "the cross over the lone phase"},
  };
  for (const auto& p : probes) EXPECT_EQ(at(p.x, p.y), Argb(p.colour)) << p.what;
  EXPECT_NE(lone, root);
  cairo_surface_destroy(surface);
}

// The texts follow the views' font preferences: a larger UI font size makes
// the empty view's message and the title taller.
TEST_F(PhaseViewTest, TextsAreDrawnInTheViewsFont) {
  auto inkedRows = [&](int size) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(size, kPrefFontSize);
    TheWFPStore->Accept("Test font size");
    PrefFont::InvalidateAll();
    constexpr int kW = 400, kH = 120;
    PhaView v(&qi, nullptr);
    v.SetClientSize(kW, kH);
    cairo_surface_t* surface = PaintToImage(&v, kW, kH);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const uint32_t background = reinterpret_cast<const uint32_t*>(data)[kW - 1];
    int rows = 0;
    for (int y = 0; y < kH; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
      rows += std::any_of(row, row + kW, [&](uint32_t p) { return p != background; });
    }
    cairo_surface_destroy(surface);
    return rows;
  };
  const int small = inkedRows(10), large = inkedRows(30);
  EXPECT_GT(small, 0);
  EXPECT_GT(large, small + 10);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(0, kPrefFontSize);
  TheWFPStore->Accept("Test font size");
  PrefFont::InvalidateAll();
}

// The pin glyph points along the flow, solid at its upstream base, clear at
// the downstream corners, with the apex partly covered by its anti-aliasing.
TEST_F(PhaseViewTest, PinGlyphsPointAlongTheFlowInTheirColour) {
  struct Pixel {
    int col, row;  // row 0 is the glyph's top
  };
  struct {
    bool vertical, reachable;
    int w, h, colour;
    Pixel base, corner, apex;
  } cases[] = {
      {false, true, 5, 9, 253, {0, 4}, {4, 0}, {4, 4}},
      {false, false, 5, 9, 254, {0, 4}, {4, 8}, {4, 4}},
      {true, true, 9, 5, 253, {4, 0}, {0, 4}, {4, 4}},
      {true, false, 9, 5, 254, {4, 0}, {8, 4}, {4, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.vertical ? "vertical" : "horizontal") + (c.reachable ? "" : ", unreachable"));
    PhaPinMark& mark = PinMarkFor(c.vertical, c.reachable);
    ASSERT_EQ(mark.GlyphWidth(), c.w);
    ASSERT_EQ(mark.GlyphHeight(), c.h);
    mark.Update(c.w, c.h);
    uint8_t* rgba = mark.Render(1);
    ASSERT_NE(rgba, nullptr);
    // Rendered bottom row first.
    auto px = [&](Pixel p) { return rgba + 4 * ((c.h - 1 - p.row) * c.w + p.col); };
    const uint32_t want = static_cast<uint32_t>(PrefColor(c.colour));
    const uint8_t* base = px(c.base);
    EXPECT_EQ(base[3], 255);
    EXPECT_EQ(base[0], want & 0xFF);
    EXPECT_EQ(base[1], want >> 8 & 0xFF);
    EXPECT_EQ(base[2], want >> 16 & 0xFF);
    EXPECT_EQ(px(c.corner)[3], 0);
    EXPECT_GT(px(c.apex)[3], 0);
    EXPECT_LT(px(c.apex)[3], 255);
    std::free(rgba);
  }
}

TEST_F(PhaseViewTest, MiddleButtonPansAndARightPressCancelsThePan) {
  Add(0, 0);
  PhaView* v = Open();
  Send(WM_MBUTTONDOWN, 300, 300);
  Send(WM_MOUSEMOVE, 330, 280);
  EXPECT_EQ(v->originX, 130);
  EXPECT_EQ(v->originY, 80);
  Send(WM_MBUTTONUP, 330, 280);
  EXPECT_EQ(v->dragMode, kPhaDragNone);
  Send(WM_MBUTTONDOWN, 300, 300);
  Send(WM_MOUSEMOVE, 400, 400);
  Send(WM_RBUTTONDOWN, 400, 400);
  EXPECT_EQ(v->originX, 130) << "the pan is undone";
  EXPECT_EQ(v->dragMode, kPhaDragNone);
}

// Commands of the selection, each one undo step; jogs are not snapped.
TEST_F(PhaseViewTest, SelectionAndRunStateCommands) {
  const int a = Add(0.01, 0), b = Add(3, 0);
  PhaView* v = Open();
  Edit([&] {
    SetPhaseHasBeenRun(&qi, a, true);
    SetPhaseHasBeenRun(&qi, b, true);
  });
  v->OnCommand(kPhaCmdSelectAll);
  EXPECT_EQ(LastUndo(), "Select all phases");
  EXPECT_TRUE(IsPhaseSelected(&qi, a) && IsPhaseSelected(&qi, b));
  v->OnCommand(kPhaCmdJogRight);
  EXPECT_EQ(LastUndo(), "Jog phases");
  EXPECT_DOUBLE_EQ(Pos(a).x, 0.06);
  v->target = b;
  v->OnCommand(kPhaCmdUnsolveThis);
  EXPECT_EQ(LastUndo(), "Un-solve phase");
  EXPECT_EQ(qi.GetInt(A_PHASE, a, PhzF::HasBeenRun), 1);
  EXPECT_EQ(qi.GetInt(A_PHASE, b, PhzF::HasBeenRun), 0);
  v->OnCommand(kPhaCmdInvert);
  EXPECT_EQ(LastUndo(), "Invert phase selection");
  EXPECT_FALSE(IsPhaseSelected(&qi, a));
  v->target = a;
  v->OnCommand(kPhaCmdSetRoot);
  EXPECT_EQ(LastUndo(), "Set phase as root");
  EXPECT_EQ(GetRootPhase(&qi), a);
  v->OnCommand(kPhaCmdSetRoot);  // no target: the command cleared it
  EXPECT_EQ(LastUndo(), "Clear root phase");
  EXPECT_EQ(GetRootPhase(&qi), -1);
  const int before = qi.undoable.Count();
  v->OnCommand(kPhaCmdConnect);  // needs a target
  v->OnCommand(kPhaCmdUnsolveThis);
  EXPECT_EQ(qi.undoable.Count(), before);
}

}  // namespace

namespace {

// The ids of a menu's items, submenus as 0, in order.
std::vector<int> Ids(HMENU menu) {
  std::vector<int> ids;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_SUBMENU;
    GetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &info);
    ids.push_back(info.hSubMenu ? 0 : static_cast<int>(info.wID));
  }
  return ids;
}

TEST_F(PhaseViewTest, ContextMenusOfAHitAndAMissCarryTheNewKindsOnce) {
  PhaView v(&qi, nullptr);
  HMENU hit = v.MakeContextMenu(true), miss = v.MakeContextMenu(false);
  ASSERT_NE(hit, nullptr);
  ASSERT_NE(miss, nullptr);
  v.AddKindMenus(hit);
  v.AddKindMenus(hit);  // again: the earlier kind items go first
  v.AddKindMenus(miss);
  const std::vector<int> h = Ids(hit), m = Ids(miss);
  EXPECT_EQ(std::count(h.begin(), h.end(), kPhaCmdNewKind + kKind), 1);
  EXPECT_EQ(std::count(m.begin(), m.end(), kPhaCmdNewKind + kKind), 1);
  EXPECT_EQ(std::count(h.begin(), h.end(), kPhaCmdSetColor), 1);
  EXPECT_EQ(std::count(m.begin(), m.end(), kPhaCmdSetColor), 0);
  EXPECT_EQ(std::count(m.begin(), m.end(), kPhaCmdSetRoot), 1) << "as Clear root";
  EXPECT_EQ(std::vector<int>(h.begin(), h.begin() + 6), std::vector<int>(m.begin(), m.begin() + 6));
}

}  // namespace

namespace {

// Copy and paste through the view: the copies land about the graph point at
// the client centre, selected alone, and the view refits itself.
TEST_F(PhaseViewTest, CopyAndPasteThroughTheClipboard) {
  std::string folder = MakeScratchDir("phaseview");
  char* saved = UserFolder;
  UserFolder = folder.data();
  const int a = Add(10, 4);
  PhaView* v = Open();
  Edit([&] { SetPhaseSelected(&qi, a, true); });
  v->OnCommand(kPhaCmdCopy);
  v->SetClientSize(400, 300);
  v->scale = 72;
  v->originX = 200, v->originY = 150;  // graph (0, 0) at the centre
  v->OnCommand(kPhaCmdPaste);
  EXPECT_EQ(LastUndo(), "Paste Phases");
  ASSERT_EQ(qi.GetCount(A_PHASE), 2);
  EXPECT_DOUBLE_EQ(Pos(1).x, 0);
  EXPECT_DOUBLE_EQ(Pos(1).y, 0);
  EXPECT_TRUE(IsPhaseSelected(&qi, 1));
  EXPECT_FALSE(IsPhaseSelected(&qi, a));
  EXPECT_LE(v->scale, 72);
  std::filesystem::remove_all(folder);
  UserFolder = saved;
}

}  // namespace

namespace {

// The shortcut character an item of `menu` with command `id` shows, 0 for
// none; -1 when no such item.
int ShortcutOf(HMENU menu, int id) {
  const std::vector<int> ids = Ids(menu);
  const auto at = std::find(ids.begin(), ids.end(), id);
  if (at == ids.end()) return -1;
  uint32_t ch = 0, mods = 0;
  GetMenuItemShortcut(menu, static_cast<int>(at - ids.begin()), &ch, &mods);
  return static_cast<int>(ch);
}

// The right-click menus show the keys of the "PhaseView" context beside
// their items, submenus included; an item without a key shows none.
TEST_F(PhaseViewTest, TheRightClickMenusShowTheViewsKeys) {
  if (TheKeyMgr.actions.Count() == 0) {
    TheKeyMgr.BuildContextsAndNames();
    TheKeyMgr.BuildRegistry({}, {}, {});
    TheKeyMgr.ResetKeyMapToFactory();
  }
  ASSERT_NE(TheKeyMgr.KeyForAction(kPhaCmdFillView, -7), 0);
  Add(0, 0);
  PhaView* v = Open();
  ShowWindow(hwnd, SW_SHOW);
  Pump(20);
  Send(WM_RBUTTONDOWN, 100, 100);
  Send(WM_RBUTTONUP, 100, 100);
  if (GtkWidget* shown = OpenPopupMenuWidget()) {
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown));
    RunUntil([] { return OpenPopupMenuWidget() == nullptr; });
  }
  HMENU hit = v->MakeContextMenu(true);
  EXPECT_GT(ShortcutOf(hit, kPhaCmdFillView), 0);
  EXPECT_GT(ShortcutOf(hit, kPhaCmdResetView), 0);
  EXPECT_EQ(ShortcutOf(hit, kPhaCmdSetColor), 0);
  const std::vector<int> ids = Ids(hit);
  HMENU library = GetSubMenu(hit, static_cast<int>(std::find(ids.begin(), ids.end(), 0) - ids.begin()));
  EXPECT_GT(ShortcutOf(library, kPhaCmdDelete), 0);
  EXPECT_EQ(ShortcutOf(library, kPhaCmdSaveFile), 0);
}

// With the rectangle setting on, the press and the pointer are opposite
// corners: two points already make a lasso, which freehand they do not.
TEST_F(PhaseViewTest, ARectangleLassoSpansThePressAndThePointer) {
  const int a = Add(0, 0), b = Add(3, 0);  // centres at pixels (100, 100) and (316, 100)
  PhaView* v = Open();
  for (int rect : {1, 0}) {
    SCOPED_TRACE(rect ? "rectangle" : "freehand");
    qi.ui.rectangularLasso = rect;
    Send(WM_LBUTTONDOWN, 40, 40);
    Send(WM_MOUSEMOVE, 40, 40);
    Send(WM_MOUSEMOVE, 200, 160);
    EXPECT_EQ(v->lasso.size(), rect ? 4u : 2u);
    if (rect) {
      EXPECT_EQ(v->lasso[2].x, 200);
    }
    Send(WM_LBUTTONUP, 200, 160);
    EXPECT_EQ(IsPhaseSelected(&qi, a), rect == 1);
    EXPECT_FALSE(IsPhaseSelected(&qi, b));
  }
}

// The mouse pre-filter sees the view's messages first: an Alt-click it
// turns into the middle button pans instead of starting a lasso.
TEST_F(PhaseViewTest, TheMousePreFilterMayTurnTheLeftButtonIntoTheMiddle) {
  struct Restore {
    ~Restore() { TheMouseFilterHook = nullptr; }
  } restore;
  const int a = Add(0, 0);
  PhaView* v = Open();
  Edit([&] { SetPhaseSelected(&qi, a, true); });
  TheMouseFilterHook = [](HWND, UINT* msg, WPARAM*, LPARAM*) {
    if (*msg == WM_LBUTTONDOWN) *msg = WM_MBUTTONDOWN;
    if (*msg == WM_LBUTTONUP) *msg = WM_MBUTTONUP;
    return 1;
  };
  Send(WM_LBUTTONDOWN, 600, 500, MK_LBUTTON);
  EXPECT_EQ(v->dragMode, kPhaDragPan);
  Send(WM_MOUSEMOVE, 610, 520);
  EXPECT_EQ(v->originX, 110);
  Send(WM_LBUTTONUP, 610, 520);
  EXPECT_EQ(v->dragMode, kPhaDragNone);
  EXPECT_TRUE(IsPhaseSelected(&qi, a)) << "no lasso cleared the selection";
  TheMouseFilterHook = [](HWND, UINT* msg, WPARAM*, LPARAM*) { return *msg == WM_LBUTTONDOWN ? 0 : 1; };
  Send(WM_LBUTTONDOWN, 600, 500, MK_LBUTTON);
  EXPECT_EQ(v->dragMode, kPhaDragNone) << "a swallowed press starts nothing";
}

double gSoundNow = 0;
int gSoundsPlayed = 0;

// Each way of running phases starts the done-sound timer that the end of
// the solver dialog reads, so a long run ends with the sound.
TEST_F(PhaseViewTest, RunningPhasesStartsTheDoneSoundTimer) {
  struct Restore {
    ~Restore() {
      SetCompletionSoundHooks({});
      ResetCompletionSoundTimer();
      SetDialogAnswerHook(nullptr);
    }
  } restore;
  SetCompletionSoundHooks({[] { return gSoundNow; }, [](const char*) { return ++gSoundsPlayed > 0; }, [] {}});
  // The solver dialog is answered at once: nothing is solved.
  SetDialogAnswerHook([](int id, const char*, const char*) { return id == kSolverDialog ? 0 : kNoAnswer; });
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetDouble(kPrefSndAfter, 1);
  TheWFPrefs->SetString("done.wav", kPrefDoneSound);
  TheWFPStore->Accept("Test preferences");
  Add(0, 0);
  PhaView* v = Open();
  const RECT box = v->PhaseRect(0);
  const struct {
    const char* what;
    std::function<void()> run;
  } kRuns[] = {
      {"a double click on the run tab", [&] { Send(WM_LBUTTONDBLCLK, box.right - 2, box.top + 2); }},
      {"Run this", [&] { v->target = 0, v->OnCommand(kPhaCmdRunThis); }},
      {"Run all", [&] { v->OnCommand(kPhaCmdRunAll); }},
  };
  for (const auto& r : kRuns) {
    SCOPED_TRACE(r.what);
    ResetCompletionSoundTimer();
    gSoundNow = 0;
    gSoundsPlayed = 0;
    r.run();
    gSoundNow = 61;
    CompletionSoundTimer(1);  // as the solver dialog does when the solve ends
    EXPECT_EQ(gSoundsPlayed, 1);
  }
}

}  // namespace
