// OpenGL views on EGL. On screen the view is a small widget in the owner's
// view (MyView) that places an X child window of the top-level X window over
// the owner's client area; the EGL window surface lives on that X window.
// The X window takes no input (an empty input shape), so the pointer reaches
// the top-level window as if the view were not there and the layer's own
// hit-testing turns it into the owner's messages. Expose events of the X
// window are taken from GDK's event filter and drawn as the view's
// drawRect. Offscreen views (no display, no owner view) render into a
// pbuffer of a surfaceless or device EGL display, never the default one.
#include "platform/glview.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/dc.h"
#include "platform/geometry.h"
#include "platform/kernel.h"
#include "platform/macwindow.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

// Last: X11 defines macros (None, Bool, Status) that must not reach the
// layer's headers.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

G_BEGIN_DECLS
#define MY_TYPE_GL_ANCHOR (my_gl_anchor_get_type())
G_DECLARE_FINAL_TYPE(MyGLAnchor, my_gl_anchor, MY, GL_ANCHOR, GtkWidget)
G_END_DECLS

struct MyGLView {
  HWND hOwner;
  GtkWidget* anchor;  // the subview in the owner's view; null offscreen
  RECT frame;         // in the owner's client coordinates
  EGLDisplay display;
  EGLConfig config;
  EGLContext context;
  EGLSurface surface;  // window surface, pbuffer, or none (not realized yet)
  int pbufferWidth, pbufferHeight;
  Window xwindow;  // on screen, while realized
  Colormap colormap;
  guint exposeSource;
  bool swapIntervalSet;

  HWND owner() const { return hOwner; }
  void drawRect();
};

struct _MyGLAnchor {
  GtkWidget parent;
  MyGLView* view;
};

G_DEFINE_TYPE(MyGLAnchor, my_gl_anchor, GTK_TYPE_WIDGET)

