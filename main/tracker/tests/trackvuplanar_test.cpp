// The tracker view of a planar tracker: the pattern's picture with its
// checkerboard, and the mouse on a windowless 100 x 100 view (the message's
// point is the pointer): where a press starts which drag, the slow drag,
// the centre drag and the right-click keys.
#include "tracker/panels/trackvuplanar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "camview/tests/camtest.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "planar/pose/planarpose.h"
#include "planar/planarrun.h"
#include "planar/planartrack.h"
#include "platform/tests/canvas.h"
#include "prefs/wfprefs.h"
#include "planar/zimage.h"
#include "platform/keys.h"
#include "tracker/access/linepick.h"
#include "tracker/access/trackeraxs.h"
#include "tracker/panels/trackvu.h"
#include "planar/tests/zpools.h"
#include "tracker/tests/planarpaintcase.h"

namespace {

// A one-pixel-or-more pattern of one grey channel (weight, value) or of
// three colour channels, every pixel alike.
ZImage* Pattern(int w, int h, float weight, std::vector<float> values, float white = 255) {
  // Channel 0 holds the weight and the values follow from channel 1 on. The caller owns the image
  // and releases it with ZImageFree.
  ZImage* z = ZImageNew(w, h, 1 + static_cast<int>(values.size()));
  z->white = white;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      z->Row(y, 0)[x] = weight;
      for (size_t c = 0; c < values.size(); ++c) z->Row(y, 1 + static_cast<int>(c))[x] = values[c];
    }
  return z;
}

// R, G, B of pattern pixel (x, y) in the bottom-up picture.
std::vector<int> Rgb(const std::vector<uint8_t>& dib, int w, int h, int x, int y) {
  // Rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes and a stride of 12, 20 pixels
  // take exactly 60. Row y = 0 is the last one in memory, and each pixel is stored blue first.
  const int stride = (3 * w + 3) & ~3;
  const uint8_t* p = dib.data() + static_cast<size_t>(h - 1 - y) * stride + 3 * x;
  return {p[2], p[1], p[0]};
}

constexpr uint32_t kFirst = 0x204060;   // R 0x60, G 0x40, B 0x20
constexpr uint32_t kSecond = 0x8080E0;  // R 224, G 128, B 128

TEST(PlanarPatternPicture, PictureAndCheckerBlendByTheWeight) {
  struct Case {
    const char* name;
    float weight;
    std::vector<float> values;
    double gain, brightness;
    std::vector<int> want;  // at pixel (0, 0), where the second colour lies
  };
  // Worked through for the first case: red is 0.5 * 128 + 0.5 * 224 = 176, while green and blue
  // mix 128 with 128. For brightness and gain both 0.5, (1 - 0.5) / 0.5 = 1, which is 255; 51 is
  // 0.2 of white, and 0.2 - 0.5 clips to 0.
  const Case cases[] = {
      {"half weight over the second colour", 0.5f, {128}, 1, 0, {176, 128, 128}},
      {"full weight: the picture", 1, {128}, 1, 0, {128, 128, 128}},
      {"no weight: the checker colour", 0, {128}, 1, 0, {224, 128, 128}},
      {"three channels keep their colours", 1, {255, 0, 51}, 1, 0, {255, 0, 51}},
      {"gain 0.5 doubles, clipped", 1, {100, 200, 10}, 0.5, 0, {200, 255, 20}},
      {"brightness takes off before the gain", 1, {255}, 0.5, 0.5, {255, 255, 255}},
      {"brightness below zero clips to black", 1, {51}, 1, 0.5, {0, 0, 0}},
      {"gain 0 counts as 1", 0.5f, {128}, 0, 0, {176, 128, 128}},
      {"a negative gain counts as 1", 1, {128}, -2, 0, {128, 128, 128}},
      {"a gain that is no number counts as 1", 1, {128}, std::nan(""), 0, {128, 128, 128}},
  };
  for (const Case& c : cases) {
    ZImage* z = Pattern(3, 2, c.weight, c.values);
    std::vector<uint8_t> dib;
    PlanarPatternToDib(*z, c.gain, c.brightness, kFirst, kSecond, &dib);
    EXPECT_EQ(dib.size(), 12u * 2) << c.name << ": rows of 9 bytes padded to 12";
    EXPECT_EQ(Rgb(dib, 3, 2, 0, 0), c.want) << c.name;
    ZImageFree(z);
  }
}

