// A window's properties (title, class, id, validity, enabled state,
// relatives, frame) and the actions on it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/winprocs.h"
#include "assistant/procs/winprocs_pvt.h"
#include "core/base/localefree.h"

using namespace winprocs;

namespace {

constexpr int kPropertyWindow = 3, kActionWindow = 1;

bool IsWord(const RCLAtom* a, const char* word) {
  return a && a->Kind() == Stock(kStockWord) && std::strcmp(a->Text(), word) == 0;
}

// The frame and its refusals: the window of a property or an action is
// pushed when it is a window other than the null one.
struct Checked {
  RCLXTree* error = nullptr;
  RCLAtom* window = nullptr;
};
Checked Window(RCLWorld* w, const RCLXTree* call, int at) {
  Checked c;
  if (!Linked(w)) {
    c.error = Error(kNoQuillmere);
    return c;
  }
  c.window = AtomAt(call, at);
  if (IsNullWindow(c.window)) c.error = Error(kNoWindow);
  return c;
}

// One word after the window, and the reply it leaves.
RCLXTree* Property(RCLWorld* w, const RCLXTree* call, const char* word, Checked* out) {
  *out = Window(w, call, kPropertyWindow);
  if (out->error) return out->error;
  LetGo(w);
  w->face->PushWindow(out->window);
  w->face->SendIdent(word);
  return nullptr;
}

RCLXTree* StringProperty(RCLWorld* w, const RCLXTree* call, const char* word) {
  Checked c;
  if (RCLXTree* e = Property(w, call, word, &c)) return e;
  std::string text;
  w->face->NextS(text);
  return AtomNode(w->NewString(text.c_str()));
}

RCLXTree* Truth(RCLWorld* w, int v, const char* kind) {
  return AtomNode(NumberOfKind(w, v, w->NewNameSpace(kind)));
}

RCLXTree* TruthProperty(RCLWorld* w, const RCLXTree* call, const char* word, const char* kind) {
  Checked c;
  if (RCLXTree* e = Property(w, call, word, &c)) return e;
  return Truth(w, w->face->NextI(), kind);
}

RCLXTree* Relative(RCLWorld* w, const RCLXTree* call, const char* word) {
  Checked c;
  if (RCLXTree* e = Property(w, call, word, &c)) return e;
  return Retrieved(w->face);
}

// An action's word after the window; the line is left open.
RCLXTree* Action(RCLWorld* w, const RCLXTree* call, int at, const char* word) {
  const Checked c = Window(w, call, at);
  if (c.error) return c.error;
  LetGo(w);
  w->face->PushWindow(c.window);
  w->face->SendIdent(word);
  return nullptr;
}

RCLXTree* PointValue(RCLWorld* w, double x, double y) {
  char text[96];
  CFormat(text, sizeof text, "[%22.16le,%22.16le]", x, y);
  return AtomNode(w->NewAtom(text, w->NewNameSpace("point")));
}

bool FitsInt(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

RCLXTree* WINname(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return StringProperty(w, call, "WINDOWNAME1"); }
RCLXTree* WINclass(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return StringProperty(w, call, "WINDOWCLASS1");
}

RCLXTree* WINwinid(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  Checked c;
  if (RCLXTree* e = Property(w, call, "WINDOWID1", &c)) return e;
  return AtomNode(w->NewNumber(w->face->NextI()));
}

RCLXTree* WINvalid(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!Linked(w)) return Error(kNoQuillmere);
  // The null window is known to be no window: nothing to ask.
  if (IsNullWindow(AtomAt(call, kPropertyWindow))) return Truth(w, 0, "validornot");
  return TruthProperty(w, call, "ISVALIDWINDOW1", "validornot");
}

RCLXTree* WINenable(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return TruthProperty(w, call, "ISWINDOWENABLED1", "enabledornot");
}

RCLXTree* WINparent(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return Relative(w, call, "PARENTWINDOW1"); }
RCLXTree* WINchild(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return Relative(w, call, "CHILDWINDOW1"); }
RCLXTree* WINsibling(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return Relative(w, call, "NEXTWINDOW1"); }

RCLXTree* WINposize(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  Checked c;
  if (RCLXTree* e = Property(w, call, "WINDOWPOS1", &c)) return e;
  const WindowRect f = w->face->NextRect();
  if (IsWord(AtomAt(call, LastPosition(call)), "size"))
    return PointValue(w, static_cast<double>(f.right) - f.left, static_cast<double>(f.bottom) - f.top);
  return PointValue(w, f.left, f.top);
}

RCLXTree* WINsetname(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Checked c = Window(w, call, kActionWindow);
  if (c.error) return c.error;
  RCLAtom* value = AtomAt(call, 6);
  const RCLXTree* node = ProcArg(call, 6);
  const bool atomNode = node && node->Type() == kXTerminal && value;
  std::string title;
  if (atomNode && value->Kind() == Stock(kStockNumber)) {
    char text[40];
    CFormat(text, sizeof text, "%g", value->number);
    title = text;
  } else if (atomNode && (value->Kind() == Stock(kStockWord) || value->Kind() == Stock(kStockString))) {
    title = value->Text();
  } else {
    return Error(kBadType);
  }
  LetGo(w);
  w->face->PushWindow(c.window);
  w->face->SendS(title.c_str());
  w->face->SendIdent("SETWINDOWNAME2");
  return nullptr;
}

RCLXTree* WINsetposize(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Checked c = Window(w, call, kActionWindow);
  if (c.error) return c.error;
  const RCLXTree* node = LastArg(call);
  RCLAtom* point = AtomAt(call, LastPosition(call));
  RCLAtom* pointKind = w->dict->FindNoAdd("@point", 6, Stock(kStockNamespace));
  if (!node || node->Type() != kXTerminal || !point || !pointKind || point->Kind() != pointKind)
    return Error(kBadType);
  double x = 0, y = 0;
  CScan(point->Text(), "[%lg,%lg]", &x, &y);
  int32_t dx = 0, dy = 0;
  if (!CheckedInt(x, &dx) || !CheckedInt(y, &dy)) return Error(kBadType);
  const bool size = IsWord(AtomAt(call, 4), "size");
  LetGo(w);
  QilFace* face = w->face;
  face->PushWindow(c.window);
  face->SendIdent("WINDOWPOS1");
  const WindowRect f = face->NextRect();
  int64_t left = f.left, top = f.top, right, bottom;
  if (size) {
    right = left + dx;
    bottom = top + dy;
  } else {
    right = static_cast<int64_t>(dx) + (static_cast<int64_t>(f.right) - f.left);
    bottom = static_cast<int64_t>(dy) + (static_cast<int64_t>(f.bottom) - f.top);
    left = dx;
    top = dy;
  }
  if (!FitsInt(right) || !FitsInt(bottom)) return Error(kBadType);
  face->PushWindow(c.window);
  for (int64_t v : {left, top, right, bottom}) face->EmitI(static_cast<int>(v));
  face->SendIdent("SETWINDOWPOS5");
  face->Sync();
  return nullptr;
}

RCLXTree* WINclose(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return Action(w, call, kActionWindow, Count(call) >= 3 ? "PCLOSEWINDOW1" : "CLOSEWINDOW1");
}
RCLXTree* WINhide(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return Action(w, call, kActionWindow, "HIDEWINDOW1");
}
RCLXTree* WINrestore(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return Action(w, call, kActionWindow, "RESTOREWINDOW1");
}
RCLXTree* WINmaximize(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return Action(w, call, kActionWindow, "MAXIMIZEWINDOW1");
}
RCLXTree* WINclk(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return Action(w, call, LastPosition(call), Count(call) >= 3 ? "CLICKBUTTON1" : "PCLICKBUTTON1");
}

RCLXTree* WINclkmen(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!Linked(w)) return Error(kNoQuillmere);
  const bool wait = Count(call) >= 7;
  int32_t id = 0;
  if (!CheckedInt(ArgNumber(ProcArg(call, wait ? 4 : 1)), &id)) return Error(kBadType);
  LetGo(w);
  w->face->PushWindow(AtomAt(call, LastPosition(call)));
  w->face->EmitI(id);
  w->face->SendIdent(wait ? "CLICKMENUID2" : "PCLICKMENUID2");
  w->face->Sync();
  return nullptr;
}
