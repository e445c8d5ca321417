/*
 * Drives the effect's entry point through TestHost, which plays the host's part: it owns the map,
 * image and output worlds, records checkouts, samples and suites taken, and can be told to fail.
 * The first tests send single commands and check the records that come back; the rest render
 * frames, mostly from a Scene whose map FillMap fills from a function of the pixel. Results are
 * compared byte for byte with the source image, with a second render, or within a tolerance with
 * OpenImageIO. Tests of EffectRender run once for float and once for 16-bit worlds. Failure tests
 * also check that the output keeps its starting bytes or that no suite stays held.
 */
#include "aeplugin/effect.h"

#include <OpenImageIO/Imath.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "aeplugin/cpufeatures.h"
#include "aeplugin/renderrows.h"
#include "aeplugin/tests/aehost.h"

namespace {

typedef TestHost::World World;

// Compared as a whole string with the message the effect returns, so a change of wording has to be
// made in both places.
constexpr char kEightBitMessage[] =
    "The project settings must have a pixel depth set to 16 bits or 32 bit floating point, please "
    "update it.";

// Map pixel (x, y): normalised source u, v and a weight.
struct MapValue {
  float u, v, weight;
};
typedef std::function<MapValue(int x, int y)> MapFunc;

// The map u, v that samples pixel (x, y) of a w × h image at its centre.
MapValue IdentityAt(int x, int y, int w, int h) {
  // v counts from the bottom: with h = 4, row 0 gets 0.875 and row 3 gets 0.125. The way back is x
  // = u * w - 0.5 and y = h - 0.5 - v * h.
  return {(x + 0.5f) / float(w), (float(h) - 0.5f - float(y)) / float(h), 1.0f};
}

// The map keeps u in red, v in green and the weight in alpha. In 16 bits 1.0 is stored as 32768,
// so 0.5 becomes 16384; values from 2 up or below 0 do not fit and wrap.
void FillMap(World& map, const MapFunc& f) {
  for (int y = 0; y < map.world.height; ++y) {
    for (int x = 0; x < map.world.width; ++x) {
      const MapValue m = f(x, y);
      if (map.format == PF_PixelFormat_ARGB128) {
        TestHost::At<PF_PixelFloat>(map, x, y) = {m.weight, m.u, m.v, 0.0f};
      } else {
        TestHost::At<PF_Pixel16>(map, x, y) = {uint16_t(std::lround(m.weight * 32768)),
                                               uint16_t(std::lround(m.u * 32768)),
                                               uint16_t(std::lround(m.v * 32768)), 0};
      }
    }
  }
}

// Float channels are whole multiples of 1 / 32768, which a float holds exactly, so both deeper
// formats draw from the same levels. In 8 bits the storage is filled straight through, row padding
// included.
void FillRandom(World& w, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> channel(0, 32768);
  if (w.format == PF_PixelFormat_ARGB32) {
    for (uint8_t& byte : w.storage) byte = uint8_t(channel(rng));
    return;
  }
  for (int y = 0; y < w.world.height; ++y) {
    for (int x = 0; x < w.world.width; ++x) {
      if (w.format == PF_PixelFormat_ARGB128) {
        TestHost::At<PF_PixelFloat>(w, x, y) = {channel(rng) / 32768.0f, channel(rng) / 32768.0f,
                                                channel(rng) / 32768.0f, channel(rng) / 32768.0f};
      } else {
        TestHost::At<PF_Pixel16>(w, x, y) = {uint16_t(channel(rng)), uint16_t(channel(rng)),
                                             uint16_t(channel(rng)), uint16_t(channel(rng))};
      }
    }
  }
}

size_t PixelBytes(const World& w) {
  return w.format == PF_PixelFormat_ARGB128 ? 16 : w.format == PF_PixelFormat_ARGB64 ? 8 : 4;
}

// Compares raw bytes, so there is no tolerance and 0 differs from -0. The pixel size is taken from
// a alone: both worlds must have the same format, though their row lengths may differ.
bool PixelEquals(const World& a, int ax, int ay, const World& b, int bx, int by) {
  const size_t n = PixelBytes(a);
  return std::memcmp(static_cast<const uint8_t*>(a.world.data) + ay * a.world.rowbytes + ax * n,
                     static_cast<const uint8_t*>(b.world.data) + by * b.world.rowbytes + bx * n,
                     n) == 0;
}

// Transparent black means that all bytes are zero, alpha included; a float -0 would not count.
bool PixelIsZero(const World& w, int x, int y) {
  const uint8_t* p =
      static_cast<const uint8_t*>(w.world.data) + y * w.world.rowbytes + x * PixelBytes(w);
  for (size_t k = 0; k < PixelBytes(w); ++k) {
    if (p[k]) return false;
  }
  return true;
}

// A host with a map of mapW × mapH, an image of imageW × imageH and an output
// of the map's size, all of format; the output starts as 0xAB bytes.
struct Scene {
  TestHost host{EntryPointFunc};

