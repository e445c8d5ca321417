// Control values: check boxes, drop-down lists (by entry number or text),
// edit fields and spinners. A control of another class draws the main
// program's error word in place of a value; the duplicated control is
// popped, so the main program's stack is left as it was.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assistant/engine/rule.h"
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

constexpr int kReaderControl = 3, kSetterControl = 1, kSetterValue = 7;
constexpr const char* kNotCheckbox = "not a checkbox";
constexpr const char* kNotDropdown = "not a dropdown";

// The reader's control pushed (and duplicated) and its word sent, after
// the frame's checks; an error or null.
RCLXTree* Reader(RCLWorld* w, const RCLXTree* call, bool duplicate, const char* word) {
  if (!Linked(w)) return Error(kNoQuillmere);
  RCLAtom* control = AtomAt(call, kReaderControl);
  if (IsNullWindow(control)) return Error(kNoWindow);
  LetGo(w);
  w->face->PushWindow(control);
  if (duplicate) w->face->SendIdent("DUPL1");
  w->face->SendIdent(word);
  return nullptr;
}

// The setter's value: an atom node whose atom is of the kind; null when
// it is not.
RCLAtom* ValueOfKind(const RCLXTree* call, RCLAtom* kind) {
  const RCLXTree* node = ProcArg(call, kSetterValue);
  RCLAtom* a = node && node->Type() == kXTerminal ? node->Atom() : nullptr;
  return a && kind && a->Kind() == kind ? a : nullptr;
}

// The setter's checks; the control when they pass (then *error is null).
RCLAtom* SetterControl(RCLWorld* w, const RCLXTree* call, RCLAtom* kind, RCLAtom** value, RCLXTree** error) {
  *error = nullptr;
  if (!Linked(w)) {
    *error = Error(kNoQuillmere);
    return nullptr;
  }
  RCLAtom* control = AtomAt(call, kSetterControl);
  if (IsNullWindow(control)) {
    *error = Error(kNoWindow);
    return nullptr;
  }
  *value = ValueOfKind(call, kind);
  if (!*value) *error = Error(kBadType);
  return control;
}

// A refused read: the error word is passed over, the duplicate dropped.
RCLXTree* Refused(QilFace* face, bool duplicated, const char* message) {
  face->Skip();
  if (duplicated) face->SendIdent("POP1");
  return Error(message);
}

// The setter's one word and its reply: empty is done, anything the
// main program's refusal.
RCLXTree* Answered(QilFace* face, const char* word, const char* refusal) {
  face->SendIdent(word);
  return face->Sync() == 0 ? nullptr : Error(refusal);
}

// An edit field's or spinner's text.
RCLXTree* ControlText(RCLWorld* w, const RCLXTree* call, std::string* text) {
  if (RCLXTree* e = Reader(w, call, false, "WINDOWNAME1")) return e;
  w->face->NextS(*text);
  return nullptr;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (AsciiUpper(static_cast<unsigned char>(a[k])) != AsciiUpper(static_cast<unsigned char>(b[k]))) return false;
  return true;
}

}  // namespace

RCLXTree* WINchecked(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!Linked(w)) return Error(kNoQuillmere);
  if (!rule || !rule->head) return Error(kNeedsItsRule);
  if (RCLXTree* e = Reader(w, call, false, "ISCHECKED1")) return e;
  if (w->face->PeekType() != REPLY_INT) return Refused(w->face, false, kNotCheckbox);
  return AtomNode(NumberOfKind(w, w->face->NextI(), w->IntoNameSpace(rule->head)));
}

RCLXTree* WINoptionnum(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (RCLXTree* e = Reader(w, call, false, "OPTION1")) return e;
  if (w->face->PeekType() != REPLY_INT) return Refused(w->face, false, kNotDropdown);
  return AtomNode(w->NewNumber(w->face->NextI()));
}

RCLXTree* WINoptiontext(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (RCLXTree* e = Reader(w, call, true, "OPTION1")) return e;
  QilFace* face = w->face;
  if (face->PeekType() != REPLY_INT) return Refused(face, true, kNotDropdown);
  face->EmitI(face->NextI());
  face->SendIdent("NTHOPTION2");
  // A class without entry texts answers its error word: the empty text.
  std::string text;
  face->NextS(text);
  return AtomNode(w->NewString(text.c_str()));
}

RCLXTree* WINedit(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  std::string text;
  if (RCLXTree* e = ControlText(w, call, &text)) return e;
  return AtomNode(w->NewString(text.c_str()));
}

