// A phase's attributes for scripts: the names answered in code, the user's
// own attributes, the kind's parameters under the names its parameter table
// gives them, and last the stored fields. Only the kind knows its
// parameters' names and signs, so each access makes a phase object of the
// row's kind and drops it before returning.
#include <cstring>
#include <memory>

#include "core/base/str.h"
#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/types/uid.h"
#include "script/attrtable.h"
#include "script/listthing.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

const TmsAttr kPhaseAttrs[] = {
    {"nm", 0, PhzF::Name, -1, 0},
    {"kind", 0, PhzF::Kind, -1, 0},
    {"uniqueID", kAttrReadOnly, PhzF::UniqueId, -1, 0},
    {"hasBeenRun", kAttrReadOnly, PhzF::HasBeenRun, -1, 0},
    {"position", 0, PhzF::Position, -1, 0},
    {"size", 0, PhzF::Size, -1, 0},
    {"color", 0, PhzF::Color, -1, 0},
    {"note", 0, PhzF::Note, -1, 0},
    {nullptr, 0, 0, 0, 0},
};

bool Is(const char* name, const char* want) { return std::strcmp(name, want) == 0; }

TmsRef* Value(TmsRef* v) {
  TmsRef* e = v ? v->Evaluate() : nullptr;
  return e && e->Kind() != kTmsNone ? e : nullptr;
}

// A number from a number or a string; any other value reports its
// conversion error and is refused.
bool NumberOf(TmsRef* value, double* out) {
  *out = value->ToDouble();
  return value->Kind() == kTmsNumber || value->Kind() == kTmsString;
}

enum class Form { Plain, IsKeyed, KeyType };

struct ParamMatch {
  int index = -1;
  Form form = Form::Plain;
};

// The first parameter, in index order, that the name names in axis mode
// `axes`: by its own name, or for an animated one by its name followed by
// "IsKeyed" or "KeyType".
ParamMatch FindParam(Phase* p, const char* name, int axes) {
  const size_t length = std::strlen(name);
  Str own;
  for (int i = 0; i < p->ParamCount(); ++i) {
    p->GetParamName(i, &own, axes);
    if (Is(name, own.Text())) return {i, Form::Plain};
    if (!p->IsParamAnimated(i)) continue;
    const size_t n = std::strlen(own.Text());
    if (length != n + 7 || std::strncmp(name, own.Text(), n) != 0) continue;
    if (Is(name + n, "IsKeyed")) return {i, Form::IsKeyed};
    if (Is(name + n, "KeyType")) return {i, Form::KeyType};
  }
  return {};
}

// A key list of one-dimensional keys; a list of anything else is not one.
bool IsKeyChannel(QilScene* s, int row, int field) {
  return s->GetCount(A_PHASE, row, field) > 0 && s->GetSafeType(A_PHASE, row, field, 0) == DT_GENKEY;
}

// The phase object, the parameter and what the script's globals say now.
struct ParamAccess {
  Tamsel* interp;
  Phase* phase;
  ParamMatch match;
  int frame;
  double sign;
  int Field() const { return PhzF::ParamBase + match.index; }
  int Type() const { return phase->scene->GetSafeType(A_PHASE, phase->row, Field()); }
};

TmsRef* ReadChannel(const ParamAccess& a, int at) {
  GenKeyChan chan;
  chan.Attach(a.phase->scene, 1, A_PHASE, a.phase->row, a.Field());
  const int key = chan.FindKey(a.frame);
  switch (a.match.form) {
    case Form::IsKeyed: return NewDoubleThing(a.interp, at, key >= 0);
    case Form::KeyType: return NewDoubleThing(a.interp, at, key >= 0 ? chan.GetKeyType(key) : -1);
    case Form::Plain: break;
  }
  return NewDoubleThing(a.interp, at, chan.Eval1(a.frame) * a.sign);
}

