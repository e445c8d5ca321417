// TextOut and DrawText, read back from a memory context: where the ink
// lands for each alignment, line breaking, and invalid UTF-8.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <glib.h>
#include <pango/pangocairo.h>

#include <vector>

#include "platform/breaktext_pvt.h"
#include "platform/dc.h"
#include "platform/gdi.h"
#include "platform/message.h"

namespace {

// The bounding box of the pixels with ink (alpha over half).
struct Ink {
  // The box starts inside out, so the first pixel with ink replaces all four bounds through min
  // and max. Since right and bottom are inclusive, one pixel at (5, 7) gives left = right = 5 and
  // top = bottom = 7.
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;  // inclusive
  // Pixel columns count from 0, so a right edge still at -1 means that no pixel was taken in.
  bool Any() const { return right >= 0; }
};

// A memory context with a w x h bitmap cleared to transparent, drawing in
// white.
class Canvas {
public:
  // The bitmap is cleared through its own pixel pointer, which needs no selection. The object that
  // SelectObject replaces is kept, because the destructor must put it back.
  Canvas(int w, int h) : width_(w), height_(h) {
    dc = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc, w, h);
    Clear();
    previous_ = SelectObject(dc, bitmap_);
    SetTextColor(dc, RGB(255, 255, 255));
  }
  // The order matters: the bitmap is taken out of the context before it is deleted, and the
  // context goes last, since SelectObject still needs it.
  ~Canvas() {
    SelectObject(dc, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc);
  }
  void Clear() { std::memset(Pixels(), 0, Bytes()); }
  // RGBA of the pixel at (x, y), y from the top (bitmap rows run bottom-up).
  const uint8_t* At(int x, int y) {
    // Rows are packed without padding, four bytes a pixel. In a 200 x 120 canvas the top left
    // pixel (0, 0) is in stored row 119, at byte 119 * 200 * 4 = 95200. There is no range check,
    // so x and y must lie inside the bitmap.
    return Pixels() + (static_cast<size_t>(height_ - 1 - y) * width_ + x) * 4;
  }
  Ink FindInk() {
    Ink ink;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        // Faint antialiased fringes do not count as ink, so the box can be a little tighter than
        // the glyphs. This is one reason the tests allow a few pixels at the edges.
        if (At(x, y)[3] <= 128) continue;
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
    return ink;
  }
  // The string is built with an explicit length, as the pixels are full of zero bytes. Two
  // snapshots are equal only if each byte of colour and alpha is, which makes them an exact test
  // that two ways of drawing agree.
  std::string Snapshot() { return std::string(reinterpret_cast<char*>(Pixels()), Bytes()); }
  HDC dc;

private:
  uint8_t* Pixels() { return BitmapPixels(static_cast<MacBitmap*>(bitmap_)); }
  size_t Bytes() const { return static_cast<size_t>(width_) * height_ * 4; }
  int width_, height_;
  HGDIOBJ bitmap_, previous_;
};

// Most tests here either look at the ink box of one drawing or compare whole snapshots of two
// drawings that should come out the same. The second way needs no knowledge of the font's
// measures.
class Text : public testing::Test {
protected:
  // Runs once before the first test of the suite, not before each one.
  static void SetUpTestSuite() { InitApplication(0); }
  // The pixels DrawText leaves for this text and format in `rect`.
  static std::string Drawn(const char* text, RECT rect, UINT format) {
    // Each call draws on a fresh canvas of one fixed size, so results can be compared directly.
    // The rectangle comes by value, so whatever DrawText writes to it stays here.
    Canvas c(200, 120);
    DrawText(c.dc, text, -1, &rect, format);
    return c.Snapshot();
  }
};