// A mask given to the painting weighs each pixel as multiplying it into
// the weight first would, on both row forms, and leaves the pattern alone.
TEST(PlanarPatternPicture, AMaskWeighsThePaintedRowsOnly) {
  // A width of 21 makes two groups of eight and a tail of five, so the vector form runs both its
  // wide part and its remainder.
  ZImage* z = Pattern(21, 5, 0.75f, {40, 130, 250});
  ZImage* mask = ZImageNew(21, 5, 1);
  ZImage* product = Pattern(21, 5, 0.75f, {40, 130, 250});
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 21; ++x) {
      // The mask steps through 0 to 1 in tenths, so fully hidden, partly hidden and fully shown
      // pixels all occur.
      mask->Row(y, 0)[x] = static_cast<float>((x * 7 + y * 3) % 11) / 10.0f;
      product->Row(y, 0)[x] *= mask->Row(y, 0)[x];
    }
  for (bool vector : {false, true}) {
    std::vector<uint8_t> masked, multiplied;
    PlanarPatternToDib(*z, 1.5, 0.1, kFirst, kSecond, &masked, vector, mask);
    PlanarPatternToDib(*product, 1.5, 0.1, kFirst, kSecond, &multiplied, vector);
    EXPECT_EQ(masked, multiplied) << "vector " << vector;
    std::vector<uint8_t> unmasked;
    PlanarPatternToDib(*z, 1.5, 0.1, kFirst, kSecond, &unmasked, vector);
    // Guards the comparison above, which would also hold if the mask were ignored and the product
    // happened to paint the same.
    EXPECT_NE(masked, unmasked) << "the mask counts";
  }
  // The mask is 0.5 at this pixel, since (3 * 7 + 2 * 3) % 11 = 5. Had painting multiplied it into
  // the pattern, the weight would now read 0.375.
  EXPECT_EQ(z->Row(2, 0)[3], 0.75f);
  ZImageFree(product);
  ZImageFree(mask);
  ZImageFree(z);
}

// FNV-1a over bytes.
uint64_t Fnv(const void* data, size_t n, uint64_t h = 1469598103934665603ull) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The hash relies on 64-bit unsigned multiplication wrapping round, and on the byte order, so
  // swapped bytes change the result as well.
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// The view's paint of the benchmark's case gives the same bits however it
// is sped up: the pattern (its padding too) and the picture, pinned from
// the straightforward build, alike without a pool and on 1 or 15 threads.
TEST(PlanarPatternPicture, ThePaintOfALargeQuadKeepsItsBits) {
  using namespace planarpaintcase;
  Case paint;
  ParallelPool* const pools[] = {nullptr, TestPool(1), TestPool(15)};
  ParallelPool* const saved = ThePool;
  for (ParallelPool* pool : pools) {
    // Painting and pattern building take their threads from this global, so it is switched before
    // both and put back after the loop.
    ThePool = pool;
    std::vector<uint8_t> dib;
    ASSERT_TRUE(paint.Paint(&dib));
    EXPECT_EQ(Fnv(dib.data(), dib.size()), 0x2bda37098365a681ull) << "pool " << pool;
    ZImage* z = BuildPlanarPattern(&paint.scene, paint.t, 0, kView, kView, 1);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(z->nchan, 4);
    const uint64_t pattern = Fnv(z->data, static_cast<size_t>(z->lstride) * z->hei * sizeof(float));
    // White and maxval are copied out before the image is freed, and hashed as raw bytes, so a
    // change in the last bit of either shows.
    const float tone[2] = {z->white, z->maxval};
    ZImageFree(z);
    EXPECT_EQ(pattern, 0x2204c263b56d0383ull) << "pool " << pool;
    EXPECT_EQ(Fnv(tone, sizeof tone), 0xb9f6b5b239903717ull) << "pool " << pool;
  }
  ThePool = saved;
}