namespace {

std::vector<MyGLView*> gViews;

bool IsLiveView(const MyGLView* v) {
  return v && std::find(gViews.begin(), gViews.end(), v) != gViews.end();
}

MyGLView* ViewOfXWindow(Window xw) {
  for (MyGLView* v : gViews) {
    if (v->xwindow == xw) return v;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// EGL displays and pixel formats

struct PixelFormat {
  int colorBits = 24;
  int alphaBits = 0;
  int depthBits = 0;
  int stencilBits = 0;
  int samples = 0;
};

bool TakesValue(NSOpenGLPixelFormatAttribute a) {
  switch (a) {
    case NSOpenGLPFAColorSize:
    case NSOpenGLPFAAlphaSize:
    case NSOpenGLPFADepthSize:
    case NSOpenGLPFAStencilSize:
    case NSOpenGLPFASampleBuffers:
    case NSOpenGLPFASamples:
    case NSOpenGLPFAOpenGLProfile:
      return true;
    default:
      return false;
  }
}

PixelFormat ParseAttributes(const NSOpenGLPixelFormatAttribute* a) {
  PixelFormat f;
  int sampleBuffers = 0, samples = 0;
  for (; a && *a; ++a) {
    if (!TakesValue(*a)) continue;
    // The value follows even when it is 0: {depth, 0, alpha, 8, 0} asks for
    // no depth buffer and 8 alpha bits.
    NSOpenGLPixelFormatAttribute name = *a;
    int value = static_cast<int>(*++a);
    switch (name) {
      case NSOpenGLPFAColorSize:
        f.colorBits = value;
        break;
      case NSOpenGLPFAAlphaSize:
        f.alphaBits = value;
        break;
      case NSOpenGLPFADepthSize:
        f.depthBits = value;
        break;
      case NSOpenGLPFAStencilSize:
        f.stencilBits = value;
        break;
      case NSOpenGLPFASampleBuffers:
        sampleBuffers = value;
        break;
      case NSOpenGLPFASamples:
        samples = value;
        break;
      default:
        break;
    }
  }
  f.samples = sampleBuffers > 0 ? samples : 0;
  return f;
}

EGLDisplay InitializedDisplay(EGLenum platform, void* native) {
  EGLDisplay d = eglGetPlatformDisplay(platform, native, nullptr);
  if (d == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
  if (!eglInitialize(d, nullptr, nullptr)) return EGL_NO_DISPLAY;
  return d;
}

// Surfaceless first; the device platform where Mesa's surfaceless one is
// missing. The default display is never asked: it would pick a window
// system from the environment.
EGLDisplay HeadlessDisplay() {
  static bool tried = false;
  static EGLDisplay display = EGL_NO_DISPLAY;
  if (tried) return display;
  tried = true;
  display = InitializedDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
  if (display != EGL_NO_DISPLAY) return display;
  auto queryDevices =
      reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  EGLDeviceEXT devices[8];
  EGLint count = 0;
  if (queryDevices && queryDevices(8, devices, &count) && count > 0) {
    display = InitializedDisplay(EGL_PLATFORM_DEVICE_EXT, devices[0]);
  }
  return display;
}

Display* XDisplayOfGdk() {
  GdkDisplay* gd = HaveDisplay() ? gdk_display_get_default() : nullptr;
  return gd && GDK_IS_X11_DISPLAY(gd) ? gdk_x11_display_get_xdisplay(gd) : nullptr;
}

EGLDisplay ScreenDisplay() {
  static bool tried = false;
  static EGLDisplay display = EGL_NO_DISPLAY;
  if (tried) return display;
  tried = true;
  if (Display* xd = XDisplayOfGdk()) display = InitializedDisplay(EGL_PLATFORM_X11_KHR, xd);
  return display;
}

// The closest config: exact colour and alpha sizes first, then at least the
// depth and stencil asked (or the most there is), then the fewest extras;
// on screen the default visual of the screen is preferred, so the X window
// needs no visual the window manager does not expect.
EGLConfig ChooseConfig(EGLDisplay d, const PixelFormat& f, EGLint surfaceBit,
                       VisualID preferredVisual) {
  const EGLint attributes[] = {
      EGL_SURFACE_TYPE, surfaceBit, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_COLOR_BUFFER_TYPE,
      EGL_RGB_BUFFER,   EGL_NONE};
  EGLint count = 0;
  if (!eglChooseConfig(d, attributes, nullptr, 0, &count) || count <= 0) return nullptr;
  std::vector<EGLConfig> configs(count);
  eglChooseConfig(d, attributes, configs.data(), count, &count);
  int channel = std::max(1, f.colorBits / 3);
  EGLConfig best = nullptr;
  long bestScore = 0;
  for (EGLint i = 0; i < count; ++i) {
    EGLint r = 0, g = 0, b = 0, a = 0, depth = 0, stencil = 0, samples = 0, visual = 0;
    eglGetConfigAttrib(d, configs[i], EGL_RED_SIZE, &r);
    eglGetConfigAttrib(d, configs[i], EGL_GREEN_SIZE, &g);
    eglGetConfigAttrib(d, configs[i], EGL_BLUE_SIZE, &b);
    eglGetConfigAttrib(d, configs[i], EGL_ALPHA_SIZE, &a);
    eglGetConfigAttrib(d, configs[i], EGL_DEPTH_SIZE, &depth);
    eglGetConfigAttrib(d, configs[i], EGL_STENCIL_SIZE, &stencil);
    eglGetConfigAttrib(d, configs[i], EGL_SAMPLES, &samples);
    eglGetConfigAttrib(d, configs[i], EGL_NATIVE_VISUAL_ID, &visual);
    if (surfaceBit == EGL_WINDOW_BIT && visual == 0) continue;
    long score = 100L * (std::abs(r - channel) + std::abs(g - channel) + std::abs(b - channel) +
                         std::abs(a - f.alphaBits));
    score += depth < f.depthBits ? 1000L + 10L * (f.depthBits - depth) : depth - f.depthBits;
    score +=
        stencil < f.stencilBits ? 1000L + 10L * (f.stencilBits - stencil) : stencil - f.stencilBits;
    score += 50L * std::abs(samples - f.samples);
    if (preferredVisual && static_cast<VisualID>(visual) != preferredVisual) score += 100000L;
    if (!best || score < bestScore) {
      best = configs[i];
      bestScore = score;
    }
  }
  return best;
}

EGLContext NewContext(EGLDisplay d, EGLConfig config) {
  eglBindAPI(EGL_OPENGL_API);
  const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  return eglCreateContext(d, config, EGL_NO_CONTEXT, attributes);
}

bool IsCurrentHere(const MyGLView* v) {
  eglBindAPI(EGL_OPENGL_API);
  return v->context != EGL_NO_CONTEXT && eglGetCurrentContext() == v->context;
}

// Binds the view's context again after its drawable changed, when it is
// current on this thread.
void Rebind(MyGLView* v) {
  if (IsCurrentHere(v)) eglMakeCurrent(v->display, v->surface, v->surface, v->context);
}

// Before the drawable goes away: a context current here keeps running
// without it, so nothing later draws into a destroyed window.
void UnbindSurface(MyGLView* v) {
  if (v->surface == EGL_NO_SURFACE) return;
  if (IsCurrentHere(v)) eglMakeCurrent(v->display, EGL_NO_SURFACE, EGL_NO_SURFACE, v->context);
  eglDestroySurface(v->display, v->surface);
  v->surface = EGL_NO_SURFACE;
}

void MakePbuffer(MyGLView* v) {
  int width = std::max<int>(1, v->frame.right - v->frame.left);
  int height = std::max<int>(1, v->frame.bottom - v->frame.top);
  if (v->surface != EGL_NO_SURFACE && width == v->pbufferWidth && height == v->pbufferHeight)
    return;
  UnbindSurface(v);
  const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  v->surface = eglCreatePbufferSurface(v->display, v->config, attributes);
  v->pbufferWidth = width;
  v->pbufferHeight = height;
  Rebind(v);
}

// ---------------------------------------------------------------------------
// The X child window of an on-screen view

GdkFilterReturn ExposeFilter(GdkXEvent* xevent, GdkEvent*, gpointer) {
  auto* xe = static_cast<XEvent*>(xevent);
  if (xe->type != Expose) return GDK_FILTER_CONTINUE;
  MyGLView* v = ViewOfXWindow(xe->xexpose.window);
  if (!v) return GDK_FILTER_CONTINUE;
  // One drawing pass for a run of exposures, after the events are read.
  if (xe->xexpose.count == 0 && !v->exposeSource) {
    v->exposeSource = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* view = static_cast<MyGLView*>(data);
          view->exposeSource = 0;
          view->drawRect();
          return G_SOURCE_REMOVE;
        },
        v);
  }
  return GDK_FILTER_REMOVE;
}

void InstallExposeFilter() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  gdk_window_add_filter(nullptr, ExposeFilter, nullptr);
}

struct XFrame {
  int x, y, width, height;
};

XFrame DeviceFrame(GtkWidget* anchor) {
  GtkAllocation a;
  gtk_widget_get_allocation(anchor, &a);
  int scale = gtk_widget_get_scale_factor(anchor);
  return XFrame{a.x * scale, a.y * scale, std::max(1, a.width * scale),
                std::max(1, a.height * scale)};
}

void CreateXWindow(MyGLView* v) {
  Display* xd = XDisplayOfGdk();
  GdkWindow* parent = gtk_widget_get_parent_window(v->anchor);
  if (!xd || !parent || v->xwindow) return;
  gdk_window_ensure_native(parent);
  EGLint visualId = 0;
  eglGetConfigAttrib(v->display, v->config, EGL_NATIVE_VISUAL_ID, &visualId);
  XVisualInfo want{};
  want.visualid = static_cast<VisualID>(visualId);
  int n = 0;
  XVisualInfo* info = XGetVisualInfo(xd, VisualIDMask, &want, &n);
  if (!info) return;
  GdkDisplay* gd = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gd);
  Window parentX = gdk_x11_window_get_xid(parent);
  v->colormap = XCreateColormap(xd, parentX, info->visual, AllocNone);
  XSetWindowAttributes attributes{};
  attributes.colormap = v->colormap;
  attributes.border_pixel = 0;
  attributes.background_pixmap = None;  // the server never clears GL pixels
  attributes.event_mask = ExposureMask;
  XFrame f = DeviceFrame(v->anchor);
  v->xwindow =
      XCreateWindow(xd, parentX, f.x, f.y, static_cast<unsigned>(f.width),
                    static_cast<unsigned>(f.height), 0, info->depth, InputOutput, info->visual,
                    CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
  XFree(info);
  // An empty input shape: clicks and motion fall through to the top-level
  // window, with no crossing events between it and the view.
  XShapeCombineRectangles(xd, v->xwindow, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  XSync(xd, False);
  if (gdk_x11_display_error_trap_pop(gd)) {
    v->xwindow = 0;
    return;
  }
  InstallExposeFilter();
  Window xw = v->xwindow;
  v->surface = eglCreatePlatformWindowSurface(v->display, v->config, &xw, nullptr);
  v->swapIntervalSet = false;
  Rebind(v);
}

void DestroyXWindow(MyGLView* v) {
  UnbindSurface(v);
  Display* xd = XDisplayOfGdk();
  if (!xd) return;
  if (v->xwindow) XDestroyWindow(xd, v->xwindow);
  if (v->colormap) XFreeColormap(xd, v->colormap);
  v->xwindow = 0;
  v->colormap = 0;
}

void AnchorRealize(GtkWidget* widget) {
  GTK_WIDGET_CLASS(my_gl_anchor_parent_class)->realize(widget);
  if (MyGLView* v = MY_GL_ANCHOR(widget)->view) CreateXWindow(v);
}

void AnchorUnrealize(GtkWidget* widget) {
  if (MyGLView* v = MY_GL_ANCHOR(widget)->view) DestroyXWindow(v);
  GTK_WIDGET_CLASS(my_gl_anchor_parent_class)->unrealize(widget);
}

void AnchorMap(GtkWidget* widget) {
  GTK_WIDGET_CLASS(my_gl_anchor_parent_class)->map(widget);
  MyGLView* v = MY_GL_ANCHOR(widget)->view;
  if (v && v->xwindow) XMapWindow(XDisplayOfGdk(), v->xwindow);
}

void AnchorUnmap(GtkWidget* widget) {
  MyGLView* v = MY_GL_ANCHOR(widget)->view;
  if (v && v->xwindow) XUnmapWindow(XDisplayOfGdk(), v->xwindow);
  GTK_WIDGET_CLASS(my_gl_anchor_parent_class)->unmap(widget);
}

void AnchorSizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  MyGLView* v = MY_GL_ANCHOR(widget)->view;
  if (!v || !v->xwindow) return;
  XFrame f = DeviceFrame(widget);
  XMoveResizeWindow(XDisplayOfGdk(), v->xwindow, f.x, f.y, static_cast<unsigned>(f.width),
                    static_cast<unsigned>(f.height));
}

void AnchorPreferredSize(GtkWidget*, gint* minimum, gint* natural) {
  *minimum = 1;
  *natural = 1;
}

gboolean AnchorDraw(GtkWidget*, cairo_t*) { return FALSE; }  // the X window shows the pixels

}  // namespace