  Scene(PF_PixelFormat format, int mapW, int mapH, int imageW, int imageH) {
    // Each world gets a different row padding, so a render that stepped through one world with
    // another's rowbytes would read or write the wrong pixels and show it.
    host.map = TestHost::MakeWorld(format, mapW, mapH, 12);
    host.image = TestHost::MakeWorld(format, imageW, imageH, 4);
    host.output = TestHost::MakeWorld(format, mapW, mapH, 8);
    // The pattern tells a pixel that was cleared from one that was not written at all.
    std::memset(host.output.storage.data(), 0xAB, host.output.storage.size());
    FillRandom(host.image, 3);
  }
};

// The parameter is the pixel format of the worlds; the two values are given where the suite is
// instantiated below.
class EffectRender : public testing::TestWithParam<PF_PixelFormat> {};

std::string FormatName(const testing::TestParamInfo<PF_PixelFormat>& p) {
  return p.param == PF_PixelFormat_ARGB128 ? "Float" : "SixteenBit";
}

// ---- Commands -----------------------------------------------------------------

TEST(Effect, GlobalSetupReportsTheVersionAndFlags) {
  TestHost host(EntryPointFunc);
  // The effect must add its flags to those already there: 0x1 with 0x02000040 gives the 0x02000041
  // expected below.
  host.outData.out_flags = 0x1;  // a flag the host set stays set
  ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(host.outData.my_version, 0x000A0601u);
  EXPECT_EQ(host.outData.out_flags, 0x02000041);
  EXPECT_EQ(host.outData.out_flags2, 0x08001408);
  EXPECT_NE(CpuFeatures, 0u) << "features detected";
}

TEST(Effect, AboutNamesTheEffectAndItsVersion) {
  TestHost host(EntryPointFunc);
  ASSERT_EQ(host.Call(PF_Cmd_ABOUT), PF_Err_NONE);
  const std::string text = host.outData.return_msg;
  // rfind with position 0 can match only at the start, so this checks a prefix and leaves the rest
  // of the text free.
  EXPECT_EQ(text.rfind("Quillmere Image Mapper 1.4\r\rQuillmere 2024.5 camera-matching lens "
                       "distortion plugin.\n",
                       0),
            0u)
      << text;
  // Strictly less, which leaves room for the terminating null in the fixed-size buffer.
  EXPECT_LT(text.size(), sizeof host.outData.return_msg);
}

TEST(Effect, ParamsSetupAddsTheLayerAndTheFilterPopup) {
  TestHost host(EntryPointFunc);
  ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
  // Two parameters are added but three are counted: index 0 is the layer the effect is applied to,
  // which serves as the map.
  EXPECT_EQ(host.outData.num_params, 3);
  ASSERT_EQ(host.addedParams.size(), 2u);
  const PF_ParamDef& layer = host.addedParams[0];
  EXPECT_EQ(layer.param_type, PF_Param_LAYER);
  EXPECT_EQ(uint32_t(layer.uu_id), 0x696D6167u);  // 'imag'
  EXPECT_STREQ(layer.name, "Image to map");
  EXPECT_EQ(layer.u.ld.dephault, PF_LayerDefault_NONE);
  const PF_ParamDef& popup = host.addedParams[1];
  EXPECT_EQ(popup.param_type, PF_Param_POPUP);
  EXPECT_EQ(uint32_t(popup.uu_id), 0x66696C74u);  // 'filt'
  EXPECT_STREQ(popup.name, "FilterType");
  EXPECT_EQ(popup.u.pd.num_choices, 6);
  // Popup values count from 1, so the default 4 is Lanczos-2. The render tests set host.filter by
  // the same numbers: 1 Built-in, 2 Nearest, 3 BiLinear, 5 Lanczos-3, 6 Mitchell-Netravali.
  EXPECT_EQ(popup.u.pd.dephault, 4);
  EXPECT_EQ(popup.u.pd.value, 4);
  EXPECT_EQ(host.addedNames[1], "Built-in|Nearest|BiLinear|Lanczos-2|Lanczos-3|Mitchell-Netravali");
}

// An unknown command must return success and leave the out record as it was.
TEST(Effect, CommandsItDoesNotHandleChangeNothing) {
  TestHost host(EntryPointFunc);
  for (PF_Cmd cmd : {PF_Cmd(PF_Cmd_QUERY_DYNAMIC_FLAGS), PF_Cmd(8), PF_Cmd(3), PF_Cmd(99)}) {
    EXPECT_EQ(host.Call(cmd), PF_Err_NONE) << cmd;
  }
  EXPECT_EQ(host.outData.out_flags, 0);
  EXPECT_EQ(host.outData.my_version, 0u);
}

// Tried with no records at all, and then with the in and out records present but the render's own
// record null.
TEST(Effect, MissingRecordsAreAnErrorNotACrash) {
  EXPECT_EQ(EntryPointFunc(PF_Cmd_GLOBAL_SETUP, nullptr, nullptr, nullptr, nullptr, nullptr),
            PF_Err_INTERNAL_STRUCT_DAMAGED);
  TestHost host(EntryPointFunc);
  EXPECT_EQ(
      EntryPointFunc(PF_Cmd_SMART_RENDER, &host.inData, &host.outData, nullptr, nullptr, nullptr),
      PF_Err_INTERNAL_STRUCT_DAMAGED);
}

TEST(Effect, PreRenderAsksForTheWholeImageToMap) {
  Scene scene(PF_PixelFormat_ARGB128, 40, 20, 64, 48);
  TestHost& host = scene.host;
  // Set to something other than 0 to show that the map's request does not simply pass the output's
  // field on.
  host.preRenderInput.output_request.field = 2;
  ASSERT_EQ(host.SmartPreRender(), PF_Err_NONE);
  ASSERT_EQ(host.checkouts.size(), 3u);
  const auto& map = host.checkouts[0];
  EXPECT_EQ(map.index, 0);
  EXPECT_EQ(map.id, 0);
  EXPECT_EQ(map.request.field, 0);
  EXPECT_EQ(map.request.channel_mask, 0xF);
  EXPECT_EQ(map.request.rect.right, 40);
  // The image is checked out twice. The first request has an empty rectangle and serves to learn
  // the layer's size; the second asks for all 64 × 48 pixels, whatever the output needs, since a
  // map can point anywhere in the image. The checkout ids differ so that the two can be told
  // apart.
  const auto& size = host.checkouts[1];
  EXPECT_EQ(size.index, 1);
  EXPECT_EQ(size.id, 1);
  EXPECT_EQ(size.request.rect.right, 0);
  EXPECT_EQ(size.request.rect.bottom, 0);
  const auto& whole = host.checkouts[2];
  EXPECT_EQ(whole.index, 1);
  EXPECT_EQ(whole.id, 2);
  EXPECT_EQ(whole.request.rect.left, 0);
  EXPECT_EQ(whole.request.rect.right, 64);
  EXPECT_EQ(whole.request.rect.bottom, 48);
  EXPECT_FALSE(whole.request.preserve_rgb_of_zero_alpha);
  // The result has the size of the map, 40 × 20, not that of the image.
  EXPECT_EQ(host.preRenderOutput.result_rect.right, 40);
  EXPECT_EQ(host.preRenderOutput.max_result_rect.right, 40);
  EXPECT_EQ(host.preRenderOutput.max_result_rect.bottom, 20);
}

// ---- Rendering -----------------------------------------------------------------

TEST_P(EffectRender, IdentityMapWithNearestReproducesTheImage) {
  // 130 pixels a row: blocks of 64, 64 and 2. An output of 8 MiB or more is
  // written with streaming stores, here on eight threads, its float rows
  // (padded by 8 bytes) every other one off their 16-byte alignment.
  const struct Case {
    int width, height, threads;
  } cases[] = {{130, 5, 1}, {1030, 1040, 8}};
  // In 16 bits 1030 × 1040 pixels of 8 bytes make 8,569,600, just above the 8,388,608 of 8 MiB, so
  // the large case passes the limit at both depths. A 16-bit map value is off by up to half a
  // step, which over 1030 columns is about 0.016 pixel; rounding to the nearest pixel absorbs it.
  for (const Case& c : cases) {
    Scene scene(GetParam(), c.width, c.height, c.width, c.height);
    TestHost& host = scene.host;
    FillMap(host.map, [&](int x, int y) { return IdentityAt(x, y, c.width, c.height); });
    host.filter = 2;
    host.threads = c.threads;
    ASSERT_EQ(host.RenderFrame(), PF_Err_NONE);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        ASSERT_TRUE(PixelEquals(host.output, x, y, host.image, x, y))
            << c.width << " x " << c.height << " at " << x << ", " << y;
      }
    }
    EXPECT_TRUE(host.Outstanding().empty());
  }
}

