// The session's window operations: window atoms to and from the main
// program's stack of handles, and the searches built on its window words.
#include <string>

#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/mainlink.h"

namespace {

constexpr int kNoCentre = 1 << 30;
// A main program that answers sibling after sibling without end (or a
// hostile one) cannot hold the engine: no dialog has this many.
constexpr int kMaxSiblings = 100000;

// Rounded down also below 0 (windows left of or above the first screen).
int MidDown(int a, int b) { return static_cast<int>((static_cast<int64_t>(a) + b) >> 1); }

}  // namespace

RCLAtom* QilFace::PopNewWindow() {
  SendIdent("RETRIEVEWND1");
  std::string hex;
  NextS(hex);
  return world->NewWindow(hex.c_str());
}

void QilFace::PushWindow(RCLAtom* window) {
  if (window && window->Kind() == Stock(kStockWindow))
    SendS(window->Len() > 4 ? window->Text() + 4 : "");
  else
    SendS("0");
  SendIdent("CONVERT2WND1");
}

RCLAtom* QilFace::ChildByName(RCLAtom* window, const char* caption) {
  PushWindow(window);
  SendS(caption ? caption : "");
  SendIdent("FINDBYNAME2");
  return PopNewWindow();
}

RCLAtom* QilFace::ChildByID(RCLAtom* window, int id) {
  PushWindow(window);
  EmitI(id);
  SendIdent("FINDBYID2");
  return PopNewWindow();
}

namespace {

// The pop-up's children first, then the main window's: `find` sends the
// search word after the parent handle.
template <class Find>
RCLAtom* FindInTopWindows(QilFace* face, Find find) {
  face->SendIdent("POPUPWINDOW");
  face->SendIdent("ISNULLWINDOW1");
  if (face->NextI() == 0) {
    find();
    face->SendIdent("ISNULLWINDOW1");
    if (face->NextI() == 0) return face->PopNewWindow();
  }
  face->SendIdent("MAINWINDOW");
  face->SendIdent("ISNULLWINDOW1");
  if (face->NextI() != 0) return nullptr;
  find();
  face->SendIdent("ISNULLWINDOW1");
  if (face->NextI() != 0) return nullptr;
  return face->PopNewWindow();
}

}  // namespace

RCLAtom* QilFace::FindWindowByName(const char* caption) {
  return FindInTopWindows(this, [&] {
    SendS(caption ? caption : "");
    SendIdent("FINDBYNAME2");
  });
}

RCLAtom* QilFace::FindWindowByID(int id) {
  return FindInTopWindows(this, [&] {
    EmitI(id);
    SendIdent("FINDBYID2");
  });
}

RCLAtom* QilFace::WindowRightOf(RCLAtom* window) {
  if (!window) return nullptr;
  PushWindow(window);
  SendIdent("DUPL1");
  SendIdent("WINDOWPOS1");
  const WindowRect label = NextRect();
  if (label.IsZero()) {
    SendIdent("POP1");  // the handle left on the stack
    return nullptr;
  }
  SendIdent("PARENTWINDOW1");
  SendIdent("CHILDWINDOW1");
  RCLAtom* best = nullptr;
  int bestCentre = kNoCentre;
  for (int seen = 0; seen < kMaxSiblings; ++seen) {
    // A lost link answers every question with 0, which reads as one more
    // live sibling: the walk ends with the link.
    if (!IsConnected()) break;
    SendIdent("ISNULLWINDOW1");
    if (NextI() != 0) return best;
    SendIdent("DUPL1");
    SendIdent("WINDOWPOS1");
    const WindowRect f = NextRect();
    const int middle = MidDown(f.top, f.bottom), centre = MidDown(f.left, f.right);
    if (!(f == label) && middle > label.top && middle < label.bottom && f.left >= label.right &&
        centre < bestCentre) {
      DropUnheld(best);
      SendIdent("DUPL1");
      best = PopNewWindow();
      bestCentre = centre;
    }
    SendIdent("NEXTWINDOW1");
  }
  return best;
}
