// The roto overlay: who owns a pixel by the shot's layers (top layer wins,
// ignored and not yet enabled splines take no part, the aspect scales u),
// the checker cells, and the shading at full, no and half opacity on 24-
// and 32-bit bitmaps, bottom-up, and by a learned mask; the row owners
// and each object's matte rows against the pixel test; the mattes of each object.
#include "roto/rotooverlay.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "camview/overlaypoints.h"
#include "camview/tests/camtest.h"
#include "platform/drawdib.h"
#include "roto/rotomatte.h"
#include "roto/tests/rotohelp.h"

namespace {

constexpr int kW = 20, kH = 20;

// Boxes in spline coordinates (u already times the aspect).
const std::vector<std::pair<float, float>> kLeft{{-3, -3}, {0, -3}, {0, 3}, {-3, 3}};
const std::vector<std::pair<float, float>> kTop{{-3, -3}, {3, -3}, {3, 0}, {-3, 0}};
const std::vector<std::pair<float, float>> kRightOfOne{{1, -3}, {3, -3}, {3, 3}, {1, 3}};

class RotoOverlayTest : public CamTest {
 protected:
  void SetUp() override {
    CamTest::SetUp();
    SetAspect(1.0);
  }
  // A bitmap of kW x kH grey `level` pixels.
  std::vector<uint8_t> Bitmap(int bitCount, BITMAPINFOHEADER* h, uint8_t level = 200) {
    *h = BITMAPINFOHEADER{};
    h->biSize = 40;
    h->biWidth = kW;
    h->biHeight = kH;
    h->biPlanes = 1;
    h->biBitCount = static_cast<uint16_t>(bitCount);
    const int stride = bitCount > 29 ? 4 * kW : (3 * kW + 3) & ~3;
    return std::vector<uint8_t>(static_cast<size_t>(stride) * kH, level);
  }
};

TEST_F(RotoOverlayTest, TheTopEnabledLayerOwnsAPixel) {
  AddRotoSpline(scene, 0, kLeft);
  AddRotoSpline(scene, 5, kTop);                 // on top of the left box
  AddRotoSpline(scene, 9, {}, 0, /*ignored*/ 1);  // would cover everything
  AddRotoSpline(scene, 11, {}, /*enabledFrom*/ 5);
  struct Case {
    int frame, x, y, owner;
  };
  const Case cases[] = {
      {4, 2, 2, 5},   {4, 15, 2, 5}, {4, 2, 15, 0}, {4, 15, 15, kNoRotoOwner},
      {5, 2, 2, 11},  {5, 15, 15, 11}, {0, 2, 15, 0},
  };
  for (const Case& c : cases) {
    RotoOwners owners(&scene, 0, c.frame, kW, kH);
    EXPECT_EQ(owners.OwnerAt(c.x, c.y), c.owner) << c.frame << " " << c.x << "," << c.y;
  }
}

TEST_F(RotoOverlayTest, TheImageAspectScalesU) {
  SetAspect(2.0);
  AddRotoSpline(scene, 0, kRightOfOne);  // u > 1 in spline units: the right quarter
  RotoOwners owners(&scene, 0, 0, kW, kH);
  EXPECT_EQ(owners.OwnerAt(16, 10), 0);             // u = 0.65 x 2
  EXPECT_EQ(owners.OwnerAt(13, 10), kNoRotoOwner);  // u = 0.35 x 2
}

// An aspect no shot can have (a script may write one) is taken as 1, not
// carried into the pixel arithmetic.
TEST_F(RotoOverlayTest, AnUnusableAspectCountsAsOne) {
  AddRotoSpline(scene, 0, kLeft);
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 0.0, -2.0}) {
    SetAspect(bad);
    RotoOwners owners(&scene, 0, 0, kW, kH);
    std::vector<int> row(kW);
    owners.RowOwners(4, row.data());
    for (int x : {2, 9, 10, 17}) {
      EXPECT_EQ(row[x], x < kW / 2 ? 0 : kNoRotoOwner) << bad << " x " << x;
      EXPECT_EQ(owners.OwnerAt(x, 4), row[x]) << bad << " x " << x;
    }
  }
}