TEST(PlanarPatternPicture, CheckerSquaresAreEightPixelsFixedToTheView) {
  // A weight of 0 everywhere leaves just the checkerboard in the picture.
  ZImage* z = Pattern(20, 20, 0, {0});
  std::vector<uint8_t> dib;
  PlanarPatternToDib(*z, 1, 0, kFirst, kSecond, &dib);
  const std::vector<int> first = {0x60, 0x40, 0x20}, second = {224, 128, 128};
  struct Probe {
    int x, y;
    const std::vector<int>& want;
  };
  // The second colour lies where x / 8 and y / 8, rounded down, are both even or both odd: (15, 9)
  // is square (1, 1) and takes it, (16, 8) is square (2, 1) and takes the first.
  const Probe probes[] = {{0, 0, second}, {7, 7, second}, {8, 0, first}, {0, 8, first},
                          {8, 8, second}, {15, 9, second}, {16, 8, first}, {19, 19, second}};
  for (const Probe& p : probes) EXPECT_EQ(Rgb(dib, 20, 20, p.x, p.y), p.want) << p.x << ", " << p.y;
  ZImageFree(z);
}

// The eight-wide rows give the plain loop's bytes, tails and halfway
// roundings included, for grey and colour patterns.
TEST(PlanarPatternPicture, VectorRowsMatchThePlainOnes) {
  // A fixed seed gives the same patterns on each run with the same library, so a mismatch can be
  // reproduced.
  std::srand(11);
  for (const int channels : {2, 4}) {
    // Widths 1 and 7 are all tail, 8 and 64 have none, and 63, 77 and 130 leave tails of 7, 5 and
    // 2 after the groups of eight.
    for (const int w : {1, 7, 8, 63, 64, 77, 130}) {
      ZImage* z = ZImageNew(w, 19, channels);
      z->white = 255;
      for (int y = 0; y < z->hei; ++y)
        for (int c = 0; c < channels; ++c)
          for (int x = 0; x < w; ++x) {
            // Weights on 1/510 steps make a x p land on halves; values past
            // white and below 0 clip.
            z->Row(y, c)[x] = c == 0 ? (std::rand() % 561) / 510.0f : (std::rand() % 700) - 100.0f;
          }
      for (const double gain : {1.0, 0.37, 2.0}) {
        std::vector<uint8_t> plain, vector;
        PlanarPatternToDib(*z, gain, 0.1, kFirst, kSecond, &plain, false);
        PlanarPatternToDib(*z, gain, 0.1, kFirst, kSecond, &vector, true);
        EXPECT_EQ(plain, vector) << channels << " channels, " << w << " wide, gain " << gain;
      }
      ZImageFree(z);
    }
  }
}

// Each coordinate is cut to 16 bits before packing, so a negative x cannot spill into y.
LPARAM Pack(int x, int y) { return static_cast<LPARAM>((y & 0xFFFF) << 16 | (x & 0xFFFF)); }

// A 2-D planar tracker over u, v in [-0.5, 0.5], keyed and tracked at frame
// 0, seen in a windowless 100 x 100 tracker view.
class PlanarTrackerViewTest : public CamTest {
 protected:
  void SetUp() override {
    CamTest::SetUp();
    ActiveSquareView(200);
    gLineHitTolerance = 3;
    InstallPlanarTracking();
    // Sends single-frame tracking straight to the planar tracker and drops the arguments it has no
    // use for. It is set before the scene.TrackFrame call below.
    TheTrackerSearch.trackFrame = [](QilI* s, int tr, int f, int* keys, TrackFrameInfo*, int) {
      return TrackPlanarFrame(s, tr, f, keys);
    };
    t = scene.CreateTracker(cam.row);
    scene.SetEnable(t, 0, true);
    scene.SetType(t, 4);
    for (int c = 0; c < 4; ++c) scene.SetPlanarCornerKey(c, t, 0, Point{kQuad[2 * c], kQuad[2 * c + 1]});
    scene.TrackFrame(t, 0);
    scene.SetInt(1, A_TRACKER, t, TrkF::Selected);
    scene.RefreshSelection();
    // With no window to supply them, the scene and the client size are set by hand. At 100 x 100
    // over a plane one unit wide, one pixel is 0.01.
    view.scene = &scene;
    view.clientW = view.clientH = 100;
    // Lowered for the test's own actions and raised again at the start of TearDown, so that
    // CamTest's teardown finds the depth its set-up left.
    scene.mondoDepth--;
  }
  void TearDown() override {
    scene.mondoDepth++;
    TheTrackerSearch.trackFrame = nullptr;
    CamTest::TearDown();
  }
  void Send(UINT msg, int x, int y, WPARAM wp = 0) { TrkrVuStuff::PlanarMouse(&view, nullptr, msg, wp, Pack(x, y)); }
  // Corner c lies at 2c and 2c + 1 in the result, the layout of kQuad, so the two can be compared
  // directly.
  std::vector<double> CornerKeys(int f = 0) {
    std::vector<double> out;
    for (int c = 0; c < 4; ++c) {
      const Point p = scene.GetPlanarCornerKey(c, t, f);
      out.push_back(p.x);
      out.push_back(p.y);
    }
    return out;
  }
  int Steps() { return scene.undoable.Count(); }
  std::string LastStep() {
    Str name;
    return scene.DescribeUndo(&name, 0) ? std::string(name.Text()) : std::string();
  }

