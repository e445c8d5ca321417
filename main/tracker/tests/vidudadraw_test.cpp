// Tile rims and curves drawn offscreen through EGL and read back: rim
// colours by key, current frame and jump; point marks on curve segments of
// up to 12 points only.
#include "tracker/vidudadraw.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/glview.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "tracker/vidudalayout.h"

namespace {

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

const NSOpenGLPixelFormatAttribute kFormat[] = {NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADoubleBuffer, 0};

class TileDrawTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    InitApplication(0);
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "QmTileDrawTest";
    RegisterClass(&wc);
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    hwnd = CreateWindowEx(0, "QmTileDrawTest", "tiles", WS_OVERLAPPEDWINDOW, 0, 0, 420, 200, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    RECT c;
    GetClientRect(hwnd, &c);
    W = c.right;
    H = c.bottom;
    view = GLViewCreate(kFormat, hwnd);
    ASSERT_NE(view, nullptr);
    GLViewMakeCurrent(view);
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, H - 1, -1, -1, 1);  // client pixels, y down
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Three rims that differ, as the tile view ships them.
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetColor(0xEEEEEE, PREF_COLOR, kTileColourKeyRim);
    TheWFPrefs->SetColor(0xD62FE8, PREF_COLOR, kTileColourJumpRim);
    TheWFPrefs->SetColor(0xE01E1E, PREF_COLOR, kTileColourFrameRim);
    TheWFPrefs->SetColor(0xFFC0C0, PREF_COLOR, kTileColourFom);
    TheWFPStore->Accept("Tile colours");
  }
  void TearDown() override {
    GLViewMakeCurrent(nullptr);
    GLViewDestroy(view);
    DestroyWindow(hwnd);
  }
  // The colour at a client pixel as 0x00BBGGRR.
  int At(int x, int y) {
    glFinish();
    uint8_t p[4] = {};
    glReadPixels(x, H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return p[0] | p[1] << 8 | p[2] << 16;
  }
  HWND hwnd = nullptr;
  MyGLView* view = nullptr;
  int W = 0, H = 0;
};

TEST_F(TileDrawTest, RimsByKeyCurrentFrameAndJump) {
  struct Case {
    int flags;
    bool current;
    int colour;  // -1: no rim
    int rgb;
  };
  const Case cases[] = {
      {kTileKeyMask, true, kTileColourFrameRim, 0xE01E1E},
      {kTileKeyMask, false, kTileColourKeyRim, 0xEEEEEE},
      {kTileEnabled | kTileTracked | kTileJump, false, kTileColourJumpRim, 0xD62FE8},
      {kTileEnabled | kTileTracked, true, -1, 0},
      {kTileEnabled | kTileKey | kTileJump, true, -1, 0},  // untracked: no rim
  };
  int x = 10;
  for (const Case& c : cases) {
    const int colour = TileRimColour(c.flags, c.current);
    EXPECT_EQ(colour, c.colour) << c.flags;
    if (colour >= 0) DrawTileRim(x, 20, 60, 60, colour, 1.0f);
    EXPECT_EQ(At(x - 2, 50), c.rgb) << "left rim of flags " << c.flags;
    EXPECT_EQ(At(x + 62, 50), c.rgb) << "right rim of flags " << c.flags;
    EXPECT_EQ(At(x + 30, 50), 0) << "inside the tile";
    x += 80;
  }
}

TEST_F(TileDrawTest, PointMarksOnSegmentsOfTwelvePointsNotThirteen) {
  glLineWidth(2);
  SetTileColour(kTileColourFom);
  const auto flat = [](int, double* v) {
    *v = 0.5;
    return true;
  };
  // Twelve frames 0..11 in one tile, thirteen 0..12 in the next.
  const int tileW = 110, tileH = 100, y = 40;
  EXPECT_EQ(DrawTileCurve(20, y, tileW, tileH, 0, 11, 1.0, flat, 2.0f), 12);
  EXPECT_EQ(DrawTileCurve(220, y, tileW, tileH, 0, 12, 1.0, flat, 2.0f), 13);
  const int cy = y + 70;  // (1 - 0.6 x 0.5) of the height
  EXPECT_EQ(At(20 + 60, cy), 0xFFC0C0) << "the curve";
  EXPECT_EQ(At(220 + 60, cy), 0xFFC0C0);
  // Frame 6: x = 6 / 11 and 6 / 12 of the width; a point mark of 6 pixels
  // reaches 2 pixels below the 2-pixel line.
  EXPECT_EQ(At(20 + 60, cy + 2), 0xFFC0C0) << "12 points: marked";
  EXPECT_EQ(At(220 + 55, cy + 2), 0) << "13 points: no marks";
}

TEST_F(TileDrawTest, GapsWhereFramesGiveNoPoint) {
  SetTileColour(kTileColourFom);
  const auto holes = [](int f, double* v) {
    *v = 1.0;
    return f < 3 || f > 6;
  };
  EXPECT_EQ(DrawTileCurve(20, 20, 100, 100, 0, 10, 1.0, holes, 1.0f), 7);
  const int cy = 20 + 40;
  EXPECT_EQ(At(20 + 10, cy), 0xFFC0C0) << "joined before the gap";
  EXPECT_EQ(At(20 + 45, cy), 0) << "no line across frames without a point";
}

}  // namespace

namespace {

// Flags from a string: K key, t tracked, . untracked.
std::function<int(int)> FlagsOf(const std::string& frames) {
  return [frames](int f) {
    if (f < 0 || f >= static_cast<int>(frames.size())) return 0;
    const char c = frames[static_cast<size_t>(f)];
    return c == 'K' ? kTileKeyMask : c == 't' ? kTileEnabled | kTileTracked : kTileEnabled;
  };
}

TEST(TileStrobe, RangeEndsAtKeysRunsAndTheShotEnds) {
  struct Case {
    const char* frames;
    int k, a, b;
  };
  const Case cases[] = {
      {"KttKttK", 3, 0, 6},  // neighbouring keys
      {"t.ttKtt.t", 4, 2, 6}, // the runs' last tracked frames
      {"KttK", 3, 0, 3},     // the last frame: b is k
      {"Ktt", 0, 0, 2},      // the first frame: a is k
      {".K.", 1, 0, 2},      // untracked neighbours
  };
  for (const Case& c : cases) {
    int a, b;
    const int n = static_cast<int>(std::string(c.frames).size());
    StrobeRange(FlagsOf(c.frames), c.k, 0, n - 1, &a, &b);
    EXPECT_EQ(a, c.a) << c.frames;
    EXPECT_EQ(b, c.b) << c.frames;
  }
}

TEST(TileStrobe, FourPaintsShowKKBA) {
  struct Case {
    int k, a, b;
    std::vector<int> shown;
  };
  const Case cases[] = {
      {5, 2, 9, {5, 5, 9, 2, 5, 5, 9, 2}},
      {9, 6, 9, {9, 9, 6, 9, 9, 6, 9, 9}},  // a key on the last frame: k, k, a
      {0, 0, 4, {0, 0, 4, 0, 0, 4, 0, 0}},  // on the first: a is k
  };
  for (const Case& c : cases) {
    std::vector<int> got;
    int p = 1;
    for (size_t i = 0; i < c.shown.size(); ++i) {
      int shown;
      StrobeStep(p, c.k, c.a, c.b, &p, &shown);
      got.push_back(shown);
    }
    EXPECT_EQ(got, c.shown) << c.k;
  }
}

}  // namespace