TEST_F(RotoOverlayTest, CheckerCellsFollowWidthAndPixelAspect) {
  const int tiles[][2] = {{1920, 16}, {3839, 16}, {3840, 32}, {4096, 32}, {8191, 32}, {8192, 64}};
  for (const auto& t : tiles) EXPECT_EQ(RotoCheckerTile(t[0]), t[1]) << t[0];
  struct Shift {
    double aspect;
    int w, h, s;
  };
  const Shift shifts[] = {{1.0, 100, 100, 0}, {1.69, 100, 100, 0}, {1.7, 100, 100, 1},
                          {16.0 / 9.0 * 2, 1920, 1080, 1}, {16.0 / 9.0, 1920, 1080, 0}};
  for (const Shift& s : shifts) EXPECT_EQ(RotoCheckerShift(s.aspect, s.w, s.h), s.s) << s.aspect;
}

// The camera owns the top half: its rows are copied, the others shaded;
// image row y is memory row kH - 1 - y.
TEST_F(RotoOverlayTest, ShadesWhatTheObjectDoesNotOwn) {
  AddRotoSpline(scene, cam.row, kTop);
  const uint32_t c1 = static_cast<uint32_t>(PrefColor(292)), c2 = static_cast<uint32_t>(PrefColor(293));
  struct Case {
    int bitCount, opacity;
  };
  const Case cases[] = {{24, 256}, {24, 0}, {24, 128}, {kDibDirect32, 256}, {kDibDirect32, 100}, {32, 256}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.bitCount << " bits, opacity " << k.opacity);
    BITMAPINFOHEADER h;
    std::vector<uint8_t> src = Bitmap(k.bitCount, &h);
    uint8_t* out = RunRotoOverlay(&scene, cam.row, 0, k.opacity, h, src.data());
    ASSERT_NE(out, nullptr);
    const int bpp = k.bitCount > 29 ? 4 : 3, stride = bpp == 4 ? 4 * kW : (3 * kW + 3) & ~3;
    const int redAt = k.bitCount == 32 ? 0 : 2;
    auto at = [&](int x, int y) { return out + static_cast<size_t>(kH - 1 - y) * stride + x * bpp; };
    auto expect = [&](int x, int y, uint32_t colour) {
      const int rgb[3] = {static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                          static_cast<int>(colour >> 16 & 0xFF)};
      const int bytes[3] = {at(x, y)[redAt], at(x, y)[1], at(x, y)[2 - redAt]};
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bytes[i], 200 * (256 - k.opacity) / 256 + rgb[i] * k.opacity / 256) << x << "," << y;
    };
    for (int x : {0, 7, 17}) {
      EXPECT_EQ(at(x, 3)[0], 200);  // owned: as it was
    }
    expect(15, 12, c1);  // (15 ^ 12) & 16 == 0
    expect(17, 12, c2);  // (17 ^ 12) & 16 != 0
    expect(3, 17, c2);   // (3 ^ 17) & 16 != 0
    if (bpp == 4) { EXPECT_EQ(at(15, 12)[3], 200); }  // a fourth byte is left alone
    free(out);
  }
}

TEST_F(RotoOverlayTest, ALearnedMaskOfThePictureSizeDecides) {
  AddRotoSpline(scene, cam.row, {});  // the camera owns everything
  CamOverlayPoints* groups = GetCamOverlayPoints(&scene);
  ImgBuffer* wrongSize = NewGeneric24(kW + 1, kH, nullptr, 1);
  ImgBuffer* mask = NewGeneric24(kW, kH, nullptr, 1);
  std::vector<uint8_t> row(3 * kW, 0);
  for (int x = 0; x < kW / 2; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 255;
  for (int y = 0; y < kH; ++y) mask->PutRow8(0, y, kW, row.data());
  for (ImgBuffer* m : {wrongSize, mask}) m->MetaSet("mlStatus", "mlValid");
  groups->Add("tool", "a", 0);
  groups->SetMask("tool", "a", wrongSize);
  groups->Add("tool", "b", 0);
  groups->SetMask("tool", "b", mask);
  BITMAPINFOHEADER h;
  std::vector<uint8_t> src = Bitmap(24, &h);
  uint8_t* out = RunRotoOverlay(&scene, cam.row, 0, 256, h, src.data());
  ASSERT_NE(out, nullptr);
  const int stride = (3 * kW + 3) & ~3;
  const uint32_t c1 = static_cast<uint32_t>(PrefColor(409));
  EXPECT_EQ(out[static_cast<size_t>(kH - 1 - 2) * stride + 3 * 2 + 2], c1 & 0xFF);  // white in the mask
  EXPECT_EQ(out[static_cast<size_t>(kH - 1 - 2) * stride + 3 * 15 + 2], 200);       // black: left alone
  free(out);
  groups->Delete("tool", "*");
}

TEST_F(RotoOverlayTest, NothingIsMadeForAnEmptyBitmapOrNoObject) {
  BITMAPINFOHEADER h;
  std::vector<uint8_t> src = Bitmap(24, &h);
  EXPECT_EQ(RunRotoOverlay(&scene, 99, 0, 256, h, src.data()), nullptr);
  EXPECT_EQ(OverlayRotoMatte(&scene, 99, 0, 256, h, src.data()), src.data());
  h.biHeight = 0;
  EXPECT_EQ(RunRotoOverlay(&scene, cam.row, 0, 256, h, src.data()), nullptr);
}

}  // namespace

