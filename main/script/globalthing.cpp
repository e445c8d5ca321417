#include "script/globalthing.h"

#include <cstring>
#include <vector>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "script/builtins_pvt.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

struct GlobalStore {
  Tab<Str*> names;      // sorted byte-wise, unique
  Tab<TmsRef*> values;  // each held; null for no value
  // Values the table handed over to a run that is still going, held until
  // that run ends: it may be inside one of them.
  Tab<TmsRef*> handedOver;
  ~GlobalStore() { Clear(); }
  void Clear() {
    for (int i = 0; i < names.Count(); ++i) {
      delete names[i];
      if (values[i]) values[i]->Release();
    }
    names.Clear();
    values.Clear();
    for (int i = 0; i < handedOver.Count(); ++i) handedOver[i]->Release();
    handedOver.Clear();
  }
  // The position of the name, or -(insertion point) - 1.
  int Find(const char* name) const {
    int lo = 0, hi = names.Count() - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const int c = std::strcmp(names[mid]->Text(), name);
      if (c == 0) return mid;
      if (c < 0) lo = mid + 1;
      else hi = mid - 1;
    }
    return -lo - 1;
  }
  void Remove(int at) {
    delete names[at];
    if (values[at]) values[at]->Release();
    names.RemoveAt(at);
    values.RemoveAt(at);
  }
};

GlobalStore& Store() {
  static GlobalStore store;
  return store;
}

bool IsNamedVariable(TmsRef* v) {
  return v && v->tag == kTmsTagVariable && !static_cast<ContainerObThing*>(v)->name.empty();
}

// A stored value and everything in it now belong to the reading run: the
// run that made it may have ended. The variables a function's body names
// become the reading run's, the same ones its parameters and locals use.
TmsRef* Rebound(TmsRef* value, Tamsel* interp) {
  std::vector<TmsRef*> stack{value};
  while (!stack.empty()) {
    TmsRef* v = stack.back();
    stack.pop_back();
    if (!v || v->interp == interp) continue;
    v->interp = interp;
    for (int i = 0; i < v->ElementCount(); ++i) {
      TmsRef* e = v->ElementAt(i);
      if (!IsNamedVariable(e) || i >= v->elements.Count() || v->elements[i] != e) {
        stack.push_back(e);
        continue;
      }
      TmsRef* own = interp->GetGlobal(static_cast<ContainerObThing*>(e)->name.c_str());
      if (own != e) v->SetElement(i, own);
    }
  }
  return value;
}

// A copy for the table, of no run yet: whichever run reads it first, even
// one given the address of the run that made it, binds it afresh.
TmsRef* Kept(TmsRef* value) {
  TmsRef* copy = value->Clone()->AddRef();
  std::vector<TmsRef*> stack{copy};
  while (!stack.empty()) {
    TmsRef* v = stack.back();
    stack.pop_back();
    if (!v || !v->interp) continue;
    v->interp = nullptr;
    for (int i = 0; i < v->ElementCount(); ++i) stack.push_back(v->ElementAt(i));
  }
  return copy;
}

// The value at `at`, for the reading run. One that another run still has
// bound (a run that ends gives its values back) stays that run's, which may
// be running it or holding it: the reader, a run started inside that one or
// beside it, gets a fresh copy, which the table keeps from then on.
TmsRef* ReadStored(int at, Tamsel* interp) {
  GlobalStore& s = Store();
  TmsRef* v = s.values[at];
  if (v && v->interp && v->interp != interp) {
    s.handedOver.Add(v);
    v = s.values[at] = Kept(v);
  }
  return Rebound(v, interp);
}

void StoreValue(const char* name, TmsRef* value) {
  GlobalStore& s = Store();
  TmsRef* v = value ? value->Evaluate() : nullptr;
  // A copy of our own, so later changes in the run do not reach the table.
  TmsRef* kept = v ? Kept(v) : nullptr;
  const int at = s.Find(name);
  if (at >= 0) {
    if (s.values[at]) s.values[at]->Release();
    s.values[at] = kept;
    return;
  }
  s.names.InsertAt(-at - 1, new Str(name));
  s.values.InsertAt(-at - 1, kept);
}

const char kNoMember[] = "Call, but not a function, or no member functions";

}  // namespace

void ClearScriptGlobalStore() { Store().Clear(); }

void ScriptGlobalsOutliveRun(Tamsel* interp) {
  // What a run found in a value it stored or read (a function's layout, the
  // variables of its names) is kept against the run's address, which a later
  // run may be given: the store keeps a fresh copy instead.
  GlobalStore& s = Store();
  for (int i = 0; i < s.values.Count(); ++i) {
    TmsRef* v = s.values[i];
    if (!v || v->interp != interp) continue;
    s.values[i] = Kept(v);
    v->Release();
  }
  for (int i = s.handedOver.Count() - 1; i >= 0; --i) {
    TmsRef* v = s.handedOver[i];
    if (v->interp != interp) continue;
    s.handedOver.RemoveAt(i);
    v->Release();
  }
}

TmsRef* QilGlobalThing::GetAttr(const char* name, int) {
  const int at = Store().Find(name);
  return at >= 0 ? ReadStored(at, interp) : nullptr;
}

int QilGlobalThing::SetAttr(const char* name, TmsRef* value, TmsRef*) {
  StoreValue(name, value);
  return 1;
}

int QilGlobalThing::ObjectCount() { return Store().names.Count(); }

TmsRef* QilGlobalThing::ObjectAt(int index, int at) {
  if (index < 1 || index > Store().names.Count()) {
    Tamsel::ExecError(interp, "object index out of range", at);
    return nullptr;
  }
  return ReadStored(index - 1, interp);
}

TmsRef* QilGlobalThing::KeyedGet(TmsRef* key, int at) {
  TmsRef* k = key ? key->Evaluate() : nullptr;
  if (!k || k->Kind() != kTmsString) {
    Tamsel::ExecError(interp, "bad associative key", at);
    return nullptr;
  }
  return GetAttr(TmsArgText(k).c_str(), at);
}

int QilGlobalThing::KeyedSet(TmsRef* key, TmsRef* value, TmsRef*) {
  TmsRef* k = key ? key->Evaluate() : nullptr;
  if (!k || k->Kind() != kTmsString) {
    Tamsel::ExecError(interp, "bad associative key", line);
    return 0;
  }
  StoreValue(TmsArgText(k).c_str(), value);
  return 1;
}

TmsRef* QilGlobalThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  TmsRef* arg = TmsArgsThere(args, 1) ? args[0]->Evaluate() : nullptr;
  const int kind = arg ? arg->Kind() : kTmsNone;
  GlobalStore& s = Store();
  if (!std::strcmp(name, "Key") && kind == kTmsNumber) {
    const int n = TmsToInt(arg->ToDouble());
    return n >= 0 && n < s.names.Count() ? NewStringThing(interp, s.names[n]->Text(), at) : nullptr;
  }
  if (!std::strcmp(name, "Delete") && (kind == kTmsNumber || kind == kTmsString)) {
    const int n = kind == kTmsNumber ? TmsToInt(arg->ToDouble()) : s.Find(TmsArgText(arg).c_str());
    if (n >= 0 && n < s.names.Count()) s.Remove(n);
    return nullptr;
  }
  Tamsel::ExecError(interp, kNoMember, at);
  return nullptr;
}