  // Corners go row by row, not round the outline: top left, top right, bottom left, bottom right,
  // with v growing downwards.
  static constexpr double kQuad[8] = {-0.5, -0.5, 0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
  TrkrVuStuff view;
  int t = -1;
};

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tol, const std::string& what) {
  // A fatal check, because the loop below indexes both vectors by the size of the first.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " value " << i;
}

// The frame is built once and shared. Each call adds a reference for its caller, and the extra one
// taken at creation keeps the frame alive between calls.
ImgBuffer* FlatGrey(QilI*, int, int) {
  static ImgBuffer* frame = nullptr;
  if (!frame) {
    frame = NewGeneric24(200, 200, nullptr, 1);
    std::vector<uint8_t> row(600, 100);
    for (int y = 0; y < 200; ++y) frame->PutRow8(0, y, 200, row.data());
    frame->AddRef();  // the cache's own
  }
  frame->AddRef();
  return frame;
}
bool FlatSize(QilI*, int, int* w, int* h) {
  *w = *h = 200;
  return true;
}

// A flat grey frame; a minus mask over the plane's left half shows the
// checkerboard there, the rest the picture, and the cross its colour.
TEST_F(PlanarTrackerViewTest, PaintingShowsThePlaneTheMaskedCheckerboardAndTheCross) {
  {
    Canvas c(100, 100);
    TrkrVuStuff::DrawPlanar(&view, t, 0, c.dc, RECT{0, 0, 100, 100});
    EXPECT_EQ(c.ColourAt(30, 30), 0xFFFFFFu) << "no frame: no pattern, white";
  }
  SetPlanarFrameSource({FlatGrey, FlatSize});
  scene.mondoDepth++;
  // Vertices are in the plane's own 0 to 1 coordinates. The square reaches 0.1 past the outer
  // edges, so its border inside the plane is the middle line x = 0.5 alone.
  const Point square[4] = {{-0.1, -0.1}, {0.5, -0.1}, {0.5, 1.1}, {-0.1, 1.1}};
  for (int k = 0; k < 4; ++k) {
    scene.SetMaskVertex(t, k, square[k]);
    scene.SetMaskVertexFlags(t, k, k == 0 ? 7 : 1);
  }
  scene.mondoDepth--;
  Canvas c(100, 100);
  TrkrVuStuff::DrawPlanar(&view, t, 0, c.dc, RECT{0, 0, 100, 100});
  // Clears the global frame source as soon as the picture is painted; the checks below read the
  // canvas, which no longer needs it.
  SetPlanarFrameSource({});
  EXPECT_EQ(c.ColourAt(80, 20), 0x646464u) << "the picture: grey 100";
  EXPECT_EQ(c.ColourAt(3, 3), static_cast<COLORREF>(PrefColor(293)) & 0xFFFFFF) << "masked, square (0, 0)";
  EXPECT_EQ(c.ColourAt(11, 3), static_cast<COLORREF>(PrefColor(292)) & 0xFFFFFF) << "masked, square (1, 0)";
  EXPECT_EQ(c.ColourAt(56, 50), static_cast<COLORREF>(PrefColor(68)) & 0xFFFFFF) << "the cross's right arm";
}

