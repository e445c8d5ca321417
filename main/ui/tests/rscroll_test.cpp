// The in-client scroll bar: thumb geometry (never a division by zero),
// drags, paging, centring, the lost capture and the round end caps.
#include "ui/rscroll.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/base/folders.h"
#include "platform/dc.h"
#include "platform/gdi.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "testing/testutil.h"

namespace {

class FakeList : public RScroll {
 public:
  int ScrollPosition() override { return pos; }
  int VisibleHeight() override { return page; }
  int RebuildContentHeight() override { return total; }
  int ContentHeight() override { return total; }
  int ScrollStep() override { return line; }
  RECT StripRect() override { return track; }
  // Stores the value as it comes, without clamping, so a position out of range computed by RScroll
  // shows up in the test.
  void SetScrollPosition(int p) override { pos = p; }
  void RedrawNow() override {}
  int pos = 0, page = 100, total = 10000, line = 16;
  // Right and bottom are exclusive: this track covers the rows 0 to 99.
  RECT track{0, 0, 12, 100};
};

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

class RScrollTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The store is global and outlives a single test, so it is created only if there is none yet.
    // strdup gives UserFolder a copy that does not depend on the string it came from.
    if (!TheWFPStore) {
      UserFolder = strdup(TestFolder().c_str());
      WFPStore::Create();
    }
    window = CreateWindowEx(0, "QmTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 300, nullptr, nullptr, nullptr,
                            nullptr);
  }
  void TearDown() override {
    // The check lets a test destroy the window itself.
    if (IsWindow(window)) DestroyWindow(window);
    WindowTest::TearDown();
  }
  HWND window = nullptr;
};

TEST_F(RScrollTest, ThumbGeometryNeverDividesByZero) {
  struct Case {
    const char* what;
    int trackHeight, total, page, pos;
    bool shown;
    // Both rows belong to the thumb: 0 to 19 is 20 pixels.
    int top, bottom;
    // Scroll positions per pixel. The proportional row fits (total - 1) / trackHeight = 1.99, with
    // the last visible position 99 / 1.99 = 49.7 giving the bottom 50. At the minimum size it is
    // (total - page) / (trackHeight - 20) = 9900 / 80, and 0 where the thumb has no room to
    // travel.
    double ratio;
  } const kCases[] = {
      {"proportional", 100, 200, 100, 0, true, 0, 50, 199.0 / 100},
      {"at least 20 pixels", 100, 10000, 100, 0, true, 0, 19, 9900.0 / 80},
      {"the short thumb at the end", 100, 10000, 100, 9900, true, 80, 99, 9900.0 / 80},
      {"content that fits", 100, 100, 100, 0, false, 0, 0, 0},
      {"more page than content", 100, 50, 100, 0, false, 0, 0, 0},
      {"a total of one pixel", 100, 1, 0, 0, false, 0, 0, 0},
      {"a track without height", 0, 10000, 100, 0, false, 0, 0, 0},
      {"a track no longer than the thumb", 20, 10000, 100, 50, true, 0, 19, 0},
      {"a track shorter than the thumb", 7, 10000, 100, 50, true, 0, 6, 0},
  };
  for (const Case& c : kCases) {
    FakeList list;
    list.track = {0, 0, 12, c.trackHeight};
    list.total = c.total;
    list.page = c.page;
    list.pos = c.pos;
    RScroll::Thumb t;
    ASSERT_EQ(list.ThumbFor(c.total, &t), c.shown) << c.what;
    // Without a thumb there is no geometry to compare and no row to press on.
    if (!c.shown) continue;
    EXPECT_EQ(t.top, c.top) << c.what;
    EXPECT_EQ(t.bottom, c.bottom) << c.what;
    EXPECT_DOUBLE_EQ(t.ratio, c.ratio) << c.what;
    // Nothing a click or a drag does moves outside the range.
    list.HandleMouse(window, WM_LBUTTONDOWN, 0, At(5, t.top));
    // 500 pixels lie beyond the end of every track in the table, so the drag has to be clamped.
    // With a ratio of 0 it must also cope with a thumb that cannot move.
    list.HandleMessage(window, WM_MOUSEMOVE, 0, At(5, t.top + 500));
    list.HandleMouse(window, WM_LBUTTONUP, 0, At(5, t.top + 500));
    EXPECT_GE(list.pos, 0) << c.what;
    EXPECT_LE(list.pos, list.MaxPosition()) << c.what;
  }
}