TEST_F(Text, DrawTextAlignsInTheRectangle) {
  RECT box{20, 10, 180, 110};
  RECT size{0, 0, 0, 0};
  Canvas c(200, 120);
  // Measuring first gives the line's width in size.right and its height in h; the checks below are
  // written in these terms, whatever font is in use.
  int h = DrawText(c.dc, "MMMM", -1, &size, DT_CALCRECT);
  ASSERT_GT(size.right, 10);
  ASSERT_GT(h, 5);

  DrawText(c.dc, "MMMM", -1, &box, 0);
  Ink left = c.FindInk();
  ASSERT_TRUE(left.Any());
  // Ink need not begin exactly at the line box's edge, as a glyph has some space at its side;
  // hence a tolerance instead of equality.
  EXPECT_LE(std::abs(left.left - 20), 3);
  EXPECT_GE(left.top, 10);
  EXPECT_LT(left.top, 10 + h / 2);

  c.Clear();
  DrawText(c.dc, "MMMM", -1, &box, DT_RIGHT | DT_BOTTOM);
  Ink rb = c.FindInk();
  ASSERT_TRUE(rb.Any());
  EXPECT_LE(rb.right, 180);
  EXPECT_GE(rb.right, 176);
  EXPECT_LE(rb.bottom, 110);
  // The lowest ink must be in the lower half of a line box that ends at 110, which tells bottom
  // alignment from merely fitting in the rectangle.
  EXPECT_GT(rb.bottom, 110 - h / 2);
  EXPECT_EQ(rb.right - rb.left, left.right - left.left) << "the same ink, moved";

  c.Clear();
  DrawText(c.dc, "MMMM", -1, &box, DT_CENTER | DT_VCENTER);
  Ink mid = c.FindInk();
  ASSERT_TRUE(mid.Any());
  // The ink sits in the line box the way it does at the top left, so the
  // line box's offset from the rectangle is exactly the integer halving.
  EXPECT_EQ(mid.left - left.left, (160 - size.right) / 2);
  EXPECT_EQ(mid.top - left.top, (100 - h) / 2);
}

TEST_F(Text, DrawTextDoesNotClip) {
  Canvas c(200, 120);
  // A 4 x 4 rectangle, far smaller than the text: it gives the position but must not cut the ink.
  RECT tiny{10, 10, 14, 14};
  DrawText(c.dc, "MMMMMMMM", -1, &tiny, 0);
  Ink ink = c.FindInk();
  ASSERT_TRUE(ink.Any());
  EXPECT_GT(ink.right, 40);
  EXPECT_GT(ink.bottom, 14);
  // Right-aligned text runs out to the left of the rectangle.
  c.Clear();
  RECT right{150, 10, 160, 20};
  DrawText(c.dc, "MMMMMMMM", -1, &right, DT_RIGHT);
  EXPECT_LT(c.FindInk().left, 120);
}

TEST_F(Text, CarriageReturnsMakeLinesAndLineFeedsAreDropped) {
  RECT box{10, 10, 190, 110};
  RECT one{0, 0, 0, 0};
  Canvas c(200, 120);
  // The height of a single line, used below as the unit of advance.
  int h = DrawText(c.dc, "A", -1, &one, DT_CALCRECT);
  // Only the return breaks a line. Because the line feed is dropped, "\r\n" makes one break and
  // not two, and a lone "\n" joins its neighbours.
  EXPECT_EQ(Drawn("A\r\nB", box, 0), Drawn("A\rB", box, 0));
  EXPECT_EQ(Drawn("A\nB", box, 0), Drawn("AB", box, 0));
  EXPECT_EQ(Drawn("A\r", box, 0), Drawn("A", box, 0)) << "no extra line after the last return";

  DrawText(c.dc, "\r\rB", -1, &box, 0);  // two empty lines, then B
  Ink b = c.FindInk();
  c.Clear();
  DrawText(c.dc, "B", -1, &box, 0);
  Ink first = c.FindInk();
  ASSERT_TRUE(b.Any());
  EXPECT_EQ(b.top - first.top, 2 * h) << "each empty line still advances";
  EXPECT_EQ(b.left, first.left);
}

TEST_F(Text, DrawTextAnswersTheHeightOfOneLine) {
  Canvas c(200, 120);
  RECT box{10, 10, 190, 110};
  RECT one{0, 0, 0, 0}, two{0, 0, 0, 0};
  int h1 = DrawText(c.dc, "Wide line", -1, &one, DT_CALCRECT);
  // The rectangle still takes its width from the long second line, while its height and the
  // returned value stay those of one line. BreakTextLines differs here: it answers the height of
  // the whole block.
  int h2 = DrawText(c.dc, "x\rWide line", -1, &two, DT_CALCRECT);
  EXPECT_EQ(h2, h1);
  EXPECT_EQ(two.right, one.right);
  EXPECT_EQ(two.left, 0);
  EXPECT_EQ(two.top, 0);
  EXPECT_EQ(two.bottom, h1);
  EXPECT_EQ(c.FindInk().Any(), false) << "DT_CALCRECT draws nothing";
  EXPECT_EQ(DrawText(c.dc, "x\rWide line", -1, &box, 0), h1);
  EXPECT_EQ(DrawText(nullptr, "x", -1, &box, 0), 0);
}

