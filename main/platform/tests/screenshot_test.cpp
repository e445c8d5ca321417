// A top-level window with child windows that paint with GDI, read back
// from the X server's screen after the paint.
#include <gtk/gtk.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/tests/shot.h"
#include "platform/tests/wintest.h"
#include "platform/tests/xinput.h"
#include "platform/text.h"

namespace {

constexpr Rgb kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255},
    kYellow{255, 255, 0};

// Which window paints what; every window fills its whole client area first.
struct Look {
  HWND hwnd;
  COLORREF fill;
  bool line;  // a blue 3-pixel horizontal line across the middle row
  const char* text;  // black, centred both ways
};

std::vector<Look>& Looks() {
  static std::vector<Look> looks;
  return looks;
}

bool PaintLook(HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
  if (msg != WM_PAINT) return false;
  auto it = std::find_if(Looks().begin(), Looks().end(), [hwnd](const Look& l) { return l.hwnd == hwnd; });
  if (it == Looks().end()) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH brush = CreateSolidBrush(it->fill);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  if (it->line) {
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, 0, client.bottom / 2, nullptr);
    LineTo(dc, client.right - 1, client.bottom / 2);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  if (it->text) {
    SetTextColor(dc, RGB(0, 0, 0));
    DrawText(dc, it->text, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  EndPaint(hwnd, &ps);
  *result = 0;
  return true;
}

class Screenshot : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    Looks().clear();
    Override() = PaintLook;
  }
};

