// Bitmap-font text rendered into an offscreen OpenGL view (a pbuffer on a
// surfaceless or device EGL display) and read back, with small made-up
// glyph sheets whose ink is known pixel by pixel, and the built-in sheets.
#include "ui/oglfont.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "core/base/utils.h"
#include "ui/codepagemap.h"
#include "ui/tests/offscreengl.h"

namespace {

// A 256 x 512 sheet of 16-pixel cells, drawn with coverage 128 so that the
// outlines' half-coverage edges fall exactly on pixel columns.
struct TestSheet {
  int w = 256, h = 512;
  std::vector<unsigned char> px = std::vector<unsigned char>(256 * 512, 0);
  // Ink in columns c0..c1 of rows r0..r1 of glyph g's cell.
  void Ink(int g, int c0, int c1, int r0 = 0, int r1 = 15, unsigned char v = 128) {
    int cell = w / 16;
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) px[(cell * (g % 32) + r) * w + cell * (g / 32) + c] = v;
  }
  std::vector<unsigned char> Bmp(int bits = 8) const {
    std::vector<unsigned char> v = BmpHeader(w, h, bits, 1078, px.size());
    for (int y = 0; y < h; ++y)
      std::copy(px.begin() + y * w, px.begin() + (y + 1) * w, v.begin() + 1078 + (h - 1 - y) * w);
    return v;
  }
};

class OGLFontTest : public OffscreenGLTest {
 protected:
  void SetUp() override {
    OffscreenGLTest::SetUp();
    font_.reset(new OGLFont());
    ClearUnicodeMap();
  }
  void TearDown() override {
    if (font_) OGLFont::Release(font_.get());
    OffscreenGLTest::TearDown();
  }
  void Load(const TestSheet& s) {
    bmp_ = s.Bmp();
    OGLFont::Load(font_.get(), bmp_.data(), bmp_.size(), nullptr, 0);
  }
  // Draws text in white on black with y growing downwards, the pen at
  // (x, y), and returns the alpha-blended coverage of every pixel (top row first).
  std::vector<int> Render(const char* text, double x, double y) {
    BeginFrame();
    font_->modulate = 1;
    OGLFont::BeginText(font_.get());
    glColor4f(1, 1, 1, 1);
    OGLFont::DrawText(font_.get(), text, x, y);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glPopClientAttrib();
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<unsigned char> rgba = ReadBack();
    std::vector<int> out(static_cast<size_t>(w_) * h_);
    for (size_t i = 0; i < out.size(); ++i) out[i] = rgba[4 * i];
    return out;
  }
  // The columns of one pixel row that hold ink.
  std::string InkRow(const std::vector<int>& px, int y, int x0, int x1) {
    std::string s;
    for (int x = x0; x < x1; ++x) s += px[y * w_ + x] > 64 ? '#' : '.';
    return s;
  }

  std::unique_ptr<OGLFont> font_;
  std::vector<unsigned char> bmp_;
};

TEST_F(OGLFontTest, GlyphRecordsMeasureTheInkOfEachCell) {
  TestSheet s;
  s.Ink('A', 2, 5);
  s.Ink(300, 0, 0, 3, 3);
  Load(s);
  ASSERT_NE(font_->texture, 0u);
  EXPECT_EQ(font_->cellW, 16);
  EXPECT_EQ(font_->cellH, 16);
  EXPECT_EQ(font_->lineHeight, 16);
  EXPECT_EQ(font_->ascent, 10);
  const OGLGlyph& a = font_->glyphs['A'];
  EXPECT_EQ(a.left, 2);
  EXPECT_EQ(a.right, 5);
  EXPECT_EQ(a.width, 5 - 2 + 2);
  EXPECT_EQ(a.x, 16 * ('A' / 32) + 2);
  EXPECT_EQ(a.y, 16 * ('A' % 32));
  EXPECT_FLOAT_EQ(a.du, 5.0f / 256);
  EXPECT_FLOAT_EQ(a.dv, 16.0f / 512);
  EXPECT_EQ(font_->glyphs[300].width, 2);  // one ink column
  EXPECT_EQ(font_->glyphs[32].width, 5);   // 16 * 5 / 16
  EXPECT_EQ(font_->glyphs['B'].right, -1);
  EXPECT_EQ(font_->glyphs['B'].width, 0);
}