TEST_P(EffectRender, BuiltInRowsFollowTheirOwnMapPixels) {
  // 256 pixels a row (map values exact in 16 bits too); every block must read
  // its own map columns. The map's alpha does not weigh Built-in samples.
  Scene scene(GetParam(), 256, 4, 256, 4);
  TestHost& host = scene.host;
  // The map mirrors each row, so output column 0 shows image column 255. A block that used another
  // block's map columns would give the wrong pixels, and a weight of 0 that was applied would
  // blank them.
  FillMap(host.map, [](int x, int y) {
    MapValue m = IdentityAt(255 - x, y, 256, 4);
    m.weight = 0.0f;
    return m;
  });
  host.filter = 1;
  ASSERT_EQ(host.RenderFrame(), PF_Err_NONE);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 256; ++x) {
      ASSERT_TRUE(PixelEquals(host.output, x, y, host.image, 255 - x, y)) << x << ", " << y;
    }
  }
}

TEST_P(EffectRender, MapCoordinatesBecomeSourcePoints) {
  // A 16-bit map value of 32768 is 1.0: u = 1 on a 1920-wide image is x = 1919.5.
  struct Case {
    MapValue m;
    double x, y;
  } cases[] = {{{0.5f, 0.5f, 1}, 959.5, 539.5},
               {{1.0f, 0.0f, 1}, 1919.5, 1079.5},
               {{0.0f, 1.0f, 1}, -0.5, -0.5}};
  // A 1 × 1 map gives exactly one recorded sample. Positions are 16.16 fixed point: 959.5 is
  // passed as 62881792. v = 0 is the bottom edge, y = 1079.5, and v = 1 the top edge, y = -0.5.
  for (const Case& c : cases) {
    Scene scene(GetParam(), 1, 1, 1920, 1080);
    TestHost& host = scene.host;
    FillMap(host.map, [&](int, int) { return c.m; });
    host.filter = 1;
    host.recordSamples = true;
    ASSERT_EQ(host.RenderFrame(), PF_Err_NONE);
    ASSERT_EQ(host.samples.size(), 1u);
    EXPECT_EQ(host.samples[0].first, PF_Fixed(c.x * 65536)) << c.m.u;
    EXPECT_EQ(host.samples[0].second, PF_Fixed(c.y * 65536)) << c.m.v;
  }
}

