// The OpenGL camera view against the software painter: one scene of lens
// grid lines painted through Cairo and through EGL (read back) puts its
// lines within one pixel of each other; with twice the backing pixels a
// one-pixel line is two pixels wide; the helpers of the tracker overlay.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "camview/camgl.h"
#include "camview/camoverlay.h"
#include "camview/map3d.h"
#include "camview/camview.h"
#include "platform/dc.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "tracker/access/trackeraxs.h"
#include "camview/tests/camtest.h"
#include "core/base/folders.h"
#include "testing/testutil.h"
#include "ui/oglerrlog.h"
#include "ui/tests/offscreengl.h"

namespace {

class CamGLTest : public OffscreenGLTest {
 protected:
  CamGLTest() : scene(1) {}
  static void SetUpTestSuite() {
    OffscreenGLTest::SetUpTestSuite();
    if (!TheWFPrefs) WFPStore::Create();
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(0, kPrefAntiAliasCamera);  // crisp lines on both sides
    TheWFPStore->Accept("OpenGL camera view test preference");
  }
  void SetUp() override {
    OffscreenGLTest::SetUp();
    cam = NewScene(&scene);
    scene.mondoDepth++;
    scene.SetDouble(static_cast<double>(kViewW) / kViewH, A_SHOT, 0, ShotF::ImageAspect);
    scene.SetString("", A_OBJ, cam.row, ObjF::Name);
    scene.activeObject = scene.NewObject(1);  // no title: an empty name, not the active object
    scene.viewFlags = 1u << 16;               // the lens grid
    scene.currentPanel = 3;
    view = std::make_unique<CamView>(&scene, nullptr, 0);
    int row = cam.row;
    view->SetObject(&row);
    view->clientW = kViewW;
    view->clientH = kViewH;
    view->UpdateImageGeometry(kViewW, kViewH);
    view->gl = new CamGLState;
    view->gl->clientW = kViewW;
    view->gl->clientH = kViewH;
  }
  void TearDown() override {
    delete view->gl;
    view->gl = nullptr;
    view.reset();
    scene.mondoDepth--;
    OffscreenGLTest::TearDown();
  }
  // The software picture, top row first, as 0xRRGGBB.
  std::vector<uint32_t> PaintCairo() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kViewW, kViewH);
    cairo_t* cr = cairo_create(surface);
    PushGraphicsContext(cr);
    HDC dc = GetDC(nullptr);
    view->PaintInto(dc);
    ReleaseDC(nullptr, dc);
    PopGraphicsContext();
    cairo_surface_flush(surface);
    std::vector<uint32_t> out(kViewW * kViewH);
    for (int y = 0; y < kViewH; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                              static_cast<size_t>(y) * cairo_image_surface_get_stride(surface));
      for (int x = 0; x < kViewW; ++x) out[y * kViewW + x] = row[x] & 0xFFFFFF;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out;
  }
  // The OpenGL picture of a frame buffer w x h, top row first.
  std::vector<uint32_t> PaintGL(int w, int h) {
    view->PaintGLScene(w, h);
    return ReadBackGL(w, h);
  }
  std::vector<uint32_t> ReadBackGL(int w, int h) {
    glFinish();
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = &rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
        out[y * w + x] = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
      }
    return out;
  }
  // The image stage alone over the painter's projection, read back.
  std::vector<uint32_t> PaintGLImageOnly(ImgBuffer* frame) {
    scene.viewFlags = 0;
    view->PaintGLScene(w_, h_);
    EXPECT_TRUE(view->DrawFrameGL(frame));
    return ReadBackGL(w_, h_);
  }
  static uint32_t Rgb(int colourIndex) {
    const uint32_t c = static_cast<uint32_t>(PrefColor(colourIndex));
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
  }

  QilI scene;
  ObjRef cam;
  std::unique_ptr<CamView> view;
};

// Every ink pixel of one picture has one of the other within a pixel. The
// lens centre's X in the middle is left out: Cairo smooths a diagonal's
// colours, so its pixels are not the ink colour.
int Unmatched(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t ink, int w, int h) {
  int missing = 0;
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      if (a[y * w + x] != ink || (std::abs(x - w / 2) <= 11 && std::abs(y - h / 2) <= 11)) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = b[(y + dy) * w + x + dx] == ink;
      missing += !near;
    }
  return missing;
}

int Count(const std::vector<uint32_t>& a, uint32_t ink) {
  int n = 0;
  for (uint32_t p : a) n += p == ink;
  return n;
}