RCLXTree* WINspinner(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  std::string text;
  if (RCLXTree* e = ControlText(w, call, &text)) return e;
  char* end = nullptr;
  double v = CStrtod(text.c_str(), &end);
  // A text that is no number (or names none: "nan", "inf") reads as 0.
  if (end == text.c_str() || !std::isfinite(v)) v = 0;
  return AtomNode(w->NewNumber(v));
}

RCLXTree* WINsetchecked(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RCLAtom* value = nullptr;
  RCLXTree* error = nullptr;
  RCLAtom* kind = w->dict->FindNoAdd("@checkedornot", 13, Stock(kStockNamespace));
  RCLAtom* control = SetterControl(w, call, kind, &value, &error);
  if (error) return error;
  int wanted = 0;
  if (!Truncated(value->number, &wanted)) return Error(kBadType);
  LetGo(w);
  QilFace* face = w->face;
  // A switch showing its undetermined state (2) turns through three states,
  // so it may take a second click; a two-state switch takes one at most.
  int clicks = 0, allowed = 1;
  for (;;) {
    face->PushWindow(control);
    face->SendIdent("DUPL1");
    face->SendIdent("ISCHECKED1");
    if (face->PeekType() != REPLY_INT) {
      face->SendIdent("POP1");
      face->Skip();
      return clicks ? nullptr : Error(kNotCheckbox);
    }
    const int state = face->NextI();
    if (clicks == 0 && state == 2) allowed = 2;
    // One click consumes the duplicate; a state already right drops it.
    if (state == wanted || clicks == allowed) {
      face->SendIdent("POP1");
      return nullptr;
    }
    face->SendIdent("CLICKBUTTON1");
    if (++clicks == 1 && allowed == 1) return nullptr;
  }
}

RCLXTree* WINsetoptionnum(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RCLAtom* value = nullptr;
  RCLXTree* error = nullptr;
  RCLAtom* control = SetterControl(w, call, Stock(kStockNumber), &value, &error);
  if (error) return error;
  int index = 0;
  if (!Truncated(value->number, &index)) return Error(kBadType);
  LetGo(w);
  w->face->PushWindow(control);
  w->face->EmitI(index);
  return Answered(w->face, "SETOPTION2", kNotDropdown);
}

RCLXTree* WINsetoptiontext(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RCLAtom* value = nullptr;
  RCLXTree* error = nullptr;
  RCLAtom* control = SetterControl(w, call, Stock(kStockString), &value, &error);
  if (error) return error;
  LetGo(w);
  QilFace* face = w->face;
  const std::string wanted = value->Text();
  face->PushWindow(control);
  face->SendIdent("DUPL1");
  face->SendIdent("OPTIONCOUNT1");
  if (face->PeekType() != REPLY_INT) return Refused(face, true, kNotDropdown);
  const int count = face->NextI();
  int index = -1;
  for (int i = 0; i < count && i < kMaxChildren && face->IsConnected(); ++i) {
    face->SendIdent("DUPL1");
    face->EmitI(i);
    face->SendIdent("NTHOPTION2");
    std::string entry;
    face->NextS(entry);
    if (SameIgnoringCase(entry, wanted)) {
      index = i;
      break;
    }
  }
  if (index < 0 && !wanted.empty()) {
    face->SendIdent("POP1");
    return Error("option not found");
  }
  face->EmitI(index);
  return Answered(face, "SETOPTION2", kNotDropdown);
}

RCLXTree* WINsetedit(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RCLAtom* value = nullptr;
  RCLXTree* error = nullptr;
  RCLAtom* control = SetterControl(w, call, Stock(kStockString), &value, &error);
  if (error) return error;
  LetGo(w);
  w->face->PushWindow(control);
  w->face->SendS(value->Text());
  return Answered(w->face, "SETREDIT2", "not an edit field");
}

RCLXTree* WINsetspinner(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RCLAtom* value = nullptr;
  RCLXTree* error = nullptr;
  RCLAtom* control = SetterControl(w, call, Stock(kStockNumber), &value, &error);
  if (error) return error;
  // "nan" or "inf" would go out as a word the main program cannot read.
  if (!std::isfinite(value->number)) return Error(kBadType);
  LetGo(w);
  w->face->PushWindow(control);
  w->face->EmitD(value->number);
  return Answered(w->face, "SETSPINNER2", "not a spinner");
}
