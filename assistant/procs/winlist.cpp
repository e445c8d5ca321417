// Listing a window's children and describing a window, in text and in
// speech. No link check of their own: a walk ends with the link.
#include <string>

#include "assistant/engine/rule.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/ruleargs.h"
#include "assistant/procs/winprocs.h"
#include "assistant/procs/winprocs_pvt.h"
#include "core/base/str.h"

using namespace winprocs;

namespace {

constexpr const char* kNoWindowInRule = "no window in rule?";

// The window of the last position whose pattern atom is "_window"; null
// (with the error) when the rule has none or its argument holds no atom.
RCLAtom* RuleWindow(RCLWorld* w, const RCLRule* rule, const RCLXTree* call, RCLXTree** error) {
  *error = nullptr;
  if (!rule) {
    *error = Error(kNeedsItsRule);
    return nullptr;
  }
  RCLAtom* type = KnownNonTerm(w, "window");
  int at = -1;
  for (int i = 0; type && i < rule->body.Count(); ++i)
    if (rule->body[i] == type) at = i;
  RCLAtom* window = at >= 0 ? AtomAt(call, at) : nullptr;
  if (!window) *error = Error(kNoWindowInRule);
  return window;
}

// The children in order: `each` runs with the child on the main program's
// stack and must leave it there. Ends at the null window, with the link,
// or after kMaxChildren.
template <class Each>
int WalkChildren(QilFace* face, RCLAtom* window, Each each) {
  face->PushWindow(window);
  face->SendIdent("CHILDWINDOW1");
  int n = 0;
  while (n < kMaxChildren && face->IsConnected()) {
    face->SendIdent("ISNULLWINDOW1");
    if (face->NextI() != 0) break;
    each();
    ++n;
    face->SendIdent("NEXTWINDOW1");
  }
  return n;
}

}  // namespace

RCLXTree* WINkids(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RCLXTree* error = nullptr;
  RCLAtom* window = RuleWindow(w, rule, call, &error);
  if (error) return error;
  QilFace* face = w->face;
  auto* list = new RCLXTree(kXList);
  WalkChildren(face, window, [&] {
    face->SendIdent("DUPL1");
    list->Append(AtomNode(face->PopNewWindow()));
  });
  return list;
}

RCLXTree* WINshowkids(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RCLXTree* error = nullptr;
  RCLAtom* window = RuleWindow(w, rule, call, &error);
  if (error) return error;
  QilFace* face = w->face;
  const int n = WalkChildren(face, window, [&] {
    for (const char* word : {"WINDOWNAME1", "WINDOWCLASS1", "WINDOWID1"}) {
      face->SendIdent("DUPL1");
      face->SendIdent(word);
    }
    std::string title, cls;
    face->NextS(title);
    face->NextS(cls);
    const int id = face->NextI();
    Str line;
    line.Printf("Name `%s` Class `%s` ID %d\n", title.c_str(), cls.c_str(), id);
    w->showList.Add(line.Text(), 0);
  });
  if (w->speechOn) {
    Str said;
    said.Printf("%d children.", n);
    w->sayList.Add(said.Text(), 0);
  }
  return nullptr;
}

RCLXTree* WINsay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  RCLAtom* window = AtomAt(call, 1);
  face->PushWindow(window);
  face->SendIdent("ISNULLWINDOW1");
  if (face->NextI() != 0) {
    w->ShowAndSay("Null window.");
    return nullptr;
  }
  face->SendIdent("DUPL1");
  face->SendIdent("WINDOWNAME1");
  face->SendIdent("DUPL1");
  face->SendIdent("WINDOWCLASS1");
  face->SendIdent("WINDOWID1");
  std::string title, cls;
  face->NextS(title);
  face->NextS(cls);
  const int id = face->NextI();
  Str line;
  line.Printf("Window %s named `%s` Class `%s` ID %d\n", window ? window->Text() : "HWND0", title.c_str(),
              cls.c_str(), id);
  w->showList.Add(line.Text(), 0);
  if (!w->speechOn) return nullptr;
  Str said;
  if (!title.empty()) {
    said.Printf("window named %s.", title.c_str());
  } else {
    said.Printf("Unnamed window of class \"%s\"", cls.c_str());
    if (id != 0) {
      Str more;
      more.Printf(" and ID %d", id);
      said.Append(more.Text());
    }
    said.Append(".");
  }
  w->sayList.Add(said.Text(), 0);
  return nullptr;
}