TEST_F(Text, DrawTextReplacesInvalidLinesWithAMarker) {
  RECT box{0, 0, 200, 120};
  // The reference is the marker drawn as ordinary text, so a replaced line must match it pixel for
  // pixel.
  std::string marker = Drawn("((BAD STRING))", box, 0);
  EXPECT_EQ(Drawn("\xff", box, 0), marker);
  EXPECT_EQ(Drawn("ab\xc3", box, 0), marker) << "a sequence cut short";
  EXPECT_EQ(Drawn("\xc0\xaf", box, 0), marker) << "an overlong form";
  EXPECT_EQ(Drawn("\xed\xa0\x80", box, 0), marker) << "a surrogate";
  // Only the bad line is replaced.
  EXPECT_EQ(Drawn("ok\r\xfe", box, 0), Drawn("ok\r((BAD STRING))", box, 0));
  EXPECT_NE(Drawn("gr\xc3\xbc\xc3\x9f", box, 0), marker) << "valid UTF-8 is drawn as it is";
}

// Chinese, Japanese and Korean lines find a face on this system: without
// one each character draws as a box of its code.
TEST_F(Text, CjkTextHasGlyphs) {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoLayout* layout = pango_layout_new(context);
  // The test asks Pango directly, without a canvas, so a failure points at the installed fonts and
  // not at DrawText.
  PangoFontDescription* font = pango_font_description_from_string("Sans 12");
  pango_layout_set_font_description(layout, font);
  for (const char* line : {"\u4f60\u597d\uff0c\u4e16\u754c", "\u8ffd\u8de1\u70b9\u3092\u8868\u793a",
                           "\ucd94\uc801\uae30 \ubaa9\ub85d"}) {
    pango_layout_set_text(layout, line, -1);
    // Pango counts the characters for which it found no glyph; a single one fails the line.
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << line;
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  g_object_unref(context);
}

TEST_F(Text, TextOutAlignsOnThePoint) {
  Canvas c(200, 120);
  TextOut(c.dc, 100, 60, "MMMM", -1);
  Ink plain = c.FindInk();
  ASSERT_TRUE(plain.Any());
  // With no alignment set, the point is the top left corner of the line box.
  EXPECT_LE(std::abs(plain.left - 100), 3);
  EXPECT_GE(plain.top, 60);

  c.Clear();
  SetTextAlign(c.dc, TA_RIGHT | TA_BOTTOM);
  TextOut(c.dc, 100, 60, "MMMM", -1);
  Ink rb = c.FindInk();
  ASSERT_TRUE(rb.Any());
  EXPECT_LE(rb.right, 100);
  EXPECT_GE(rb.right, 96);
  EXPECT_LE(rb.bottom, 60);

  c.Clear();
  // The alignment is state of the context and stays until it is set again. TA_CENTER alone also
  // drops the TA_BOTTOM from before, so the top returns to that of the plain drawing.
  SetTextAlign(c.dc, TA_CENTER);
  TextOut(c.dc, 100, 60, "MMMM", -1);
  Ink centre = c.FindInk();
  EXPECT_EQ(centre.top, plain.top);
  EXPECT_NEAR((centre.left + centre.right) / 2.0, 100, 2);
}

TEST_F(Text, TextOutTakesTheGivenLengthAndTheTextColour) {
  Canvas c(200, 120);
  SetTextColor(c.dc, RGB(255, 0, 0));
  EXPECT_TRUE(TextOut(c.dc, 10, 10, "MMMMWWWW", 4));
  std::string four = c.Snapshot();
  Ink ink = c.FindInk();
  ASSERT_TRUE(ink.Any());
  // A starting guess, kept only if the search below finds no opaque pixel.
  const uint8_t* p = c.At(ink.left + 1, (ink.top + ink.bottom) / 2);
  for (int y = ink.top; y <= ink.bottom; ++y) {
    for (int x = ink.left; x <= ink.right; ++x) {
      const uint8_t* q = c.At(x, y);
      // Only a fully opaque pixel is sure to show the text colour unmixed. The break leaves just
      // the inner loop, so p ends on the leftmost opaque pixel of the lowest row that has one.
      if (q[3] == 255) {
        p = q;
        break;
      }
    }
  }
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);
  c.Clear();
  // The text colour is still red, so the same four letters, this time ended by their terminator,
  // must give identical pixels.
  TextOut(c.dc, 10, 10, "MMMM", -1);
  EXPECT_EQ(c.Snapshot(), four);
}