TEST_F(PlanarTrackerViewTest, ThePressPointChoosesMoveCornerOrCentre) {
  struct Case {
    const char* name;
    POINT at;
    int mode, corner;
  };
  // The diamond joins the middles of the view's sides, so a point is inside when its distances
  // from the centre across and down add up to at most 50. (25, 25) gives 50 and moves; (24, 24)
  // gives 52 and takes the nearest corner.
  const Case cases[] = {
      {"exactly on the diamond's edge: a move", {25, 25}, kTrkVuPlanarMove, 0},
      {"just outside it: the top-left corner", {24, 24}, kTrkVuPlanarCorner, 0},
      {"near the top-right corner", {97, 3}, kTrkVuPlanarCorner, 1},
      {"near the bottom-left corner", {3, 97}, kTrkVuPlanarCorner, 2},
      {"near the bottom-right corner", {98, 98}, kTrkVuPlanarCorner, 3},
      {"the centre cross", {56, 50}, kTrkVuPlanarCentre, 0},
      {"the middle, off the cross", {50, 50}, kTrkVuPlanarMove, 0},
  };
  for (const Case& c : cases) {
    Send(WM_LBUTTONDOWN, c.at.x, c.at.y, MK_LBUTTON);
    EXPECT_EQ(view.state, c.mode) << c.name;
    if (c.mode == kTrkVuPlanarCorner) {
      EXPECT_EQ(view.corner, c.corner) << c.name;
    }
    // Cancelling each press brings the view back to idle for the next case, and lets the check
    // after the loop prove that no press changed a corner.
    Send(WM_RBUTTONDOWN, c.at.x, c.at.y);
    EXPECT_EQ(view.state, kTrkVuIdle) << c.name;
    EXPECT_EQ(scene.holding, 0) << c.name << ": the right click cancels";
  }
  ExpectNear(CornerKeys(), std::vector<double>(kQuad, kQuad + 8), 1e-12, "nothing kept");
}

// The whole view is the plane: 100 pixels are its width, here 1 image unit.
TEST_F(PlanarTrackerViewTest, ACornerDragFollowsThePointerAndControlSlowsItWithoutAJump) {
  const int steps = Steps();
  Send(WM_LBUTTONDOWN, 2, 2, MK_LBUTTON);
  ASSERT_EQ(view.state, kTrkVuPlanarCorner);
  Send(WM_MOUSEMOVE, 12, 2, MK_LBUTTON);
  EXPECT_NEAR(CornerKeys()[0], -0.5 - 0.1, 1e-9) << "the picture follows: the corner moves against the pointer";
  Send(WM_MOUSEMOVE, 12, 2, MK_LBUTTON | MK_CONTROL);
  EXPECT_NEAR(CornerKeys()[0], -0.6, 1e-9) << "pressing Control makes no jump";
  // 20 more pixels are 0.2 of the plane, and a twentieth of that is 0.01, so the corner ends at
  // -0.61. A jump at either change of Control would show as a different value.
  Send(WM_MOUSEMOVE, 32, 2, MK_LBUTTON | MK_CONTROL);
  EXPECT_NEAR(CornerKeys()[0], -0.6 - 0.2 * static_cast<double>(0.05f), 1e-9);
  Send(WM_MOUSEMOVE, 32, 2, MK_LBUTTON);
  EXPECT_NEAR(CornerKeys()[0], -0.6 - 0.2 * static_cast<double>(0.05f), 1e-9) << "nor releasing it";
  Send(WM_LBUTTONUP, 32, 2);
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(LastStep(), "Move planar corner");
  const std::vector<double> keys = CornerKeys();
  ExpectNear(std::vector<double>(keys.begin() + 2, keys.end()), std::vector<double>(kQuad + 2, kQuad + 8), 1e-9,
             "the other corners stay");
}

// A 3-D tracker's dragged corner is pulled to where the four still make a
// pose; the other three stay.
TEST_F(PlanarTrackerViewTest, AThreeDCornerDragKeepsAPose) {
  scene.mondoDepth++;
  scene.SetPlanarMotionType(t, 1);
  scene.ClearPlanarCorners(t);
  // The corners were cleared after the motion type changed, so frame 0 is tracked again before the
  // drag.
  scene.TrackFrame(t, 0);
  scene.mondoDepth--;
  Send(WM_LBUTTONDOWN, 97, 97, MK_LBUTTON);
  ASSERT_EQ(view.state, kTrkVuPlanarCorner);
  // Seven pixels left and four up would put a free corner at (0.57, 0.54). The pose rule may pull
  // it elsewhere, so the test asks for an acceptable pose and some movement, not for a fixed
  // point.
  Send(WM_MOUSEMOVE, 90, 93, MK_LBUTTON);
  Send(WM_LBUTTONUP, 90, 93);
  EXPECT_EQ(LastStep(), "Move planar corner");
  const std::vector<double> keys = CornerKeys();
  EXPECT_TRUE(PlanarPoseAcceptable(keys.data(), 1.0));
  EXPECT_GT(std::hypot(keys[6] - 0.5, keys[7] - 0.5), 0.01) << "the corner moved";
  ExpectNear(std::vector<double>(keys.begin(), keys.begin() + 6), std::vector<double>(kQuad, kQuad + 6), 1e-9,
             "the other corners stay");
}