TEST_F(OGLFontTest, AHalfSheetHalvesTheMetricsAndAddsAPixelOfAdvance) {
  TestSheet big;
  big.w = 512;
  big.h = 1024;
  big.px.assign(512 * 1024, 0);
  big.Ink('A', 4, 11, 0, 31);
  TestSheet small;
  small.Ink('A', 2, 5);
  std::vector<unsigned char> b2 = big.Bmp(), b1 = small.Bmp();
  OGLFont::Load(font_.get(), b2.data(), b2.size(), b1.data(), b1.size());
  ASSERT_NE(font_->texture, 0u);
  EXPECT_EQ(font_->cellW, 32);
  EXPECT_EQ(font_->lineHeight, 16);
  EXPECT_EQ(font_->ascent, 10);
  EXPECT_EQ(font_->glyphs['A'].width, (11 - 4 + 3) / 2.0f);
  EXPECT_EQ(font_->glyphs['A'].x, (32 * 2 + 4) / 2.0f);
  EXPECT_FLOAT_EQ(font_->glyphs['A'].du, 10.0f / 512);
}

TEST_F(OGLFontTest, SheetsThatAreNotEightBitOrAreCutShortMakeNoTexture) {
  TestSheet s;
  std::vector<unsigned char> grey16 = s.Bmp(16), whole = s.Bmp();
  OGLFont::Load(font_.get(), grey16.data(), grey16.size(), nullptr, 0);
  EXPECT_EQ(font_->texture, 0u);
  OGLFont::Load(font_.get(), whole.data(), whole.size() - 1, nullptr, 0);
  EXPECT_EQ(font_->texture, 0u);
}

// Kerning from the outlines: prev and next are drawn in two row bands.
struct KernCase {
  const char* what;
  int prevTop[2], prevBottom[2], nextTop[2], nextBottom[2];
  int prev, next;
  int expected;
};

TEST_F(OGLFontTest, KerningIsTheNarrowestWhiteGapAtMostAThirdOfTheSpan) {
  const KernCase cases[] = {
      // Rows 0-7 leave 3 white columns left of next, rows 8-15 six right of prev.
      {"three pixels in every row", {0, 14}, {0, 8}, {3, 14}, {0, 14}, 'A', 'B', 6},
      // The same white, but 35 % of the span (0 .. 4) is 1.75, rounded to 2.
      {"limited to 35 % of the span", {0, 4}, {0, 1}, {3, 14}, {0, 14}, 'C', 'D', 4},
      {"no white in a row", {0, 14}, {0, 14}, {0, 14}, {0, 14}, 'E', 'F', 0},
      {"space and controls are not kerned", {0, 14}, {0, 8}, {3, 14}, {0, 14}, 31, 'G', 0},
      {"page 1 glyphs are", {0, 14}, {0, 8}, {3, 14}, {0, 14}, 257, 'H', 6},
      // An empty previous cell makes a negative span: no shift, not 254.
      {"empty previous cell", {-1, -1}, {-1, -1}, {3, 14}, {3, 14}, 'I', 'J', 0},
  };
  TestSheet s;
  for (const KernCase& c : cases) {
    if (c.prevTop[0] >= 0) {
      s.Ink(c.prev, c.prevTop[0], c.prevTop[1], 0, 7);
      s.Ink(c.prev, c.prevBottom[0], c.prevBottom[1], 8, 15);
    }
    s.Ink(c.next, c.nextTop[0], c.nextTop[1], 0, 7);
    s.Ink(c.next, c.nextBottom[0], c.nextBottom[1], 8, 15);
  }
  Load(s);
  for (const KernCase& c : cases) EXPECT_EQ(font_->kerning[c.prev * 512 + c.next], c.expected) << c.what;
  // The pen moves 3 units closer: A then B.
  OGLTextPoint end = OGLFont::DrawText(font_.get(), "AB", 0, 20);
  EXPECT_DOUBLE_EQ(end.x, font_->glyphs['A'].width - 3 + font_->glyphs['B'].width);
}

