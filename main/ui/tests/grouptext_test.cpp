// The group frame and the text label driven by real window messages, and the
// multi-line text drawer they paint with.
#include "ui/panels/grouptext.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "platform/dc.h"
#include "platform/text.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "testing/testutil.h"
#include "ui/tests/ctltest.h"

namespace {

// The two window classes are registered once for the suite, after the base fixture's own setup, so
// that the tests can create them by name.
class GroupTextTest : public ControlTest {
 protected:
  static void SetUpTestSuite() {
    ControlTest::SetUpTestSuite();
    RegisterGroupAndTextControls();
  }
};

TEST_F(GroupTextTest, GetTextCopiesAtMostOneLessThanTheBufferAndAnswersTheWholeLength) {
  // The size counts the terminating null: 4 leaves room for "abc", 5 for the whole "abcd", and 1
  // for the terminator alone.
  static const struct {
    WPARAM size;
    const char* copied;  // null: the buffer is left as it was
  } kCases[] = {{0, nullptr}, {1, ""}, {4, "abc"}, {5, "abcd"}, {64, "abcd"}};
  for (const char* cls : {"Groupr", "Textr"}) {
    HWND c = Control(cls, "abcd", 0, 5);
    ASSERT_TRUE(c) << cls;
    for (const auto& k : kCases) {
      char buffer[64];
      // The filler shows whether the buffer was touched: with size 0 the first byte must still be
      // '#', not a terminator.
      std::memset(buffer, '#', sizeof buffer);
      // The answer is 4 for each size, even where less or nothing was copied, so it can't be used
      // as the number of characters in the buffer.
      EXPECT_EQ(SendMessage(c, WM_GETTEXT, k.size, reinterpret_cast<LPARAM>(buffer)), 4) << cls << k.size;
      if (k.copied) {
        EXPECT_STREQ(buffer, k.copied) << cls << " size " << k.size;
      } else {
        EXPECT_EQ(buffer[0], '#') << cls << " wrote into a buffer of no bytes";
      }
    }
    EXPECT_EQ(SendMessage(c, WM_GETTEXTLENGTH, 0, 0), 4);
  }
}

TEST_F(GroupTextTest, SetTextKeepsTheNewTextAndANullTextIsEmpty) {
  for (const char* cls : {"Groupr", "Textr"}) {
    HWND c = Control(cls, "old", 0, 6);
    const std::string longer(40, 'x');  // past the inline buffer
    EXPECT_EQ(SendMessage(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(longer.c_str())), 1);
    // 64 bytes hold the 40 characters and their terminator, so the comparison sees the text uncut.
    char buffer[64];
    GetWindowText(c, buffer, sizeof buffer);
    EXPECT_EQ(buffer, longer) << cls;
    // A null pointer is accepted as a text and answered with 1, like a real string; the length
    // afterwards is 0.
    EXPECT_EQ(SendMessage(c, WM_SETTEXT, 0, 0), 1);
    EXPECT_EQ(SendMessage(c, WM_GETTEXTLENGTH, 0, 0), 0) << cls;
  }
}

TEST_F(GroupTextTest, TheGroupFrameStaysDisabledAndTheLabelFollowsItsDialog) {
  HWND group = Control("Groupr", "Frame", 0, 7);
  HWND label = Control("Textr", "Label", 0, 8);
  EXPECT_FALSE(IsWindowEnabled(group));
  EXPECT_TRUE(IsWindowEnabled(label));
  // Enabling the group must have no lasting effect, while the label below takes both states.
  EnableWindow(group, TRUE);
  EXPECT_FALSE(IsWindowEnabled(group));
  EnableWindow(label, FALSE);
  EXPECT_FALSE(IsWindowEnabled(label));
  EnableWindow(label, TRUE);
  EXPECT_TRUE(IsWindowEnabled(label));
}

// In the low style bits 0x01 centres, 0x02 aligns right, 0x04 is red and 0x08 is bold. The
// disabled colour replaces red and the highlight, but a disabled bold label stays bold. High
// window style bits, as in 0x50000001, must not alter the look.
TEST(TextrLook, StyleAndStateChooseFontColourAndFormat) {
  const COLORREF text = PrefColor(89), disabled = PrefColor(71), highlight = PrefColor(316);
  const UINT base = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
  static const struct {
    DWORD style;
    bool enabled;
    bool bold;
    int colour;  // -1 red
    UINT extra;
  } kCases[] = {
      {0x00, true, false, 89, 0},
      {0x00, false, false, 71, 0},
      {0x04, true, false, -1, 0},
      {0x04, false, false, 71, 0},  // disabled red is the disabled colour
      {0x08, true, true, 316, 0},
      {0x0C, true, true, 316, 0},   // bold wins over red
      {0x08, false, true, 71, 0},
      {0x01, true, false, 89, DT_CENTER | DT_VCENTER},
      {0x02, true, false, 89, DT_RIGHT},
      {0x03, true, false, 89, DT_RIGHT},  // right wins over centred
      {0x50000001, true, false, 89, DT_CENTER | DT_VCENTER},
  };
  for (const auto& k : kCases) {
    const TextrLook look = TextrLookOf(k.style, k.enabled);
    // The table stores preference numbers, and this turns them into colours. Red is a fixed value
    // with red in the low byte: 255, 64, 64.
    const COLORREF want = k.colour == -1 ? 0x4040FF : k.colour == 89 ? text : k.colour == 71 ? disabled : highlight;
    EXPECT_EQ(look.bold, k.bold) << std::hex << k.style << " " << k.enabled;
    EXPECT_EQ(look.colour, want) << std::hex << k.style << " " << k.enabled;
    EXPECT_EQ(look.format, base | k.extra) << std::hex << k.style;
  }
}

// A white canvas that is the current graphics context while it lives.
class Canvas {
 public:
  // The context is pushed before GetDC, so that the device context obtained for no window draws on
  // this canvas. The white fill comes first, because Ink takes whatever is not white as drawn.
  Canvas(int width, int height) : width_(width), height_(height) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cr_ = cairo_create(surface_);
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    PushGraphicsContext(cr_);
    dc_ = GetDC(nullptr);
    SetTextColor(dc_, 0);
  }
  // Undone in the reverse order, so cr_ is no longer the current context when it is destroyed.
  ~Canvas() {
    ReleaseDC(nullptr, dc_);
    PopGraphicsContext();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  HDC dc() const { return dc_; }
  // The bounds of the pixels that are not white; empty when there are none.
  RECT Ink() {
    // Cairo may hold drawing back; the flush is required before the pixel data is read directly.
    cairo_surface_flush(surface_);
    // The rectangle starts inside out so that the first inked pixel sets all four sides. With no
    // ink, left stays at the width and right at 0, which is why callers test left < right.
    RECT r{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y) {
      // The stride is in bytes, so it is applied to the byte pointer before the cast to pixels.
      const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface_) +
                                                          y * cairo_image_surface_get_stride(surface_));
      for (int x = 0; x < width_; ++x) {
        // The alpha byte is masked off; only the colour decides whether a pixel is white.
        if ((row[x] & 0xFFFFFF) == 0xFFFFFF) continue;
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        // Right and bottom are exclusive: a single pixel at (5, 7) gives {5, 7, 6, 8}.
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
    }
    return r;
  }

