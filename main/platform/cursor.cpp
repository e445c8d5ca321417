// Cursors: GDK cursors behind MacHandle handles. The displayed cursor is set
// on every top-level window of the layer, as a process-wide cursor would be.
#include "platform/cursor.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstring>

#include "platform/geometry.h"
#include "platform/gdi.h"
#include "platform/macwindow.h"
#include "platform/message.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

namespace {

constexpr intptr_t kArrowId = 32512;
constexpr intptr_t kWaitId = 32514;

HCURSOR gArrow = nullptr;
HCURSOR gCurrent = nullptr;
MacHandle* gCreated = nullptr;  // newest first, kept for the whole run
GdkCursor* gShown = nullptr;    // null: the default arrow
bool gHidden = false;

void ApplyToAll() {
  for (HWND w = DesktopRecord()->firstChild; w; w = w->nextSibling) ApplyCursorToWindow(w);
}

void Show(GdkCursor* cursor) {
  GdkCursor* old = gShown;
  gShown = cursor ? GDK_CURSOR(g_object_ref(cursor)) : nullptr;
  if (old) g_object_unref(old);
  ApplyToAll();
}

}  // namespace

MacCursor::~MacCursor() {
  if (nsCursor) g_object_unref(nsCursor);
}

void ApplyCursorToWindow(HWND hwnd) {
  if (!hwnd || !hwnd->nsWindow) return;
  GdkWindow* gw = gtk_widget_get_window(hwnd->nsWindow);
  if (!gw) {
    gtk_widget_realize(hwnd->nsWindow);
    gw = gtk_widget_get_window(hwnd->nsWindow);
  }
  if (!gw) return;
  if (gHidden) {
    GdkCursor* blank = gdk_cursor_new_for_display(gdk_window_get_display(gw), GDK_BLANK_CURSOR);
    gdk_window_set_cursor(gw, blank);
    g_object_unref(blank);
  } else {
    gdk_window_set_cursor(gw, gShown);
  }
}

HCURSOR LoadCursor(HINSTANCE, LPCSTR id) {
  intptr_t value = reinterpret_cast<intptr_t>(id);
  if (value == kWaitId) return reinterpret_cast<HCURSOR>(kWaitId);
  if (value != kArrowId) return nullptr;
  if (!gArrow) {
    auto* c = new MacCursor;
    c->resourceId = kArrowId;
    if (HaveDisplay()) c->nsCursor = gdk_cursor_new_from_name(gdk_display_get_default(), "default");
    gArrow = MakeHandle(c);
  }
  return gArrow;
}

HCURSOR GetCurrentCursor() { return gCurrent; }

namespace {
// An unset window cursor on X11 is the root window's, which need not be an
// arrow (a bare X server shows a cross): the arrow is always set outright.
GdkCursor* ArrowCursor() {
  return static_cast<MacCursor*>(HandleObject(LoadCursor(nullptr, reinterpret_cast<LPCSTR>(kArrowId))))->nsCursor;
}

// The theme's "watch" (busy) cursor, made once; the arrow where the theme
// has none.
GdkCursor* WaitCursor() {
  static GdkCursor* watch = HaveDisplay() ? gdk_cursor_new_from_name(gdk_display_get_default(), "watch") : nullptr;
  return watch ? watch : ArrowCursor();
}
}  // namespace

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = gCurrent;
  if (cursor == gCurrent) return previous;
  gCurrent = cursor;
  if (!cursor) return previous;
  if (reinterpret_cast<intptr_t>(cursor) == kWaitId) {
    Show(WaitCursor());
    return previous;
  }
  MacObject* obj = HandleObject(cursor);
  if (obj && obj->GetKind() == kKindCursor) {
    GdkCursor* own = static_cast<MacCursor*>(obj)->nsCursor;
    Show(own ? own : ArrowCursor());
  }
  return previous;
}

int ShowCursor(BOOL show) {
  gHidden = !show;
  ApplyToAll();
  return 1;
}

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  GdkDisplay* display = HaveDisplay() ? gdk_display_get_default() : nullptr;
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) {
    *pt = POINT{0, 0};
    return TRUE;
  }
  double x, y;
  // A handler of the user's press or move hears where it was made, as the
  // user saw it, not where the pointer has gone since.
  if (!DispatchedPointerPosition(&x, &y)) {
    gdk_window_get_device_position_double(gdk_get_default_root_window(), pointer, &x, &y, nullptr);
  }
  // X11 screen coordinates already grow downwards from the main screen's
  // top-left corner.
  *pt = POINT{static_cast<LONG>(std::trunc(x)), static_cast<LONG>(std::trunc(y))};
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  GdkDisplay* display = HaveDisplay() ? gdk_display_get_default() : nullptr;
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return FALSE;
  ForgetDispatchedPointerPosition();
  // A warp on X11 produces no relative motion of its own.
  gdk_device_warp(pointer, gdk_display_get_default_screen(display), x, y);
  gdk_display_flush(display);
  return TRUE;
}

namespace {
cairo_surface_t* SurfaceFromRgba(const uint8_t* pixels, int width, int height, int stride, bool bottomUp) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  uint8_t* dst = cairo_image_surface_get_data(s);
  int dstStride = cairo_image_surface_get_stride(s);
  for (int row = 0; row < height; ++row) {
    const uint8_t* p = pixels + static_cast<size_t>(bottomUp ? height - 1 - row : row) * stride;
    uint32_t* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(row) * dstStride);
    for (int x = 0; x < width; ++x, p += 4) {
      uint8_t a = p[3];
      auto pm = [a](uint8_t c) { return static_cast<uint32_t>((c * a + 127) / 255); };
      d[x] = static_cast<uint32_t>(a) << 24 | pm(p[0]) << 16 | pm(p[1]) << 8 | pm(p[2]);
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}
}  // namespace

HCURSOR CreateIconIndirect(const ICONINFO* info, const uint8_t* pixels2x) {
  if (!info || !info->hbmColor) return nullptr;
  auto* bitmap = static_cast<MacBitmap*>(static_cast<MacGDIObject*>(info->hbmColor));
  uint8_t* pixels = BitmapPixels(bitmap);
  if (!pixels) return nullptr;
  int width = bitmap->Width(), height = bitmap->Height();
  auto* c = new MacCursor;
  // The colour bitmap's rows are taken in memory order, top row first, as
  // the cursor image rows.
  cairo_surface_t* s;
  if (pixels2x) {
    s = SurfaceFromRgba(pixels2x, 2 * width, 2 * height, 8 * width, false);
    cairo_surface_set_device_scale(s, 2, 2);
    c->hotX = static_cast<int>(info->xHotspot / 2);
    c->hotY = static_cast<int>(info->yHotspot / 2);
  } else {
    s = SurfaceFromRgba(pixels, width, height, bitmap->stride, false);
    c->hotX = static_cast<int>(info->xHotspot);
    c->hotY = static_cast<int>(info->yHotspot);
  }
  if (HaveDisplay()) c->nsCursor = gdk_cursor_new_from_surface(gdk_display_get_default(), s, c->hotX, c->hotY);
  cairo_surface_destroy(s);
  auto* handle = static_cast<MacHandle*>(MakeHandle(c));
  handle->next = gCreated;
  gCreated = handle;
  return handle;
}