namespace {

// Row by row the owners are those of the pixel test, for a star that
// crosses itself, an inverted layer, one with its points outside the frame
// and one of fewer than two points, over a wide and a pixel-aspect shot.
TEST_F(RotoOverlayTest, RowOwnersAgreeWithThePixelTest) {
  std::vector<std::pair<float, float>> star;
  for (int k = 0; k < 5; ++k) {
    const double t = k * 4 * M_PI / 5 + 0.1;
    star.emplace_back(static_cast<float>(0.9 * std::cos(t)), static_cast<float>(0.9 * std::sin(t)));
  }
  AddRotoSpline(scene, 3, star);
  const int inverted = AddRotoSpline(scene, 4, {{-0.3f, -0.2f}, {0.4f, -0.35f}, {0.1f, 0.5f}});
  scene.SetInt(1, A_SPLINE, inverted, SplF::Inverted);
  AddRotoSpline(scene, 5, {{-5, 0.6f}, {5, 0.6f}, {5, 0.9f}, {-5, 0.95f}});
  AddRotoSpline(scene, 6, {{0.2f, 0.2f}});
  for (double aspect : {1.0, 16.0 / 9.0, 2.4}) {
    SetAspect(aspect);
    for (const auto& size : {std::pair<int, int>{37, 23}, std::pair<int, int>{64, 64}}) {
      RotoOwners owners(&scene, 0, 0, size.first, size.second);
      std::vector<int> row(size.first);
      std::vector<uint8_t> matte(size.first);
      int mismatches = 0, matteMismatches = 0;
      for (int y = 0; y < size.second; ++y) {
        owners.RowOwners(y, row.data());
        for (int x = 0; x < size.first; ++x) mismatches += row[x] != owners.OwnerAt(x, y);
        // Each object's matte row, and the garbage object's inverse one.
        for (int object : {3, 4, 5, 6, 7, -1}) {
          const uint8_t in = object < 0 ? 0 : 255, out = 255 - in;
          owners.RowMatte(y, object, in, out, matte.data());
          for (int x = 0; x < size.first; ++x) matteMismatches += matte[x] != (owners.OwnerAt(x, y) == object ? in : out);
        }
      }
      EXPECT_EQ(mismatches, 0) << aspect << " " << size.first << "x" << size.second;
      EXPECT_EQ(matteMismatches, 0) << aspect << " " << size.first << "x" << size.second;
    }
  }
}

// Piles of random polygons, some inverted, of three objects (or of one)
// over odd picture sizes: every row's owners and each object's matte row agree with
// the pixel test.
TEST_F(RotoOverlayTest, RandomPilesAgreeWithThePixelTest) {
  std::mt19937 random(134);
  std::uniform_real_distribution<float> coordinate(-1.3f, 1.3f);
  for (int pile = 0; pile < 12; ++pile) {
    for (int k = 0, n = scene.GetSafeCount(A_SHOT, 0, ShotF::Splines); k < n; ++k)
      scene.SetInt(-1, A_SHOT, 0, ShotF::Splines, k);
    for (int layer = 0; layer < 4; ++layer) {
      std::vector<std::pair<float, float>> outline(3 + random() % 10);
      for (auto& p : outline) p = {coordinate(random), coordinate(random)};
      // Every fourth pile is one object's alone.
      const int object = 3 + static_cast<int>(random() % 3);
      const int sp = AddRotoSpline(scene, pile % 4 == 0 ? 4 : object, outline);
      scene.SetInt(random() % 5 == 0, A_SPLINE, sp, SplF::Inverted);
    }
    SetAspect(pile % 3 == 0 ? 1.0 : pile % 3 == 1 ? 16.0 / 9.0 : 2.4);
    const int w = 29 + pile * 7, h = 17 + pile * 3;
    RotoOwners owners(&scene, 0, 0, w, h);
    std::vector<int> row(w);
    std::vector<uint8_t> matte(w);
    int mismatches = 0;
    for (int y = 0; y < h; ++y) {
      owners.RowOwners(y, row.data());
      for (int x = 0; x < w; ++x) mismatches += row[x] != owners.OwnerAt(x, y);
      for (int object : {3, 4, 5}) {
        owners.RowMatte(y, object, 255, 0, matte.data());
        for (int x = 0; x < w; ++x) mismatches += matte[x] != (owners.OwnerAt(x, y) == object ? 255 : 0);
      }
    }
    EXPECT_EQ(mismatches, 0) << "pile " << pile;
  }
}

// Rows asked in no order, from two sets of owners in turn (each made anew
// in the same place), over pictures tall enough for several groups of
// bands with a part group at the foot, and rows just off the picture: each
// row's owners and matte are those of the pixel test.
TEST_F(RotoOverlayTest, RowsInAnyOrderAgreeWithThePixelTest) {
  std::vector<std::pair<float, float>> star, blob;
  for (int k = 0; k < 7; ++k) {
    const double t = k * 6 * M_PI / 7 + 0.2;
    star.emplace_back(static_cast<float>(1.3 * std::cos(t)), static_cast<float>(1.2 * std::sin(t)));
  }
  for (int k = 0; k < 40; ++k) {
    const double t = k * 2 * M_PI / 40, r = 0.3 + 0.08 * std::sin(6 * t);
    blob.emplace_back(static_cast<float>(0.3 + r * std::cos(t)), static_cast<float>(-0.5 + r * std::sin(t)));
  }
  AddRotoSpline(scene, 3, star);
  AddRotoSpline(scene, 4, blob);
  const int inverted = AddRotoSpline(scene, 5, {{-0.6f, 0.3f}, {0.2f, 0.1f}, {-0.1f, 0.9f}});
  scene.SetInt(1, A_SPLINE, inverted, SplF::Inverted);
  SetAspect(4.0 / 3.0);
  const std::pair<int, int> sizes[][2] = {{{53, 300}, {41, 150}}, {{47, 129}, {31, 64}}};
  for (const auto& pair : sizes) {
    RotoOwners first(&scene, 0, 0, pair[0].first, pair[0].second);
    RotoOwners second(&scene, 0, 0, pair[1].first, pair[1].second);
    int mismatches = 0;
    for (int step = 0; step < 2 * pair[0].second + 8; ++step) {
      const bool firstOne = step % 2 == 0;
      const RotoOwners& owners = firstOne ? first : second;
      const int w = (firstOne ? pair[0] : pair[1]).first, h = (firstOne ? pair[0] : pair[1]).second;
      // Up from the foot by a stride prime to the height, then the rows
      // either side of the picture.
      const int k = step / 2;
      const int y = k < h ? h - 1 - k * 37 % h : k % 2 ? -1 - k % 3 * 20 : h + k % 3 * 20;
      std::vector<int> row(w);
      std::vector<uint8_t> matte(w);
      owners.RowOwners(y, row.data());
      for (int x = 0; x < w; ++x) mismatches += row[x] != owners.OwnerAt(x, y);
      for (int object : {3, 4, -1}) {
        const uint8_t in = object < 0 ? 0 : 255, out = 255 - in;
        owners.RowMatte(y, object, in, out, matte.data());
        for (int x = 0; x < w; ++x) mismatches += matte[x] != (owners.OwnerAt(x, y) == object ? in : out);
      }
    }
    EXPECT_EQ(mismatches, 0) << pair[0].first << "x" << pair[0].second;
  }
}

// Owners made one after another for pictures of one width but another
// aspect (frames of shots that differ only in pixel aspect): each one's rows
// follow its own aspect.
TEST_F(RotoOverlayTest, RowsFollowTheAspectOfTheirOwnersAtOneWidth) {
  AddRotoSpline(scene, 3, {{-0.9f, -0.8f}, {0.7f, -0.6f}, {0.2f, 0.9f}});
  const int w = 45, h = 31;
  for (double aspect : {1.0, 2.4, 16.0 / 9.0}) {
    SetAspect(aspect);
    const RotoOwners owners(&scene, 0, 0, w, h);
    std::vector<int> row(w);
    std::vector<uint8_t> matte(w);
    int mismatches = 0;
    for (int y = 0; y < h; ++y) {
      owners.RowOwners(y, row.data());
      owners.RowMatte(y, 3, 255, 0, matte.data());
      for (int x = 0; x < w; ++x) {
        mismatches += row[x] != owners.OwnerAt(x, y);
        mismatches += matte[x] != (owners.OwnerAt(x, y) == 3 ? 255 : 0);
      }
    }
    EXPECT_EQ(mismatches, 0) << aspect;
  }
}

}  // namespace