 private:
  int width_, height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
  HDC dc_;
};

// Shared edges count as inside. The inside-out rectangle of a blank canvas passes as well, so a
// test that needs something drawn must check that separately.
bool Inside(const RECT& ink, const RECT& box) {
  return ink.left >= box.left && ink.top >= box.top && ink.right <= box.right && ink.bottom <= box.bottom;
}

TEST(BreakTextLines, WrapsAlignsAndStaysInsideItsRectangle) {
  // The box is 120 x 100 within a 200 x 150 canvas, which leaves a margin on each side where text
  // that spills out would show as ink.
  const RECT box{20, 10, 140, 110};
  const char* kLong = "several words that cannot fit on one line of this label";
  int oneLine;
  {
    Canvas c(200, 150);
    BreakTextLines(c.dc(), "word", &box, 0);
    const RECT ink = c.Ink();
    ASSERT_LT(ink.left, ink.right) << "nothing drawn";
    // The ink height of one word is the yardstick for telling one line from several in the cases
    // below.
    oneLine = ink.bottom - ink.top;
    EXPECT_LT(ink.left, box.left + 4);
    EXPECT_LT(ink.top, box.top + 8);
  }
  // A carriage return breaks the line even without DT_WORDBREAK, as "two\rlines" shows with format
  // 0. The long text without that flag stays on one line and reaches both sides.
  static const struct {
    const char* text;
    UINT format;
    bool nearLeft, nearRight, nearTop, tall;
  } kCases[] = {
      {kLong, DT_WORDBREAK, true, false, true, true},
      {"two\rlines", 0, true, false, true, true},
      {"word", DT_WORDBREAK | DT_RIGHT, false, true, true, false},
      {"word", DT_RIGHT, false, true, true, false},
      {"word", DT_WORDBREAK | DT_CENTER | DT_VCENTER, false, false, false, false},
      {kLong, 0, true, true, true, false},  // unwrapped: clipped at the edge
  };
  for (const auto& k : kCases) {
    Canvas c(200, 150);
    BreakTextLines(c.dc(), k.text, &box, k.format);
    const RECT ink = c.Ink();
    const std::string what = std::string(k.text) + " format " + std::to_string(k.format);
    ASSERT_LT(ink.left, ink.right) << what;
    EXPECT_TRUE(Inside(ink, box)) << what;
    // Near means ink within 4 pixels of a side or 8 of the top: left of 24, right of 136, above
    // 18. The top gets more room because letters start below the top of their line.
    EXPECT_EQ(ink.left < box.left + 4, k.nearLeft) << what;
    EXPECT_EQ(ink.right > box.right - 4, k.nearRight) << what;
    EXPECT_EQ(ink.top < box.top + 8, k.nearTop) << what;
    // Tall means more than one and a half single lines: with oneLine at 10, ink of 16 rows or
    // more.
    EXPECT_EQ(ink.bottom - ink.top > oneLine * 3 / 2, k.tall) << what;
  }
}

