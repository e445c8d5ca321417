/*
 * Shows a Rich Text file as plain text in a top-level window filled by a read-only edit control.
 * The file is read, converted and checked before any window is made, so an unusable document
 * leaves nothing on screen. gShown links the calls: opening sets it, a repeated request returns
 * it, and WM_DESTROY clears it however the window was closed.
 */
#include "app/termswindow.h"

#include <algorithm>
#include <string>

#include "app/rtftext.h"
#include "core/base/fileutil.h"
#include "platform/controls.h"
#include "platform/geometry.h"
#include "platform/view.h"
#include "platform/window.h"

namespace {

constexpr const char* kClass = "QmTermsText";
constexpr int kText = 100;
constexpr int kMargin = 8;
constexpr long kMaxDocument = 4 << 20;  // the terms are a few pages; anything larger is not them

void FitText(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  // WM_SIZE can arrive before the edit exists, hence the check. A client area of 640 by 560 gives
  // an edit of 624 by 544.
  if (HWND text = GetDlgItem(hwnd, kText))
    MoveWindow(text, kMargin, kMargin, r.right - 2 * kMargin, r.bottom - 2 * kMargin, TRUE);
}

HWND gShown = nullptr;  // one window at a time

LRESULT TermsWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE: FitText(hwnd); return 0;
    case WM_DESTROY:
      if (gShown == hwnd) gShown = nullptr;
      return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void RegisterTermsClass() {
  static bool done = false;
  if (done) return;
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TermsWndProc;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kClass;
  RegisterClass(&wc);
  done = true;
}

bool ReadDocument(const char* path, std::string* out) {
  // Asking for one byte beyond the limit tells a file of exactly 4194304 bytes, which is accepted,
  // from a longer one, which is refused rather than shown cut off.
  return ReadFileStart(path, kMaxDocument + 1, out) && !out->empty() &&
         out->size() <= static_cast<size_t>(kMaxDocument);
}

}  // namespace

HWND ShowTermsWindow(const char* path) {
  if (gShown) {
    ShowWindow(gShown, SW_SHOW);
    return gShown;
  }
  std::string rtf;
  if (!ReadDocument(path, &rtf)) return nullptr;
  const std::string text = RtfPlainText(rtf);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return nullptr;
  RegisterTermsClass();
  // On the left half of the screen, so the question has room beside it.
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  // A 1920 by 1080 screen gives 880 by 920, clamped to 720 by 900; the fixed sizes serve when no
  // screen size is reported.
  const int width = screenW > 0 ? std::clamp(screenW / 2 - 80, 360, 720) : 640;
  const int height = screenH > 0 ? std::clamp(screenH - 160, 300, 900) : 560;
  HWND hwnd = CreateWindowEx(0, kClass, kTermsWindowTitle, WS_OVERLAPPEDWINDOW, 40, 60, width, height, nullptr,
                             nullptr, nullptr, nullptr);
  if (!hwnd) return nullptr;
  // The multi-line edit scrolls itself.
  HWND edit = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY,
                             kMargin, kMargin, 100, 100, hwnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(kText)),
                             nullptr, nullptr);
  SetWindowText(edit, text.c_str());
  // The edit starts at a placeholder 100 by 100, and sizing messages sent before it existed could
  // not fit it.
  FitText(hwnd);
  StandApartFromModals(hwnd);
  ShowWindow(hwnd, SW_SHOW);
  gShown = hwnd;
  return hwnd;
}

void CloseTermsWindow() {
  if (gShown) DestroyWindow(gShown);  // its WM_DESTROY clears gShown
}