TEST_F(CamGLTest, SoftwareAndOpenGLPicturesAgreeWithinOnePixel) {
  const uint32_t ink = Rgb(116);
  const std::vector<uint32_t> cairo = PaintCairo(), gl = PaintGL(w_, h_);
  ASSERT_EQ(w_, kViewW);
  EXPECT_GT(Count(cairo, ink), 2000);
  EXPECT_GT(Count(gl, ink), 2000);
  EXPECT_EQ(Unmatched(gl, cairo, ink, kViewW, kViewH), 0);
  EXPECT_EQ(Unmatched(cairo, gl, ink, kViewW, kViewH), 0);
}

TEST_F(CamGLTest, TrackersLieWhereTheSoftwarePainterPutsThem) {
  const int t = scene.CreateTracker(cam.row);
  scene.SetEnable(t, 1, true);
  scene.SetKey(t, 1, 0.2, -0.1, false);
  scene.SetPos2D(t, 1, kTrkEnabled | kTrkValid | kTrkKey, 0.2, -0.1, false, 1.0);
  scene.SetSizeWHKey(t, 1, 0.1, 0.1);
  scene.SetSearchSize(t, 1, 0, 0);
  scene.SetInt(1, A_TRACKER, t, TrkF::Show);
  scene.viewFlags = 1u << 5;  // trackers only
  scene.trackerViewFlags = 0;  // no names: the two back ends' fonts differ
  scene.currentFrame = 1;
  view->BuildSelectionMap();
  const uint32_t ink = Rgb(10);
  const std::vector<uint32_t> cairo = PaintCairo(), gl = PaintGL(w_, h_);
  EXPECT_GT(Count(gl, ink), 40);
  EXPECT_EQ(Unmatched(gl, cairo, ink, kViewW, kViewH), 0);
  EXPECT_EQ(Unmatched(cairo, gl, ink, kViewW, kViewH), 0);
}

// The OpenGL overlay draws its own forms: a locked tracker shown as a dot
// is one point three line scales wide (a 3 x 3 block at scale 1) with
// tracker lines wider than one pixel, else one line scale wide, not the
// software back end's short stroke; and it leaves the blending, line
// smoothing, line width and point size as it found them.
TEST_F(CamGLTest, TheOpenGLOverlayDrawsADotAsAPointAndKeepsTheState) {
  const int lw = PrefInt(30);
  const int t = scene.CreateTracker(cam.row);
  scene.SetEnable(t, 1, true);
  scene.SetPos2D(t, 1, kTrkEnabled | kTrkValid, 0.0, 0.0, false, 1.0);
  scene.SetInt(1, A_TRACKER, t, TrkF::Show);
  scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
  scene.viewFlags = 1u << 5;
  scene.trackerViewFlags = 1u << 5;  // Show Only as Dots
  scene.currentFrame = 1;
  view->BuildSelectionMap();
  const struct {
    int lineWidth, pixels, extent;
  } kDots[] = {
      {2, 9, 2},  // two-pixel tracker lines: three line scales
      {0, 1, 0},  // one-pixel lines: one line scale
  };
  for (const auto& d : kDots) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(d.lineWidth, 30);
    TheWFPStore->Accept("Tracker lines");
    const std::vector<uint32_t> gl = PaintGL(w_, h_);
    const uint32_t ink = Rgb(10);
    int minX = w_, maxX = -1, minY = h_, maxY = -1;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (gl[y * w_ + x] == ink) {
          minX = std::min(minX, x), maxX = std::max(maxX, x);
          minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    EXPECT_EQ(Count(gl, ink), d.pixels) << "lines " << d.lineWidth;
    EXPECT_EQ(maxX - minX, d.extent) << "lines " << d.lineWidth;
    EXPECT_EQ(maxY - minY, d.extent) << "lines " << d.lineWidth;
  }
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(lw, 30);
  TheWFPStore->Accept("Tracker lines");

  // With the trail shown too, the walk sets a line width and turns
  // blending and line smoothing off and on.
  scene.viewFlags |= 1u << 8;
  glLineWidth(4);
  glPointSize(6);
  Map3DCamView map(view.get());
  ObjRef c = cam;
  map.Setup(nullptr, 1, &c);
  const auto set = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
  for (const bool blend : {true, false}) {
    set(GL_BLEND, blend);
    set(GL_LINE_SMOOTH, !blend);
    DrawTrackerOverlaysGL(view.get(), 1, &map);
    GLfloat width = 0, size = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(width, 4.0f);
    EXPECT_EQ(size, 6.0f);
    EXPECT_EQ(glIsEnabled(GL_BLEND) != 0, blend);
    EXPECT_EQ(glIsEnabled(GL_LINE_SMOOTH) != 0, !blend);
  }
  set(GL_LINE_SMOOTH, false);
}

