/*
 * Keeps a script list's elements in the TmsRef base and their optional names in a parallel table,
 * so that position i means the same element in both. Insertion and removal go through two
 * overrides that change both sides together. Script-facing calls count from 1 and are converted to
 * 0-based positions before they touch storage. Subscript writes change a clone and assign it to
 * the target, while "remove" edits the shared list in place.
 */
#include "script/listthing.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "script/tamsel.h"
#include "script/values.h"

int TmsToInt(double value) {
  // Rounding comes before the range test: 2147483647.4 still fits, while 2147483647.5 rounds up to
  // 2147483648 and does not.
  double r = std::nearbyint(value);
  // The test is negated so that NaN, which fails both comparisons, also gives INT_MIN; casting NaN
  // or an out-of-range double to int is undefined.
  if (!(r >= INT_MIN && r <= INT_MAX)) return INT_MIN;
  return static_cast<int>(r);
}

ListThing::~ListThing() {
  for (int i = 0; i < keys.Count(); ++i) std::free(keys[i]);
}

// A new element starts without a key. The null slot matters because the destructor and
// RemoveElement free whatever the slot holds.
void ListThing::InsertElement(int i, TmsRef* v) {
  TmsRef::InsertElement(i, v);
  keys.InsertAt(i, nullptr);
}

void ListThing::RemoveElement(int i) {
  std::free(keys[i]);
  keys.RemoveAt(i);
  TmsRef::RemoveElement(i);
}

void ListThing::ReserveElements(int n) {
  TmsRef::ReserveElements(n);
  keys.Reserve(n);
}

// Duplicate keys are not refused: FindKey stops at the first match, so a later element with the
// same key is reached only by its index.
void ListThing::AddKeyed(const char* key, TmsRef* value) {
  int at = ElementCount();
  InsertElement(at, value);
  keys[at] = TmsCopyText(key);
}

int ListThing::KeyedCount() const {
  int n = 0;
  for (int i = 0; i < keys.Count(); ++i) n += keys[i] != nullptr;
  return n;
}

int ListThing::FindKey(const char* key) const {
  for (int i = 0; i < keys.Count(); ++i)
    if (keys[i] && std::strcmp(keys[i], key) == 0) return i;
  return -1;
}

TmsRef* ListThing::Clone() {
  ListThing* root = NewListThing(interp, line);
  root->literal = literal;
  struct Pending {
    ListThing* from;
    ListThing* to;
  };
  Tab<Pending> work;
  work.Add(Pending{this, root});
  while (work.Count() > 0) {
    // Taken by value, because the entry is removed next and the Add below may move the table.
    Pending p = work[work.Count() - 1];
    work.RemoveAt(work.Count() - 1);
    p.to->ReserveElements(p.from->ElementCount());
    for (int i = 0; i < p.from->ElementCount(); ++i) {
      TmsRef* e = p.from->ElementAt(i);
      auto* sub = dynamic_cast<ListThing*>(e);
      TmsRef* copy;
      if (sub) {
        auto* to = NewListThing(sub->interp, sub->line);
        to->literal = sub->literal;
        // The nested copy joins its parent while still empty and is filled when its own entry is
        // popped, so the order of the work does not affect the order of elements.
        work.Add(Pending{sub, to});
        copy = to;
      } else {
        copy = e ? e->Clone() : nullptr;
      }
      p.to->AddKeyed(p.from->keys[i], copy);
    }
  }
  return root;
}

TmsRef* ListThing::Evaluate() {
  if (!literal) return this;
  ListThing* out = NewListThing(interp, line);
  for (int i = 0; i < ElementCount(); ++i) {
    TmsRef* e = ElementAt(i);
    out->AddKeyed(keys[i], e ? e->Evaluate() : nullptr);
  }
  return out;
}

void ListThing::Describe(char* buf) { std::snprintf(buf, 256, "List"); }

