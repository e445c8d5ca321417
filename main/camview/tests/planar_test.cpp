// Planar trackers in the camera view: what the Cairo picture shows in each
// state, the width of in-plane mask curves, and the hit test's part codes
// in their order. A 200 x 200 image fills a 200 x 200 client area, so image
// u = -0.5 is pixel 50; the quad spans pixels 50 to 150.
#include <cairo.h>

#include <functional>
#include <string>

#include "camview/camplanar.h"
#include "camview/camtips.h"
#include "camview/tests/camtest.h"
#include "platform/dc.h"
#include "scene/prefids.h"
#include "tracker/access/linepick.h"
#include "tracker/access/trackeraxs.h"

namespace {

constexpr int kPanelPlanar = 12;

int SearchBox(QilI*, int, int, double out[8]) {
  const double q[8] = {-0.8, -0.8, 0.8, -0.8, -0.8, 0.8, 0.8, 0.8};  // pixels 20 to 180
  for (int i = 0; i < 8; ++i) out[i] = q[i];
  return 1;
}

class CamPlanar : public CamTest {
 public:
  // The cases' set-up steps reach the fixture through a pointer.
  using CamTest::cam;
  using CamTest::scene;
  void SetUp() override {
    CamTest::SetUp();
    ActiveSquareView(200);
    gLineHitTolerance = 4;
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(2, 30);   // line width
    TheWFPrefs->SetInt(2, 340);  // handle size
    TheWFPrefs->SetInt(2, 362);  // handle slop
    TheWFPStore->Accept("Planar test preferences");
    CamPlanarHooks hooks;
    hooks.searchCorners = SearchBox;
    InstallCamPlanarHooks(hooks);
    t = scene.CreateTracker(cam.row);
    scene.SetEnable(t, 0, true);
    scene.SetType(t, 4);
    scene.SetInt(4, A_TRACKER, t, TrkF::Kind);
    scene.SetInt(1, A_TRACKER, t, TrkF::Show);
    scene.SetInt(0, A_TRACKER, t, TrkF::PlanarMotion);
    SetQuad({-0.5, -0.5, 0.5, -0.5, -0.5, 0.5, 0.5, 0.5});
    SetValid(true, false);
    Grid(1, 1);
    scene.currentPanel = kPanelPlanar;
    Select(true);
  }
  void TearDown() override {
    InstallCamPlanarHooks(CamPlanarHooks{});
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(2, 30);
    TheWFPStore->Accept("Planar test preferences");
    CamTest::TearDown();
  }
  void SetQuad(std::vector<double> q) {
    Vector rec[4];
    for (int c = 0; c < 4; ++c) {
      scene.SetPlanarCornerKey(c, t, 0, Point{q[2 * c], q[2 * c + 1]});
      rec[c] = Vector{q[2 * c], q[2 * c + 1], 1};
    }
    scene.PutPlanarCorners(t, 0, rec);
  }
  void SetValid(bool valid, bool key) {
    scene.SetPos2D(t, 0, (valid ? kTrkEnabled | kTrkValid : 0) | (key ? kTrkKey : 0), 0, 0, false, 1.0);
  }
  void Grid(int x, int y) {
    scene.SetInt(x, A_TRACKER, t, TrkF::PlanarGridX);
    scene.SetInt(y, A_TRACKER, t, TrkF::PlanarGridY);
  }
  void Select(bool on) {
    scene.SetInt(on ? 1 : 0, A_TRACKER, t, TrkF::Selected);
    scene.RefreshSelection();
    view->BuildSelectionMap();
  }
  void AddMask(const std::vector<double>& st, bool selected) {
    const int first = scene.ListCount(t, TrkF::PlanarMaskVerts);
    for (size_t i = 0; i < st.size() / 2; ++i) {
      const int n = first + static_cast<int>(i);
      scene.SetMaskVertex(t, n, Point{st[2 * i], st[2 * i + 1]});
      scene.SetMaskVertexFlags(t, n, 1 | (i == 0 && first > 0 ? 2 : 0));
    }
    if (selected) scene.SelectMask(t, first);
  }
  // The alpha of each pixel of the tracker's Cairo picture.
  std::vector<int> Draw() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
    cairo_t* cr = cairo_create(surface);
    PushGraphicsContext(cr);
    HDC dc = GetDC(nullptr);
    view->DrawPlanarTracker(dc, t, 0);
    ReleaseDC(nullptr, dc);
    PopGraphicsContext();
    cairo_surface_flush(surface);
    std::vector<int> alpha(200 * 200);
    for (int y = 0; y < 200; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                              y * cairo_image_surface_get_stride(surface));
      for (int x = 0; x < 200; ++x) alpha[y * 200 + x] = row[x] >> 24;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return alpha;
  }
  int Hit(int x, int y, int* element = nullptr, int* mask = nullptr) {
    auto map = MakeMap(0);
    return view->HitPlanarTracker(t, POINT{x, y}, 0, map.get(), element, mask);
  }