TEST_P(EffectRender, EightThreadsRenderWhatOneDoes) {
  for (A_long filter = 1; filter <= 6; ++filter) {
    Scene one(GetParam(), 150, 40, 90, 70), eight(GetParam(), 150, 40, 90, 70);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> any(-0.1f, 1.1f);
    // The random values are drawn once and then looked up, so both scenes get the same map. Some
    // points fall outside the image; in 16 bits -0.1 wraps to 62259, about 1.9, which is outside
    // as well.
    std::vector<MapValue> values;
    for (int i = 0; i < 150 * 40; ++i) values.push_back({any(rng), any(rng), 0.75f});
    const MapFunc map = [&](int x, int y) { return values[size_t(y) * 150 + x]; };
    FillMap(one.host.map, map);
    FillMap(eight.host.map, map);
    one.host.filter = eight.host.filter = filter;
    one.host.threads = 1;
    eight.host.threads = 8;
    ASSERT_EQ(one.host.RenderFrame(), PF_Err_NONE);
    ASSERT_EQ(eight.host.RenderFrame(), PF_Err_NONE);
    // Whole storages are compared, row padding included; both start from the same pattern, so a
    // stray write by one of them shows too.
    EXPECT_EQ(one.host.output.storage, eight.host.output.storage) << "filter " << filter;
  }
}

