/*
 * Builds a window from a table of control descriptions and puts controls into states worth looking
 * at. OpenControlGallery registers the control classes, creates the frame, then creates one child
 * per table row, and only after that lets Fill set images, choices and check marks, because Fill
 * finds its controls by the ids in the table. The ids in Fill and in kGalleryItems must therefore
 * change together. The window procedure paints the background and drops the controls'
 * notifications. The window is shown last, once its contents are set.
 */
#include "ui/panels/gallery.h"

#include <cstdlib>

#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/buttimage.h"
#include "ui/panels/chekr.h"
#include "ui/panels/lister.h"
#include "ui/panels/redit.h"

// Ids from 100 up; the layout of the gallery's screenshot test.
const GalleryItem kGalleryItems[] = {
    {"Butt", "Button", BS_PUSHBUTTON, 100, 10, 10, 90, 24},
    {"Butt", "Default", BS_DEFPUSHBUTTON, 101, 110, 10, 90, 24},
    {"Butt", "Checked", BS_PUSHBUTTON, 102, 210, 10, 90, 24},
    {"Butt", "Disabled", BS_PUSHBUTTON | WS_DISABLED, 103, 310, 10, 90, 24},
    {"Butt", "Wrapped caption in two lines", BS_PUSHBUTTON | BS_MULTILINE, 104, 10, 44, 90, 40},
    {"Butt", "Choice", BS_PUSHBUTTON, 105, 110, 44, 90, 24},
    {"Butt", "", BS_PUSHBUTTON, 106, 210, 44, 40, 30},
    {"Chekr", "Check box", BS_AUTOCHECKBOX, 110, 10, 100, 120, 20},
    {"Chekr", "Three states", BS_AUTO3STATE, 111, 10, 124, 120, 20},
    {"Chekr", "Disabled", BS_AUTOCHECKBOX | WS_DISABLED, 112, 10, 148, 120, 20},
    {"Chekr", "Text left", BS_AUTOCHECKBOX | BS_LEFTTEXT, 113, 10, 172, 120, 20},
    {"Chekr", "Radio one", BS_AUTORADIOBUTTON | WS_GROUP, 114, 140, 100, 120, 20},
    {"Chekr", "Radio two", BS_AUTORADIOBUTTON, 115, 140, 124, 120, 20},
    {"Chekr", "Radio off", BS_AUTORADIOBUTTON | WS_DISABLED, 116, 140, 148, 120, 20},
    {"Lister", "", LBS_SORT, 120, 270, 100, 140, 120},
    {"Boxer", "", CBS_DROPDOWNLIST, 130, 10, 230, 160, 22},
    {"Boxer", "", CBS_DROPDOWN, 131, 180, 230, 110, 22},
    {"REdit", "", ES_LEFT | 2, 140, 300, 230, 110, 22},
};
// Taken from the array itself, so a new table row is created without touching the loop in
// OpenControlGallery.
const int kGalleryItemCount = sizeof kGalleryItems / sizeof kGalleryItems[0];

namespace {
LRESULT GalleryProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd, &r);
      // The class is registered without a background brush, so the window has to fill itself here;
      // wParam is the device context, and returning 1 reports the background as done.
      FillRect(reinterpret_cast<HDC>(wParam), &r, GetPrefBrush(88));
      return 1;
    }
    case WM_COMMAND:
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// A strip of three 16-pixel icons in the colours of the cells.
ButtBitmap* IconStrip() {
  // Static, so the strip is built once and its pixels stay allocated for the buttons that point at
  // it; a failed allocation leaves it empty and the next call tries again.
  static ButtBitmap strip;
  static const uint8_t kCells[3][3] = {{200, 40, 40}, {40, 160, 40}, {40, 80, 220}};
  if (strip.bitmap || strip.pixels) return &strip;
  constexpr int kCell = 16;
  auto* px = static_cast<uint8_t*>(std::calloc(3 * kCell * kCell, 4));
  if (!px) return nullptr;
  for (int y = 0; y < kCell; ++y) {
    for (int x = 0; x < 3 * kCell; ++x) {
      // Four bytes per pixel in rows of 48 pixels: x 20, y 3 is byte 4 * (3 * 48 + 20) = 656, in
      // cell 1 at column 4.
      uint8_t* p = px + 4 * (y * 3 * kCell + x);
      const uint8_t* c = kCells[x / kCell];
      const int inCell = x % kCell;
      // Alpha is 255 only in the middle 12 by 12 pixels of a cell; the two-pixel margin keeps its
      // colour but is fully transparent.
      const bool inside = inCell >= 2 && inCell < kCell - 2 && y >= 2 && y < kCell - 2;
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = inside ? 255 : 0;
    }
  }
  strip.header.biWidth = 3 * kCell;
  strip.header.biHeight = kCell;
  strip.header.biBitCount = 32;
  strip.pixels = px;
  strip.byteLength = 3 * kCell * kCell * 4;
  return &strip;
}