TmsRef* ReadParam(const ParamAccess& a, int at) {
  const int i = a.match.index;
  switch (a.Type()) {
    case DT_INT: return NewDoubleThing(a.interp, at, a.phase->GetParamInt(i));
    case DT_DBL: return NewDoubleThing(a.interp, at, a.phase->GetParamDouble(i) * a.sign);
    case DT_STR: {
      Str text;
      a.phase->GetParamString(i, &text);
      return NewStringThing(a.interp, text.Text(), at);
    }
    case DT_LONG: {
      int64_t v = 0;
      a.phase->scene->Get(DT_LONG, &v, sizeof v, A_PHASE, a.phase->row, a.Field());
      Str text;
      text.Printf("%lld", static_cast<long long>(v));
      return NewStringThing(a.interp, text.Text(), at);
    }
    case DT_LIS:
      return IsKeyChannel(a.phase->scene, a.phase->row, a.Field()) ? ReadChannel(a, at) : nullptr;
    default:
      return nullptr;
  }
}

int WriteChannel(const ParamAccess& a, double v) {
  GenKeyChan chan;
  chan.Attach(a.phase->scene, 1, A_PHASE, a.phase->row, a.Field());
  const int key = chan.FindKey(a.frame);
  switch (a.match.form) {
    case Form::Plain:
      chan.SetKey1(a.frame, v * a.sign);
      break;
    case Form::IsKeyed:
      // A new key holds the channel's own value there, so nothing moves.
      if (TmsToInt(v) != 0) {
        if (key < 0) chan.SetKey1(a.frame, chan.Eval1(a.frame));
      } else if (key >= 0) {
        chan.DeleteKeys(a.frame, 0, 1);
      }
      break;
    case Form::KeyType:
      if (key >= 0) chan.SetKeyType(key, TmsToInt(v));
      break;
  }
  return 1;
}

// 1 when stored, 0 when the stored type takes no script value.
int WriteParam(const ParamAccess& a, TmsRef* value) {
  const int i = a.match.index;
  const int type = a.Type();
  if (type == DT_STR || type == DT_LONG) {
    Str text;
    value->ToStr(text);  // reports a value that has no text
    if (value->Kind() != kTmsNumber && value->Kind() != kTmsString) return 0;
    if (type == DT_STR) {
      a.phase->SetParamString(i, text.Text());
    } else {
      const int64_t v = ParseDecimalInt(text.Text());
      a.phase->scene->Set(DT_LONG, &v, sizeof v, A_PHASE, a.phase->row, a.Field());
    }
    return 1;
  }
  if (type != DT_INT && type != DT_DBL && !(type == DT_LIS && IsKeyChannel(a.phase->scene, a.phase->row, a.Field())))
    return 0;
  double v = 0;
  if (!NumberOf(value, &v)) return 0;
  if (type == DT_INT) a.phase->SetParamInt(i, TmsToInt(v));
  else if (type == DT_DBL) a.phase->SetParamDouble(i, v * a.sign);
  else WriteChannel(a, v);
  return 1;
}

}  // namespace

int QilPhaseAxisMode(Tamsel* interp) {
  TmsRef* v = interp->axisModeVar ? interp->axisModeVar->Evaluate() : nullptr;
  return v ? TmsToInt(v->ToDouble()) : 0;
}

const TmsAttr* QilPhaseThing::Attributes() const { return kPhaseAttrs; }

TmsRef* QilPhaseThing::CodeAttr(const char* name, int at) {
  if (TmsRef* r = QilItemThing::CodeAttr(name, at)) return r;
  QilI* s = interp->scene;
  if (Is(name, "kindName") || Is(name, "rawKindName")) {
    Str title;
    if (Is(name, "rawKindName")) {
      if (s->GetSafeType(A_PHASE, row, PhzF::Kind) == DT_INT) GetKindTitle(s->GetInt(A_PHASE, row, PhzF::Kind), &title);
    } else if (std::unique_ptr<Phase> p{GetPhaseObject(s, row)}) {
      p->GetTitle(&title);
    }
    return NewStringThing(interp, title.Text(), at);
  }
  if (Is(name, "mainObj")) {
    std::unique_ptr<Phase> p{GetPhaseObject(s, row)};
    const int target = p ? p->GetTargetObject().row : -1;
    return target >= 0 ? new QilObjThing(interp, at, target) : nullptr;
  }
  if (Is(name, "isRoot")) return NewDoubleThing(interp, at, GetRootPhase(s) == row);
  if (Is(name, "isSel") || Is(name, "isSelected")) return NewDoubleThing(interp, at, IsPhaseSelected(s, row));
  return nullptr;
}

