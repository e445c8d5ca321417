#include "script/globalthing.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "script/builtins_pvt.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// Values taken out of the table under its lock, released once it is let
// go: a value's end may reach the table again.
using Dropped = std::vector<TmsRef*>;

void ReleaseAll(Dropped& dropped) {
  for (TmsRef* v : dropped) v->Release();
  dropped.clear();
}

// A run on a cancellable call's worker thread uses the table while the main
// thread, waiting in the progress window, may start another run: every
// operation on the lists holds `lock`, and no script runs while it is held.
struct GlobalStore {
  std::mutex lock;
  Tab<Str*> names;      // sorted byte-wise, unique
  Tab<TmsRef*> values;  // each held; null for no value
  // Values the table handed over to a run that is still going, held until
  // that run ends: it may be inside one of them, or about to take them.
  Tab<TmsRef*> handedOver;
  ~GlobalStore() { Clear(); }
  void Clear() {
    Dropped dropped;
    {
      std::lock_guard<std::mutex> held(lock);
      for (int i = 0; i < names.Count(); ++i) {
        delete names[i];
        if (values[i]) dropped.push_back(values[i]);
      }
      names.Clear();
      values.Clear();
      for (int i = 0; i < handedOver.Count(); ++i) dropped.push_back(handedOver[i]);
      handedOver.Clear();
    }
    ReleaseAll(dropped);
  }
  // A value leaving the table: one another run has bound stays until that
  // run ends, since it may hold it without a reference of its own; so does a
  // function of the writing run itself, which may be the one running. The
  // writer's other values go at once, so a loop rewriting a name keeps no
  // trail of old values.
  void Drop(TmsRef* v, Dropped& dropped, Tamsel* writer) {
    if (!v) return;
    if (v->interp && (v->interp != writer || v->Kind() == kTmsFunction)) handedOver.Add(v);
    else dropped.push_back(v);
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
  void Remove(int at, Dropped& dropped, Tamsel* writer) {
    delete names[at];
    Drop(values[at], dropped, writer);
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

// The value at `at`, for the reading run; the caller holds the lock. One
// that another run still has bound (a run that ends gives its values back)
// stays that run's, which may be running it or holding it: the reader, a run
// started inside that one or beside it, gets a fresh copy, which the table
// keeps from then on.
TmsRef* ReadStored(int at, Tamsel* interp) {
  GlobalStore& s = Store();
  TmsRef* v = s.values[at];
  if (v && v->interp && v->interp != interp) {
    s.handedOver.Add(v);
    v = s.values[at] = Kept(v);
  }
  return Rebound(v, interp);
}

TmsRef* ReadNamed(const char* name, Tamsel* interp) {
  GlobalStore& s = Store();
  std::lock_guard<std::mutex> held(s.lock);
  const int at = s.Find(name);
  return at >= 0 ? ReadStored(at, interp) : nullptr;
}

void StoreValue(const char* name, TmsRef* value, Tamsel* writer) {
  GlobalStore& s = Store();
  TmsRef* v = value ? value->Evaluate() : nullptr;
  // A copy of our own, so later changes in the run do not reach the table.
  TmsRef* kept = v ? Kept(v) : nullptr;
  Dropped dropped;
  {
    std::lock_guard<std::mutex> held(s.lock);
    const int at = s.Find(name);
    if (at >= 0) {
      s.Drop(s.values[at], dropped, writer);
      s.values[at] = kept;
    } else {
      s.names.InsertAt(-at - 1, new Str(name));
      s.values.InsertAt(-at - 1, kept);
    }
  }
  ReleaseAll(dropped);
}

const char kNoMember[] = "Call, but not a function, or no member functions";

}  // namespace

void ClearScriptGlobalStore() { Store().Clear(); }

int ScriptGlobalsHeldForRuns() {
  GlobalStore& s = Store();
  std::lock_guard<std::mutex> held(s.lock);
  return s.handedOver.Count();
}

void ScriptGlobalsOutliveRun(Tamsel* interp) {
  // What a run found in a value it stored or read (a function's layout, the
  // variables of its names) is kept against the run's address, which a later
  // run may be given: the store keeps a fresh copy instead.
  GlobalStore& s = Store();
  Dropped dropped;
  {
    std::lock_guard<std::mutex> held(s.lock);
    for (int i = 0; i < s.values.Count(); ++i) {
      TmsRef* v = s.values[i];
      if (!v || v->interp != interp) continue;
      s.values[i] = Kept(v);
      dropped.push_back(v);
    }
    for (int i = s.handedOver.Count() - 1; i >= 0; --i) {
      TmsRef* v = s.handedOver[i];
      if (v->interp != interp) continue;
      s.handedOver.RemoveAt(i);
      dropped.push_back(v);
    }
  }
  ReleaseAll(dropped);
}

TmsRef* QilGlobalThing::GetAttr(const char* name, int) { return ReadNamed(name, interp); }

int QilGlobalThing::SetAttr(const char* name, TmsRef* value, TmsRef*) {
  StoreValue(name, value, interp);
  return 1;
}

int QilGlobalThing::ObjectCount() {
  GlobalStore& s = Store();
  std::lock_guard<std::mutex> held(s.lock);
  return s.names.Count();
}

TmsRef* QilGlobalThing::ObjectAt(int index, int at) {
  {
    GlobalStore& s = Store();
    std::lock_guard<std::mutex> held(s.lock);
    if (index >= 1 && index <= s.names.Count()) return ReadStored(index - 1, interp);
  }
  Tamsel::ExecError(interp, "object index out of range", at);
  return nullptr;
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
  StoreValue(TmsArgText(k).c_str(), value, interp);
  return 1;
}

TmsRef* QilGlobalThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  TmsRef* arg = TmsArgsThere(args, 1) ? args[0]->Evaluate() : nullptr;
  const int kind = arg ? arg->Kind() : kTmsNone;
  GlobalStore& s = Store();
  if (!std::strcmp(name, "Key") && kind == kTmsNumber) {
    const int n = TmsToInt(arg->ToDouble());
    std::string key;
    {
      std::lock_guard<std::mutex> held(s.lock);
      if (n < 0 || n >= s.names.Count()) return nullptr;
      key = s.names[n]->Text();
    }
    return NewStringThing(interp, key.c_str(), at);
  }
  if (!std::strcmp(name, "Delete") && (kind == kTmsNumber || kind == kTmsString)) {
    const std::string key = kind == kTmsString ? TmsArgText(arg) : std::string();
    const int index = kind == kTmsNumber ? TmsToInt(arg->ToDouble()) : -1;
    Dropped dropped;
    {
      std::lock_guard<std::mutex> held(s.lock);
      const int n = kind == kTmsNumber ? index : s.Find(key.c_str());
      if (n >= 0 && n < s.names.Count()) s.Remove(n, dropped, interp);
    }
    ReleaseAll(dropped);
    return nullptr;
  }
  Tamsel::ExecError(interp, kNoMember, at);
  return nullptr;
}