TEST_F(PlanarTrackerViewTest, AMoveDragShiftsTheWholeTracker) {
  // (40, 60) is 10 + 10 from the centre, well inside the diamond and off the cross, so the press
  // starts a move.
  Send(WM_LBUTTONDOWN, 40, 60, MK_LBUTTON);
  ASSERT_EQ(view.state, kTrkVuPlanarMove);
  Send(WM_MOUSEMOVE, 50, 40, MK_LBUTTON);
  Send(WM_LBUTTONUP, 50, 40);
  EXPECT_EQ(LastStep(), "Move planar tracker");
  std::vector<double> want(kQuad, kQuad + 8);
  for (int c = 0; c < 4; ++c) {
    want[2 * c] -= 0.1;
    want[2 * c + 1] += 0.2;
  }
  ExpectNear(CornerKeys(), want, 1e-6, "dragging right and up brings content from the left and below");
}

TEST_F(PlanarTrackerViewTest, AFullWidthCentreDragMovesTheCentreByAThird) {
  const int steps = Steps();
  Send(WM_LBUTTONDOWN, 56, 50, MK_LBUTTON);
  ASSERT_EQ(view.state, kTrkVuPlanarCentre);
  // The drag goes on past the view's right edge at 100, and its two moves still make one undo
  // step.
  Send(WM_MOUSEMOVE, 106, 50, MK_LBUTTON);
  Send(WM_MOUSEMOVE, 156, 50, MK_LBUTTON);
  Send(WM_LBUTTONUP, 156, 50);
  const Point c = scene.GetPlanarCenter(t);
  // 100 pixels are the full width, and a third of it is added to the starting centre of 0.5.
  // Unlike the corners, the centre goes the same way as the pointer.
  EXPECT_NEAR(c.x, 0.5 + 1.0 / 3, 1e-12);
  EXPECT_NEAR(c.y, 0.5, 1e-12);
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(LastStep(), "Change nominal center");
}

TEST_F(PlanarTrackerViewTest, RightClicksDeleteTheFramesKeysOrKeyAllFourCorners) {
  // Frame 1 tracked a little to the right, without keys.
  std::vector<double> there(kQuad, kQuad + 8);
  Vector records[4];
  for (int c = 0; c < 4; ++c) {
    there[2 * c] += 0.05;
    records[c] = Vector{there[2 * c], there[2 * c + 1], 1};
  }
  scene.mondoDepth++;
  // Writes tracked corners for frame 1 without keying them, as the check below confirms; the first
  // right click needs an unkeyed frame to add keys.
  scene.PutPlanarCorners(t, 1, records);
  scene.currentFrame = 1;
  scene.mondoDepth--;
  ASSERT_FALSE(scene.IsPlanarCornerKeyed(0, t, 1));
  Send(WM_RBUTTONDOWN, 50, 50);
  EXPECT_EQ(LastStep(), "Add keys @ tracker location");
  for (int c = 0; c < 4; ++c) EXPECT_TRUE(scene.IsPlanarCornerKeyed(c, t, 1)) << c;
  ExpectNear(CornerKeys(1), there, 1e-12, "keyed where it is");
  // The same click now finds keys on the current frame and deletes them, leaving those of frame 0.
  Send(WM_RBUTTONDOWN, 50, 50);
  EXPECT_EQ(LastStep(), "Delete planar tracker key");
  for (int c = 0; c < 4; ++c) EXPECT_FALSE(scene.IsPlanarCornerKeyed(c, t, 1)) << c;
  EXPECT_TRUE(scene.IsPlanarCornerKeyed(0, t, 0)) << "frame 0's keys stay";
}

}  // namespace