TEST_F(OGLFontTest, ASecondBuildFromTheSameSheetsCopiesTheKerning) {
  TestSheet s;
  s.Ink('A', 0, 14, 0, 7);
  s.Ink('A', 0, 8, 8, 15);
  s.Ink('B', 3, 14, 0, 7);
  s.Ink('B', 0, 14, 8, 15);
  Load(s);
  std::unique_ptr<OGLFont> second(new OGLFont());
  OGLFont::Load(second.get(), bmp_.data(), bmp_.size(), nullptr, 0);
  EXPECT_EQ(second->kerning['A' * 512 + 'B'], 6);
  EXPECT_EQ(std::memcmp(second->kerning, font_->kerning, sizeof font_->kerning), 0);
  OGLFont::Release(second.get());
}

TEST_F(OGLFontTest, TabsGoToTheNextStopOfEightSpaces) {
  TestSheet s;
  s.Ink('w', 0, 4);  // advance 6
  Load(s);
  const double stop = 8 * 5, x0 = 10;
  struct {
    const char* text;
    double x;
  } cases[] = {
      {"\t", x0},
      {"                        \t", x0 + 3 * stop},          // 24 spaces: on a stop, stays
      {"                       w\t", x0 + 4 * stop},         // 23 spaces and 6: one past
      {"w\tw", x0 + stop + 6},
      {"ww\rw", x0 + 6},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(OGLFont::DrawText(font_.get(), c.text, x0, 20).x, c.x) << c.text;
}

TEST_F(OGLFontTest, PageSwitchDrawsTheSecondFaceAndPixelsShowBothGlyphs) {
  TestSheet s;
  s.Ink('A', 2, 5);        // four ink columns, advance 5
  s.Ink(256 + 'A', 2, 9);  // eight, advance 9
  Load(s);
  OGLTextPoint end = OGLFont::DrawText(font_.get(), "A\x0f" "A\x0e" "A", 4, 20);
  EXPECT_DOUBLE_EQ(end.x, 4 + 5 + 9 + 5);
  std::vector<int> px = Render("A\x0f" "A", 4, 20);
  // The cell top is at 20 - ascent = 10; its 16 rows are ink.
  EXPECT_EQ(InkRow(px, 15, 0, 24), "....####.########.......");
  EXPECT_EQ(InkRow(px, 9, 0, 24), std::string(24, '.'));
  EXPECT_EQ(InkRow(px, 25, 0, 24), InkRow(px, 15, 0, 24));
  EXPECT_EQ(InkRow(px, 26, 0, 24), std::string(24, '.'));
}

TEST_F(OGLFontTest, LineFeedsMoveTheBaseLineDownOrUp) {
  TestSheet s;
  s.Ink('a', 0, 3);
  Load(s);
  OGLTextPoint down = OGLFont::DrawText(font_.get(), "a\na", 7, 20);
  EXPECT_DOUBLE_EQ(down.x, 7 + 5);
  EXPECT_DOUBLE_EQ(down.y, 36);
  OGLTextPoint up = OGLFont::DrawTextYUp(font_.get(), "a\na\n", 7, 40);
  EXPECT_DOUBLE_EQ(up.x, 7);
  EXPECT_DOUBLE_EQ(up.y, 8);
}

TEST_F(OGLFontTest, MeasureIgnoresTrailingSpacesAndCountsLines) {
  TestSheet s;
  s.Ink('a', 0, 3);
  Load(s);
  struct {
    const char* text;
    double rect[4];
  } cases[] = {
      {"", {0, -10, 0, -10}},
      {"   ", {0, -10, 0, -10}},
      {"aa", {0, -10, 10, 6}},
      {"aa  ", {0, -10, 10, 6}},
      {"aaa\na", {0, -10, 15, 22}},
      {"a\n\n", {0, -10, 5, 6}},
  };
  for (const auto& c : cases) {
    double r[4];
    OGLFont::MeasureText(font_.get(), c.text, r);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(r[i], c.rect[i]) << '"' << c.text << "\" " << i;
  }
}

TEST(OGLFontText, AsciiStaysOtherTextGoesThroughTheCodePageMap) {
  ClearUnicodeMap();
  struct {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"Tab\there", "Tab\there"},
      {"caf\xC3\xA9", "caf\xE9"},
      {"\xE2\x82\xAC 5", "\x80 5"},
      {"\xE4\xB8\xAD!", "\x95!"},  // no entry
  };
  for (const auto& c : cases) {
    Str out;
    OGLFont::TextBytes(c.text, &out);
    EXPECT_STREQ(out.Text(), c.bytes) << c.text;
  }
}

