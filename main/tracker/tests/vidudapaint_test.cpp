// The tile view's paint read back from its window: tile pictures through
// the tone curve, placeholders, the current-frame band and halo, locked
// trackers centred on their offset point, point marks on curve segments of
// up to 12 tracked frames, and the scroll bar's knob.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "platform/glview.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/tests/synthshot.h"
#include "tracker/access/trackeraxs.h"
#include "tracker/trackframe.h"
#include "testing/testutil.h"
#include "tracker/vidudadraw.h"
#include "tracker/vidudaicons.h"
#include "tracker/vidudaplanar.h"
#include "tracker/vidudaworker.h"
#include "tracker/panels/vidudawnd.h"
#include "ui/oglerrlog.h"

namespace {

constexpr int kBand = 0x123456, kBack = 0x0A0B0C, kPlaceholder = 0x303030;

class TilePaintTest : public ::testing::Test {
protected:
  TilePaintTest() : scene(1) {}
  static void SetUpTestSuite() {
    InitApplication(0);
    if (!TheWFPrefs) WFPStore::Create();
    RegisterSimul();
    InstallShotImages(kShotImagesOfShots);
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetColor(kBand, PREF_COLOR, kTileColourBand);
    TheWFPrefs->SetColor(kBack, PREF_COLOR, kTileColourBackground);
    TheWFPStore->Accept("Tile colours");
  }
  void SetUp() override {
    NewScene(&cam, &scene);
    scene.activeObject = cam;
    scene.mondoDepth++;  // the scene is only looked at
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
    t = ShownTracker("Tracker1");
    scene.currentFrame = 10;
    shot.width = 400;
    shot.height = 300;
    shot.grey = [](int, double, double) { return 200.0; };
    images = shot.Images();
  }
  // The one tracker shown: tracked on every frame, a key on frame 10.
  int ShownTracker(const char* name) {
    if (t >= 0) scene.SetSelected(t, 0);
    const int k = scene.CreateTracker(cam.row);
    scene.SetName(k, name);
    scene.SetInt(0, A_TRACKER, k, TrkF::Kind);
    scene.SetEnable(k, 0, true);
    for (int f = 0; f < 100; ++f) scene.SetPos2D(k, f, kTrkEnabled | kTrkValid, 0, 0, true, 0.5);
    Key(k, 10);
    scene.SetSelected(k, 1);
    scene.RefreshSelection();
    return k;
  }
  void Key(int k, int f) {
    scene.SetKey(k, f, 0, 0, true);
    scene.SetPos2D(k, f, kTrkEnabled | kTrkValid | kTrkKey, 0, 0, true, 0.5);
  }
  void TearDown() override {
    if (w) DestroyWindow(w);
    scene.mondoDepth--;
  }
  VidudA* Open() {
    VidudACreate create{&scene, 4};
    w = CreateWindowEx(0, kSimulClass, "RivadAduro", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 500, 300, nullptr, nullptr,
                       nullptr, &create);
    VidudA* view = VidudAOf(w);
    view->images = &images;
    return view;
  }
  // Paints into the back buffer and reads a client pixel as 0x00BBGGRR.
  void Paint(VidudA* view) {
    ASSERT_NE(view->glView, nullptr);
    view->SetupViewport();
    SetTileColour(kTileColourBackground);
    const int rgb = kBack;
    glClearColor((rgb & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, ((rgb >> 16) & 0xFF) / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    view->Draw();
    glFinish();
    GetGLViewBackingSize(w, &bw, &bh);
  }
  int At(int x, int y) {
    uint8_t p[4] = {};
    glReadPixels(x, bh - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return p[0] | p[1] << 8 | p[2] << 16;
  }
  QilI scene;
  ObjRef cam;
  int t = -1;
  SynthShot shot;
  TrackImages images;
  HWND w = nullptr;
  int bw = 0, bh = 0;
};

TEST_F(TilePaintTest, TilesShowThePictureThroughTheToneOrAPlaceholder) {
  // Frame 10 is a key; 11 tracked; 12 tracked but disabled.
  scene.SetEnable(t, 12, false);
  scene.SetEnable(t, 13, true);
  SetTileByte(&scene, kTileExpandId, t, 10, 2);
  struct Case {
    double brightness, gain;
    int kind, tile, want;
  } const cases[] = {
      {0, 1, 0, 0, 0xC8C8C8},        // the high byte of 200 x 257
      {0, 1, 0, 1, 0xC8C8C8},
      {0, 1, 0, 2, kPlaceholder},    // disabled: the switch
      {0.5, 0.5, 0, 0, 0x919191},    // (51400 - 32768) x 32767 >> 22 = 145
      {0, 1, 4, 0, kPlaceholder},    // a planar tracker's tile is not built: the question
  };
  VidudA* view = Open();
  for (const Case& c : cases) {
    scene.SetDouble(c.brightness, A_TRACKER, t, TrkF::Brightness);
    scene.SetDouble(c.gain, A_TRACKER, t, TrkF::Gain);
    scene.SetInt(c.kind, A_TRACKER, t, TrkF::Kind);
    Paint(view);
    ASSERT_EQ(view->show.mode, kTileFrameGrid);
    EXPECT_EQ(At(c.tile * view->g.pitchX + 20, 30), c.want) << "tile " << c.tile << " kind " << c.kind;
  }
}

TEST_F(TilePaintTest, TheCurrentFrameHasABandInRowsAndAHaloInTheGrid) {
  VidudA* view = Open();
  Paint(view);
  const int tw = view->g.tileW, th = view->g.tileH;
  EXPECT_EQ(At(tw + 8, th + 8), kBand) << "the halo 16 pixels round the tile";
  EXPECT_EQ(At(tw + 8, th + 20), kBack);
  view->forceRow = 1;
  Paint(view);
  ASSERT_EQ(view->show.mode, kTileRows);
  EXPECT_EQ(At(tw / 2, th + 40), kBand) << "the band runs the whole height";
  EXPECT_EQ(At(tw + 20, th + 40), kBack);
}

TEST_F(TilePaintTest, ALockedTrackerIsCentredOnItsOffsetPoint) {
  shot.grey = [](int, double x, double) { return x < 200 ? 50.0 : 200.0; };
  double su, sv;
  scene.GetSizeWH(t, 10, &su, &sv);
  scene.SetOffsetActive(t, 0, true);
  scene.SetOffset(t, 10, 3 * su, 0);
  VidudA* view = Open();
  Paint(view);
  EXPECT_EQ(At(20, 30), 0x323232) << "unlocked: the pattern, left of the edge";
  scene.SetDone(t, 1);
  Paint(view);
  EXPECT_EQ(At(20, 30), 0xC8C8C8) << "locked: the offset point, right of it";
  EXPECT_EQ(TileNameText(&scene, t), "(Tracker1)");
}

TEST_F(TilePaintTest, AStrobingKeyAdvancesItsPhaseEachPaint) {
  VidudA* view = Open();
  SetTileByte(&scene, kTileStrobeId, t, 10, 1);
  std::vector<int> phases;
  for (int i = 0; i < 4; ++i) {
    Paint(view);
    EXPECT_EQ(view->strobing, 1);
    phases.push_back(GetTileByte(&scene, kTileStrobeId, t, 10));
  }
  EXPECT_EQ(phases, (std::vector<int>{2, 3, 4, 1}));
  SetTileByte(&scene, kTileStrobeId, t, 10, 0);
  Paint(view);
  EXPECT_EQ(view->strobing, 0) << "the timer's redraws stop";
}

TEST_F(TilePaintTest, ErrorCurvesOfASolvedTrackerScaleToTheirLargestValue) {
  for (int f = 0; f < 100; ++f) {
    OldTransformKey pose{};
    pose.xform.m[0] = pose.xform.m[4] = pose.xform.m[8] = 1;
    pose.state = 1;
    scene.SetObjPose(cam, f, &pose, kPathSolved);
    scene.SetObjSolvedFOV(cam, f, 1, 1.0);
  }
  scene.SetSolvedPos3D(t, Vector{0.3, -0.2, -5}, 1);  // the same error on every frame
  Key(t, 50);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetColor(0x00FF00, PREF_COLOR, kTileColourErr);
  TheWFPStore->Accept("Error colour");
  VidudA* view = Open();
  view->showFom = 0;
  // A flat curve at 0.6 of the tile's height above its bottom edge.
  const int row = static_cast<int>(0.4 * view->g.tileH);
  const auto onCurve = [&](int x) {
    for (int y = row - 1; y <= row + 1; ++y)
      if (At(x, y) == 0x00FF00) return true;
    return false;
  };
  view->showErr = 1;
  Paint(view);
  EXPECT_TRUE(onCurve(70));
  view->showErr = 0;
  Paint(view);
  EXPECT_FALSE(onCurve(70));
}

// The key's tile runs to the next key, or to the end of its tracked run;
// its curve gets point marks while 12 frames of it at most are tracked.
TEST_F(TilePaintTest, PointMarksWhileASegmentHasTwelveTrackedFramesAtMost) {
  constexpr int kFom = 0xFF00FF;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetColor(kFom, PREF_COLOR, kTileColourFom);
  TheWFPStore->Accept("Merit colour");
  struct Case {
    int nextKey;                 // -1: none
    std::vector<int> untracked;  // frames after the key
    int segmentEnd;
    bool marked;
  } const cases[] = {
      {-1, {22}, 21, true},      // frames 10..21 tracked
      {-1, {23}, 22, false},     // 10..22
      {23, {15, 16}, 23, true},  // 14 frames, 12 of them tracked
      {23, {15}, 23, false},
  };
  VidudA* view = Open();
  for (const Case& c : cases) {
    t = ShownTracker("Tracker2");
    if (c.nextKey >= 0) Key(t, c.nextKey);
    for (int f : c.untracked) scene.SetPos2D(t, f, kTrkEnabled, 0, 0, true, 0);
    Paint(view);
    // Every merit is the largest: the curve runs at 0.4 of the tile's height.
    // Frame 13's column crosses it on one row, or on three where it is marked.
    const int x = 3 * view->g.tileW / (c.segmentEnd - 10), row = static_cast<int>(0.4 * view->g.tileH);
    int lit = 0;
    for (int y = row - 4; y <= row + 4; ++y) lit += At(x, y) == kFom;
    EXPECT_GE(lit, 1) << "the curve to frame " << c.segmentEnd;
    EXPECT_EQ(lit >= 3, c.marked) << "to frame " << c.segmentEnd << ", " << c.untracked.size() << " untracked";
  }
}

TEST_F(TilePaintTest, TheKnobOnlyForContentTallerThanTheView) {
  VidudA* view = Open();
  Paint(view);
  EXPECT_LT(view->knob.bottom, view->knob.top) << "one tile fits";
  SetTileByte(&scene, kTileExpandId, t, 10, 127);
  Paint(view);
  EXPECT_GT(TileContentHeight(&scene, view->show, view->g), view->g.H);
  EXPECT_GE(view->knob.bottom, view->knob.top);
  EXPECT_EQ(view->knob.left, view->g.W - 12);
}

}  // namespace

namespace {

// 0x00BBGGRR of a BGRA placeholder pixel.
int PixelColour(uint32_t p) { return static_cast<int>((p >> 16 & 0xFF) | (p >> 8 & 0xFF) << 8 | (p & 0xFF) << 16); }

// A point of the waiting picture inside a uniform 7 x 7 patch that neither
// other placeholder shares.
bool WaitingOnlyPoint(int* x, int* y) {
  const uint32_t* wait = TilePlaceholderPixels(kTileWaiting);
  const uint32_t* other[2] = {TilePlaceholderPixels(kTileQuestion), TilePlaceholderPixels(kTileDisabled)};
  const int n = kTilePlaceholderSide;
  for (int py = 3; py < n - 3; ++py)
    for (int px = 3; px < n - 3; ++px) {
      const uint32_t c = wait[py * n + px];
      bool ok = other[0][py * n + px] != c && other[1][py * n + px] != c;
      for (int dy = -3; ok && dy <= 3; ++dy)
        for (int dx = -3; ok && dx <= 3; ++dx) ok = wait[(py + dy) * n + px + dx] == c;
      if (ok) {
        *x = px;
        *y = py;
        return true;
      }
    }
  return false;
}

bool gPlanarMasked = false;
bool HalfGreyPicture(QilI*, int, int, int w, int h, PlanarTilePicture* out) {
  out->w = w;
  out->h = h;
  out->planes = 1;
  out->values.assign(static_cast<size_t>(w) * h, 0.5f);
  return true;
}
// The right half masked out.
bool RightHalfMask(QilI*, int, int, int w, int h, std::vector<float>* out) {
  out->assign(static_cast<size_t>(w) * h, 1.0f);
  for (int y = 0; y < h; ++y)
    for (int x = w / 2; x < w; ++x) (*out)[static_cast<size_t>(y) * w + x] = 0;
  return gPlanarMasked;
}

}  // namespace

TEST_F(TilePaintTest, AnUncachedFrameWaitsAndIsAskedOfTheWorker) {
  int px, py;
  ASSERT_TRUE(WaitingOnlyPoint(&px, &py));
  VidudA* view = Open();
  view->images = nullptr;  // the shot's own images, none of them cached
  ShotImages* shotImages = scene.GetShotImages(0);
  ASSERT_NE(shotImages, nullptr);
  ASSERT_FALSE(shotImages->IsFrameCached(10));
  // A loader that is never started keeps the requests in its slots.
  view->worker = std::make_unique<VidudAWorker>(w, [](void*, int) { return false; }, nullptr);
  Paint(view);
  EXPECT_EQ(At(px, py), PixelColour(TilePlaceholderPixels(kTileWaiting)[py * kTilePlaceholderSide + px]));
  EXPECT_EQ(view->worker->Slot(0), 10) << "the key's frame is asked for";
  EXPECT_EQ(view->worker->Slot(1), VidudAWorker::kEmpty);
}

TEST_F(TilePaintTest, APlanarTileShowsItsRectifiedPictureOverTheCheckerboard) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetColor(0x0000FF, PREF_COLOR, kPlanarCheckerA);
  TheWFPrefs->SetColor(0x00FF00, PREF_COLOR, kPlanarCheckerB);
  TheWFPStore->Accept("Checker colours");
  scene.SetInt(4, A_TRACKER, t, TrkF::Kind);
  VidudA* view = Open();
  const int tw = view->g.tileW;
  struct Case {
    bool hooks, masked;
    int left, right;  // at (10, 30) and (tw - 10, 30)
  } const cases[] = {
      {false, false, kPlaceholder, kPlaceholder},  // no picture: the question
      {true, false, 0x808080, 0x808080},           // the whole tile, not the pattern's region
      {true, true, 0x808080, 0x00FF00},            // masked out: the checkerboard (square 10, 3: 293)
  };
  for (const Case& c : cases) {
    gPlanarMasked = c.masked;
    InstallPlanarTileHooks(c.hooks ? PlanarTileHooks{HalfGreyPicture, RightHalfMask} : PlanarTileHooks{});
    Paint(view);
    EXPECT_EQ(At(10, 30), c.left) << c.hooks << c.masked;
    EXPECT_EQ(At(tw - 10, 30), c.right) << c.hooks << c.masked;
  }
  InstallPlanarTileHooks({});
}

TEST_F(TilePaintTest, AnOpenGLErrorLeftAfterPaintingIsLogged) {
  const std::string folder = MakeTempDir("tilegl");
  char* saved = UserFolder;
  UserFolder = const_cast<char*>(folder.c_str());
  ResetOpenGLErrorLog();
  VidudA* view = Open();
  EXPECT_EQ(view->colourIndex, 73) << "the tip's background colour";
  for (int on : {0, 1}) {
    OGLErrorChecking = on;
    GLViewMakeCurrent(view->glView);
    glEnable(0x7777);  // leaves GL_INVALID_ENUM pending
    view->Paint();
    GLViewMakeCurrent(view->glView);
    EXPECT_EQ(glGetError(), on ? static_cast<GLenum>(GL_NO_ERROR) : static_cast<GLenum>(GL_INVALID_ENUM)) << on;
  }
  const std::string text = ReadTextFile(folder + "/openglog.txt");
  EXPECT_EQ(text.rfind("*** OpenGL error 1280 at Main/vidudawnd line ", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  ResetOpenGLErrorLog();
  UserFolder = saved;
  OGLErrorChecking = 1;
}