namespace {

// The matte of the full-frame rectangle with a garbage spline on its left
// half, for the camera, another object and the garbage object; written
// into an alpha plane, as grey pixels and as grey colour.
TEST_F(RotoOverlayTest, MattesFollowTheOwnersForEachObject) {
  AddRotoSpline(scene, cam.row, {});  // the camera's full frame
  AddRotoSpline(scene, -1, kLeft);    // garbage on top
  struct Case {
    int object, left, right;
  };
  const Case cases[] = {{cam.row, 0, 255}, {7, 0, 0}, {-1, 0, 255}};
  struct Target {
    const char* what;
    ImgBuffer* (*make)(int w, int h, uint8_t*, int);
    int asPixels;
  };
  const Target targets[] = {{"alpha", NewGeneric24, 0}, {"mono", NewMono24, 1}, {"colour", NewGeneric24, 1}};
  for (const Target& t : targets) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << t.what << ", object " << c.object);
      ImgBuffer* image = t.make(kW, kH, nullptr, 1);
      const ObjRef o{c.object};
      ComputeRotoAlpha(&scene, 0, &o, 0, image, t.asPixels);
      uint8_t row[3 * kW];
      if (!t.asPixels) {
        ASSERT_EQ(image->GetAlphaFormat(), kAlphaPlane);
        image->GetAlphaRow(0, 5, kW, row);
        EXPECT_EQ(row[2], c.left);
        EXPECT_EQ(row[15], c.right);
      } else {
        image->GetRow8(0, 5, kW, row);
        EXPECT_EQ(row[3 * 2 + 1], c.left);
        EXPECT_EQ(row[3 * 15 + 1], c.right);
      }
      delete image;
    }
  }
}

}  // namespace