TEST_P(EffectRender, PastASmallerMapTheOutputIsTransparentBlack) {
  Scene scene(GetParam(), 20, 6, 20, 6);
  TestHost& host = scene.host;
  // The output is wider and taller than the map.
  host.output = TestHost::MakeWorld(GetParam(), 90, 9, 8);
  // The output made anew here replaces Scene's patterned one, so the pattern has to be laid again.
  std::memset(host.output.storage.data(), 0xAB, host.output.storage.size());
  FillMap(host.map, [](int x, int y) { return IdentityAt(x, y, 20, 6); });
  for (A_long filter : {1, 2, 5}) {
    host.filter = filter;
    ASSERT_EQ(host.RenderFrame(), PF_Err_NONE);
    for (int y = 0; y < 9; ++y) {
      // With rows of 90 pixels the map ends inside the first block of 64, at column 20, and the
      // second block has no map pixels at all. Rows 6 to 8 have none either.
      for (int x = 0; x < 90; ++x) {
        if (x < 20 && y < 6) {
          // Of the three filters only Nearest is held to exact image pixels here; for the others
          // just the cleared area is checked.
          if (filter == 2) {
            ASSERT_TRUE(PixelEquals(host.output, x, y, host.image, x, y));
          }
          continue;
        }
        ASSERT_TRUE(PixelIsZero(host.output, x, y))
            << "filter " << filter << " at " << x << ", " << y;
      }
    }
  }
}

