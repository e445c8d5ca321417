// Image objects through scripts: attributes, pixel scales, rectangles,
// the read-only shot frame, alpha, metadata, files and size bounds.
#include <gtest/gtest.h>

#include <string>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/tests/imagetool.h"
#include "script/imagething.h"
#include "script/tests/shotscript.h"

namespace {

class ImageThingTest : public ShotScriptTest {
protected:
  // Runs the script with the image in the global "im"; expects its reports
  // and the globals a, b, c ...
  void ExpectOn(ImgBuffer* image, int readOnly, const std::string& script, const std::vector<std::string>& values,
                const char* report = "") {
    ScriptRun run(0, &scene);
    run.interp.GetGlobal("im")->Assign(new QilImageThing(&run.interp, 0, image, readOnly));
    run.Output(script);
    EXPECT_EQ(Reports(run), report) << script;
    for (size_t i = 0; i < values.size(); ++i) {
      const char name[2] = {static_cast<char>('a' + i), 0};
      EXPECT_EQ(Text(run, name), values[i]) << script << " global " << name;
    }
  }
  // A black 16 x 12 image of the kind (fresh pixels are not cleared); the
  // object takes its own reference.
  static ImgBuffer* Made(int kind) {
    ImgBuffer* b = NewImgBuffer(16, 12, kind, kind);
    b->AddRef();
    const uint8_t black[16 * 3] = {};
    for (int y = 0; y < 12; ++y) b->PutRow8(0, y, 16, black);
    return b;
  }
};

// The format codes and kinds of each buffer; "is16Bit" answers whether the
// pixels are 16-bit integers, "isFloat" the float kind.
TEST_F(ImageThingTest, AttributesOfEachFormat) {
  struct Case {
    int kind;
    const char* format;
    const char* is16;
    const char* isFloat;
  } cases[] = {{kDepth8, "0", "0", "0"}, {kDepth16, "1", "1", "0"}, {kDepthFloat, "3", "0", "2"}};
  for (const Case& c : cases) {
    ImgBuffer* b = Made(c.kind);
    ExpectOn(b, 0, "a = im.width b = im.height c = im.format d = im.is16Bit e = im.isFloat f = im.hasAlpha "
                   "g = im.readOnly h = im.isMonochrome i = im.nothingHere",
             {"16", "12", c.format, c.is16, c.isFloat, "0", "0", "0", "none"});
    b->Release();
  }
}

// 8-bit pixels: rint halves to even (0.5 stores 128), SetColor packs red
// low while Color reads red high, floats clamp, and a copy shares pixels.
TEST_F(ImageThingTest, PixelScalesOfAnEightBitImage) {
  ImgBuffer* b = Made(kDepth8);
  ExpectOn(b, 0, "im.SetRed(0, 0, 0.5) a = im.Color(0, 0) im.SetColor(1, 2, 255) b = im.Color(1, 2) "
                 "im.SetRGB(2, 2, 1.5, -1, 0.2) c = im.Color(2, 2) d = im.Red(1, 2) e = im.Alpha(1, 2) "
                 "f = im.Alpha(3, 3) k = im k.SetColor(4, 4, 65280) g = im.Color(4, 4)",
           {"8388608", "16711680", "16711731", "1", "1", "0", "65280"});
  b->Release();
}

TEST_F(ImageThingTest, FloatImagesKeepTheValue) {
  ImgBuffer* b = Made(kDepthFloat);
  ExpectOn(b, 0, "im.SetRGB(0, 0, 1.5, 0.25, 0) a = im.Red(0, 0) b = im.Green(0, 0)", {"1.5", "0.25"});
  b->Release();
}

// Rectangles are inclusive; an empty one fills nothing; one off the image
// reports and fills nothing.
TEST_F(ImageThingTest, FillAndTheEdges) {
  ImgBuffer* b = Made(kDepth8);
  ExpectOn(b, 0, "im.Fill(1, 1, 2, 3, 255) a = im.Color(2, 3) b = im.Color(3, 3) im.Fill(5, 5, 4, 9, 1, 1, 1) "
                 "c = im.Color(5, 5) d = im.Color(16, 0)",
           {"16711680", "0", "0", "none"}, "Image XY coordinates off edge\n");
  ExpectOn(b, 0, "im.Fill(0, 0, 16, 1, 255)", {}, "Image XY coordinates off edge\n");
  uint8_t rgb[3] = {9, 9, 9};
  b->GetRow8(0, 0, 1, rgb);
  EXPECT_EQ(rgb[0], 0);
  b->Release();
}

// "hasAlpha" = 1 keeps an existing channel, and a new one starts opaque;
// SetAlpha stores the low 8 bits of the rounded byte.
TEST_F(ImageThingTest, AlphaChannels) {
  ImgBuffer* b = Made(kDepth8);
  ExpectOn(b, 0, "im.hasAlpha = 1 a = im.hasAlpha im.SetAlpha(0, 0, 1.5)", {"1"});
  uint8_t a[2] = {0, 0};
  b->GetAlphaRow(0, 0, 2, a);
  EXPECT_EQ(a[0], 126);
  EXPECT_EQ(a[1], 255);
  b->GetAlphaRow(15, 11, 1, a);
  EXPECT_EQ(a[0], 255);
  const uint8_t seven[2] = {7, 7};
  b->PutAlphaRow(0, 5, 2, seven);
  ExpectOn(b, 0, "im.hasAlpha = 1 a = im.Alpha(1, 5)", {"0.02745098039"});
  b->GetAlphaRow(0, 5, 2, a);
  EXPECT_EQ(a[0], 7);
  EXPECT_EQ(a[1], 7);
  ExpectOn(b, 0, "im.hasAlpha = 0 a = im.hasAlpha", {"0"});
  b->Release();
}

// A shot frame is read-only: every change is refused with the same text,
// while writing it to a file is allowed.
TEST_F(ImageThingTest, TheShotFrameIsReadOnly) {
  const std::string path = TestFolder() + "/frame.png";
  Expect("im = Shot[1].Image() a = im.readOnly b = im.width im.SetColor(0, 0, 255)", {"1", "1920"},
         "Attempt to change a read-only image\n");
  Expect("im = Shot[1].Image() im.Fill(0, 0, 1, 1, 255)", {}, "Attempt to change a read-only image\n");
  Expect("im = Shot[1].Image() im.SetMetaValue(\"k\", \"v\")", {}, "Attempt to change a read-only image\n");
  Expect("im = Shot[1].Image() im.scaling = 2", {},
         "Attempt to change a read-only image\nCan't assign to this object\n");
  Expect("im = Shot[1].Image() a = im.Write(\"" + path + "\")", {"1"});
}

// A PNG written by "Write" reads back in ImageMagick as the same pixels,
// top row first.
TEST_F(ImageThingTest, WrittenPNGReadsBackEqual) {
  QM_NEED_CONVERT();
  ImgBuffer* b = Made(kDepth8);
  const std::string path = TestFolder() + "/out.png";
  ExpectOn(b, 0, "for (y = 0; y < 12; y++) for (x = 0; x < 16; x++) im.SetColor(x, y, x * 16 + y * 4096 + 65536 * 7) "
                 "end end a = im.Write(\"" + path + "\")",
           {"1"});
  const std::vector<uint8_t> dump = imagetool::Dump(path, "rgb", 8);
  ASSERT_EQ(dump.size(), 16u * 12u * 3u);
  std::vector<uint8_t> want;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) want.insert(want.end(), {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), 7});
  EXPECT_EQ(dump, want);
  b->Release();
}