namespace {

// With three alpha levels an uncovered pixel belongs to the object whose
// roto alpha (0.5) lies within half a level of the frame's alpha there;
// layers still win, and the garbage object takes no part.
TEST_F(RotoOverlayTest, AlphaLevelsGiveUncoveredPixelsToTheObject) {
  AddRotoSpline(scene, 9, {{0.5f, -3}, {3, -3}, {3, 3}, {0.5f, 3}});  // x >= 15 of 20
  scene.SetInt(3, A_SHOT, 0, ShotF::AlphaLevels);
  scene.SetDouble(0.5, A_OBJ, cam.row, ObjF::RotoAlpha);
  ImgBuffer* frame = NewGeneric24(kW, kH, nullptr, 1);
  frame->AddRef();
  frame->AllocAlpha(kAlphaPlane);
  std::vector<uint8_t> alpha(kW, 0);
  const uint8_t levels[] = {128, 200, 64, 63, 191, 192};
  for (int x = 0; x < 6; ++x) alpha[x] = levels[x];
  alpha[17] = 128;
  for (int y = 0; y < kH; ++y) frame->PutAlphaRow(0, y, kW, alpha.data());
  struct Case {
    int object;
    int owners[7];  // x = 0 .. 5 and 17
  };
  const int n = kNoRotoOwner;
  const Case cases[] = {{cam.row, {cam.row, n, cam.row, n, cam.row, n, 9}}, {-1, {n, n, n, n, n, n, 9}}};
  for (const Case& c : cases) {
    RotoOwners owners(&scene, 0, 0, kW, kH);
    owners.UseAlphaLevels(&scene, 0, c.object, frame);
    std::vector<int> row(kW);
    owners.RowOwners(4, row.data());
    const int xs[] = {0, 1, 2, 3, 4, 5, 17};
    for (int k = 0; k < 7; ++k) {
      EXPECT_EQ(owners.OwnerAt(xs[k], 4), c.owners[k]) << c.object << " x " << xs[k];
      EXPECT_EQ(row[xs[k]], c.owners[k]) << c.object << " x " << xs[k];
    }
  }
  // One level: no alpha test.
  scene.SetInt(1, A_SHOT, 0, ShotF::AlphaLevels);
  RotoOwners owners(&scene, 0, 0, kW, kH);
  owners.UseAlphaLevels(&scene, 0, cam.row, frame);
  EXPECT_EQ(owners.OwnerAt(0, 4), kNoRotoOwner);
  frame->Release();
}

}  // namespace
