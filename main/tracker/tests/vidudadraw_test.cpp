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
#include "tracker/vidudaicons.h"
#include "tracker/vidudalayout.h"
#include "ui/oglicons.h"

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
    TheWFPrefs->SetColor(0x484848, PREF_COLOR, kTileColourScrollBack);
    TheWFPrefs->SetColor(0x606060, PREF_COLOR, kTileColourKnob);
    TheWFPrefs->SetColor(0x9A9A9A, PREF_COLOR, kTileColourKnobHilite);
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

TEST_F(TileDrawTest, ScrollBarOnlyForTallerContent) {
  struct Case {
    int content, yOffset;
    bool hover, roundCaps;
    int knobAt, knobColour;  // a row on the knob and its colour; -1 for no bar
  } const cases[] = {
      {H, 0, false, true, -1, 0},                     // exactly as tall: no bar
      {2 * H, 0, false, true, H / 4, 0x606060},       // the knob over the upper half
      {2 * H, 0, true, false, H / 4, 0x9A9A9A},       // under the mouse
      {4 * H, 3 * H, false, true, 7 * H / 8, 0x606060},  // scrolled to the end
  };
  for (const Case& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT);
    const RECT knob = DrawTileScrollBar(W, H, c.content, c.yOffset, c.hover, c.roundCaps, 1.0f, 64.0f);
    if (c.knobAt < 0) {
      EXPECT_LT(knob.bottom, knob.top) << "no knob";
      EXPECT_EQ(At(W - 6, H / 2), 0) << "nothing drawn";
      continue;
    }
    EXPECT_EQ(At(W - 6, c.knobAt), c.knobColour) << c.content << " " << c.yOffset;
    EXPECT_LE(knob.top, c.knobAt);
    EXPECT_GE(knob.bottom, c.knobAt);
    const int away = c.knobAt < H / 2 ? H - 10 : 10;
    EXPECT_EQ(At(W - 6, away), 0x484848) << "the background off the knob";
    EXPECT_EQ(At(W - 14, c.knobAt), 0) << "the bar is 12 pixels wide";
  }
}

TEST_F(TileDrawTest, CapsTooBigForPointsComeFromTheCapIcons) {
  const std::vector<unsigned char> strip = TileCapStrip(0x606060, 0x9A9A9A);
  OGLIcons caps{};
  OGLIcons::Load(&caps, strip.data(), strip.size(), kTileCapCell, kTileCapCell, nullptr, 0, 0);
  ASSERT_EQ(caps.count, 2);
  const int C = 2 * H;  // the knob over the upper half: caps at 5.5 and H / 2 - 2 - 5.5
  for (bool hover : {false, true}) {
    glClear(GL_COLOR_BUFFER_BIT);
    const RECT knob = DrawTileScrollBar(W, H, C, 0, hover, true, 1.0f, 1.0f, &caps);
    const int colour = hover ? 0x9A9A9A : 0x606060;
    EXPECT_EQ(At(W - 7, knob.top + 3), colour) << "inside the upper cap";
    EXPECT_EQ(At(W - 7, knob.bottom - 3), colour) << "inside the lower cap";
    EXPECT_EQ(At(W - 12, 1), 0x484848) << "the cap's round corner shows the bar";
    EXPECT_EQ(At(W - 14, knob.top + 3), 0) << "the icon's clear edge";
  }
  OGLIcons::Free(&caps);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(TileCapStrip, TwoDiscsAsWideAsTheKnob) {
  const std::vector<unsigned char> bmp = TileCapStrip(0x112233, 0x445566);
  ASSERT_EQ(bmp.size(), 54u + 48 * 24 * 4);
  EXPECT_EQ(bmp[28], 32) << "bits per pixel";
  auto pixel = [&bmp](int x, int y) { return &bmp[54 + ((23 - y) * 48 + x) * 4]; };  // rows bottom up
  struct Case {
    int x, y, alpha;
  } const cases[] = {{12, 12, 255}, {0, 0, 0}, {7, 12, 255}, {6, 12, 0}, {17, 12, 255}, {18, 12, 0}, {36, 12, 255}};
  for (const Case& c : cases) EXPECT_EQ(pixel(c.x, c.y)[3], c.alpha) << c.x << "," << c.y;
  EXPECT_EQ(pixel(12, 12)[0], 0x11) << "blue first";
  EXPECT_EQ(pixel(12, 12)[2], 0x33);
  EXPECT_EQ(pixel(36, 12)[0], 0x44) << "the second cell in the highlight";
}

TEST(TileImage, RegionAndQuadAroundTheTracker) {
  struct Case {
    double u, v, su, sv;
    int iw, ih, f;
    bool drawn;
    TileImageQuad want;
  } const cases[] = {
      // A 200 x 100 image, a pattern a quarter of the image high and an
      // eighth wide at the centre; the quad runs between the centres of
      // the region's outer pixels.
      {0, 0, 0.125, 0.125, 200, 100, 1, true, {87, 43, 112, 56, 0, -2, 96, 98}},
      // At the left edge the region is cut at column 0 and the quad starts
      // half-way across the tile.
      {-1, 0, 0.125, 0.125, 200, 100, 1, true, {0, 43, 12, 56, 50, -2, 96, 98}},
      // Twice the resolution: columns and rows of the hi-res image.
      {0, 0, 0.125, 0.125, 200, 100, 2, true, {174, 87, 224, 111, 0, 2, 96, 94}},
      // Wholly outside: nothing.
      {1.5, 0, 0.125, 0.125, 200, 100, 1, false, {}},
  };
  for (const Case& c : cases) {
    TileImageQuad q{};
    ASSERT_EQ(TileImageRegion(c.u, c.v, c.su, c.sv, c.iw, c.ih, c.f, 96, 96, &q), c.drawn) << c.u;
    if (!c.drawn) continue;
    EXPECT_EQ(q.x0, c.want.x0) << c.u << " " << c.f;
    EXPECT_EQ(q.x1, c.want.x1) << c.u << " " << c.f;
    EXPECT_EQ(q.y0, c.want.y0) << c.u << " " << c.f;
    EXPECT_EQ(q.y1, c.want.y1) << c.u << " " << c.f;
    EXPECT_EQ(q.left, c.want.left) << c.u << " " << c.f;
    EXPECT_EQ(q.right, c.want.right) << c.u << " " << c.f;
    EXPECT_EQ(q.top, c.want.top) << c.u << " " << c.f;
    EXPECT_EQ(q.bottom, c.want.bottom) << c.u << " " << c.f;
  }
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