static void my_gl_anchor_class_init(MyGLAnchorClass* klass) {
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
  widgetClass->realize = AnchorRealize;
  widgetClass->unrealize = AnchorUnrealize;
  widgetClass->map = AnchorMap;
  widgetClass->unmap = AnchorUnmap;
  widgetClass->size_allocate = AnchorSizeAllocate;
  widgetClass->get_preferred_width = AnchorPreferredSize;
  widgetClass->get_preferred_height = AnchorPreferredSize;
  widgetClass->draw = AnchorDraw;
}

static void my_gl_anchor_init(MyGLAnchor* anchor) {
  gtk_widget_set_has_window(GTK_WIDGET(anchor), FALSE);
}

// The same rule as the window's own view: on the owner's thread the owner
// paints (and renders with OpenGL); elsewhere it only erases.
void MyGLView::drawRect() {
  HWND w = owner();
  if (!IsWindow(w)) return;
  pthread_t self = GetCurrentThreadId();
  if (!IsOtherThread(&self, &w->ownerThread)) {
    SendMessage(w, WM_PAINT, 0, 0);
    return;
  }
  HDC dc = GetDC(w);
  if (w->wndProc) w->wndProc(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ReleaseDC(w, dc);
}

namespace {
MyGLView* CreateView(const NSOpenGLPixelFormatAttribute* attributes, HWND hwnd, bool offscreenOnly) {
  if (!IsWindow(hwnd)) return nullptr;
  PixelFormat format = ParseAttributes(attributes);
  bool onScreen = !offscreenOnly && hwnd->nsView && XDisplayOfGdk();
  EGLDisplay display = onScreen ? ScreenDisplay() : HeadlessDisplay();
  if (display == EGL_NO_DISPLAY) {
    std::fprintf(stderr, "Quillmere: OpenGL (EGL) is not available.\n");
    return nullptr;
  }
  VisualID visual = 0;
  if (onScreen) {
    Display* xd = XDisplayOfGdk();
    visual = XVisualIDFromVisual(DefaultVisual(xd, DefaultScreen(xd)));
  }
  EGLConfig config =
      ChooseConfig(display, format, onScreen ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT, visual);
  EGLContext context = config ? NewContext(display, config) : EGL_NO_CONTEXT;
  if (context == EGL_NO_CONTEXT) {
    std::fprintf(stderr, "Quillmere: no OpenGL context for the pixel format.\n");
    return nullptr;
  }
  auto* v = new MyGLView{};
  v->hOwner = hwnd;
  v->display = display;
  v->config = config;
  v->context = context;
  v->surface = EGL_NO_SURFACE;
  GetClientRect(hwnd, &v->frame);
  gViews.push_back(v);
  if (onScreen) {
    v->anchor = GTK_WIDGET(g_object_new(MY_TYPE_GL_ANCHOR, nullptr));
    g_object_ref_sink(v->anchor);
    MY_GL_ANCHOR(v->anchor)->view = v;
    gtk_widget_show(v->anchor);
    AddSubview(hwnd->nsView, v->anchor, v->frame);
  } else {
    MakePbuffer(v);
  }
  hwnd->userData2 = v;
  return v;
}
}  // namespace

MyGLView* GLViewCreate(const NSOpenGLPixelFormatAttribute* attributes, HWND hwnd) {
  return CreateView(attributes, hwnd, false);
}

MyGLView* GLViewCreateOffscreen(const NSOpenGLPixelFormatAttribute* attributes, HWND hwnd) {
  return CreateView(attributes, hwnd, true);
}

void GetGLViewBackingSize(HWND hwnd, int* width, int* height) {
  MyGLView* v = IsWindow(hwnd) ? static_cast<MyGLView*>(hwnd->userData2) : nullptr;
  // userData2 holds other things for other windows (the native control of
  // a control): only a live view of this very window counts.
  if (!IsLiveView(v) || v->hOwner != hwnd) v = nullptr;
  double scale = v && v->anchor ? gtk_widget_get_scale_factor(v->anchor) : 1.0;
  int w = v ? static_cast<int>((v->frame.right - v->frame.left) * scale) : 0;
  int h = v ? static_cast<int>((v->frame.bottom - v->frame.top) * scale) : 0;
  if (width) *width = w;
  if (height) *height = h;
}

void GLViewClearContext(MyGLView* view, void* context) {
  if (!IsLiveView(view) || context || view->context == EGL_NO_CONTEXT) return;
  if (IsCurrentHere(view))
    eglMakeCurrent(view->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(view->display, view->context);
  view->context = EGL_NO_CONTEXT;
}

void GLViewMakeCurrent(MyGLView* view) {
  eglBindAPI(EGL_OPENGL_API);
  if (!view) {
    EGLDisplay d = eglGetCurrentDisplay();
    if (d != EGL_NO_DISPLAY) eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return;
  }
  if (!IsLiveView(view)) return;
  if (view->context == EGL_NO_CONTEXT) view->context = NewContext(view->display, view->config);
  if (view->context == EGL_NO_CONTEXT) return;
  eglMakeCurrent(view->display, view->surface, view->surface, view->context);
  if (view->xwindow && view->surface != EGL_NO_SURFACE && !view->swapIntervalSet) {
    // Presenting never waits for the display's refresh.
    eglSwapInterval(view->display, 0);
    view->swapIntervalSet = true;
  }
}

namespace {
// The focus mark of a focused tab stop drawn by OpenGL: its view's X window
// lies over the owner's own drawing, so the ring goes into the frame, over
// whatever the owner rendered, with the owner's GL state kept.
void DrawFocusMarkGL(MyGLView* view) {
  HWND owner = view->owner();
  if (!view->xwindow || !ShowsFocusMark(owner)) return;
  RECT client;
  GetClientRect(owner, &client);
  int backingW = 0, backingH = 0;
  GetGLViewBackingSize(owner, &backingW, &backingH);
  if (client.right < 4 || client.bottom < 4 || backingW <= 0 || backingH <= 0) return;
  const double scale = static_cast<double>(backingW) / client.right;
  const GLint factor = std::max(1, static_cast<int>(kFocusMarkDash * scale + 0.5));
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, client.right, client.bottom, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glViewport(0, 0, backingW, backingH);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_SCISSOR_TEST);
  glLineWidth(static_cast<GLfloat>(std::max(1.0, scale)));
  glEnable(GL_LINE_STIPPLE);
  const double r = client.right - 1.5, b = client.bottom - 1.5;
  // One bit of the pattern is `factor` pixels: on, off, on, off.
  for (int light = 0; light < 2; ++light) {
    glLineStipple(factor, light ? 0xAAAA : 0x5555);
    glColor3f(light, light, light);
    glBegin(GL_LINE_LOOP);
    glVertex2d(1.5, 1.5);
    glVertex2d(r, 1.5);
    glVertex2d(r, b);
    glVertex2d(1.5, b);
    glEnd();
  }
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}
}  // namespace

void GLViewSwapBuffers(MyGLView* view) {
  if (!IsLiveView(view) || view->context == EGL_NO_CONTEXT || view->surface == EGL_NO_SURFACE)
    return;
  eglBindAPI(EGL_OPENGL_API);
  // EGL presents only the drawable of the calling thread's context: the
  // view's context is made current for the flush and the previous one put
  // back.
  EGLDisplay oldDisplay = eglGetCurrentDisplay();
  EGLContext oldContext = eglGetCurrentContext();
  EGLSurface oldDraw = eglGetCurrentSurface(EGL_DRAW), oldRead = eglGetCurrentSurface(EGL_READ);
  bool borrowed = oldContext != view->context || oldDraw != view->surface;
  if (borrowed) eglMakeCurrent(view->display, view->surface, view->surface, view->context);
  if (view->xwindow) {
    DrawFocusMarkGL(view);
    eglSwapBuffers(view->display, view->surface);
  } else {
    glFlush();
  }
  if (!borrowed) return;
  if (oldContext != EGL_NO_CONTEXT) {
    eglMakeCurrent(oldDisplay, oldDraw, oldRead, oldContext);
  } else {
    eglMakeCurrent(view->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
}

void GLViewResize(MyGLView* view) {
  if (!IsLiveView(view) || !IsWindow(view->hOwner)) return;
  GetClientRect(view->hOwner, &view->frame);
  if (view->anchor) {
    SetViewFrame(view->anchor, view->frame);
  } else {
    MakePbuffer(view);
  }
}

void GLViewDestroy(MyGLView* view) {
  if (!IsLiveView(view)) return;
  if (view->exposeSource) g_source_remove(view->exposeSource);
  if (view->anchor) {
    // Unrealizing the widget takes the X window and its surface with it.
    RemoveFromSuperview(view->anchor);
    DestroyXWindow(view);
    MY_GL_ANCHOR(view->anchor)->view = nullptr;
    g_object_unref(view->anchor);
  }
  UnbindSurface(view);
  if (view->context != EGL_NO_CONTEXT) {
    if (IsCurrentHere(view))
      eglMakeCurrent(view->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(view->display, view->context);
  }
  if (IsWindow(view->hOwner) && view->hOwner->userData2 == view) view->hOwner->userData2 = nullptr;
  gViews.erase(std::find(gViews.begin(), gViews.end(), view));
  delete view;
}
