/*
 * Owns PRIMARY through a never-mapped window on a private connection; closing that connection
 * destroys the window and so releases the selection.
 */
#include "assistant/shell/tests/selectiontaker.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

SelectionTaker::SelectionTaker() {
  Display* display = XOpenDisplay(nullptr);
  display_ = display;
  if (!display) return;
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, XA_PRIMARY, window, CurrentTime);
  // XSetSelectionOwner reports no refusal, so the owner is read back.
  holds_ = XGetSelectionOwner(display, XA_PRIMARY) == window;
  XSync(display, False);
}

SelectionTaker::~SelectionTaker() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}
