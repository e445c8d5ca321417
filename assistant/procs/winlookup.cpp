// The lookups: a description (a role, a slot, a title, a label, a class, a
// control id) made a window atom.
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/winprocs.h"
#include "assistant/procs/winprocs_pvt.h"

using namespace winprocs;

namespace {

// The role's word, then the window it leaves on the stack.
RCLXTree* ByRole(RCLWorld* w, const char* word) {
  if (!Begin(w)) return Error(kNoQuillmere);
  w->face->SendIdent(word);
  return Retrieved(w->face);
}

// A label's target: the nearest control right of it in its row.
RCLXTree* Beside(RCLWorld* w, RCLAtom* label) {
  RCLAtom* target = label && !IsNullWindow(label) ? w->face->WindowRightOf(label) : nullptr;
  if (label != target) DropUnheld(label);
  return target ? AtomNode(target) : Error("can't find the target window");
}

// The parent and the title of the child lookups: from six arguments on
// they move to position 3 and the last position.
struct ChildArgs {
  RCLAtom* parent;
  int title;
};
ChildArgs ChildPlaces(const RCLXTree* call, int longFrom) {
  if (Count(call) < longFrom) return {AtomAt(call, 0), 3};
  return {AtomAt(call, 3), LastPosition(call)};
}

}  // namespace

RCLXTree* WINmain(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  if (!Begin(w)) return Error(kNoQuillmere);
  w->face->SendIdent("MAINWINDOW");
  RCLAtom* main = w->face->PopNewWindow();
  return IsNullWindow(main) ? Error("can't find the main window") : AtomNode(main);
}

RCLXTree* WINpopup(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) { return ByRole(w, "POPUPWINDOW"); }
RCLXTree* WINmouse(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) { return ByRole(w, "MOUSEWINDOW"); }
RCLXTree* WINactive(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) { return ByRole(w, "ACTIVEWINDOW"); }
RCLXTree* WINstatus(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) { return ByRole(w, "STATUSWINDOW"); }

RCLXTree* WINpanel(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  int slot = 0;
  if (!Linked(w)) return Error(kNoQuillmere);
  if (!TruncatedAt(call, 0, &slot)) return Error(kBadType);
  LetGo(w);
  w->face->EmitI(slot);
  w->face->SendIdent("PANELWINDOW1");
  return Retrieved(w->face);
}

RCLXTree* WINfloating(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!Begin(w)) return Error(kNoQuillmere);
  const std::string title = NodeTextAt(w, call, Count(call) < 4 ? 1 : LastPosition(call));
  w->face->SendS(title.c_str());
  w->face->SendIdent("FLOATINGWINDOW1");
  return Retrieved(w->face);
}

RCLXTree* WINalltop(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  if (!Begin(w)) return Error(kNoQuillmere);
  QilFace* face = w->face;
  face->SendIdent("MAINWINDOW");
  RCLAtom* main = face->PopNewWindow();
  if (IsNullWindow(main)) return Error("can't find the main window");
  auto* list = new RCLXTree(kXList);
  list->Append(AtomNode(main));
  face->SendIdent("NUMFLOATINGWINDOW");
  const int n = face->NextI();
  for (int i = 0; i < n && i < kMaxChildren && face->IsConnected(); ++i) {
    face->EmitI(i);
    face->SendIdent("NTHFLOATINGWINDOW1");
    RCLAtom* floating = face->PopNewWindow();
    if (!IsNullWindow(floating)) list->Append(AtomNode(floating));
  }
  face->SendIdent("POPUPWINDOW");
  RCLAtom* popup = face->PopNewWindow();
  if (!IsNullWindow(popup)) list->Append(AtomNode(popup));
  return list;
}

RCLXTree* WINbyname(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!Linked(w)) return Error(kNoQuillmere);
  if (!rule) return Error(kNeedsItsRule);
  LetGo(w);
  RCLAtom* found = w->face->FindWindowByName(PatternText(w, rule, call).c_str());
  return found ? AtomNode(found) : Error("can't find this window");
}

RCLXTree* WINbylabel(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!Linked(w)) return Error(kNoQuillmere);
  if (!rule) return Error(kNeedsItsRule);
  LetGo(w);
  RCLAtom* label = w->face->FindWindowByName(PatternText(w, rule, call).c_str());
  if (!label) return Error("can't find this label");
  return Beside(w, label);
}

RCLXTree* WINchildbyname(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!Linked(w)) return Error(kNoQuillmere);
  if (!rule) return Error(kNeedsItsRule);
  LetGo(w);
  const ChildArgs a = ChildPlaces(call, 6);
  return AtomNode(w->face->ChildByName(a.parent, PatternTextAt(w, rule, call, a.title).c_str()));
}

RCLXTree* WINchildbylabel(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!Linked(w)) return Error(kNoQuillmere);
  if (!rule) return Error(kNeedsItsRule);
  LetGo(w);
  const ChildArgs a = ChildPlaces(call, 6);
  return Beside(w, w->face->ChildByName(a.parent, PatternTextAt(w, rule, call, a.title).c_str()));
}

RCLXTree* WINchildbyclass(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!Begin(w)) return Error(kNoQuillmere);
  w->face->PushWindow(AtomAt(call, 3));
  w->face->SendS(AtomTextAt(call, LastPosition(call)).c_str());
  w->face->SendIdent("FINDBYCLASS2");
  return Retrieved(w->face);
}

RCLXTree* WINbyid(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  int id = 0;
  if (!Linked(w)) return Error(kNoQuillmere);
  if (!TruncatedAt(call, 0, &id)) return Error(kBadType);
  LetGo(w);
  RCLAtom* found = w->face->FindWindowByID(id);
  return found ? AtomNode(found) : Error("can't find this window");
}

RCLXTree* WINchildbyid(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  int id = 0;
  if (!Linked(w)) return Error(kNoQuillmere);
  const ChildArgs a = ChildPlaces(call, 7);
  if (!TruncatedAt(call, a.title, &id)) return Error(kBadType);
  LetGo(w);
  return AtomNode(w->face->ChildByID(a.parent, id));
}
