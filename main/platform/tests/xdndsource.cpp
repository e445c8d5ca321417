/*
 * Plays the source's side of an XDND drop on its own X connection. It finds the target window
 * under a point and announces the drag with enter and position messages. It then waits for the
 * target's status and either leaves or drops and waits for the finished message. While it waits,
 * the same loop serves the target's requests for the URI list, so the list has to live until the
 * last wait ends. Once a target is found, the window and the connection are released on one path
 * at the end, whatever the outcome.
 */
#include "platform/tests/xdndsource.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

// Atoms belong to the server, not to a connection, so these equal the ones the target knows by the
// same names. Passing False creates a name nobody has used yet, so none comes back as None merely
// for being new.
struct Atoms {
  Atom aware, enter, position, status, drop, finished, leave, selection, copy, uriList;
  explicit Atoms(Display* d)
      : aware(XInternAtom(d, "XdndAware", False)),
        enter(XInternAtom(d, "XdndEnter", False)),
        position(XInternAtom(d, "XdndPosition", False)),
        status(XInternAtom(d, "XdndStatus", False)),
        drop(XInternAtom(d, "XdndDrop", False)),
        finished(XInternAtom(d, "XdndFinished", False)),
        leave(XInternAtom(d, "XdndLeave", False)),
        selection(XInternAtom(d, "XdndSelection", False)),
        copy(XInternAtom(d, "XdndActionCopy", False)),
        uriList(XInternAtom(d, "text/uri-list", False)) {}
};

// The protocol version the window declares, 0 where it takes no drops.
long AwareVersion(Display* d, const Atoms& a, Window w) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  long version = 0;
  // Xlib hands back format 32 items as an array of long, even where long has 64 bits, hence the
  // cast below. The type, format and count must all match before the data is read.
  if (XGetWindowProperty(d, w, a.aware, 0, 1, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
      type == XA_ATOM && format == 32 && n == 1)
    version = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return version;
}

// The drop-aware window under the point, from the root down through the
// frames a window manager puts around the program's windows.
Window TargetAt(Display* d, const Atoms& a, int x, int y, long* version) {
  Window root = DefaultRootWindow(d), at = root;
  for (int depth = 0; depth < 32; ++depth) {
    // The root itself is never a target. Each round steps to the child that holds the point and
    // the first window with a version above 0 wins, so an outer aware window is taken before its
    // children. A leaf without one ends the walk with None.
    if (at != root && (*version = AwareVersion(d, a, at)) > 0) return at;
    Window child = None;
    int cx = 0, cy = 0;
    if (!XTranslateCoordinates(d, root, at, x, y, &cx, &cy, &child) || child == None) return None;
    at = child;
  }
  return None;
}

void SendMessage(Display* d, Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = d;
  e.xclient.window = to;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever that client has selected.
  XSendEvent(d, to, False, NoEventMask, &e);
  XFlush(d);
}

// Hands the dropped URI list to the target that asks for it.
void AnswerSelectionRequest(Display* d, const Atoms& a, const XSelectionRequestEvent& r, const char* uris) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = d;
  reply.xselection.requestor = r.requestor;
  reply.xselection.selection = r.selection;
  reply.xselection.target = r.target;
  reply.xselection.time = r.time;
  // A property of None tells the requestor that its request is refused. It stays so unless the
  // request is for the drag selection as a URI list and names a property to write to.
  reply.xselection.property = None;
  if (r.selection == a.selection && r.target == a.uriList && r.property != None) {
    // The data is stored before the notice is sent, because the requestor reads the property as
    // soon as the notice arrives. The length leaves out the terminator.
    XChangeProperty(d, r.requestor, r.property, a.uriList, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(uris), static_cast<int>(std::strlen(uris)));
    reply.xselection.property = r.property;
  }
  XSendEvent(d, r.requestor, False, NoEventMask, &reply);
  XFlush(d);
}

// Waits for the target's message of `type` to the source, serving its
// requests for the data meanwhile; false past the time-out.
bool AwaitMessage(Display* d, const Atoms& a, Window source, Atom type, const char* uris, int timeoutMs,
                  XClientMessageEvent* out) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Events Xlib has already read no longer make the socket readable, so the queue is emptied
    // before polling. Events that are neither requests nor the awaited message are dropped.
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == SelectionRequest) AnswerSelectionRequest(d, a, e.xselectionrequest, uris);
      if (e.type == ClientMessage && e.xclient.window == source && e.xclient.message_type == type) {
        *out = e.xclient;
        return true;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    // One sleep lasts 50 ms at most: with 120 ms left and a silent server, the waits are about 50,
    // 50 and 20 ms.
    poll(&p, 1, static_cast<int>(left.count() < 50 ? left.count() : 50));
  }
}

}  // namespace

DropOutcome DropFileAt(int x, int y, const char* uri, int timeoutMs) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return DropOutcome::kNoServer;
  const Atoms a(d);
  long version = 0;
  const Window target = TargetAt(d, a, x, y, &version);
  if (target == None) {
    XCloseDisplay(d);
    return DropOutcome::kNoServer;
  }
  if (version > 5) version = 5;
  const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  // The source owns the selection before the first message goes out, since a target may ask for
  // the data as early as the position message.
  XSetSelectionOwner(d, a.selection, source, CurrentTime);
  std::string list = std::string(uri) + "\r\n";
  const char* uris = list.c_str();
  const long src = static_cast<long>(source);
  // The top byte of the second long carries the version: 5 becomes 0x05000000. Its lowest bit
  // stays 0, which says that the offered types, here just one, are in the message itself.
  SendMessage(d, target, a.enter, src, version << 24, static_cast<long>(a.uriList), 0, 0);
  // The point is packed with x in the high 16 bits and y in the low 16: x 300 and y 200 give
  // 19661000.
  SendMessage(d, target, a.position, src, 0, (static_cast<long>(x) << 16) | (y & 0xFFFF), CurrentTime,
              static_cast<long>(a.copy));
  XClientMessageEvent status{}, finished{};
  DropOutcome outcome = DropOutcome::kNoAnswer;
  if (!AwaitMessage(d, a, source, a.status, uris, timeoutMs, &status)) {
    SendMessage(d, target, a.leave, src, 0, 0, 0, 0);
  } else if (!(status.data.l[1] & 1)) {
    SendMessage(d, target, a.leave, src, 0, 0, 0, 0);
    outcome = DropOutcome::kNotAccepted;
  } else {
    SendMessage(d, target, a.drop, src, 0, CurrentTime, 0, 0);
    if (AwaitMessage(d, a, source, a.finished, uris, timeoutMs, &finished))
      outcome = (finished.data.l[1] & 1) ? DropOutcome::kTaken : DropOutcome::kRefused;
  }
  XDestroyWindow(d, source);
  XCloseDisplay(d);
  return outcome;
}

const char* DropOutcomeName(DropOutcome outcome) {
  switch (outcome) {
    case DropOutcome::kNoServer: return "no server or no drop-aware window";
    case DropOutcome::kNotAccepted: return "not accepted";
    case DropOutcome::kRefused: return "refused";
    case DropOutcome::kTaken: return "taken";
    case DropOutcome::kNoAnswer: return "no answer";
  }
  return "?";
}