  int t = -1;
};

bool Ink(const std::vector<int>& a, int x, int y) { return a[y * 200 + x] > 128; }
// Ink within one pixel of the point.
bool InkNear(const std::vector<int>& a, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (Ink(a, x + dx, y + dy)) return true;
  return false;
}

// Probes: the search region's top edge, the outline's top edge, the
// vertical grid line, the inside of the TL corner handle, the centre
// cross's arm.
struct Shown {
  bool search, outline, grid, handle, cross;
};

TEST_F(CamPlanar, EachStateShowsItsParts) {
  struct Case {
    const char* name;
    std::function<void(CamPlanar*)> setup;
    Shown shown;
  };
  const Case cases[] = {
      {"selected with handles", [](CamPlanar*) {}, {true, true, true, true, true}},
      {"invalid: search region only", [](CamPlanar* f) { f->SetValid(false, false); }, {true, false, false, false, false}},
      {"locked: no grid, no handles",
       [](CamPlanar* f) { f->scene.SetInt(1, A_TRACKER, f->t, TrkF::IsDone); },
       {false, true, false, false, true}},
      {"key frame: no search region", [](CamPlanar* f) { f->SetValid(true, true); }, {false, true, true, true, true}},
      {"grid 0: outline only", [](CamPlanar* f) { f->Grid(0, 0); }, {true, true, false, true, true}},
      {"other panel: no handles", [](CamPlanar* f) { f->scene.currentPanel = 3; }, {false, true, true, false, true}},
  };
  for (const Case& c : cases) {
    SetUp();
    c.setup(this);
    const std::vector<int> a = Draw();
    EXPECT_EQ(InkNear(a, 100, 20), c.shown.search) << c.name;
    EXPECT_EQ(InkNear(a, 75, 50), c.shown.outline) << c.name;
    EXPECT_EQ(InkNear(a, 100, 70), c.shown.grid) << c.name;
    EXPECT_EQ(Ink(a, 48, 48), c.shown.handle) << c.name;
    EXPECT_EQ(InkNear(a, 100, 97), c.shown.cross) << c.name;
    TearDown();
  }
  SetUp();
}

// The ink down column x between y0 and y1, in whole rows (a wide line
// between pixel rows covers two rows by half).
int Thickness(const std::vector<int>& a, int x, int y0, int y1) {
  int sum = 0;
  for (int y = y0; y <= y1; ++y) sum += a[y * 200 + x];
  return static_cast<int>(std::lround(sum / 255.0));
}

TEST_F(CamPlanar, MaskCurvesAreOnePixelAtLineWidthZeroAndTwoWhenSelected) {
  Grid(0, 0);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(0, 30);
  TheWFPStore->Accept("Thin lines");
  AddMask({0.2, 0.2, 0.8, 0.2, 0.8, 0.8, 0.2, 0.8}, false);  // top edge at pixel row 70
  EXPECT_EQ(Thickness(Draw(), 90, 64, 76), 1);
  scene.SelectMask(t, 0);
  EXPECT_EQ(Thickness(Draw(), 90, 64, 76), 2);
}

// The alternate-size state draws with its own width, which has no
// preference of its own yet and so is 0: one-pixel curves.
TEST_F(CamPlanar, TheAlternateSizeStateHasItsOwnLineWidth) {
  Grid(0, 0);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(5, 30);
  TheWFPStore->Accept("Thick lines");
  AddMask({0.2, 0.2, 0.8, 0.2, 0.8, 0.8, 0.2, 0.8}, false);
  EXPECT_GT(Thickness(Draw(), 90, 60, 80), 1);
  view->altSize = 1;
  EXPECT_EQ(Thickness(Draw(), 90, 60, 80), 1);
  view->altSize = 0;
}