TEST_F(ImageThingTest, MetadataInKeyOrder) {
  ImgBuffer* b = Made(kDepth8);
  ExpectOn(b, 0, "im.SetMetaValue(\"iso\", 800) im.SetMetaValue(\"ISO\", \"x\") a = im.MetaCount() "
                 "b = im.MetaNameByIndex(1) c = im.MetaValueByIndex(2) d = im.MetaNameByIndex(3) "
                 "e = im.MetaPresent(\"Iso\") f = im.MetaValue(\"iso\")",
           {"2", "ISO", "800", "", "0", "800"});
  b->Release();
}

// The identity map of an image's size brings the image back; the denoised
// copy is a new image of the same size, the original unchanged.
TEST_F(ImageThingTest, DerivedImages) {
  ImgBuffer* b = Made(kDepth8);
  ImgBuffer* map = Made(kDepthFloat);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      const float uv[3] = {(x + 0.5f) / 16, 1 - (y + 0.5f) / 12, 0};
      map->PutRowFloat(x, y, 1, uv);
    }
  ScriptRun run(0, &scene);
  run.interp.GetGlobal("mp")->Assign(new QilImageThing(&run.interp, 0, map));
  run.interp.GetGlobal("im")->Assign(new QilImageThing(&run.interp, 0, b));
  run.Output("im.SetColor(5, 7, 16711935) o = im.ApplyUVMap(mp) a = o.Color(5, 7) b = o.width d = im.Denoise(0.5) "
             "c = (d == im) e = d.height f = im.ApplyUVMap(3)");
  EXPECT_EQ(Reports(run), "Call, but not a function, or no member functions\n");
  EXPECT_EQ(Text(run, "a"), "16711935");
  EXPECT_EQ(Text(run, "b"), "16");
  EXPECT_EQ(Text(run, "c"), "0");
  EXPECT_EQ(Text(run, "e"), "12");
  b->Release();
  map->Release();
}

// The corner response is a single-channel float image of the same size.
TEST_F(ImageThingTest, CheckeredCornersOfAnImage) {
  ImgBuffer* b = NewImgBuffer(64, 48, kDepth8, kDepth8);
  b->AddRef();
  ExpectOn(b, 0, "im.Fill(0, 0, 31, 23, 16777215) im.Fill(32, 24, 63, 47, 16777215) r = im.CheckeredCorners(3, 1) "
                 "a = r.width b = r.height c = r.isMonochrome d = r.isFloat e = r.readOnly",
           {"64", "48", "1", "2", "0"});
  b->Release();
}

// A script's numbers must not decide how much memory one call takes.
TEST_F(ImageThingTest, InvertedMapSizesAreBounded) {
  ImgBuffer* b = Made(kDepthFloat);
  for (const char* size : {"0, 4", "4, -1", "32769, 2", "2, 40000", "2, 32769"})
    ExpectOn(b, 0, std::string("a = im.InvertUVMap(") + size + ")", {"none"},
             "InvertUVMap sizes must be 1 to 32768\n");
  b->Release();
}

}  // namespace