TEST_F(Screenshot, ChildWindowsShowWhatTheyPainted) {
  HWND top = Top(40, 40, 340, 260, WS_OVERLAPPEDWINDOW, "shot");
  RECT client;
  GetClientRect(top, &client);
  ASSERT_GE(client.right, 300);
  ASSERT_GE(client.bottom, 200);
  HWND red = Child(top, 10, 10, 100, 80);
  HWND inner = Child(red, 60, 50, 30, 20);  // a child of a child
  HWND green = Child(top, 130, 10, 150, 80);
  HWND hidden = Child(top, 10, 110, 100, 80, WS_CHILD);  // never shown
  Looks() = {{top, RGB(255, 255, 255), false, nullptr},
             {red, RGB(255, 0, 0), true, nullptr},
             {inner, RGB(255, 255, 0), false, nullptr},
             {green, RGB(0, 255, 0), false, "MMMM"},
             {hidden, RGB(0, 0, 255), false, nullptr}};
  ShowWindow(top, SW_SHOW);
  UpdateWindow(top);

  // The server shows the picture once the top-level window is mapped and
  // its frame has been drawn; wait for the last of the children to appear.
  ASSERT_TRUE(RunUntil([&] {
    Shot s(top, 300, 200);
    return s.Valid() && s.At(75, 65) == kYellow && s.At(135, 15) == kGreen && s.At(290, 190) == kWhite;
  }));
  Pump(20);
  Shot s(top, 300, 200);
  ASSERT_TRUE(s.Valid());

  // The top-level window's own background, also where the hidden child is.
  EXPECT_EQ(s.At(2, 2), kWhite);
  EXPECT_EQ(s.At(60, 150), kWhite);
  EXPECT_EQ(s.At(120, 50), kWhite);  // between the two children
  // The red child: its edges are where it was placed.
  EXPECT_EQ(s.At(10, 10), kRed);
  EXPECT_EQ(s.At(109, 89), kRed);
  EXPECT_EQ(s.At(9, 10), kWhite);
  EXPECT_EQ(s.At(110, 89), kWhite);
  EXPECT_EQ(s.At(109, 90), kWhite);
  // Its line across the middle row (client y 40), over the whole width.
  EXPECT_EQ(s.At(10, 50), kBlue);
  EXPECT_EQ(s.At(40, 50), kBlue);
  EXPECT_EQ(s.At(109, 50), kBlue);
  EXPECT_EQ(s.At(40, 47), kRed);
  EXPECT_EQ(s.At(40, 53), kRed);
  // The grandchild sits at (60, 50) in the red child, above its parent.
  EXPECT_EQ(s.At(70, 60), kYellow);
  EXPECT_EQ(s.At(99, 79), kYellow);
  EXPECT_EQ(s.At(100, 80), kRed);
  EXPECT_EQ(s.At(69, 60), kRed);

  // The green child's text: dark pixels only in a band around its centre.
  int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
  for (int y = 10; y < 90; ++y) {
    for (int x = 130; x < 280; ++x) {
      if (!s.Dark(x, y)) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  ASSERT_GE(maxX, 0) << "no text drawn";
  EXPECT_NEAR((minX + maxX) / 2.0, 205, 4);
  EXPECT_NEAR((minY + maxY) / 2.0, 50, 6);
  EXPECT_GT(maxX - minX, 20) << "four letters";
  EXPECT_EQ(s.At(131, 11), kGreen);
  EXPECT_EQ(s.At(278, 88), kGreen);
}

TEST_F(Screenshot, ARepaintShowsTheNewContents) {
  HWND top = Top(40, 40, 200, 150, WS_OVERLAPPEDWINDOW | WS_VISIBLE, "repaint");
  HWND child = Child(top, 20, 20, 60, 40);
  Looks() = {{top, RGB(255, 255, 255), false, nullptr}, {child, RGB(255, 0, 0), false, nullptr}};
  UpdateWindow(top);
  ASSERT_TRUE(RunUntil([&] {
    Shot s(top, 100, 100);
    return s.Valid() && s.At(30, 30) == kRed;
  }));
  Looks()[1].fill = RGB(0, 0, 255);
  InvalidateRect(child, nullptr, TRUE);
  ASSERT_TRUE(RunUntil([&] {
    Shot s(top, 100, 100);
    return s.Valid() && s.At(30, 30) == kBlue;
  }));
  Shot s(top, 100, 100);
  EXPECT_EQ(s.At(79, 59), kBlue);
  EXPECT_EQ(s.At(80, 60), kWhite);
  // Moving the child uncovers the old place, which the parent repaints.
  MoveWindow(child, 40, 40, 60, 40, TRUE);
  ASSERT_TRUE(RunUntil([&] {
    Shot m(top, 120, 100);
    return m.Valid() && m.At(25, 25) == kWhite && m.At(95, 75) == kBlue;
  }));
}

// Edit fields answer WM_CTLCOLOREDIT with these colours; other windows
// paint their looks.
void ColourEditFields(COLORREF text, COLORREF back, HBRUSH brush) {
  Override() = [=](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg != WM_CTLCOLOREDIT) return PaintLook(hwnd, msg, wParam, lParam, result);
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    *result = reinterpret_cast<LRESULT>(brush);
    return true;
  };
}

// An edit field in its parent's colours (WM_CTLCOLOREDIT) keeps them, and
// text selected by real input (a click, then Ctrl-A) shows its highlight.
TEST_F(Screenshot, SelectedTextInAColouredEditFieldShowsTheHighlight) {
  constexpr COLORREF kText = RGB(230, 230, 230), kBack = RGB(50, 50, 50);
  HBRUSH brush = CreateSolidBrush(kBack);
  ColourEditFields(kText, kBack, brush);
  HWND top = Top(40, 40, 300, 120, WS_OVERLAPPEDWINDOW, "edit colours");
  Looks() = {{top, RGB(255, 255, 255), false, nullptr}};
  constexpr int kW = 200, kH = 30;
  HWND edit = Make(CreateWindowEx(0, "EDIT", "WWWWWWWWWW", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10,
                                  10, kW, kH, top, reinterpret_cast<HMENU>(5), nullptr, nullptr));
  ASSERT_NE(edit, nullptr);
  ShowWindow(top, SW_SHOW);
  UpdateWindow(top);
  const Rgb back{GetRValue(kBack), GetGValue(kBack), GetBValue(kBack)};
  ASSERT_TRUE(RunUntil([&] {
    Shot s(edit, kW, kH);
    return s.Valid() && s.At(kW - 5, kH / 2) == back;
  })) << "the field's background";
  {
    Shot s(edit, kW, kH);
    EXPECT_EQ(ColouredPixels(s, kW, kH), 0) << "nothing selected yet";
  }

  POINT centre{kW / 2, kH / 2};
  ClientToScreen(edit, &centre);
  ASSERT_TRUE(FakeClickAt(centre.x, centre.y)) << "no XTest";
  ASSERT_TRUE(RunUntil([&] { return GetFocus() == edit; }));
  ASSERT_TRUE(FakeKey(top, GDK_KEY_a, true));
  ASSERT_TRUE(RunUntil([&] {
    int32_t start = -1, end = -1;
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return start == 0 && end == 10;
  })) << "Ctrl-A selects the text";
  EXPECT_TRUE(RunUntil([&] {
    Shot s(edit, kW, kH);
    return s.Valid() && ColouredPixels(s, kW, kH) > 400;
  })) << "the selection shows";
  Shot s(edit, kW, kH);
  EXPECT_EQ(s.At(kW - 5, kH / 2), back) << "the background outside the text stays";
  Override() = nullptr;
  DestroyWindow(edit);
  DeleteObject(brush);
}

// A field in its parent's colours shows its border when its style asks for
// one (a dialog's search field on the dialog's own background), and only
// then.
TEST_F(Screenshot, AColouredEditFieldDrawsItsBorderInTheTextColour) {
  constexpr COLORREF kText = RGB(230, 230, 230), kBack = RGB(50, 50, 50);
  HBRUSH brush = CreateSolidBrush(kBack);
  ColourEditFields(kText, kBack, brush);
  const Rgb back{GetRValue(kBack), GetGValue(kBack), GetBValue(kBack)};
  const Rgb ink{GetRValue(kText), GetGValue(kText), GetBValue(kText)};
  const struct {
    DWORD style;
    bool framed;
  } cases[] = {{0, false}, {WS_BORDER, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.framed ? "WS_BORDER" : "no border");
    HWND top = Top(40, 40, 300, 120, WS_OVERLAPPEDWINDOW, "edit border");
    Looks() = {{top, RGB(255, 255, 255), false, nullptr}};
    constexpr int kW = 200, kH = 30;
    HWND edit = Make(CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | c.style, 10, 10, kW, kH, top,
                                    reinterpret_cast<HMENU>(5), nullptr, nullptr));
    ASSERT_NE(edit, nullptr);
    ShowWindow(top, SW_SHOW);
    UpdateWindow(top);
    ASSERT_TRUE(RunUntil([&] {
      Shot s(edit, kW, kH);
      return s.Valid() && s.At(kW / 2, kH / 2) == back;
    })) << "the field's background";
    Shot s(edit, kW, kH);
    EXPECT_EQ(s.At(0, kH / 2) == ink, c.framed) << "the left edge";
    EXPECT_EQ(s.At(kW / 2, 0) == ink, c.framed) << "the top edge";
    DestroyWindow(edit);
    DestroyWindow(top);
  }
  Override() = nullptr;
  DeleteObject(brush);
}

}  // namespace
