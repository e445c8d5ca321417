// OpenGL views: a window's client area rendered with OpenGL (fixed-function,
// compatibility profile) while mouse and keyboard still reach the window as
// messages. On an X11 display the view is an X child window with an EGL
// window surface; without a display (no view to attach to) it renders into
// an offscreen pbuffer of the client size, read back with glReadPixels.
#pragma once

#include <cstdint>

#include "core/base/win32.h"

// Pixel-format attributes: a zero-terminated list. The size attributes,
// sample counts and the profile are followed by their value; every other
// attribute is a flag. Unknown attributes are flags without effect.
typedef uint32_t NSOpenGLPixelFormatAttribute;
enum : NSOpenGLPixelFormatAttribute {
  NSOpenGLPFADoubleBuffer = 5,
  NSOpenGLPFAColorSize = 8,  // red + green + blue bits
  NSOpenGLPFAAlphaSize = 11,
  NSOpenGLPFADepthSize = 12,
  NSOpenGLPFAStencilSize = 13,
  NSOpenGLPFASampleBuffers = 55,
  NSOpenGLPFASamples = 56,
  NSOpenGLPFANoRecovery = 72,
  NSOpenGLPFAAccelerated = 73,
  NSOpenGLPFAOpenGLProfile = 99,  // only the legacy (compatibility) profile is made
};

// The GL view of a window: its own OpenGL context and drawable, kept in the
// window's userData2 slot.
struct MyGLView;

// A GL view over the window's client area with a pixel format from the
// attributes, its context made (not current). Sizes are honoured as closely
// as the renderer offers; a depth size above the largest available gets the
// largest. Null for a dead window or when OpenGL cannot be had at all.
MyGLView* GLViewCreate(const NSOpenGLPixelFormatAttribute* attributes, HWND hwnd);
// The same, always offscreen (a pbuffer of the client size on a headless
// EGL display), also where a display exists: a context of its own that no
// on-screen view's closing can take away.
MyGLView* GLViewCreateOffscreen(const NSOpenGLPixelFormatAttribute* attributes, HWND hwnd);
// The GL view's size in pixels (its frame times the window's backing scale,
// truncated); 0 x 0 when the window has no GL view.
void GetGLViewBackingSize(HWND hwnd, int* width, int* height);
// With a null context: drops the view's OpenGL context (the next
// GLViewMakeCurrent makes a new one); otherwise nothing.
void GLViewClearContext(MyGLView* view, void* context);
// Makes the view's context current for the calling thread; null makes no
// context current.
void GLViewMakeCurrent(MyGLView* view);
// Presents the back buffer of an on-screen view, flushes an offscreen one.
void GLViewSwapBuffers(MyGLView* view);
// The view's frame becomes its owner's client rectangle.
void GLViewResize(MyGLView* view);
// Removes the view from its window and frees it with its context.
void GLViewDestroy(MyGLView* view);