void Fill(HWND gallery) {
  // ButtOf is tested because the children's creation is not checked; a missing button is skipped.
  if (Butt* icons = ButtOf(GetDlgItem(gallery, 106))) {
    ButtImageSet set;
    set.normal = IconStrip();
    set.cellWidth = set.cellHeight = 16;
    Butt::SetImages(icons, set, 0);
    for (int cell = 0; cell < 3; ++cell) Butt::AddIconChoice(icons, cell);
    icons->opensFlyout = 1;
  }
  SetDlgItemText(gallery, 140, "Text entry");
  if (Butt* checked = ButtOf(GetDlgItem(gallery, 102))) {
    checked->toggles = 1;
    checked->checked = 1;
  }
  if (Butt* choice = ButtOf(GetDlgItem(gallery, 105))) {
    for (const char* t : {"First", "Second", "Third"}) Butt::AddTextChoice(choice, t);
  }
  SendDlgItemMessage(gallery, 110, BM_SETCHECK, 1, 0);
  // 2 is the indeterminate state, which only the three-state box can show.
  SendDlgItemMessage(gallery, 111, BM_SETCHECK, 2, 0);
  SendDlgItemMessage(gallery, 112, BM_SETCHECK, 1, 0);
  SendDlgItemMessage(gallery, 114, BM_SETCHECK, 1, 0);
  for (const char* t : {"Tracker 3", "Camera 1", "Mesh 2", "Lens", "Shot 1", "Shot 2"})
    SendDlgItemMessage(gallery, 120, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendDlgItemMessage(gallery, 120, LB_SETCURSEL, 1, 0);
  for (int id : {130, 131}) {
    for (const char* t : {"Perspective", "Top", "Front"})
      SendDlgItemMessage(gallery, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    SendDlgItemMessage(gallery, id, CB_SETCURSEL, 0, 0);
  }
}
}  // namespace

HWND OpenControlGallery(HWND owner) {
  // The classes must exist before the loop below creates windows of them.
  RegisterButt();
  RegisterChekr();
  RegisterLister();
  RegisterBoxer();
  RegisterREdit();
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = GalleryProc;
  wc.lpszClassName = "QmGallery";
  RegisterClass(&wc);
  RECT frame{0, 0, kGalleryWidth, kGalleryHeight};
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  // Grows the rectangle from client to window size, so left and top can turn negative; width and
  // height are therefore taken as differences.
  AdjustWindowRect(&frame, style, FALSE);
  HWND gallery =
      CreateWindowEx(0, "QmGallery", "Controls", style, 120, 120, frame.right - frame.left,
                     frame.bottom - frame.top, owner, nullptr, nullptr, nullptr);
  if (!gallery) return nullptr;
  for (int i = 0; i < kGalleryItemCount; ++i) {
    // For a child window the menu argument carries the control id, which GetDlgItem later looks
    // up.
    const GalleryItem& it = kGalleryItems[i];
    CreateWindowEx(0, it.className, it.text, WS_CHILD | WS_VISIBLE | it.style, it.x, it.y, it.w,
                   it.h, gallery, reinterpret_cast<HMENU>(static_cast<intptr_t>(it.id)), nullptr,
                   nullptr);
  }
  Fill(gallery);
  ShowWindow(gallery, SW_SHOW);
  return gallery;
}