// With anti-aliasing on, only the trail, link line, radar and flash ring
// are smooth: a tracker's box comes out the same crisp picture whether or
// not a trail (here of one point, so drawing nothing) went before it.
TEST_F(CamGLTest, ATrackersBoxIsCrispWithOrWithoutItsTrail) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(1, kPrefAntiAliasCamera);
  TheWFPStore->Accept("OpenGL camera view test preference");
  const int t = scene.CreateTracker(cam.row);
  scene.SetEnable(t, 1, true);
  scene.SetPos2D(t, 1, kTrkEnabled | kTrkValid, 0.2, -0.1, false, 1.0);
  scene.SetSizeWHKey(t, 1, 0.1, 0.1);
  scene.SetInt(1, A_TRACKER, t, TrkF::Show);
  scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
  scene.trackerViewFlags = 0;
  scene.currentFrame = 1;
  view->BuildSelectionMap();
  std::vector<uint32_t> pictures[2];
  for (int trail = 0; trail < 2; ++trail) {
    scene.viewFlags = 1u << 5 | (trail ? 1u << 8 : 0u);
    pictures[trail] = PaintGL(w_, h_);
  }
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(0, kPrefAntiAliasCamera);
  TheWFPStore->Accept("OpenGL camera view test preference");
  const uint32_t ink = Rgb(10);
  EXPECT_GT(Count(pictures[1], ink), 40);
  int differs = 0;
  for (size_t i = 0; i < pictures[0].size(); ++i) differs += pictures[0][i] != pictures[1][i];
  EXPECT_EQ(differs, 0);
}

// A selected planar tracker with a grid: its outline and centre cross (the
// selected colour) and its grid (the tracker colour) lie within a pixel in
// both pictures. Upright lines only: Cairo smooths a diagonal's colours.
TEST_F(CamGLTest, PlanarTrackersLieWhereTheSoftwarePainterPutsThem) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(0, 30);  // one-pixel lines on both sides
  TheWFPStore->Accept("Thin tracker lines");
  const int t = scene.CreateTracker(cam.row);
  scene.SetEnable(t, 1, true);
  scene.SetType(t, 4);
  scene.SetInt(4, A_TRACKER, t, TrkF::Kind);
  scene.SetInt(1, A_TRACKER, t, TrkF::Show);
  scene.SetInt(0, A_TRACKER, t, TrkF::PlanarMotion);
  scene.SetInt(2, A_TRACKER, t, TrkF::PlanarGridX);
  scene.SetInt(1, A_TRACKER, t, TrkF::PlanarGridY);
  const double rec[12] = {-0.8, -0.7, 1, 0.1, -0.7, 1, -0.8, 0.6, 1, 0.1, 0.6, 1};
  Vector v[4];
  for (int c = 0; c < 4; ++c) {
    v[c] = Vector{rec[3 * c], rec[3 * c + 1], rec[3 * c + 2]};
    scene.SetPlanarCornerKey(c, t, 1, Point{rec[3 * c] / rec[3 * c + 2], rec[3 * c + 1] / rec[3 * c + 2]});
  }
  scene.PutPlanarCorners(t, 1, v);
  scene.SetPos2D(t, 1, kTrkEnabled | kTrkValid, -0.3, -0.2, false, 1.0);
  scene.SetInt(1, A_TRACKER, t, TrkF::Selected);
  scene.activeObject = cam;
  scene.RefreshSelection();
  scene.viewFlags = 1u << 5;
  scene.currentFrame = 1;
  int row = cam.row;
  view->SetObject(&row);
  view->UpdateImageGeometry(kViewW, kViewH);
  view->BuildSelectionMap();
  const std::vector<uint32_t> cairo = PaintCairo(), gl = PaintGL(w_, h_);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(2, 30);
  TheWFPStore->Accept("Default tracker lines");
  for (int ink : {9, 10}) {
    EXPECT_GT(Count(gl, Rgb(ink)), 40) << ink;
    EXPECT_GT(Count(cairo, Rgb(ink)), 40) << ink;
    EXPECT_EQ(Unmatched(gl, cairo, Rgb(ink), kViewW, kViewH), 0) << ink;
    EXPECT_EQ(Unmatched(cairo, gl, Rgb(ink), kViewW, kViewH), 0) << ink;
  }
}

