// Painting: the drawing pass of a view sends WM_PAINT with the view's Cairo
// context current; BeginPaint and EndPaint make and release the context.
#include "platform/view_pvt.h"

#include "platform/dc.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"

void DrawViewContents(MacWindow* w, cairo_t* cr) {
  if (!pthread_equal(pthread_self(), w->ownerThread)) {
    // Another thread draws: only the background, straight through the
    // window procedure (no WM_PAINT off the owning thread).
    HDC dc = GetDC(w);
    PushGraphicsContext(cr);
    if (w->wndProc) w->wndProc(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    PopGraphicsContext();
    ReleaseDC(w, dc);
    return;
  }
  RECT client;
  GetClientRect(w, &client);
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, client.right, client.bottom);
  cairo_clip(cr);
  PushGraphicsContext(cr);
  SendMessage(w, WM_PAINT, 0, 0);
  PopGraphicsContext();
  cairo_restore(cr);
}

BOOL InvalidateWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  if (hwnd->nsView) gtk_widget_queue_draw(hwnd->nsView);
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) { return InvalidateWindow(hwnd); }

BOOL RedrawWindow(HWND hwnd, const RECT*, void*, UINT flags) {
  if (!IsWindow(hwnd)) return FALSE;
  if (flags & (RDW_INVALIDATE | RDW_UPDATENOW)) InvalidateWindow(hwnd);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  if (!IsWindow(hwnd) || !hwnd->nsView) return FALSE;
  GtkWidget* view = hwnd->nsView;
  GdkWindow* gw = gtk_widget_get_window(view);
  if (gw && gtk_widget_is_drawable(view)) {
    // On screen but perhaps not laid out yet (just shown, added or moved):
    // the frames are the layer's own, so the view is given them here rather
    // than waiting for GTK's next frame.
    AllocateViewNow(view);
    GtkAllocation a;
    gtk_widget_get_allocation(view, &a);
    cairo_rectangle_int_t r{a.x, a.y, a.width, a.height};
    cairo_region_t* region = cairo_region_create_rectangle(&r);
    GdkDrawingContext* context = gdk_window_begin_draw_frame(gw, region);
    cairo_t* cr = gdk_drawing_context_get_cairo_context(context);
    cairo_save(cr);
    cairo_translate(cr, a.x, a.y);
    gtk_widget_draw(view, cr);
    cairo_restore(cr);
    gdk_window_end_draw_frame(gw, context);
    cairo_region_destroy(region);
  } else {
    // Not on screen: the pass still runs (WM_PAINT arrives now), into a
    // scratch surface of the client size.
    RECT client;
    GetClientRect(hwnd, &client);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, client.right > 0 ? client.right : 1,
                                                    client.bottom > 0 ? client.bottom : 1);
    cairo_t* cr = cairo_create(s);
    DrawViewContents(hwnd, cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!IsWindow(hwnd) || !ps) return nullptr;
  HDC dc = GetDC(hwnd);
  dc->paintFlag = 0;
  SelectObject(dc, dc->font);
  SendMessage(hwnd, WM_NCPAINT, 0, 0);
  SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ps->hdc = dc;
  ps->fErase = FALSE;
  GetClientRect(hwnd, &ps->rcPaint);
  ps->fRestore = FALSE;
  ps->fIncUpdate = FALSE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!IsWindow(hwnd) || !ps || !ps->hdc) return FALSE;
  ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}