// A label too narrow for its caption on one line shows every line of it:
// the font shrinks until the broken lines fit the label's height, and a
// caption that fits keeps the full UI font (a script dialog's row label is
// 180 x 24, right-aligned).
TEST(TextrFont, WrappedCaptionsFitTheLabelsHeight) {
  // The private folder is set up before the store is created, so the test does not start from the
  // user's own preferences.
  UsePrivateUserFolder();
  if (!TheWFPStore) WFPStore::Create();  // fonts of other sizes come from the preferences
  const TextrLook look = TextrLookOf(kTextrRight, true);
  static const struct {
    const char* text;
    int width, height;
    bool shrinks;
  } kCases[] = {
      {"Quads instead of triangle pairs", 180, 24, true},
      {"Pyramid size (0: from the world size)", 180, 24, true},
      {"Scaling", 180, 24, false},
      {"Two short\rlines", 180, 60, false},
  };
  for (const auto& k : kCases) {
    Canvas c(300, 100);
    const RECT box{10, 10, 10 + k.width, 10 + k.height};
    HFONT font = TextrFont(c.dc(), look, k.text, box);
    // An empty text never needs shrinking, so its font is the full one. Comparing handles relies
    // on TextrFont giving the same handle for the same font.
    EXPECT_EQ(font == TextrFont(c.dc(), look, "", box), !k.shrinks) << k.text;
    HGDIOBJ old = SelectObject(c.dc(), font);
    // The height starts at 0 because DT_CALCRECT measures without drawing: it returns the height
    // of the broken lines and puts their width into the rectangle.
    RECT lines{0, 0, k.width, 0};
    EXPECT_LE(BreakTextLines(c.dc(), k.text, &lines, look.format | DT_CALCRECT), k.height) << k.text;
    EXPECT_LT(lines.right, k.width) << k.text;
    BreakTextLines(c.dc(), k.text, &box, look.format);
    EXPECT_TRUE(Inside(c.Ink(), box)) << k.text;
    // The earlier font goes back into the device context before the canvas releases it.
    SelectObject(c.dc(), old);
  }
}

// Every row label of the shipped exporters' settings dialogs reads at the
// full UI font in its 180 x 24 label: none is drawn small to fit.
TEST(TextrFont, TheShippedExportersRowLabelsKeepTheFullFont) {
  UsePrivateUserFolder();
  if (!TheWFPStore) WFPStore::Create();
  const TextrLook look = TextrLookOf(kTextrRight, true);
  // Capture 2 is the caption: d.Float("rate", "Frame rate" yields Frame rate. The raw string needs
  // its own delimiter because the pattern itself contains a parenthesis followed by a quote, which
  // would end a plain one.
  const std::regex row(R"re(\bd\.(Choice|Check|Float|Int|String|Path)\("[^"]*", "([^"]*)")re");
  int labels = 0;
  for (const char* script : {"alembic.tms", "filmbox.tms", "camerapath.tms"}) {
    std::ifstream in(std::string(QM_SHIPPED_DIR) + "/" + script);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // can't be opened reads as empty text, which the next line catches.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty()) << script;
    for (std::sregex_iterator m(text.begin(), text.end(), row), end; m != end; ++m) {
      const std::string caption = (*m)[2];
      Canvas c(300, 100);
      // 190 - 10 by 34 - 10 is the 180 x 24 label.
      const RECT box{10, 10, 190, 34};
      EXPECT_EQ(TextrFont(c.dc(), look, caption.c_str(), box), TextrFont(c.dc(), look, "", box))
          << script << ": " << caption;
      ++labels;
    }
  }
  // If the pattern matched nothing the loops would pass without a single comparison; this floor on
  // the count prevents that.
  EXPECT_GE(labels, 20) << "the dialogs' rows were read";
}

}  // namespace