TEST_F(Text, TextOutDrawsNothingForInvalidUtf8) {
  Canvas c(200, 120);
  std::string empty = c.Snapshot();
  // Unlike DrawText, which puts a marker in place of a bad line, TextOut refuses the whole string.
  // In the next case even the valid "ok" before the broken sequence is not drawn.
  EXPECT_FALSE(TextOut(c.dc, 10, 10, "\xff\xfe", -1));
  EXPECT_FALSE(TextOut(c.dc, 10, 10, "ok\xc3", -1));
  EXPECT_FALSE(TextOut(c.dc, 10, 10, "\xc3\xbc", 1)) << "a length that cuts a character";
  EXPECT_EQ(c.Snapshot(), empty);
  EXPECT_TRUE(TextOut(c.dc, 10, 10, "\xc3\xbc", 2));
  EXPECT_NE(c.Snapshot(), empty);
  EXPECT_FALSE(TextOut(nullptr, 0, 0, "a", -1));
}

// --- BreakTextLines ----------------------------------------------------------

int WidthOf(HDC dc, const char* text) {
  // Nothing is drawn while measuring, so the tests below that only need widths can use a 10 x 10
  // canvas.
  RECT r{0, 0, 0, 0};
  DrawText(dc, text, -1, &r, DT_CALCRECT);
  return r.right - r.left;
}

TEST_F(Text, DrawTextMeasuresOnlyTheGivenLength) {
  Canvas c(10, 10);
  RECT r{0, 0, 0, 0};
  DrawText(c.dc, "abcdef", 1, &r, DT_CALCRECT);
  EXPECT_EQ(r.right - r.left, WidthOf(c.dc, "a"));
}

TEST_F(Text, BreakTextLinesSplitsAtCarriageReturns) {
  Canvas c(10, 10);
  // An empty line between two others comes back as one space, an empty first line as an empty
  // string, and a return at the very end adds no line. DT_SINGLELINE leaves the return in the
  // text.
  static const struct {
    const char* text;
    UINT format;
    std::vector<std::string> lines;
  } kCases[] = {
      {"a\r\rb", 0, {"a", " ", "b"}},
      {"\rb", 0, {"", "b"}},
      {"a\r", 0, {"a"}},
      {"a\nb", 0, {"ab"}},
      {"", 0, {}},
      {"a\rb", DT_SINGLELINE, {"a\rb"}},
      {"a\rb", 0x40 | 0x800, {"a", "b"}},  // bits without meaning here change nothing
  };
  for (const auto& k : kCases) EXPECT_EQ(BreakTextLayout(c.dc, k.text, 1000, k.format), k.lines) << k.text;
}

TEST_F(Text, BreakTextLinesWrapsAtSpacesThenBetweenCharacters) {
  Canvas c(10, 10);
  // The wider of the two words, so that either fits on a line by itself whatever the font, while
  // both together do not.
  const int aaa = WidthOf(c.dc, "aaa"), word = std::max(aaa, WidthOf(c.dc, "bbb"));
  EXPECT_EQ(BreakTextLayout(c.dc, "aaa bbb", word, DT_WORDBREAK), (std::vector<std::string>{"aaa", "bbb"}));
  // The space at a break belongs to neither line. Here nothing follows it, so an empty line is
  // left over.
  EXPECT_EQ(BreakTextLayout(c.dc, "aaa ", aaa, DT_WORDBREAK), (std::vector<std::string>{"aaa", ""}));
  EXPECT_EQ(BreakTextLayout(c.dc, "aaaaaa", aaa, DT_WORDBREAK), (std::vector<std::string>{"aaa", "aaa"}));
  // Without DT_WORDBREAK nothing wraps.
  EXPECT_EQ(BreakTextLayout(c.dc, "aaa bbb", word, 0), (std::vector<std::string>{"aaa bbb"}));
  // When not even one character fits, the line stays whole and overflows.
  EXPECT_EQ(BreakTextLayout(c.dc, "WW", 1, DT_WORDBREAK), (std::vector<std::string>{"WW"}));
}

TEST_F(Text, BreakTextLinesNeverSplitsAUtf8Character) {
  Canvas c(10, 10);
  // Two- and three-byte characters without a space.
  const std::string word = "\xC3\xA9\xE2\x82\xAC\xC3\xA9\xE2\x82\xAC\xC3\xA9\xE2\x82\xAC\xC3\xA9";
  // Room for two characters, five bytes in all. The word has seven characters, so it must break
  // several times, with no space to break at.
  const int avail = WidthOf(c.dc, "\xC3\xA9\xE2\x82\xAC");
  const std::vector<std::string> lines = BreakTextLayout(c.dc, word.c_str(), avail, DT_WORDBREAK);
  ASSERT_GE(lines.size(), 3u);
  std::string joined;
  for (const std::string& line : lines) {
    ASSERT_FALSE(line.empty());
    // Bytes of the form 10xxxxxx continue a character: 0xA9 & 0xC0 is 0x80, while the lead byte
    // 0xC3 gives 0xC0.
    EXPECT_NE(static_cast<unsigned char>(line[0]) & 0xC0, 0x80) << "starts inside a character";
    EXPECT_TRUE(g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr));
    EXPECT_LE(WidthOf(c.dc, line.c_str()), avail);
    joined += line;
  }
  // Breaking between characters loses nothing and adds nothing, such as a hyphen.
  EXPECT_EQ(joined, word);
}

