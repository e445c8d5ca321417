// The viewport's OpenGL picture read back from an offscreen view: the grid,
// axes, triad and frame of an empty view, the triad's end-on labels, a zoom
// that a damaged state could hold, and the tracker markers' colours.
#include <GL/gl.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "ui/prefcolors.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "mesh/data/meshsel.h"
#include "scene/master.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/shots/shotimages.h"
#include "testing/testutil.h"
#include "ui/oglfont.h"
#include "ui/tests/offscreengl.h"
#include "ui/tests/vptscene.h"
#include "ui/panels/viewport.h"
#include "ui/panels/vpt_pvt.h"
#include "ui/panels/vptgl.h"

namespace {

constexpr int kW = 200, kH = 150;

// The picture of the last frame, top row first, 0xRRGGBB per pixel.
std::vector<uint32_t>& Frame() {
  static std::vector<uint32_t> frame;
  return frame;
}

std::vector<uint32_t> Grab(int w, int h) {
  std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = &rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
      out[static_cast<size_t>(y) * w + x] = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    }
  return out;
}

uint32_t RgbOf(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

class VptGLTest : public OffscreenGLTest {
protected:
  void SetUp() override {
    UsePrivateUserFolder();
    if (!TheWFPStore) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    scene = std::make_unique<QilI>(0);
    NewScene(scene.get());
    TheSceneInterface = scene.get();
    VptTestHideObjects(scene.get());
    hwnd_ = CreateWindowEx(0, "QmOffscreenGL", "gl", WS_POPUP, 0, 0, kW, kH, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    TheViewportGLFrameHook = [](Viewport* v) { Frame() = Grab(v->clientWidth, v->clientHeight); };
    // The grid and axis colours as the picture's checks name them.
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetColor(0x606060, PREF_COLOR, kVptGrid);
    TheWFPrefs->SetColor(0x808080, PREF_COLOR, kVptMajorGrid);
    TheWFPrefs->SetColor(0xc0c0c0, PREF_COLOR, kVptAxes);
    TheWFPStore->Accept("Test colours");
    UpdateGLColorTable();
  }
  void TearDown() override {
    TheViewportGLFrameHook = nullptr;
    view.reset();
    OffscreenGLTest::TearDown();
    TheSceneInterface = nullptr;
    scene.reset();
  }
  Viewport* Open(int kind) {
    view = std::make_unique<Viewport>(scene.get(), kind, hwnd_);
    view->CreateGL(hwnd_);
    if (!view->glView) return nullptr;
    view->zoom = 10;
    return view.get();
  }
  const std::vector<uint32_t>& Paint() {
    Frame().clear();
    DrawViewportGL(view.get(), hwnd_);
    return Frame();
  }
  static uint32_t At(const std::vector<uint32_t>& f, int x, int y) { return f[static_cast<size_t>(y) * kW + x]; }
  static uint32_t Pref(int colour) { return RgbOf(static_cast<COLORREF>(PrefColor(colour))); }

  std::unique_ptr<QilI> scene;
  std::unique_ptr<Viewport> view;
};

TEST_F(VptGLTest, AnEmptyTopViewShowsGridAxesTriadAndFrame) {
  ASSERT_NE(Open(kVptTop), nullptr);
  const auto& f = Paint();
  ASSERT_EQ(f.size(), static_cast<size_t>(kW * kH));
  static const struct {
    int x, y;
    uint32_t rgb;
    const char* what;
  } kPixels[] = {
      {105, 40, 0x404040, "background"},  {110, 40, 0x606060, "fine grid"},
      {100, 40, 0xc0c0c0, "vertical axis"}, {40, 75, 0xc0c0c0, "horizontal axis"},
      {0, 40, 0x000000, "frame"},         {199, 40, 0x000000, "frame, right"},
      {38, 136, 0xff0000, "X arrow"},     {14, 120, 0x00ff00, "Y arrow"},
  };
  for (const auto& p : kPixels) EXPECT_EQ(At(f, p.x, p.y), p.rgb) << p.what << " at " << p.x << ", " << p.y;
}

// While a worker changes the scene the view shows only its background.
TEST_F(VptGLTest, ABusySceneShowsOnlyTheBackground) {
  ASSERT_NE(Open(kVptTop), nullptr);
  ASSERT_EQ(At(Paint(), 0, 40), 0x000000u);
  scene->viewSuspended = 1;
  const std::vector<uint32_t> busy = Paint();
  scene->viewSuspended = 0;
  ASSERT_EQ(busy.size(), static_cast<size_t>(kW * kH));
  for (size_t i = 0; i < busy.size(); ++i) ASSERT_EQ(busy[i], 0x404040u) << "pixel " << i;
  EXPECT_EQ(At(Paint(), 0, 40), 0x000000u);  // the frame is back
}

// The end-on axis is labelled with its letter and t (toward the viewer) or
// a (away), left edge 4 pixels right of the triad's origin, bottom edge on
// it; compared with the same font's drawing of both texts there.
TEST_F(VptGLTest, TheEndOnAxisCarriesTowardOrAway) {
  // Grid and axes in the background colour: only the triad and frame show.
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  for (int c : {kVptGrid, kVptMajorGrid, kVptAxes}) TheWFPrefs->SetColor(0x404040, PREF_COLOR, c);
  TheWFPStore->Accept("Test colours");
  UpdateGLColorTable();
  static const struct {
    int kind, originX;
    const char *label, *other;
    COLORREF colour;
  } kCases[] = {{kVptTop, 14, "Zt", "Za", 0xff0000},
                {kVptFront, 14, "Ya", "Yt", 0x00ff00},
                {kVptBack, 42, "Yt", "Ya", 0x00ff00}};
  for (const auto& c : kCases) {
    ASSERT_NE(Open(c.kind), nullptr);
    const std::vector<uint32_t> painted = Paint();
    ASSERT_FALSE(painted.empty());
    auto reference = [&](const char* text) {
      glClearColor(64 / 255.0f, 64 / 255.0f, 64 / 255.0f, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      double e[4];
      OGLFont::MeasureText(view->glFont, text, e);
      OGLFont::BeginText(view->glFont);
      glColor3ub(GetRValue(c.colour), GetGValue(c.colour), GetBValue(c.colour));
      OGLFont::DrawText(view->glFont, text, c.originX + 4 - e[0], kH - 14 - e[3]);
      OGLFont::EndText();
      return Grab(kW, kH);
    };
    // Pixels that differ in the label's box (the arrows' own strokes lie
    // outside it), and the reference's ink there.
    auto differences = [&](const std::vector<uint32_t>& ref, int* ink) {
      int bad = 0;
      *ink = 0;
      for (int y = kH - 34; y < kH - 14; ++y)
        for (int x = c.originX + 3; x < c.originX + 22; ++x) {
          *ink += At(ref, x, y) != 0x404040;
          bad += At(painted, x, y) != At(ref, x, y);
        }
      return bad;
    };
    int ink = 0, otherInk = 0;
    const int same = differences(reference(c.label), &ink);
    const int different = differences(reference(c.other), &otherInk);
    EXPECT_GT(ink, 10) << c.label;
    EXPECT_EQ(same, 0) << c.label;
    EXPECT_GT(different, 10) << c.label << " against " << c.other;
  }
}

// A zoom of 0 or one that is not a number, as a damaged state holds, still
// paints the grid (that of the fallback zoom, 1: fine lines 10 units apart).
TEST_F(VptGLTest, AZoomThatIsNotPositiveStillPaints) {
  ASSERT_NE(Open(kVptTop), nullptr);
  for (double zoom : {0.0, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
    view->zoom = zoom;
    const auto& f = Paint();
    ASSERT_FALSE(f.empty()) << zoom;
    EXPECT_EQ(At(f, 110, 40), 0x606060u) << zoom;
    EXPECT_EQ(At(f, 105, 40), 0x404040u) << zoom;
    EXPECT_EQ(view->zoom, 1.0) << zoom;
  }
}

TEST_F(VptGLTest, TheSpacingLabelSwitchesToExponentsBelowAMillionth) {
  static const struct {
    double zoom;
    const char* text;
  } kCases[] = {{1e8, "1e-07"}, {1e4, "0.001"}, {10, "1"}, {1e-6, "1e+07"}, {1e-5, "1e+06"}};
  for (const auto& c : kCases) {
    Str text;
    VptSpacingLabel(VptGridStep(c.zoom), &text);
    EXPECT_STREQ(text.Text(), c.text) << c.zoom;
  }
}

TEST_F(VptGLTest, TheGridStepIsAPowerOfTenForAnyZoom) {
  static const struct {
    double zoom, step;
  } kCases[] = {{10, 1},     {1, 10},     {0.1, 100},   {100, 0.1f}, {0, 10},
                {-1, 10},    {-1e-300, 10}, {1e-300, 1e301}, {std::numeric_limits<double>::infinity(), 10}};
  for (const auto& c : kCases) {
    const double step = VptGridStep(c.zoom);
    EXPECT_TRUE(std::isfinite(step) && step > 0) << c.zoom;
    EXPECT_NEAR(step / c.step, 1.0, 1e-6) << c.zoom;
  }
}

// A tracker at (3.5, 2.5): its X centred on pixel (135, 50).
class VptGLTrackerTest : public VptGLTest {
protected:
  int Tracker() {
    const int t = VptTestTracker3D(scene.get(), 3.5, 2.5, 0);
    scene->Begin(QM_BEGIN_TAG);
    scene->SetString("T1", A_TRACKER, t, TrkF::Name);
    scene->SetInt(1, A_TRACKER, t, TrkF::IsExported);
    scene->SetInt(0x818283, A_TRACKER, t, TrkF::Color);
    scene->SetInt(-1, A_TRACKER, t, TrkF::BlipSource);
    scene->Accept("tracker");
    return t;
  }
  void Set(int t, int field, int value) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(value, A_TRACKER, t, field);
    scene->Accept("set");
  }
  // Pixels of exactly this colour in the name's box under the marker.
  static int NameInk(const std::vector<uint32_t>& f, uint32_t rgb) {
    int n = 0;
    for (int y = 56; y < 74; ++y)
      for (int x = 110; x < 160; ++x) n += At(f, x, y) == rgb;
    return n;
  }
};

TEST_F(VptGLTrackerTest, AFlashingSelectedTrackerTakesTheFlashColourAndItsNameTheSelectedOne) {
  ASSERT_NE(Open(kVptTop), nullptr);
  const int t = Tracker();
  Set(t, TrkF::Selected, 1);
  scene->taffyFlags = 8u | 4u;  // names in viewports, selected names
  scene->flashTrackers.Add(t);
  const uint32_t selected = Pref(kVptSelectedTrackers);
  static const struct {
    int phase, colour;
  } kCases[] = {{1, kVptFlashOn}, {0, kVptFlashOff}, {-1, kVptSelectedTrackers}};
  for (const auto& c : kCases) {
    scene->flashState = c.phase;
    const auto& f = Paint();
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(At(f, 135, 50), Pref(c.colour)) << "phase " << c.phase;
    EXPECT_EQ(At(f, 132, 47), Pref(c.colour)) << "phase " << c.phase;
    EXPECT_GT(NameInk(f, selected), 3) << "phase " << c.phase;
    // The ring only while flashing.
    EXPECT_EQ(At(f, 155, 50) == Pref(kVptFlashOutline), c.phase >= 0) << "phase " << c.phase;
  }
}

TEST_F(VptGLTrackerTest, TheMarkerColourFollowsTheTrackersKind) {
  ASSERT_NE(Open(kVptTop), nullptr);
  const int t = Tracker();
  static const struct {
    int field, value;
    uint32_t rgb;
    const char* what;
  } kCases[] = {
      {TrkF::Color, 0x818283, 0, "no colour of its own: exported supervised"},
      {TrkF::Color, 0x102030, 0x302010, "its own colour"},
      {TrkF::IsExported, 0, 0, "not exported"},
      {TrkF::BlipSource, 5, 0, "automatic"},
  };
  const uint32_t expected[] = {Pref(kVptTrackers), 0x302010, Pref(kVptNotExported), Pref(kVptAutoTrackers)};
  for (size_t i = 0; i < 4; ++i) {
    const auto& c = kCases[i];
    Set(t, TrkF::Color, 0x818283);
    Set(t, TrkF::IsExported, 1);
    Set(t, TrkF::BlipSource, -1);
    Set(t, c.field, c.value);
    const auto& f = Paint();
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(At(f, 135, 50), expected[i]) << c.what;
  }
}

TEST_F(VptGLTrackerTest, OnlySelectedNamesLeaveUnselectedTrackersUnnamed) {
  ASSERT_NE(Open(kVptTop), nullptr);
  const int t = Tracker();
  scene->taffyFlags = 8u | 4u;
  const uint32_t marker = Pref(kVptTrackers);
  EXPECT_EQ(NameInk(Paint(), marker), 0);
  scene->taffyFlags = 8u | 2u;  // supervised names: this one is supervised
  EXPECT_GT(NameInk(Paint(), marker), 3);
  Set(t, TrkF::SolveState, 0);  // unsolved: no marker, no name
  scene->taffyFlags = 8u | 1u;
  const auto& f = Paint();
  EXPECT_EQ(At(f, 135, 50), 0x404040u);
  EXPECT_EQ(NameInk(f, marker), 0);
}

// A seed's cross at its lock position: a plus, in "3DOd Seeds", or in the
// selected colour when selected; only with Show 3-D Seeds.
TEST_F(VptGLTrackerTest, ASeedShowsACrossAtItsLockPosition) {
  ASSERT_NE(Open(kVptTop), nullptr);
  const int t = Tracker();
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(1, A_TRACKER, t, TrkF::IsSeed);
  const Vector lock{-4.5, -2.5, 0};  // pixel (55, 100)
  scene->Set(DT_VECTOR, &lock, sizeof lock, A_TRACKER, t, TrkF::LockPos);
  scene->Accept("seed");
  static const struct {
    unsigned viewFlags;
    int selected;
    int colour;  // -1: no cross
  } kCases[] = {{4u | 8u, 0, kVptSeeds}, {4u | 8u, 1, kVptSelectedTrackers}, {4u, 0, -1}};
  for (const auto& c : kCases) {
    scene->viewFlags = c.viewFlags;
    Set(t, TrkF::Selected, c.selected);
    const auto& f = Paint();
    ASSERT_FALSE(f.empty());
    const uint32_t want = c.colour < 0 ? 0x404040u : Pref(c.colour);
    EXPECT_EQ(At(f, 52, 100), want) << c.viewFlags << " " << c.selected;  // its arm, 3 left
    EXPECT_EQ(At(f, 55, 98), want) << c.viewFlags << " " << c.selected;   // and 2 up
    EXPECT_EQ(At(f, 52, 98), 0x404040u) << "a plus, not an X";
  }
}

// An axis mode from a file outside 0 to 2 draws the triad as mode 0.
TEST_F(VptGLTest, AnUnknownAxisModeDrawsTheTriadAsZero) {
  ASSERT_NE(Open(kVptFront), nullptr);
  const std::vector<uint32_t> plain = Paint();
  for (int mode : {3, -1, 1000}) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(mode, A_SCENE, ScnF::AxisMode);
    scene->Accept("axis");
    EXPECT_TRUE(Paint() == plain) << mode;
  }
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(1, A_SCENE, ScnF::AxisMode);
  scene->Accept("axis");
  EXPECT_FALSE(Paint() == plain);
}

// Plain colours for the checks below: no anti-aliased blending.
class VptGLSceneTest : public VptGLTest {
protected:
  void SetUp() override {
    VptGLTest::SetUp();
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(0, 202);  // "Anti-alias 3D viewports"
    TheWFPStore->Accept("Test settings");
  }
  int Mesh(const std::vector<Vector>& vertices) {
    scene->Begin(QM_BEGIN_TAG);
    const int m = scene->GetCount(A_MESH);
    scene->NewNodeTab(A_MESH, m);
    scene->SetString("mesh", A_MESH, m, MeshF::Name);
    scene->SetInt(-1, A_MESH, m, MeshF::Parent);
    scene->SetInt(0, A_MESH, m, MeshF::Show);
    scene->SetInt(0, A_MESH, m, MeshF::BackFace);
    scene->SetInt(0, A_MESH, m, MeshF::InvertNormals);
    scene->SetInt(0xffffff, A_MESH, m, MeshF::Color);
    const Vector lo{0, 0, 0}, hi{1, 1, 0};
    scene->Set(DT_VECTOR, &lo, sizeof lo, A_MESH, m, MeshF::BoxLow);
    scene->Set(DT_VECTOR, &hi, sizeof hi, A_MESH, m, MeshF::BoxHigh);
    const Vector one{1, 1, 1};
    scene->Set(DT_VECTOR, &one, sizeof one, A_MESH, m, MeshF::Scale);
    const Transform at{{1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 1, 0}};
    scene->Set(DT_TRANSFORM, &at, sizeof at, A_MESH, m, MeshF::Xform);
    if (!vertices.empty()) {
      scene->NewList(DT_VECTOR, &vertices[0], sizeof(Vector), A_MESH, m, MeshF::Vertices);
      for (size_t i = 0; i < vertices.size(); ++i)
        scene->Set(DT_VECTOR, &vertices[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, static_cast<int>(i));
    }
    scene->Accept("mesh");
    return m;
  }
};

TEST_F(VptGLSceneTest, ALightShowsItsRing) {
  ASSERT_NE(Open(kVptTop), nullptr);
  scene->Begin(QM_BEGIN_TAG);
  const int l = scene->GetSafeCount(A_LIGHT);
  scene->NewNodeTab(A_LIGHT, l);
  scene->SetInt(1, A_LIGHT, l, LightF::Show);
  scene->SetInt(2, A_LIGHT, l, LightF::TimeMode);
  const Vector at{2.5, -1.5, 0};  // pixel (125, 90)
  scene->Set(DT_VECTOR, &at, sizeof at, A_LIGHT, l, LightF::FixedPos);
  scene->Accept("light");
  const auto& f = Paint();
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(At(f, 133, 90), Pref(44));
  EXPECT_EQ(At(f, 125, 82), Pref(44));
  EXPECT_EQ(At(f, 125, 90), 0x404040u);  // a ring, not a disc
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(0, A_LIGHT, l, LightF::Show);
  scene->Accept("hide");
  EXPECT_EQ(At(Paint(), 133, 90), 0x404040u);
}

// The edited mesh's selected vertices are drawn with the mesh, in the
// scene's big-dot size: vertex 1 at (1, 0, 0) of a mesh placed at (2, 1, 0).
// A hidden mesh shows none.
TEST_F(VptGLSceneTest, TheEditedMeshsSelectedVerticesShowWithTheMesh) {
  ASSERT_NE(Open(kVptTop), nullptr);
  const int m = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  scene->Begin(QM_BEGIN_TAG);
  const int one = 1;
  scene->NewList(DT_INT, &one, 4, A_MESH, m, MeshF::SelVertices);
  scene->Set(DT_INT, &one, 4, A_MESH, m, MeshF::SelVertices, 0);
  scene->SetInt(m, A_SCENE, ScnF::EditMesh);
  scene->SetInt(1, A_MESH, m, MeshF::Show);
  scene->Accept("edit");
  const uint32_t dot = Pref(kVptSelectedMesh);
  const auto& f = Paint();
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(At(f, 130, 65), dot);  // (3, 1) on screen
  EXPECT_EQ(At(f, 132, 65), dot);  // five pixels wide by default
  EXPECT_NE(At(f, 120, 65), dot);  // vertex 0 is not selected
  scene->Begin(QM_BEGIN_TAG);
  scene->SetDouble(1, A_SCENE, ScnF::PerspMeshVertexSize);
  scene->Accept("small dots");
  {
    const auto& g = Paint();
    EXPECT_EQ(At(g, 130, 65), dot);
    EXPECT_NE(At(g, 132, 65), dot);
  }
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(0, A_MESH, m, MeshF::Show);
  scene->Accept("hide");
  EXPECT_NE(At(Paint(), 130, 65), dot);
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(1, A_MESH, m, MeshF::Show);
  scene->SetInt(-1, A_SCENE, ScnF::EditMesh);
  scene->Accept("no edit");
  EXPECT_NE(At(Paint(), 130, 65), dot);
}

// Wires through OpenGL, read back: the triangle (0, 0), (2, 0), (0, 2) of a
// mesh placed at (2, 1) lands on (120, 65), (140, 65), (120, 45).
class VptGLMeshTest : public VptGLSceneTest {
protected:
  int Triangle(int flags, COLORREF colour, int show) {
    const int m = Mesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
    scene->Begin(QM_BEGIN_TAG);
    const Face f{flags, {0, 1, 2}};
    scene->NewList(DT_FACE, &f, sizeof f, A_MESH, m, MeshF::Faces);
    scene->Set(DT_FACE, &f, sizeof f, A_MESH, m, MeshF::Faces, 0);
    scene->SetInt(static_cast<int>(colour), A_MESH, m, MeshF::Color);
    scene->SetInt(show, A_MESH, m, MeshF::Show);
    scene->Accept("mesh faces");
    return m;
  }
  void Set(int m, int field, int value) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(value, A_MESH, m, field);
    scene->Accept("mesh setting");
  }
  // Whether the colour lies within a pixel of (x, y): lines on whole client
  // coordinates may fall on either neighbouring row or column.
  static bool Near(const std::vector<uint32_t>& f, int x, int y, uint32_t rgb) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (At(f, x + dx, y + dy) == rgb) return true;
    return false;
  }
};

TEST_F(VptGLMeshTest, ShownEdgesAreDrawnInTheMeshColour) {
  ASSERT_NE(Open(kVptTop), nullptr);
  const uint32_t red = 0xFF0000;  // COLORREF 0x0000FF
  const struct {
    int flags, show;
    bool ab, bc, ca;  // (130, 65), (130, 55), (120, 55)
  } cases[] = {{7, 1, true, true, true}, {3, 1, true, true, false}, {5, 1, true, false, true},
               {7, 2, true, true, true}, {7, 0, false, false, false}};
  for (const auto& c : cases) {
    const int m = Triangle(c.flags, 0x0000FF, c.show);
    const auto& f = Paint();
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(Near(f, 130, 65, red), c.ab) << c.flags << " show " << c.show;
    EXPECT_EQ(Near(f, 130, 55, red), c.bc) << c.flags << " show " << c.show;
    EXPECT_EQ(Near(f, 120, 55, red), c.ca) << c.flags << " show " << c.show;
    EXPECT_FALSE(Near(f, 125, 58, red));  // wires only: the inside stays clear
    scene->Begin(QM_BEGIN_TAG);
    scene->Delete(1, A_MESH, m);
    scene->Accept("drop");
  }
}

TEST_F(VptGLMeshTest, TheSelectedMeshTakesTheSelectedColourAndLiesOnTop) {
  ASSERT_NE(Open(kVptTop), nullptr);
  // Blue and green meshes: the factory selection colour is red.
  const int a = Triangle(7, 0xFF0000, 1);
  const int b = Triangle(7, 0x00FF00, 1);  // the same edges, a later row
  const uint32_t blue = 0x0000FF, green = 0x00FF00, chosen = Pref(kVptSelectedMesh);
  ASSERT_NE(chosen, blue);
  ASSERT_NE(chosen, green);
  auto f = Paint();
  ASSERT_FALSE(f.empty());
  EXPECT_TRUE(Near(f, 130, 65, green));
  EXPECT_FALSE(Near(f, 130, 65, blue));
  scene->Begin(QM_BEGIN_TAG);
  SetMeshSelectedState(scene.get(), a, true);
  scene->Accept("select");
  f = Paint();
  EXPECT_TRUE(Near(f, 130, 65, chosen));  // drawn after b although an earlier row
  EXPECT_FALSE(Near(f, 130, 65, green));
  (void)b;
}

// The pivot marker shows only for the selection while it is locked in
// Rotate or Scale and no mesh creation is armed.
TEST_F(VptGLSceneTest, ThePivotMarkerNeedsALockedRotateOrScale) {
  ASSERT_NE(Open(kVptTop), nullptr);
  const int m = Mesh({});
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(1, A_MESH, m, MeshF::Show);
  SetMeshSelectedState(scene.get(), m, true);
  scene->Accept("select");
  std::unique_ptr<Thing> sel(GetSelectionThing(scene.get()));
  ASSERT_NE(sel, nullptr);
  static const struct {
    int lock, tool, create, type;
    bool shown;
  } kCases[] = {{1, 1, 0, 0, true},   {1, 2, 0, 0, true},  {0, 1, 0, 0, false},
                {1, 0, 0, 0, false},  {1, 1, 1, 0, false}, {1, 1, 1, -1, true}};
  for (const auto& c : kCases) {
    auto& u = scene->ui;
    u.shouldLock = c.lock;
    u.toolType = c.tool;
    u.createMshMode = c.create;
    u.createType = c.type;
    const auto& f = Paint();
    ASSERT_FALSE(f.empty());
    // The square's right side, 4 pixels right of the mesh's (120, 65).
    EXPECT_EQ(At(f, 124, 65) == Pref(kVptPivot), c.shown)
        << c.lock << " " << c.tool << " " << c.create << " " << c.type;
  }
}

TEST_F(VptGLSceneTest, TheTipHolderAsksTheViewAndCopiesItsText) {
  ASSERT_NE(Open(kVptTop), nullptr);
  const int t = VptTestTracker3D(scene.get(), 3.5, 2.5, 0);
  scene->Begin(QM_BEGIN_TAG);
  scene->SetString("Corner", A_TRACKER, t, TrkF::Name);
  scene->Accept("name");
  view->ReadClientSize();
  ASSERT_NE(view->glTip, nullptr);
  char* text = view->glTip->GetTipText(hwnd_, POINT{135, 50});
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Corner");
  std::free(text);
  EXPECT_EQ(view->glTip->GetTipText(hwnd_, POINT{20, 20}), nullptr);
}

// The lasso's outline: dashes of 8 pixels, white first, then black.
TEST_F(VptGLSceneTest, TheLassoIsDashedWhiteThenBlack) {
  ASSERT_NE(Open(kVptTop), nullptr);
  view->lasso = {POINT{42, 33}, POINT{142, 33}};
  const auto& f = Paint();
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(At(f, 44, 33), 0xffffffu);
  EXPECT_EQ(At(f, 53, 33), 0x000000u);
  EXPECT_EQ(At(f, 61, 33), 0xffffffu);
  EXPECT_EQ(view->lasso.size(), 2u);  // its own points again
  view->lasso = {POINT{42, 33}};
  EXPECT_EQ(At(Paint(), 44, 33), 0x404040u);  // one point draws nothing
}

}  // namespace