int QilPhaseThing::SetCodeAttr(const char* name, TmsRef* value) {
  const int base = QilItemThing::SetCodeAttr(name, value);
  if (base >= 0) return base;
  const bool code = Is(name, "isRoot") || Is(name, "isSel") || Is(name, "isSelected") || Is(name, "mainObj") ||
                    Is(name, "hasBeenRun");
  if (!code) return -1;
  TmsRef* v = Value(value);
  QilI* s = interp->scene;
  if (Is(name, "mainObj")) {
    std::unique_ptr<Phase> p{GetPhaseObject(s, row)};
    // Anything but an object, no value included, leaves the phase without
    // a target; so does an object deleted since the script took it.
    const int obj = v && Is(v->TypeName(), "QilObj") ? static_cast<QilObjThing*>(v)->row : -1;
    const ObjRef target{obj >= 0 && obj < s->GetCount(A_OBJ) ? obj : -1};
    if (p) p->SetTargetObject(&target);
    return 1;
  }
  if (!v) return 0;
  double x = 0;
  if (!NumberOf(v, &x)) return 0;
  const int k = TmsToInt(x);
  if (Is(name, "isRoot")) {
    if (k != 0) SetRootPhase(s, row);
    else if (GetRootPhase(s) == row) SetRootPhase(s, -1);
  } else if (Is(name, "isSel")) {
    // 1 makes it the only selected phase; other values add or remove it.
    if (k == 1) ClearPhaseSelection(s);
    SetPhaseSelected(s, row, k != 0);
  } else if (Is(name, "isSelected")) {
    SetPhaseSelected(s, row, x != 0);
  } else if (k == 0) {
    // "hasBeenRun" = 0 marks the phase not run, as a change of its inputs
    // does, so that the next solve computes it again; it cannot mark a
    // phase run that has not.
    SetPhaseHasBeenRun(s, row, false);
  }
  return 1;
}

TmsRef* QilPhaseThing::GetAttr(const char* name, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return GetAttr(name, at); });
  if (Is(name, "willDelete")) return QilItemThing::CodeAttr(name, at);
  if (!interp || !interp->CheckRow(A_PHASE, row, at)) return nullptr;
  if (TmsRef* r = CodeAttr(name, at)) return r;
  TmsRef* r = nullptr;
  if (interp->GetExtraAttr(A_PHASE, row, ExtraAttrField(A_PHASE), name, &r)) {
    r->line = at;
    return r;
  }
  if (std::unique_ptr<Phase> p{GetPhaseObject(interp->scene, row)}) {
    const int axes = QilPhaseAxisMode(interp);
    const ParamMatch m = FindParam(p.get(), name, axes);
    if (m.index >= 0)
      return ReadParam({interp, p.get(), m, interp->CurrentFrame(), p->GetParamSign(m.index, axes)}, at);
  }
  return interp->GetTableAttr(name, kPhaseAttrs, at, A_PHASE, row, -1);
}

int QilPhaseThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, target); });
  if (Is(name, "willDelete")) return QilItemThing::SetCodeAttr(name, value);
  if (!interp || !interp->CheckRow(A_PHASE, row, line)) return 0;
  const int code = SetCodeAttr(name, value);
  if (code >= 0) return code;
  if (interp->SetExtraAttr(A_PHASE, row, ExtraAttrField(A_PHASE), name, value)) return 1;
  if (std::unique_ptr<Phase> p{GetPhaseObject(interp->scene, row)}) {
    const int axes = QilPhaseAxisMode(interp);
    const ParamMatch m = FindParam(p.get(), name, axes);
    if (m.index >= 0) {
      TmsRef* v = Value(value);
      return v ? WriteParam({interp, p.get(), m, interp->CurrentFrame(), p->GetParamSign(m.index, axes)}, v) : 0;
    }
  }
  return interp->SetTableAttr(value, name, kPhaseAttrs, line, A_PHASE, row, -1);
}