TEST_F(Text, BreakTextLinesMeasuresTheBlock) {
  Canvas c(10, 10);
  // The rectangle starts with values other than zero, so the zeros below show that it was written
  // even for empty text.
  RECT r{5, 5, 50, 50};
  EXPECT_EQ(BreakTextLines(c.dc, "", &r, DT_CALCRECT), 0);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.bottom, 0);
  RECT one{0, 0, 0, 0};
  const int line = DrawText(c.dc, "Wide", -1, &one, DT_CALCRECT);
  r = RECT{5, 5, 50, 50};
  // The empty middle line counts as a full line, and the width is that of the widest line.
  EXPECT_EQ(BreakTextLines(c.dc, "a\r\rWide", &r, DT_CALCRECT), 3 * line);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, WidthOf(c.dc, "Wide"));
  EXPECT_EQ(r.bottom, 3 * line);
}

TEST_F(Text, BreakTextLinesAdvancesTabsToWholeUnits) {
  const RECT box{10, 10, 190, 110};
  Canvas tabbed(200, 120), pieces(200, 120);
  BreakTextLines(tabbed.dc, "ab\tc", &box, 0);
  const int unit = WidthOf(pieces.dc, "02345678");
  const int ab = WidthOf(pieces.dc, "ab");
  ASSERT_GT(unit, 0);
  TextOut(pieces.dc, 10, 10, "ab", 2);
  // The tab's stop is the width rounded up to whole units: with a unit of 50 and "ab" 17 wide, (17
  // + 49) / 50 * 50 = 50. This agrees with TabAdvance except where the width is an exact multiple
  // of the unit.
  TextOut(pieces.dc, 10 + (ab + unit - 1) / unit * unit, 10, "c", 1);
  EXPECT_EQ(tabbed.Snapshot(), pieces.Snapshot());
  // Two tabs in a row: the empty piece between them advances nothing.
  Canvas twice(200, 120);
  BreakTextLines(twice.dc, "ab\t\tc", &box, 0);
  EXPECT_EQ(twice.Snapshot(), pieces.Snapshot());
}

// A piece ending on a whole tab unit keeps a unit's gap before the next:
// the status line's "X:  4.6" and "Y:" never run together.
TEST(TabAdvance, GoesToTheNextUnitPastThePiece) {
  const struct {
    int width, unit, advance;
  } cases[] = {{0, 50, 0}, {1, 50, 50}, {49, 50, 50}, {50, 50, 100}, {51, 50, 100}, {100, 50, 150}, {30, 0, 0}};
  // The last case has a unit of 0, which must answer 0 and not divide by it.
  for (const auto& c : cases) EXPECT_EQ(TabAdvance(c.width, c.unit), c.advance) << c.width << " / " << c.unit;
}

TEST_F(Text, BreakTextLinesKeepsAGapAfterAPieceOfWholeUnits) {
  const RECT box{10, 10, 390, 110};
  Canvas tabbed(400, 120), pieces(400, 120);
  // The first piece is the very text that defines the unit, so it is exactly one unit wide and "c"
  // must start at two units, not one. The canvas is wider than elsewhere to hold both.
  BreakTextLines(tabbed.dc, "02345678\tc", &box, 0);
  const int unit = WidthOf(pieces.dc, "02345678");
  ASSERT_GT(unit, 0);
  TextOut(pieces.dc, 10, 10, "02345678", 8);
  TextOut(pieces.dc, 10 + 2 * unit, 10, "c", 1);
  EXPECT_EQ(tabbed.Snapshot(), pieces.Snapshot());
}

TEST_F(Text, BreakTextLinesAlignsEachLine) {
  const RECT box{10, 10, 190, 110};
  Canvas right(200, 120), expected(200, 120);
  BreakTextLines(right.dc, "ab\rc", &box, DT_RIGHT | DT_BOTTOM);
  RECT one{0, 0, 0, 0};
  const int line = DrawText(expected.dc, "ab", -1, &one, DT_CALCRECT);
  TextOut(expected.dc, 190 - WidthOf(expected.dc, "ab"), 110 - 2 * line, "ab", 2);
  TextOut(expected.dc, 190 - WidthOf(expected.dc, "c"), 110 - line, "c", 1);
  EXPECT_EQ(right.Snapshot(), expected.Snapshot());
}

}  // namespace
