// Cursors: the standard ids, SetCursor's rules and cursors from bitmaps.
#include "platform/cursor.h"

#include <gtk/gtk.h>

#include <vector>

#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/macwindow.h"
#include "platform/tests/wintest.h"

namespace {

// Checks the cursor calls from two sides: the handle they keep as current, and the GdkCursor that
// GDK has on a real window. Shown supplies such a window, Make a cursor built from a bitmap, and
// Object the native cursor behind a handle, so a test can compare it with what Displayed reads
// back. The current cursor belongs to no window, so a test first sets one it knows before it
// relies on the previous handle SetCursor answers.
class Cursors : public WindowTest {
protected:
  // The cursor the server has for the window now.
  static GdkCursor* Displayed(HWND top) {
    // The GDK window exists only once the widget is realised. Null can therefore mean no window
    // yet or no cursor set on it, and a cursor that does come back is borrowed, so callers must
    // not unref it.
    GdkWindow* gw = gtk_widget_get_window(top->nsWindow);
    return gw ? gdk_window_get_cursor(gw) : nullptr;
  }
  HWND Shown() {
    HWND top = Top(10, 10, 100, 80, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    EXPECT_NE(gtk_widget_get_window(top->nsWindow), nullptr);
    return top;
  }
  // The cast is unchecked, so pass only handles of real cursors: not the wait value, which is a
  // bare number, nor the event handle used below.
  static MacCursor* Object(HCURSOR c) { return static_cast<MacCursor*>(HandleObject(c)); }
  // A cursor from a w x h RGBA bitmap, with or without its double-size twin.
  static HCURSOR Make(int w, int h, DWORD hotX, DWORD hotY, bool twice) {
    HBITMAP bm = CreateBitmap(w, h, 1, 32, nullptr);
    // The twin is 2w x 2h pixels of 4 bytes, hence 16 * w * h: 4096 bytes for a 16 x 16 cursor.
    std::vector<uint8_t> big(static_cast<size_t>(16) * w * h, 0xFF);
    ICONINFO info{FALSE, hotX, hotY, nullptr, bm};
    HCURSOR c = CreateIconIndirect(&info, twice ? big.data() : nullptr);
    // The cursor has to outlive its bitmap, as the tests show it after this.
    DeleteObject(bm);
    return c;
  }
};

TEST_F(Cursors, StandardIds) {
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(LoadCursor(reinterpret_cast<HINSTANCE>(1), IDC_ARROW), arrow) << "one shared arrow";
  ASSERT_NE(Object(arrow), nullptr);
  EXPECT_EQ(Object(arrow)->GetKind(), 7);
  EXPECT_EQ(Object(arrow)->resourceId, 32512);
  EXPECT_NE(Object(arrow)->nsCursor, nullptr);
  // The wait cursor's handle is the id itself, not a pointer to an object.
  EXPECT_EQ(reinterpret_cast<intptr_t>(LoadCursor(nullptr, IDC_WAIT)), 32514);
  EXPECT_EQ(LoadCursor(nullptr, nullptr), nullptr);
  EXPECT_EQ(LoadCursor(nullptr, reinterpret_cast<LPCSTR>(32513)), nullptr);  // I-beam: not had
  EXPECT_EQ(LoadCursor(nullptr, reinterpret_cast<LPCSTR>(32515)), nullptr);
}

TEST_F(Cursors, SetCursorAnswersThePreviousAndShowsTheNew) {
  HWND top = Shown();
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  HCURSOR own = Make(4, 4, 1, 2, false);
  SetCursor(arrow);
  EXPECT_EQ(Displayed(top), Object(arrow)->nsCursor);
  EXPECT_EQ(SetCursor(own), arrow);
  EXPECT_EQ(GetCurrentCursor(), own);
  EXPECT_EQ(Displayed(top), Object(own)->nsCursor);
  EXPECT_EQ(SetCursor(arrow), own);
  EXPECT_EQ(Displayed(top), Object(arrow)->nsCursor);
}

TEST_F(Cursors, TheCurrentHandleAgainLeavesTheDisplayAlone) {
  HWND top = Shown();
  HCURSOR own = Make(4, 4, 0, 0, false);
  SetCursor(own);
  GdkCursor* other = gdk_cursor_new_from_name(gdk_display_get_default(), "crosshair");
  ASSERT_NE(other, nullptr);
  // Set behind SetCursor's back, so a repeated SetCursor(own) that touched the display would
  // replace the crosshair and be noticed.
  gdk_window_set_cursor(gtk_widget_get_window(top->nsWindow), other);
  EXPECT_EQ(SetCursor(own), own);
  EXPECT_EQ(Displayed(top), other);
  g_object_unref(other);
}

TEST_F(Cursors, NullAndOtherKindsBecomeCurrentButShowNothingNew) {
  HWND top = Shown();
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  SetCursor(arrow);
  EXPECT_EQ(SetCursor(nullptr), arrow);
  EXPECT_EQ(GetCurrentCursor(), nullptr);
  EXPECT_EQ(Displayed(top), Object(arrow)->nsCursor) << "null keeps the displayed cursor";
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // Answers null because the null set just before counts as the previous cursor.
  EXPECT_EQ(SetCursor(static_cast<HCURSOR>(event)), nullptr);
  EXPECT_EQ(GetCurrentCursor(), event);
  EXPECT_EQ(Displayed(top), Object(arrow)->nsCursor);
  // Takes the event out of the current slot before its handle is closed.
  SetCursor(nullptr);
  CloseHandle(event);
}

TEST_F(Cursors, TheWaitValueShowsTheWatchUntilTheArrowComesBack) {
  HWND top = Shown();
  SetCursor(Make(4, 4, 0, 0, false));
  HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  SetCursor(wait);
  EXPECT_EQ(GetCurrentCursor(), wait);
  GdkCursor* watch = gdk_cursor_new_from_name(gdk_display_get_default(), "watch");
  ASSERT_NE(Displayed(top), nullptr);
  // A cursor theme may have no "watch"; then only the check that some cursor is set applies.
  if (watch) {
    EXPECT_NE(Displayed(top), Object(LoadCursor(nullptr, IDC_ARROW))->nsCursor) << "the busy cursor shows";
    g_object_unref(watch);
  }
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  EXPECT_EQ(Displayed(top), Object(LoadCursor(nullptr, IDC_ARROW))->nsCursor);
}

TEST_F(Cursors, HiddenCursorIsBlankUntilShownAgain) {
  HWND top = Shown();
  HCURSOR own = Make(4, 4, 0, 0, false);
  SetCursor(own);
  EXPECT_EQ(ShowCursor(FALSE), 1);
  ASSERT_NE(Displayed(top), nullptr);
  EXPECT_EQ(gdk_cursor_get_cursor_type(Displayed(top)), GDK_BLANK_CURSOR);
  // Hiding and showing both answer 1, so the result is not a running count, which would differ
  // between the two calls.
  EXPECT_EQ(ShowCursor(TRUE), 1);
  EXPECT_EQ(Displayed(top), Object(own)->nsCursor);
  HWND later = Shown();
  EXPECT_EQ(Displayed(later), Object(own)->nsCursor) << "a new window gets the displayed cursor";
}

TEST_F(Cursors, FromBitmaps) {
  HCURSOR single = Make(16, 16, 3, 5, false);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(Object(single)->GetKind(), 7);
  EXPECT_EQ(Object(single)->resourceId, 0);
  EXPECT_EQ(Object(single)->hotX, 3);
  EXPECT_EQ(Object(single)->hotY, 5);
  EXPECT_NE(Object(single)->nsCursor, nullptr);
  // The hot spot is given in the twin's 32 x 32 pixels, so 16 becomes 8; without a twin, 3 and 5
  // stay as they are.
  HCURSOR twice = Make(16, 16, 16, 16, true);
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(Object(twice)->hotX, 8) << "the double-size hot spot is in pixels";
  EXPECT_EQ(Object(twice)->hotY, 8);
  // Making another cursor between these two would break this link.
  EXPECT_EQ(static_cast<MacHandle*>(twice)->next, single) << "newest first";

  EXPECT_EQ(CreateIconIndirect(nullptr, nullptr), nullptr);
  ICONINFO noColour{FALSE, 0, 0, nullptr, nullptr};
  EXPECT_EQ(CreateIconIndirect(&noColour, nullptr), nullptr);
}

TEST_F(Cursors, PositionRoundTrip) {
  ASSERT_TRUE(SetCursorPos(123, 45));
  POINT pt{0, 0};
  // The pointer's move may arrive late, so the position is polled; pt starts at 0, 0 and cannot
  // match beforehand.
  ASSERT_TRUE(RunUntil([&] { return GetCursorPos(&pt) && pt.x == 123 && pt.y == 45; }));
  EXPECT_FALSE(GetCursorPos(nullptr));
}

}  // namespace
