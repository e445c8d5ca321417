// Cursors (GDK cursors in MacCursor objects behind MacHandle handles).
#pragma once

#include "platform/kernel.h"
#include "core/base/win32.h"

typedef struct _GdkCursor GdkCursor;

enum { kKindCursor = 7 };

class MacUserObject : public MacObject {};

class MacCursor : public MacUserObject {
public:
  ~MacCursor() override;
  int GetKind() const override { return kKindCursor; }
  int resourceId = 0;  // 32512 for the arrow, 0 for one made from a bitmap
  GdkCursor* nsCursor = nullptr;
  int hotX = 0, hotY = 0;  // in points
};

// IDC_ARROW: the shared arrow handle; IDC_WAIT: the value 32514; else null.
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR id);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCurrentCursor();
int ShowCursor(BOOL show);
BOOL GetCursorPos(POINT* pt);
BOOL SetCursorPos(int x, int y);
// Uses the hot spot and the colour bitmap; pixels2x (may be null) is a
// double-resolution picture, which halves the hot spot.
HCURSOR CreateIconIndirect(const ICONINFO* info, const uint8_t* pixels2x);
// Applies the displayed cursor to a new top-level window.
void ApplyCursorToWindow(HWND hwnd);