TEST_P(EffectRender, WithoutAnImageWorldNothingIsWritten) {
  Scene scene(GetParam(), 8, 4, 8, 4);
  TestHost& host = scene.host;
  // The effect has to notice the missing image before it clears or writes any output, and still
  // release what it took.
  host.hasImage = false;
  const std::vector<uint8_t> before = host.output.storage;
  EXPECT_EQ(host.RenderFrame(), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(host.output.storage, before);
  EXPECT_TRUE(host.Outstanding().empty());
}

TEST_P(EffectRender, AFilterValuePastTheChoicesIsAnError) {
  // The valid choices are 1 to 6, so 0 and 7 are the nearest values on either side. The parameter
  // must be checked in again on this failure path as well.
  for (A_long filter : {0, 7, -3}) {
    Scene scene(GetParam(), 8, 4, 8, 4);
    scene.host.filter = filter;
    const std::vector<uint8_t> before = scene.host.output.storage;
    EXPECT_EQ(scene.host.RenderFrame(), PF_Err_INTERNAL_STRUCT_DAMAGED) << filter;
    EXPECT_EQ(scene.host.output.storage, before);
    EXPECT_EQ(scene.host.paramCheckins, scene.host.paramCheckouts);
  }
}

TEST_P(EffectRender, PixelGetterFailuresReachTheIterateSuite) {
  Scene scene(GetParam(), 8, 4, 8, 4);
  scene.host.filter = 3;
  // 517 has to come back unchanged: an error met inside a row callback travels through the iterate
  // suite to the render's result.
  scene.host.pixelGetterError = 517;
  EXPECT_EQ(scene.host.RenderFrame(), 517);
  scene.host.pixelGetterError = PF_Err_NONE;
  scene.host.map.world.data = nullptr;  // the getter finds no pixels
  EXPECT_EQ(scene.host.RenderFrame(), PF_Err_INTERNAL_STRUCT_DAMAGED);
}

// Map and output keep the tested format and only the image has the other one. Reading it with the
// wrong pixel size would go astray, so the render must refuse before writing.
TEST_P(EffectRender, WorldsOfDifferentFormatsAreRefused) {
  Scene scene(GetParam(), 8, 4, 8, 4);
  const PF_PixelFormat other =
      GetParam() == PF_PixelFormat_ARGB128 ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB128;
  scene.host.image = TestHost::MakeWorld(other, 8, 4);
  const std::vector<uint8_t> before = scene.host.output.storage;
  EXPECT_EQ(scene.host.RenderFrame(), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(scene.host.output.storage, before);
}

// The whole chain (map, source point, phase, table, renormalising) beside
// OpenImageIO's warp of the same image shifted by (20, 45) / 64 pixels, on
// the pixels whose taps all lie inside. The sizes make every map value and
// source point exact in float and in 16 bits, so the phase is exactly the
// shift's.
TEST_P(EffectRender, KernelFiltersMatchOpenImageIOsWarpOfAShift) {
  const int w = 64, h = 32;
  // The shift is in 64ths, the step of the table's phases, so the two axes use phases 20 and 45
  // with nothing rounded.
  const float dx = 20 / 64.0f, dy = 45 / 64.0f;
  OIIO::ImageBuf source(OIIO::ImageSpec(w, h, 4, OIIO::TypeDesc::FLOAT));
  std::mt19937 rng(21);
  // Values away from 0 and 1, so the negative lobes never reach a clamp.
  std::uniform_int_distribution<int> level(410, 614);
  struct Case {
    A_long filter;
    const char* name;
  } cases[] = {{5, "lanczos3"}, {6, "mitchell"}};
  for (const Case& c : cases) {
    Scene scene(GetParam(), w, h, w, h);
    TestHost& host = scene.host;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        float argb[4];
        // Multiples of 1 / 1024 become multiples of 32 in 16 bits (410 gives 13120), so the
        // conversions below lose nothing and both depths hold the same image.
        for (float& v : argb) v = level(rng) / 1024.0f;
        // OpenImageIO's image has alpha last, while the effect's pixels have it first.
        const float rgba[4] = {argb[1], argb[2], argb[3], argb[0]};
        source.setpixel(x, y, rgba);
        if (GetParam() == PF_PixelFormat_ARGB128) {
          TestHost::At<PF_PixelFloat>(host.image, x, y) = {argb[0], argb[1], argb[2], argb[3]};
        } else {
          TestHost::At<PF_Pixel16>(host.image, x, y) = {
              uint16_t(argb[0] * 32768), uint16_t(argb[1] * 32768), uint16_t(argb[2] * 32768),
              uint16_t(argb[3] * 32768)};
        }
      }
    }
    FillMap(host.map, [&](int x, int y) {
      return MapValue{(x + dx + 0.5f) / w, (h - 0.5f - (y + dy)) / h, 1.0f};
    });
    host.filter = c.filter;
    ASSERT_EQ(host.RenderFrame(), PF_Err_NONE);
    // Imath multiplies row vectors, so the translation is in the last row. Moving the image by
    // -dx, -dy makes output pixel (x, y) show the source at (x + dx, y + dy), the same point the
    // map names.
    const Imath::M33f shift(1, 0, 0, 0, 1, 0, -dx, -dy, 1);
    const OIIO::ImageBuf warped =
        OIIO::ImageBufAlgo::warp(source, shift, c.name, 0.0f, false, OIIO::ImageBuf::WrapBlack);
    ASSERT_FALSE(warped.has_error()) << warped.geterror();
    const bool sixteen = GetParam() == PF_PixelFormat_ARGB64;
    // 16-bit results are rounded to whole channel steps.
    const float tolerance = sixteen ? 0.51f / 32768 : 2e-6f;
    // Six taps reach from x - 2 to x + 3: x = 3 reads from column 1 and x = 59 up to column 62,
    // inside 0 to 63. Nearer the border the two sides could treat missing taps differently.
    for (int y = 3; y < h - 4; ++y) {
      for (int x = 3; x < w - 4; ++x) {
        float want[4];
        warped.getpixel(x, y, want, 4);
        float got[4];
        if (sixteen) {
          const PF_Pixel16& p = TestHost::At<PF_Pixel16>(host.output, x, y);
          got[0] = p.red / 32768.0f, got[1] = p.green / 32768.0f, got[2] = p.blue / 32768.0f;
          got[3] = p.alpha / 32768.0f;
        } else {
          const PF_PixelFloat& p = TestHost::At<PF_PixelFloat>(host.output, x, y);
          got[0] = p.red, got[1] = p.green, got[2] = p.blue, got[3] = p.alpha;
        }
        for (int k = 0; k < 4; ++k) {
          ASSERT_NEAR(got[k], want[k], tolerance) << c.name << " at " << x << ", " << y << " " << k;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, EffectRender,
                         testing::Values(PF_PixelFormat_ARGB128, PF_PixelFormat_ARGB64),
                         FormatName);

// Float maps only: 16-bit channels are always finite and small.
TEST(Effect, BuiltInGetsClampedFixedPointForUnusableCoordinates) {
  Scene scene(PF_PixelFormat_ARGB128, 4, 1, 16, 16);
  TestHost& host = scene.host;
  const float inf = std::numeric_limits<float>::infinity();
  // The finite value 1.0e9 is a position of 1.6e10 pixels on a 16-wide image, far beyond what
  // 16.16 fixed point can hold.
  const float values[4] = {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1.0e9f};
  for (int x = 0; x < 4; ++x) {
    TestHost::At<PF_PixelFloat>(host.map, x, 0) = {1.0f, values[x], 0.5f, 0.0f};
  }
  host.filter = 1;
  // With one thread the samples are recorded in map order, which lets samples[x] below stand for
  // column x.
  host.threads = 1;
  host.recordSamples = true;
  ASSERT_EQ(host.RenderFrame(), PF_Err_NONE);
  ASSERT_EQ(host.samples.size(), 4u);
  const PF_Fixed want[4] = {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(host.samples[x].first, want[x]) << values[x];
    EXPECT_TRUE(PixelIsZero(host.output, x, 0)) << values[x];
  }
}

// The output starts as a pattern (Scene), so a cleared one shows.
TEST(Effect, EightBitProjectsGetTheMessageAndLeaveTheOutputUnwritten) {
  Scene scene(PF_PixelFormat_ARGB32, 9, 3, 9, 3);
  TestHost& host = scene.host;
  const std::vector<uint8_t> before = host.output.storage;
  // The call itself succeeds; the refusal reaches the user through the message and its display
  // flag.
  EXPECT_EQ(host.RenderFrame(), PF_Err_NONE);
  EXPECT_STREQ(host.outData.return_msg, kEightBitMessage);
  EXPECT_TRUE(host.outData.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
  EXPECT_EQ(host.output.storage, before);
  EXPECT_TRUE(host.Outstanding().empty());
}

// Each suite missing in turn: 516, every suite taken released again, and the
// scoped ones say so.
TEST(Effect, AMissingSuiteIsError516AndLeavesNothingHeld) {
  struct Case {
    const char* suite;
    bool message;
  } cases[] = {{kPFWorldSuite, true},         {kPFANSISuite, true},
               {kPFPixelDataSuite, true},     {kPFIterateFloatSuite, false},
               {kPFSampling8Suite, false},    {kPFSampling16Suite, false},
               {kPFSamplingFloatSuite, false}};
  // A float frame fails without the 8-bit or 16-bit sampling suite too, so all three are needed
  // whatever the depth. Output must stay as it was, which means the suites are taken before
  // anything is written.
  for (const Case& c : cases) {
    Scene scene(PF_PixelFormat_ARGB128, 8, 4, 8, 4);
    TestHost& host = scene.host;
    host.missing.insert(c.suite);
    const std::vector<uint8_t> before = host.output.storage;
    EXPECT_EQ(host.RenderFrame(), PF_Err_INVALID_CALLBACK) << c.suite;
    EXPECT_TRUE(host.Outstanding().empty()) << c.suite;
    EXPECT_EQ(host.output.storage, before) << c.suite;
    if (c.message) {
      EXPECT_STREQ(host.outData.return_msg, "Couldn't load suite.") << c.suite;
      EXPECT_TRUE(host.outData.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) << c.suite;
    }
  }
  // The 16-bit iterate suite is tried with a 16-bit frame, the depth that uses it.
  Scene sixteen(PF_PixelFormat_ARGB64, 8, 4, 8, 4);
  sixteen.host.missing.insert(kPFIterate16Suite);
  EXPECT_EQ(sixteen.host.RenderFrame(), PF_Err_INVALID_CALLBACK);
  EXPECT_TRUE(sixteen.host.Outstanding().empty());
}

TEST(Effect, ReleasingWithoutTheBasicSuiteIsReported) {
  Scene scene(PF_PixelFormat_ARGB128, 8, 4, 8, 4);
  // The suite that takes and returns other suites disappears in mid-render, so those already held
  // cannot be given back. The effect must turn that into an error and a message.
  scene.host.dropBasicSuiteWhileIterating = true;
  EXPECT_EQ(scene.host.RenderFrame(), PF_Err_INVALID_CALLBACK);
  EXPECT_STREQ(scene.host.outData.return_msg, "Couldn't release suite.");
}

TEST(Effect, RoundToIntRoundsToEvenAndClamps) {
  const float inf = std::numeric_limits<float>::infinity();
  // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Values out of range stop at the
  // nearer limit and NaN gives the lower one. 2147483520 is the largest float below 2 to the 31st
  // and must come through unclamped.
  struct Case {
    float in;
    int32_t out;
  } cases[] = {{2.5f, 2},
               {3.5f, 4},
               {-2.5f, -2},
               {-0.5f, 0},
               {1.0e10f, INT32_MAX},
               {-1.0e10f, INT32_MIN},
               {inf, INT32_MAX},
               {-inf, INT32_MIN},
               {std::numeric_limits<float>::quiet_NaN(), INT32_MIN},
               {2147483520.0f, 2147483520}};
  for (const Case& c : cases) EXPECT_EQ(RoundToInt(c.in), c.out) << c.in;
}

}  // namespace