std::string TempBase(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name + std::to_string(getpid());
}

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& v) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(v.data(), 1, v.size(), f);
  return std::fclose(f) == 0;
}

TEST(OGLFontFiles, AWholeSetReplacesTheSheetsAndItsMapDecides) {
  ClearUnicodeMap();
  const std::string base = TempBase("qmfont");
  TestSheet big, small;
  big.w = 512;
  big.h = 1024;
  big.px.assign(512 * 1024, 0);
  std::string mapText = "\xEF\xBB\xBF" "4e2d 41\r\n"
                        "263a\t0043\n"
                        "ffff\n"
                        "2603 414\n";  // odd digits: passed over
  ASSERT_TRUE(WriteBytes(base + "_2x.bmp", big.Bmp()));
  ASSERT_TRUE(WriteBytes(base + "_map.txt", std::vector<unsigned char>(mapText.begin(), mapText.end())));
  // The single-resolution picture is missing: nothing is loaded.
  EXPECT_FALSE(OGLFont::LoadFontFiles((base + ".tips").c_str()));
  int count;
  UnicodeMap(&count);
  EXPECT_EQ(count, 0);
  // A single sheet that is not half the size is refused too.
  ASSERT_TRUE(WriteBytes(base + "_1x.bmp", big.Bmp()));
  EXPECT_FALSE(OGLFont::LoadFontFiles((base + ".tips").c_str()));
  ASSERT_TRUE(WriteBytes(base + "_1x.bmp", small.Bmp()));
  EXPECT_TRUE(OGLFont::LoadFontFiles((base + ".tips").c_str()));
  UnicodeMap(&count);
  EXPECT_EQ(count, 2);
  // The set's map is the process's one font character map.
  ASSERT_EQ(FontCharMap.Count(), 2);
  EXPECT_EQ(FontCharMap[0].code, 0x263a);
  const unsigned char *a, *b;
  size_t na, nb;
  CurrentFontSheets(&a, &na, &b, &nb);
  EXPECT_EQ(na, 1078u + 512 * 1024);
  EXPECT_EQ(nb, 1078u + 256 * 512);
  struct {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"\xE4\xB8\xAD", "A"},
      {"\xE2\x98\xBA", "C"},      // the zero byte dropped
      {"caf\xC3\xA9", "caf\x95"},  // the loaded map, not the built-in one
      {"\xE2\x98\x83", "\x95"},
  };
  for (const auto& c : cases) {
    Str out;
    OGLFont::TextBytes(c.text, &out);
    EXPECT_STREQ(out.Text(), c.bytes) << c.text;
  }
  ClearUnicodeMap();
  for (const char* suffix : {"_2x.bmp", "_1x.bmp", "_map.txt"}) std::remove((base + suffix).c_str());
}

TEST_F(OGLFontTest, TheBuiltInSheetsDrawReadableText) {
  const unsigned char *a, *b;
  size_t na, nb;
  CurrentFontSheets(&a, &na, &b, &nb);
  OGLFont::Load(font_.get(), a, na, b, nb);
  ASSERT_NE(font_->texture, 0u);
  EXPECT_EQ(font_->width, 512);
  EXPECT_EQ(font_->height, 1024);
  EXPECT_EQ(font_->lineHeight, 16);
  EXPECT_EQ(font_->ascent, 10);
  EXPECT_EQ(font_->glyphs[5].right, -1);   // control characters are empty
  EXPECT_GE(font_->glyphs[0x81].right, 0);  // undefined bytes show a box
  EXPECT_GT(font_->glyphs['W'].width, font_->glyphs['i'].width);
  EXPECT_GT(font_->glyphs[256 + 'W'].width, font_->glyphs['W'].width - 1);  // bold
  // Ink appears inside the measured box of the text and nowhere else.
  double r[4];
  OGLFont::MeasureText(font_.get(), "Hi", r);
  std::vector<int> px = Render("Hi", 10, 20);
  int inside = 0, outside = 0;
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) {
      bool in = x >= 10 + r[0] - 1 && x < 10 + r[2] + 1 && y >= 20 + r[1] && y < 20 + r[3];
      if (px[y * w_ + x] > 64) ++(in ? inside : outside);
    }
  }
  EXPECT_GT(inside, 10);
  EXPECT_EQ(outside, 0);
}

}  // namespace