TmsRef* ListThing::GetAttr(const char* name, int callLine) {
  if (std::strcmp(name, "keys") == 0) {
    // Elements without a key are skipped, so positions here need not match the list: keys a, none,
    // b give a two-element result.
    ListThing* out = NewListThing(interp, callLine);
    for (int i = 0; i < keys.Count(); ++i)
      if (keys[i]) out->AddKeyed(nullptr, NewStringThing(interp, keys[i], callLine));
    return out;
  }
  // The answer is the number of keyed elements, not just 0 or 1.
  if (std::strcmp(name, "isKeyed") == 0) return NewDoubleThing(interp, callLine, KeyedCount());
  return nullptr;
}

TmsRef* ListThing::ObjectAt(int index, int callLine) {
  if (index < 1 || index > ElementCount()) {
    Error("Object list index out of bounds");
    return nullptr;
  }
  return ElementAt(index - 1);
}

// With 3 elements, indexes 1 to 3 replace, 4 appends and 5 is an error.
int ListThing::SetObjectAt(int index, TmsRef* value, TmsRef* target) {
  int n = ElementCount();
  if (index < 1 || index > n + 1) {
    Error("Object list index out of bounds");
    return 0;
  }
  TmsHold copy(Clone());
  if (index <= n)
    copy->SetElement(index - 1, value);
  else
    copy->InsertElement(n, value);
  if (target) target->Assign(copy.get());
  return 1;
}

TmsRef* ListThing::KeyedGet(TmsRef* key, int callLine) {
  if (!key) return nullptr;
  char* text = key->ToCString(nullptr, 0);
  int at = FindKey(text);
  std::free(text);
  return at >= 0 ? ElementAt(at) : nullptr;
}

int ListThing::KeyedSet(TmsRef* key, TmsRef* value, TmsRef* target) {
  if (!key) return 0;
  char* text = key->ToCString(nullptr, 0);
  auto* copy = static_cast<ListThing*>(Clone());
  TmsHold hold(copy);
  int at = copy->FindKey(text);
  if (at >= 0)
    copy->SetElement(at, value);
  else
    copy->AddKeyed(text, value);
  // Freed only now: FindKey reads the text and AddKeyed makes its own copy of it.
  std::free(text);
  if (target) target->Assign(copy);
  return 1;
}

TmsRef* ListThing::Call(const char* name, Tab<TmsRef*>& args, int callLine) {
  // With any other argument count `arg` stays null, and the call falls through to the base.
  TmsRef* arg = args.Count() == 1 ? args[0] : nullptr;
  int kind = arg ? arg->Kind() : kTmsNone;
  Str text;
  if (kind == kTmsString) arg->ToStr(text);
  if (std::strcmp(name, "index") == 0 && kind == kTmsString)
    return NewDoubleThing(interp, callLine, FindKey(text) + 1);
  if (std::strcmp(name, "contains") == 0 && kind == kTmsString)
    return NewDoubleThing(interp, callLine, FindKey(text) >= 0);
  if (std::strcmp(name, "key") == 0 && kind == kTmsNumber) {
    int n = TmsToInt(arg->ToDouble());
    if (n < 1 || n > ElementCount() || !keys[n - 1]) return nullptr;
    return NewStringThing(interp, keys[n - 1], callLine);
  }
  if (std::strcmp(name, "remove") == 0 && arg) {
    int at = -1;
    if (kind == kTmsString) {
      at = FindKey(text);
    } else if (kind == kTmsNumber) {
      int n = TmsToInt(arg->ToDouble());
      at = n >= 1 && n <= ElementCount() ? n - 1 : -1;
    } else {
      Tamsel::ExecError(interp, "Can only delete by index or key string", callLine);
      return nullptr;
    }
    if (at < 0)
      Tamsel::ExecError(interp, "Attempt to delete non-existent element", callLine);
    else
      RemoveElement(at);
    return nullptr;
  }
  return TmsRef::Call(name, args, callLine);
}

ListThing* NewListThing(Tamsel* interp, int line) { return new ListThing(interp, line); }

ListThing* NewListThingFrom(Tamsel* interp, TmsRef* source, int line) {
  ListThing* out = NewListThing(interp, line);
  if (!source) return out;
  TmsHold hold(source);
  for (int i = 0; i < source->ElementCount(); ++i) out->AddKeyed(nullptr, source->ElementAt(i));
  return out;
}
