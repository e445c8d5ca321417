// Painting the Constrained Points View: rows, the header with the RMS of
// the misses, and the scroll bar.
#include <cstdio>
#include <vector>

#include "platform/dc.h"
#include "core/base/localefree.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/text.h"
#include "platform/window.h"
#include "ui/prefcolors.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/offscreen.h"
#include "scene/qili.h"
#include "tools/axisctl.h"
#include "tools/axisctl_pvt.h"
#include "tools/axisrows.h"

namespace {

// Redraws the whole client area on a Paint call, in layers whose order matters: background, rows,
// the base class's scroll painting, then the header over whatever has scrolled beneath it. The row
// list is rebuilt from the scene first, so rowCount and the pan checks follow the current
// trackers. Cell texts and shades come from GetAxisCells, and column positions are the boundaries
// shifted by panX.
enum : int {
  kUiBackground = 88,
  kUiText = 89,
  kAxCtlSelected = 80,
  kAxCtlZwt = 361,
  kTabSelText = 113,
  kTabBottomBar = 357,
};

// The fallback applies only while no preferences object exists. COLORREF keeps red in the low
// byte, so 0x5050FF is a light red.
COLORREF Colour(int entry, COLORREF fallback) {
  return TheWFPrefs ? static_cast<COLORREF>(TheWFPrefs->GetColor(PREF_COLOR, entry)) : fallback;
}

void Fill(HDC dc, int l, int t, int r, int b, int entry) {
  RECT rc{l, t, r, b};
  FillRect(dc, &rc, GetPrefBrush(entry));
}

void Left(HDC dc, int x, int y, const std::string& s) {
  if (s.empty()) return;
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  TextOut(dc, x, y, s.c_str(), static_cast<int>(s.size()));
}

// Here x is the right edge of the text. Left alignment is put back because the setting stays in
// the DC for later drawing.
void Right(HDC dc, int x, int y, const std::string& s) {
  if (s.empty()) return;
  SetTextAlign(dc, TA_RIGHT | TA_TOP);
  TextOut(dc, x, y, s.c_str(), static_cast<int>(s.size()));
  SetTextAlign(dc, TA_LEFT | TA_TOP);
}

int ShadeEntry(int shade) { return shade == 1 ? kAxCtlSelected : shade == 2 ? kAxCtlZwt : kUiBackground; }

}  // namespace

void AxisCtl::Paint() {
  PAINTSTRUCT ps;
  HDC screen = BeginPaint(hwnd, &ps);
  // Without the view flag or a usable offscreen DC, everything is drawn straight to the window.
  const bool useOffscreen = (Scene()->viewFlags & 2) && offscreen && offscreen->dc;
  HDC dc = useOffscreen ? offscreen->dc : screen;
  RECT client;
  GetClientRect(hwnd, &client);
  HFONT font = AxisFont(0);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  const COLORREF text = Colour(kUiText, 0xE8E8E8);
  SetTextColor(dc, text);
  Fill(dc, client.left, client.top, client.right, client.bottom, kUiBackground);

  std::vector<int> rows;
  BuildAxisRows(Scene(), showSeeds, sortMode, &rows);
  rowCount = static_cast<int>(rows.size());
  // Content panned out of reach snaps back. With 3 rows of 16 pixels and panY at -64, 48 - 64 is
  // below 0, so panY returns to 0.
  if (panX + bounds[6] < -10) panX = 0;
  if (panY + rowCount * rowHeight < 0) panY = 0;
  const int* b = bounds;
  const int x0 = panX;
  bool counted = false;
  for (int i = 0; i < rowCount; ++i) {
    const int y = panY + headerHeight + i * rowHeight;
    // Rows wholly outside the client are skipped before their cells are read. One partly under the
    // header is still drawn, and the header covers it later.
    if (y + rowHeight <= client.top || y >= client.bottom) continue;
    AxisCells c;
    GetAxisCells(Scene(), rows[static_cast<size_t>(i)], &c);
    if (c.shade) Fill(dc, client.left, y, client.right, y + rowHeight, ShadeEntry(c.shade));
    Left(dc, x0 + b[0], y, c.axes);
    Left(dc, x0 + b[1], y, c.name);
    if (c.linked) {
      Fill(dc, x0 + b[2], y, x0 + b[3], y + rowHeight, ShadeEntry(c.linkShade));
      Left(dc, x0 + b[2], y, c.lockedTo);
    } else {
      // Three equal sub-columns, each ending 4 pixels short of its edge: boundaries 200 and 320
      // give w = 40 and right edges at 236, 276 and 316.
      const int w = (b[3] - b[2]) / 3;
      for (int k = 0; k < 3; ++k) Right(dc, x0 + b[2] + (k + 1) * w - 4, y, c.lockAt[k]);
    }
    Right(dc, x0 + b[4] - 4, y, c.distance);
    const int w = (b[5] - b[4]) / 3;
    for (int k = 0; k < 3; ++k) Right(dc, x0 + b[4] + (k + 1) * w - 4, y, c.solved[k]);
    Right(dc, x0 + b[6] - 4, y, c.error);
    counted |= c.counts != 0;
  }
  RScroll::Paint(dc);

  // This must follow the rows, since it hides the parts that have scrolled up into the header.
  Fill(dc, client.left, client.top, client.right, headerHeight, kUiBackground);
  std::string errorHeading = "Error";
  double rms = 0;
  if (counted && AxisRms(Scene(), &rms)) {
    char t[64];
    CFormat(t, sizeof t, "Error (%.3lf rms)", rms);
    errorHeading = t;
  }
  const std::string headings[kAxisColumns] = {"Axes", "Tracker", "Locked To", "Distance", "Solved Position", errorHeading};
  const int sortColumn = sortMode == 1 ? 5 : 1;
  for (int k = 0; k < kAxisColumns; ++k) {
    const bool sorted = k == sortColumn;
    if (sorted) {
      SetTextColor(dc, Colour(kTabSelText, 0x5050FF));
      if (AxisFont(1)) SelectObject(dc, AxisFont(1));
    }
    Left(dc, x0 + b[k], 0, headings[k]);
    if (sorted) {
      SetTextColor(dc, text);
      if (font) SelectObject(dc, font);
    }
  }
  HGDIOBJ oldPen = SelectObject(dc, GetPrefPen(kTabBottomBar, 1));
  MoveToEx(dc, client.left, headerHeight - 6, nullptr);
  LineTo(dc, client.right, headerHeight - 6);
  MoveToEx(dc, client.left, client.top, nullptr);
  LineTo(dc, client.right, client.top);
  SelectObject(dc, oldPen);
  // The offscreen DC outlives this call, so its earlier font goes back in before the copy to the
  // window.
  if (oldFont) SelectObject(dc, oldFont);
  if (useOffscreen) BitBlt(screen, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  EndPaint(hwnd, &ps);
}