// The tip names the part under the mouse after the tracker's name.
TEST_F(CamPlanar, TipsNameThePartUnderTheMouse) {
  scene.SetString("Poster", A_TRACKER, t, TrkF::Name);
  const struct {
    int x, y;
    const char* tip;
  } cases[] = {
      {100, 103, "Poster Center Point"},
      {151, 49, "Poster Top Right"},
      {156, 44, "Poster Rotation handle"},
      {120, 50, "Poster"},  // the outline adds nothing
      {20, 21, "Poster Search Top Left"},
      {100, 20, "Poster Search Area"},
  };
  for (const auto& c : cases) {
    Str tip;
    ASSERT_EQ(CamViewTipText(view.get(), POINT{c.x, c.y}, &tip), 1) << c.tip;
    EXPECT_STREQ(tip.Text(), c.tip);
  }
}

TEST_F(CamPlanar, HitTestAnswersTheFirstPartInOrder) {
  struct Case {
    const char* name;
    std::function<void(CamPlanar*)> setup;
    int x, y, code, element;
  };
  const Case cases[] = {
      {"centre cross", [](CamPlanar*) {}, 100, 103, kPlanarHitCentre, -1},
      {"centre cross over a corner handle",
       [](CamPlanar* f) { f->scene.SetPlanarCenter(f->t, Point{0, 0}); }, 50, 50, kPlanarHitCentre, -1},
      {"corner handle", [](CamPlanar*) {}, 151, 49, kPlanarHitCorner, 1},
      {"beyond a corner", [](CamPlanar*) {}, 156, 44, kPlanarHitBeyondCorner, 1},
      {"outline", [](CamPlanar*) {}, 120, 50, kPlanarHitLine, -1},
      {"grid line", [](CamPlanar*) {}, 100, 70, kPlanarHitLine, -1},
      {"search corner", [](CamPlanar*) {}, 20, 21, kPlanarHitSearchCorner, 0},
      {"beyond a search corner", [](CamPlanar*) {}, 14, 14, kPlanarHitBeyondSearch, 0},
      {"search edge", [](CamPlanar*) {}, 100, 20, kPlanarHitSearchEdge, -1},
      {"nothing", [](CamPlanar*) {}, 60, 166, 0, -1},
      {"hidden handles: a corner is the outline",
       [](CamPlanar* f) { f->scene.currentPanel = 3; }, 151, 49, kPlanarHitLine, -1},
      {"hidden handles: no search", [](CamPlanar* f) { f->scene.currentPanel = 3; }, 20, 21, 0, -1},
      {"two selected: no handles",
       [](CamPlanar* f) {
         const int u = f->scene.CreateTracker(f->cam.row);
         f->scene.SetInt(1, A_TRACKER, u, TrkF::Selected);
         f->Select(true);
       },
       151, 49, kPlanarHitLine, -1},
      {"invalid: no corner", [](CamPlanar* f) { f->SetValid(false, false); }, 151, 49, 0, -1},
      {"invalid: still the search", [](CamPlanar* f) { f->SetValid(false, false); }, 20, 21, kPlanarHitSearchCorner, 0},
      {"invalid: still the centre", [](CamPlanar* f) { f->SetValid(false, false); }, 100, 103, kPlanarHitCentre, -1},
      // A slop wider than the line tolerance lets a corner answer beside the
      // centre cross, which collapses onto the same point.
      {"a point quad: the corner before the point beyond it",
       [](CamPlanar* f) {
         f->SetQuad({0, 0, 0, 0, 0, 0, 0, 0});
         TheWFPStore->Begin(WFP_BEGIN_TAG);
         TheWFPrefs->SetInt(4, 362);
         TheWFPStore->Accept("Wide slop");
       },
       105, 105, kPlanarHitCorner, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    c.setup(this);
    int element = 7, mask = 7;
    EXPECT_EQ(Hit(c.x, c.y, &element, &mask), c.code) << c.name;
    EXPECT_EQ(element, c.element) << c.name;
    EXPECT_EQ(mask, -1) << c.name;
    TearDown();
  }
  SetUp();
}

TEST_F(CamPlanar, MaskVerticesAreHandlesOnlyOnTheSelectedMask) {
  Grid(0, 0);
  AddMask({0.2, 0.2, 0.8, 0.2, 0.8, 0.8, 0.2, 0.8}, false);  // vertex 1 at (130, 70)
  AddMask({0.3, 0.4, 0.7, 0.4, 0.5, 0.6}, false);             // vertices 4 to 6
  int element, mask;
  EXPECT_EQ(Hit(130, 71, &element, &mask), kPlanarHitMaskCurve);
  EXPECT_EQ(mask, 0);
  EXPECT_EQ(Hit(130, 100, &element, &mask), kPlanarHitMaskCurve);  // right edge: from vertex 1
  EXPECT_EQ(element, 1);
  scene.SelectMask(t, 0);
  EXPECT_EQ(Hit(130, 71, &element, &mask), kPlanarHitMaskVertex);
  EXPECT_EQ(element, 1);
  EXPECT_EQ(mask, 0);
  EXPECT_EQ(Hit(100, 90, &element, &mask), kPlanarHitMaskCurve);  // the second mask's top edge
  EXPECT_EQ(element, 0);
  EXPECT_EQ(mask, 4);
}

// Over an in-plane mask the tip names the mask by its place among the
// tracker's masks, and on a selected mask the control point too.
TEST_F(CamPlanar, MaskTipsNameTheMaskAndItsPoint) {
  scene.SetString("Poster", A_TRACKER, t, TrkF::Name);
  Grid(0, 0);
  AddMask({0.2, 0.2, 0.8, 0.2, 0.8, 0.8, 0.2, 0.8}, false);  // vertex 1 at (130, 70)
  AddMask({0.3, 0.4, 0.7, 0.4, 0.5, 0.6}, false);
  Str tip;
  ASSERT_EQ(CamViewTipText(view.get(), POINT{100, 90}, &tip), 1);
  EXPECT_STREQ(tip.Text(), "Poster Spline 2");
  scene.SelectMask(t, 0);
  ASSERT_EQ(CamViewTipText(view.get(), POINT{130, 71}, &tip), 1);
  EXPECT_STREQ(tip.Text(), "Poster Spline 1 CP #2");
}

// A 3-D tracker in perspective shows its pyramid while the display option
// is on: the apex is a handle of its own, away from the plane's centre; a
// quad whose TL and BL share a pixel shows none.
TEST_F(CamPlanar, ThePyramidApexIsAHandleAndACollapsedSideHasNone) {
  scene.SetInt(1, A_TRACKER, t, TrkF::PlanarMotion);
  SetQuad({-0.4, -0.5, 0.4, -0.5, -0.6, 0.5, 0.6, 0.5});
  Grid(0, 0);
  scene.trackerViewFlags &= ~kAppearPlanarPyramids;  // on in a new user folder
  PlanarLook k;
  ReadPlanarLook(view.get(), t, 0, &k);
  EXPECT_FALSE(k.pyramid) << "the display option is off";
  // The option lives in the tracker appearance word; the same bit of the
  // view word (Only Selected Splines) must not bring it.
  const unsigned viewWord = scene.viewFlags;
  scene.viewFlags |= kAppearPlanarPyramids | (1u << 26);
  ReadPlanarLook(view.get(), t, 0, &k);
  EXPECT_FALSE(k.pyramid) << "a view-word bit shows the pyramid";
  scene.viewFlags = viewWord;
  scene.trackerViewFlags |= kAppearPlanarPyramids;
  ReadPlanarLook(view.get(), t, 0, &k);
  ASSERT_TRUE(k.pyramid);
  EXPECT_GT(std::abs(k.apex.x - k.centre.x) + std::abs(k.apex.y - k.centre.y), 8);
  EXPECT_EQ(Hit(k.apex.x, k.apex.y), kPlanarHitApex);
  scene.currentPanel = 3;  // no handles: the apex is only where the lines meet
  EXPECT_EQ(Hit(k.apex.x, k.apex.y), kPlanarHitLine);
  SetQuad({-0.4, -0.5, 0.4, -0.5, -0.4, -0.5, 0.6, 0.5});
  ReadPlanarLook(view.get(), t, 0, &k);
  EXPECT_FALSE(k.pyramid);
}

// A file's grid count of billions draws a bounded grid.
TEST_F(CamPlanar, AHugeGridCountDrawsABoundedGrid) {
  Grid(2000000000, 2000000000);
  PlanarLook k;
  ReadPlanarLook(view.get(), t, 0, &k);
  EXPECT_EQ(k.grid.size(), 4000u);
}

}  // namespace