TEST_F(RScrollTest, DraggingTheShortThumbAcrossTheTrackCoversTheWholeRange) {
  FakeList list;
  // Row 10 is inside the thumb, which covers 0 to 19, so the press starts a drag instead of
  // paging.
  EXPECT_EQ(list.HandleMouse(window, WM_LBUTTONDOWN, 0, At(5, 10)), 1);
  EXPECT_EQ(list.dragging, 1);
  list.HandleMessage(window, WM_MOUSEMOVE, 0, At(5, 90));
  // 80 pixels x 123.75 = 9900, which is 10000 - 100, the last position.
  EXPECT_EQ(list.pos, 9900);
  list.HandleMouse(window, WM_LBUTTONUP, 0, At(5, 90));
  EXPECT_EQ(list.dragging, 0);
  EXPECT_EQ(list.pos, 9900);
}

TEST_F(RScrollTest, ClicksPageKeepingOneLineAndADoubleClickCentres) {
  // A page step is 100 - 16 = 84: 0 becomes 84, 9890 becomes 9806, and 50 - 84 = -34 is held at 0.
  // The half thumb of the double click is 9.5, not a whole 9: 40.5 x 123.75 = 5011.9 rounds to
  // 5012, where 41 would give 5074.
  struct Case {
    int total, from;
    UINT msg;
    int y, to;
  } const kCases[] = {{10000, 0, WM_LBUTTONDOWN, 60, 84},  // below the thumb: a page less a line
                      {300, 50, WM_LBUTTONDOWN, 5, 0},      // above (17 to 50): clamped at the top
                      {10000, 9890, WM_LBUTTONDOWN, 5, 9806},
                      {10000, 0, WM_LBUTTONDBLCLK, 50, 5012}};  // centred: (50 - 19 / 2) x 9900 / 80
  for (const Case& c : kCases) {
    FakeList list;
    list.total = c.total;
    list.pos = c.from;
    EXPECT_EQ(list.HandleMouse(window, c.msg, 0, At(5, c.y)), 1);
    EXPECT_EQ(list.pos, c.to) << c.from << " " << c.y;
    // None of these clicks lands on the thumb, so none may leave a drag running.
    EXPECT_EQ(list.dragging, 0);
  }
}

TEST_F(RScrollTest, ContentThatFitsDrawsNothingAndTakesNoClick) {
  FakeList list;
  list.total = 80;
  // The 0 says the click was not taken, unlike the 1 the other tests expect.
  EXPECT_EQ(list.HandleMouse(window, WM_LBUTTONDOWN, 0, At(5, 10)), 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 12, 100);
  HGDIOBJ old = SelectObject(dc, bitmap);
  uint8_t* pixels = BitmapPixels(static_cast<MacBitmap*>(bitmap));
  // Starts from zeroed pixels, four bytes each, so a byte that is no longer zero was written by
  // Paint.
  std::memset(pixels, 0, 12 * 100 * 4);
  list.Paint(dc);
  for (int i = 0; i < 12 * 100 * 4; ++i) ASSERT_EQ(pixels[i], 0) << i;
  // The bitmap has to be out of the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(RScrollTest, ALostCaptureEndsTheDragWhereItBegan) {
  FakeList list;
  list.pos = 1000;
  RScroll::Thumb t;
  // The thumb's place is asked for so that the press lands on it; a press beside it would page.
  ASSERT_TRUE(list.ThumbFor(list.total, &t));
  list.HandleMouse(window, WM_LBUTTONDOWN, 0, At(5, t.top + 2));
  list.HandleMessage(window, WM_MOUSEMOVE, 0, At(5, t.top + 40));
  // The 38 pixels moved are worth about 4700 positions. This makes sure there is something to take
  // back before the capture is lost.
  EXPECT_GT(list.pos, 1000);
  EXPECT_EQ(list.HandleMouse(window, WM_CAPTURECHANGED, 0, 0), 1);
  EXPECT_EQ(list.dragging, 0);
  // A release keeps the dragged position; a lost capture returns to the one held at the press.
  EXPECT_EQ(list.pos, 1000);
}

