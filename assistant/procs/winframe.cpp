#include <cmath>
#include <cstdio>

#include "assistant/engine/rule.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"
#include "assistant/procs/winprocs_pvt.h"
#include "core/base/localefree.h"

namespace winprocs {

bool Linked(RCLWorld* w) { return w->face->IsOpen(); }

void LetGo(RCLWorld* w) { w->face->EndStep(); }

bool Begin(RCLWorld* w) {
  if (!Linked(w)) return false;
  LetGo(w);
  return true;
}

RCLAtom* AtomAt(const RCLXTree* call, int i) {
  const RCLXTree* arg = ProcArg(call, i);
  return arg ? arg->Atom() : nullptr;
}

bool IsNullWindow(const RCLAtom* a) { return a && a == Stock(kStockNullWindow); }

int Count(const RCLXTree* call) { return call ? call->Count() : 0; }
int LastPosition(const RCLXTree* call) { return Count(call) - 1; }

bool Truncated(double v, int* out) {
  // Truncation of anything outside the int range is undefined.
  if (!std::isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0) return false;
  *out = static_cast<int>(v);
  return true;
}

bool TruncatedAt(const RCLXTree* call, int i, int* out) { return Truncated(ArgNumber(ProcArg(call, i)), out); }

namespace {

std::string Joined(RCLWorld* w, const RCLXTree* phrase) {
  RString text;
  w->ReconstructText(phrase, text);
  return text.Text() ? text.Text() : "";
}

RCLAtom* PatternAt(const RCLRule* rule, int i) { return rule && i < rule->body.Count() ? rule->body[i] : nullptr; }

}  // namespace

std::string PatternText(RCLWorld* w, const RCLRule* rule, const RCLXTree* call) {
  RCLAtom* quoted = KnownNonTerm(w, "quotedphrase");
  std::string text;
  for (int i = 0; i < Count(call); ++i) {
    RCLAtom* pattern = PatternAt(rule, i);
    if (!pattern) continue;
    if (pattern == quoted) text = Joined(w, ProcArg(call, i));
    else if (pattern == Stock(kStockAnyString)) text = AtomTextAt(call, i);
  }
  return text;
}

std::string PatternTextAt(RCLWorld* w, const RCLRule* rule, const RCLXTree* call, int i) {
  RCLAtom* quoted = KnownNonTerm(w, "quotedphrase");
  if (quoted && PatternAt(rule, i) == quoted) return Joined(w, ProcArg(call, i));
  return AtomTextAt(call, i);
}

std::string NodeTextAt(RCLWorld* w, const RCLXTree* call, int i) {
  const RCLXTree* arg = ProcArg(call, i);
  if (arg && arg->Count() > 0) return Joined(w, arg);
  return AtomTextAt(call, i);
}

std::string AtomTextAt(const RCLXTree* call, int i) { return ArgTextAt(call, i); }

RCLXTree* Error(const char* message) { return new RCLXTree(message); }

RCLAtom* NumberOfKind(RCLWorld* w, double v, RCLAtom* kind) {
  char text[64];
  CFormat(text, sizeof text, "%22.16le", v);
  RCLAtom* a = w->NewAtom(text, kind);
  a->number = v;
  return a;
}

RCLXTree* Retrieved(QilFace* face) { return AtomNode(face->PopNewWindow()); }

}  // namespace winprocs