TEST_F(CamGLTest, TwiceTheBackingPixelsDrawsOnePixelLinesTwoWide) {
  EXPECT_DOUBLE_EQ(CamGLPixelScale(2 * kViewW, 2 * kViewH, kViewW, kViewH), 2.0);
  EXPECT_DOUBLE_EQ(CamGLPixelScale(0, 0, 0, 0), 1.0);
  const int w = 2 * kViewW, h = 2 * kViewH;
  GLuint fbo = 0, colour = 0;
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  const uint32_t ink = Rgb(116);
  struct Case {
    int w, h, thickness;
  };
  const Case cases[] = {{w_, h_, 1}, {w, h, 2}};
  for (const Case& k : cases) {
    glBindFramebuffer(GL_FRAMEBUFFER, k.w == w ? fbo : 0);
    const std::vector<uint32_t> px = PaintGL(k.w, k.h);
    // Down a column between two vertical grid lines: each horizontal line
    // is a run of ink `thickness` rows tall.
    const int x = k.w * 5 / 24;
    int runs = 0;
    for (int y = 0; y < k.h;) {
      if (px[y * k.w + x] != ink) {
        ++y;
        continue;
      }
      int run = 0;
      while (y < k.h && px[y * k.w + x] == ink) ++run, ++y;
      EXPECT_EQ(run, k.thickness) << k.w << " at " << y;
      ++runs;
    }
    EXPECT_GE(runs, 9) << k.w;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(1, &colour);
  glDeleteFramebuffers(1, &fbo);
}

// The frame keeps its orientation and colours, also when the view is
// panned so that the image starts above the client area.
TEST_F(CamGLTest, FrameIsDrawnUprightAndPanned) {
  ImgBuffer* frame = QuadrantFrame(kViewW, kViewH);
  struct Case {
    double panY;
    int probeTopY, probeBottomY;
  };
  const Case cases[] = {{0, 10, kViewH - 10}, {-40, 10, kViewH - 50}};
  for (const Case& k : cases) {
    view->panY = k.panY;
    const std::vector<uint32_t> px = PaintGLImageOnly(frame);
    EXPECT_EQ(px[k.probeTopY * kViewW + 10], 0xFF0000u) << k.panY;
    EXPECT_EQ(px[k.probeTopY * kViewW + kViewW - 10], 0xFF8000u) << k.panY;
    EXPECT_EQ(px[k.probeBottomY * kViewW + 10], 0x0000FFu) << k.panY;
    EXPECT_EQ(px[k.probeBottomY * kViewW + kViewW - 10], 0x0080FFu) << k.panY;
  }
  view->panY = 0;
  delete frame;
}

TEST_F(CamGLTest, MeshesSortFarthestFirst) {
  CamMeshDistance list[] = {{0, 5}, {1, 9}, {2, 5}, {3, 7}};
  qsort(list, 4, sizeof list[0], CompareMeshDistance);
  EXPECT_EQ(list[0].mesh, 1);
  EXPECT_EQ(list[1].mesh, 3);
  EXPECT_EQ(list[2].distance, 5);
  const CamMeshDistance a{0, 5}, b{1, 5};
  EXPECT_EQ(CompareMeshDistance(&a, &b), 0);
}

// The solid-mesh pass runs while the view shows meshes and shows them
// solid, at the current frame, with the view's line width and pixel scale.
struct MeshPassCalls {
  int count = 0, frame = -1;
  float pixelScale = 0;
} TheMeshPassCalls;

TEST_F(CamGLTest, TheSolidMeshPassRunsOnlyWhileSolidMeshesAreShown) {
  InstallCamMeshPass([](CamView*, int frame, float, float pixelScale) {
    TheMeshPassCalls.count++;
    TheMeshPassCalls.frame = frame;
    TheMeshPassCalls.pixelScale = pixelScale;
  });
  TheMeshPassCalls = MeshPassCalls{};
  scene.currentFrame = 1;
  for (unsigned flags : {0x0u, 0x1u, 0x10u}) {
    scene.viewFlags = flags;
    PaintGL(w_, h_);
    EXPECT_EQ(TheMeshPassCalls.count, 0) << flags;
  }
  scene.viewFlags = 0x11;
  PaintGL(w_, h_);
  EXPECT_EQ(TheMeshPassCalls.count, 1);
  EXPECT_EQ(TheMeshPassCalls.frame, 1);
  EXPECT_FLOAT_EQ(TheMeshPassCalls.pixelScale, 1.0f);
  InstallCamMeshPass(nullptr);
}

// A paint ends by reading the OpenGL error state: an error left pending is
// logged with the painter's place, so a broken driver call shows up.
TEST_F(CamGLTest, APaintLogsAPendingOpenGLError) {
  const std::string folder = MakeTempDir("camglerr");
  char* savedFolder = UserFolder;
  UserFolder = const_cast<char*>(folder.c_str());
  ResetOpenGLErrorLog();
  OGLErrorChecking = 1;
  PaintGL(w_, h_);
  glEnable(0x7FFF);  // not a capability: GL_INVALID_ENUM
  PaintGL(w_, h_);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  ResetOpenGLErrorLog();
  UserFolder = savedFolder;
  EXPECT_EQ(ReadTextFile(folder + "/openglog.txt"),
            "*** OpenGL error 1280 at glcam line 553: invalid enumerant\n");
}

}  // namespace