// Red track, green thumb; a 12-pixel track.
class RScrollPaintTest : public RScrollTest {
 protected:
  void SetUp() override {
    // Comes first, as it creates the preference store used below.
    RScrollTest::SetUp();
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    // A COLORREF has red in its low byte, so 0x0000FF is red.
    TheWFPrefs->SetColor(0x0000FF, PREF_COLOR, 368);
    TheWFPrefs->SetColor(0x00FF00, PREF_COLOR, 268);
    TheWFPStore->Accept("Test colours");
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, 12, 200);
    old = SelectObject(dc, bitmap);
  }
  void TearDown() override {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    RScrollTest::TearDown();
  }
  void Round(int on) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(on, 455);
    TheWFPStore->Accept("Test round");
  }
  // 'g' thumb, 'r' track, '.' anything else (an edge, untouched).
  char Pixel(int x, int y) {
    // The rows are stored bottom up, hence 199 - y for this bitmap of 12 by 200 pixels. Pixel (0,
    // 101) is in stored row 98, at byte 98 x 12 x 4 = 4704. There is no range check.
    const uint8_t* p = BitmapPixels(static_cast<MacBitmap*>(bitmap)) + ((199 - y) * 12 + x) * 4;
    if (p[1] > 200 && p[0] < 60) return 'g';
    if (p[0] > 200 && p[1] < 60) return 'r';
    return '.';
  }
  // Both ends are included, so 95 to 99 gives five letters.
  std::string Column(int x, int from, int to) {
    std::string s;
    for (int y = from; y <= to; ++y) s += Pixel(x, y);
    return s;
  }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

TEST_F(RScrollPaintTest, RoundCapsEndTheBandWithDiscs) {
  FakeList list;
  list.track = {0, 0, 12, 200};
  list.total = 201;  // one position per pixel
  list.page = 31;
  list.pos = 100;    // the thumb spans 100 to 130
  Round(1);
  list.Paint(dc);
  EXPECT_EQ(list.thumb.top, 100);
  EXPECT_EQ(list.thumb.bottom, 130);
  // Down the middle: track, the discs from 100 to 130, track.
  EXPECT_EQ(Column(6, 95, 99), "rrrrr");
  // Leaves out the outermost rows of the discs, where smoothed edges may read as '.'.
  EXPECT_EQ(Column(6, 102, 127), std::string(26, 'g'));
  EXPECT_EQ(Column(6, 131, 135), "rrrrr");
  // The band from 106 to 124 is full width; the discs' ends are round.
  EXPECT_EQ(Column(0, 106, 123), std::string(18, 'g'));
  // The upper disc has radius 6 about row 106. At row 101 it reaches only from about x = 2 to 10,
  // so the track shows in the corner; row 128 mirrors this at the lower end.
  EXPECT_EQ(Pixel(0, 101), 'r');
  EXPECT_EQ(Pixel(11, 128), 'r');

  // Square ends without the preference.
  Round(0);
  // Painted over the first picture: the red corners must turn green, which also shows that a
  // changed preference takes effect at the next paint.
  list.Paint(dc);
  EXPECT_EQ(Pixel(0, 101), 'g');
  EXPECT_EQ(Pixel(11, 128), 'g');
}

TEST_F(RScrollPaintTest, AShortThumbIsOneDisc) {
  FakeList list;
  // The track is 10 rows high, less than the 20-pixel minimum thumb and less than the 12-pixel
  // disc, so the disc sticks out past the track.
  list.track = {0, 100, 12, 110};  // the thumb fills the track: 100 to 109
  Round(1);
  list.Paint(dc);
  // One disc centred on 104: 98 to 110.
  EXPECT_EQ(Column(6, 100, 108), std::string(9, 'g'));
  EXPECT_EQ(Pixel(6, 96), '.');
  // Outside the disc's curve and above the track, so neither colour may appear here.
  EXPECT_EQ(Pixel(0, 99), '.');
  EXPECT_EQ(Pixel(0, 104), 'g');
}

}  // namespace
