/*
 * Implements a tree of named presets for scripts, each preset holding a list of child presets and
 * a list of named values. Attributes, keys and paths are resolved by linear searches that take the
 * first match, so duplicate names are allowed and the earliest one wins. A method call builds a
 * short-lived MockCall, which picks the method by name and arguments and then works on the two
 * lists. Scripts count from 1 and the lists from 0, so the conversion is made where a call or an
 * index comes in. Copying goes down through both lists, with a per-thread stack that stops it from
 * running in circles.
 */
#include "script/mockpreset.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "prefs/wfppath.h"
#include "script/listthing.h"
#include "script/presetthings.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// Raised for an unknown method name, and also for a known one whose argument count or kinds fit no
// case in Run.
constexpr char kNoCall[] = "Call, but not a function, or no member functions";

// Orders by address, so two presets with the same contents are still unequal. The addresses are
// compared as integers because C++ leaves the order of unrelated pointers unspecified.
double IdentityCompare(TmsRef* a, TmsRef* b) {
  if (a == b) return 0;
  return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b) ? -1 : 1;
}

// buf must have room for 256 bytes, the size given to snprintf.
void DescribeAt(const char* type, const void* self, char* buf) {
  std::snprintf(buf, 256, "%s 0x%llx", type, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(self)));
}

// Folds a null pointer, a null result and a none value into one null, so the code below has a
// single case to test.
TmsRef* Plain(TmsRef* v) {
  TmsRef* e = v ? v->Evaluate() : nullptr;
  return e && e->Kind() != kTmsNone ? e : nullptr;
}

// The mock presets being copied on this thread: a value that leads back to
// one of them (a mock preset kept as a value of itself) is shared, not
// copied again, so a copy always ends.
thread_local std::vector<TmsRef*> copying;

// Only presets whose copy is still under way are shared. One that is merely reached twice is
// cloned twice, giving two separate copies.
TmsRef* CopyValue(TmsRef* v) {
  if (!v) return nullptr;
  if (std::find(copying.begin(), copying.end(), v) != copying.end()) return v;
  return v->Clone();
}

// Has to hold before a script argument is cast to MockPresetThing, since static_cast checks
// nothing.
bool IsMock(TmsRef* v) { return v && std::strcmp(v->TypeName(), "MockPreset") == 0; }

// Whether `inner` is `outer` or lies in its subtree (children only).
bool InSubtree(MockPresetThing* outer, MockPresetThing* inner) {
  // The walk keeps its own stack and skips presets already seen, so one that hangs under several
  // parents is expanded once and the loop ends on any graph.
  std::vector<MockPresetThing*> todo{outer};
  std::vector<MockPresetThing*> seen;
  while (!todo.empty()) {
    MockPresetThing* m = todo.back();
    todo.pop_back();
    if (m == inner) return true;
    if (std::find(seen.begin(), seen.end(), m) != seen.end()) continue;
    seen.push_back(m);
    MockPresetListThing* kids = m->Children();
    for (int i = 0; i < kids->ElementCount(); ++i) todo.push_back(kids->Child(i));
  }
  return false;
}

}  // namespace

// ---- the mock preset ----

MockPresetThing::MockPresetThing(Tamsel* interp, int line, const char* text)
    : TmsRef(interp, line), name(text) {
  // The slots are fixed: children in element 0, values in element 1. Children() and Values() cast
  // by position, so this order must not change.
  InsertElement(0, new MockPresetListThing(interp, line));
  InsertElement(1, new MockValueListThing(interp, line));
}

MockPresetListThing* MockPresetThing::Children() { return static_cast<MockPresetListThing*>(elements[0]); }
MockValueListThing* MockPresetThing::Values() { return static_cast<MockValueListThing*>(elements[1]); }

TmsRef* MockPresetThing::Clone() {
  // Must come before the lists are cloned, because CopyValue looks here to recognise a value that
  // leads back to this preset.
  copying.push_back(this);
  auto* out = new MockPresetThing(interp, line, name);
  // The constructor has already put empty lists in both slots, so they are replaced here, not
  // inserted.
  out->SetElement(0, Children()->Clone());
  out->SetElement(1, Values()->Clone());
  copying.pop_back();
  return out;
}

double MockPresetThing::Compare(TmsRef* other) { return IdentityCompare(this, other); }
void MockPresetThing::Describe(char* buf) { DescribeAt("MockPreset", this, buf); }

// Appends without looking for the name, so a second value of the same name can arise; PutValue
// replaces the first match instead.
void MockPresetThing::AddValue(const char* valueName, TmsRef* value) {
  Values()->Insert(Values()->ElementCount(), valueName, value);
}

void MockPresetThing::PutValue(const char* valueName, TmsRef* value) { Values()->Put(valueName, value); }

// The three fixed names are tested first, so a value that is called "nm" cannot be read as an
// attribute here, only through the value list or the Value method.
TmsRef* MockPresetThing::GetAttr(const char* attr, int) {
  if (std::strcmp(attr, "child") == 0) return Children();
  if (std::strcmp(attr, "value") == 0) return Values();
  if (std::strcmp(attr, "nm") == 0) return NewStringThing(interp, name, line);
  const int i = Values()->Find(attr);
  return i >= 0 ? Values()->ElementAt(i) : nullptr;
}

int MockPresetThing::SetAttr(const char* attr, TmsRef* value, TmsRef*) {
  TmsRef* v = Plain(value);
  if (std::strcmp(attr, "nm") == 0 && v) {
    Str text;
    v->ToStr(text);
    name = text;
    return 1;
  }
  // Whatever is not a rename goes to the value list, where Put replaces the first value of that
  // name or appends a new one.
  PutValue(attr, v);
  return 1;
}

// ---- the children list ----

TmsRef* MockPresetListThing::Clone() {
  auto* out = new MockPresetListThing(interp, line);
  // Children are cloned along with the list, so edits below the copy leave the source's subtree
  // alone.
  for (int i = 0; i < ElementCount(); ++i) out->InsertElement(i, CopyValue(elements[i]));
  return out;
}

double MockPresetListThing::Compare(TmsRef* other) { return IdentityCompare(this, other); }
void MockPresetListThing::Describe(char* buf) { DescribeAt("MockPresetList", this, buf); }

// Exact, case-sensitive match, giving a 0-based place or -1. Callers that answer scripts add 1, so
// a miss becomes 0.
int MockPresetListThing::FindByName(const char* text) {
  for (int i = 0; i < ElementCount(); ++i)
    if (std::strcmp(Child(i)->name.Text(), text) == 0) return i;
  return -1;
}

TmsRef* MockPresetListThing::GetAttr(const char* attr, int) {
  const int i = FindByName(attr);
  return i >= 0 ? elements[i] : nullptr;
}

TmsRef* MockPresetListThing::ObjectAt(int index, int at) {
  // Valid indexes run from 1 to the count, so an empty list refuses all of them.
  if (index < 1 || index > ElementCount()) {
    Tamsel::ExecError(interp, "child preset index out of range", at);
    return nullptr;
  }
  return elements[index - 1];
}

// An unknown name gives null without raising an error here, unlike an index out of range.
TmsRef* MockPresetListThing::KeyedGet(TmsRef* key, int at) {
  Str text;
  if (!PresetKeyText(interp, key, at, &text)) return nullptr;
  const int i = FindByName(text);
  return i >= 0 ? elements[i] : nullptr;
}

// ---- the value list ----

MockValueListThing::~MockValueListThing() {
  // The list owns its name texts, made by TmsCopyText, and releases them with free.
  for (int i = 0; i < names.Count(); ++i) std::free(names[i]);
}

TmsRef* MockValueListThing::Clone() {
  auto* out = new MockValueListThing(interp, line);
  for (int i = 0; i < ElementCount(); ++i) out->Insert(i, names[i], CopyValue(elements[i]));
  return out;
}

double MockValueListThing::Compare(TmsRef* other) { return IdentityCompare(this, other); }
void MockValueListThing::Describe(char* buf) { DescribeAt("MockValueList", this, buf); }

int MockValueListThing::Find(const char* text) const {
  for (int i = 0; i < names.Count(); ++i)
    if (std::strcmp(names[i], text) == 0) return i;
  return -1;
}

// names[i] belongs to elements[i], so both tables must shift at the same place. Adding through
// InsertElement alone would pair later values with the wrong names. A null name is stored as empty
// text.
void MockValueListThing::Insert(int i, const char* text, TmsRef* value) {
  InsertElement(i, value);
  names.InsertAt(i, TmsCopyText(text ? text : ""));
}

void MockValueListThing::Remove(int i) {
  RemoveElement(i);
  // Freed before RemoveAt, which drops the only pointer to the text.
  std::free(names[i]);
  names.RemoveAt(i);
}

void MockValueListThing::Put(const char* text, TmsRef* value) {
  const int i = Find(text);
  if (i >= 0)
    SetElement(i, value);
  else
    Insert(ElementCount(), text, value);
}

TmsRef* MockValueListThing::GetAttr(const char* attr, int) {
  const int i = Find(attr);
  return i >= 0 ? elements[i] : nullptr;
}

int MockValueListThing::SetAttr(const char* attr, TmsRef* value, TmsRef*) {
  // A none value is stored as null under its name; assigning it does not delete the entry.
  Put(attr, Plain(value));
  return 1;
}

TmsRef* MockValueListThing::ObjectAt(int index, int at) {
  if (index < 1 || index > ElementCount()) {
    Tamsel::ExecError(interp, "child preset index out of range", at);
    return nullptr;
  }
  return elements[index - 1];
}

int MockValueListThing::SetObjectAt(int index, TmsRef* value, TmsRef*) {
  // Assigning never extends the list: with two values, index 3 is refused and nothing changes.
  if (index < 1 || index > ElementCount()) {
    Error("value index out of range");
    return 0;
  }
  SetElement(index - 1, Plain(value));
  return 1;
}

TmsRef* MockValueListThing::KeyedGet(TmsRef* key, int at) {
  Str text;
  if (!PresetKeyText(interp, key, at, &text)) return nullptr;
  const int i = Find(text);
  return i >= 0 ? elements[i] : nullptr;
}

int MockValueListThing::KeyedSet(TmsRef* key, TmsRef* value, TmsRef*) {
  Str text;
  // A key that gives no text leaves the list untouched and returns 0.
  if (!PresetKeyText(interp, key, line, &text)) return 0;
  Put(text, Plain(value));
  return 1;
}

// ---- the methods ----

namespace {

// One method call in progress. It borrows the preset, the name and the argument table, so it must
// not outlive the Call that builds it.
class MockCall {
public:
  MockCall(MockPresetThing* self, const char* name, Tab<TmsRef*>& args, int at)
      : self(self), kids(self->Children()), vals(self->Values()), interp(self->interp), name(name),
        args(args), n(args.Count()), at(at) {}
  TmsRef* Run(bool* matched);

private:
  // Is demands the exact argument count, while Named leaves it open; NChild therefore answers with
  // any number of arguments.
  bool Is(const char* method, int count) const { return std::strcmp(name, method) == 0 && n == count; }
  bool Named(const char* method) const { return std::strcmp(name, method) == 0; }
  // Evaluates the argument anew at each use; a missing argument and a none value both give null.
  TmsRef* Arg(int i) const { return i < n ? Plain(args[i]) : nullptr; }
  int ArgKind(int i) const { return Arg(i) ? Arg(i)->Kind() : kTmsNone; }
  Str Text(int i) const {
    Str t;
    if (Arg(i)) Arg(i)->ToStr(t);
    return t;
  }
  // A missing argument counts as 0, which the 1-based range checks refuse.
  int Int(int i) const { return TmsToInt(Arg(i) ? Arg(i)->ToDouble() : 0); }
  TmsRef* Num(double d) const { return NewDoubleThing(interp, at, d); }
  // Returns null so that a case can report and leave in one statement.
  TmsRef* Fail(const char* message) const {
    Tamsel::ExecError(interp, message, at);
    return nullptr;
  }
  // Compares by identity and searches from the end, since the same preset may be added more than
  // once: in (a, b, a), a is found at 2, which scripts see as 3.
  int LastIndexOf(TmsRef* kid) const {
    for (int i = kids->ElementCount() - 1; i >= 0; --i)
      if (kids->ElementAt(i) == kid) return i;
    return -1;
  }
  // The child a value adds: the mock preset itself, else a new one named by
  // the value's text; null after refusing a loop.
  MockPresetThing* ChildFor(TmsRef* v) const {
    if (IsMock(v)) {
      auto* m = static_cast<MockPresetThing*>(v);
      // Asks whether self lies at or below m. If it did, adding m would close a loop, and the
      // recursive walks in FindChain and Write would not end.
      if (InSubtree(m, self)) {
        Fail("Can't add a mock preset below itself");
        return nullptr;
      }
      // The preset itself is added, not a copy, so it can hang under several parents and a change
      // shows under all of them.
      return m;
    }
    Str t;
    if (v) v->ToStr(t);
    return new MockPresetThing(interp, at, t);
  }
  // Which value an argument picks (number or name), -1 when none;
  // -2 for another kind.
  int ValuePick(int i, const char* badIndex, bool* byName) const {
    *byName = ArgKind(i) == kTmsString;
    // A bad number is reported here, but an unknown name only returns -1 with *byName set, so the
    // caller can word its own error or, as SetValue does, add the name.
    if (ArgKind(i) == kTmsNumber) {
      const int k = Int(i);
      if (k >= 1 && k <= vals->ElementCount()) return k - 1;
      Fail(badIndex);
      return -1;
    }
    if (*byName) return vals->Find(Text(i));
    return -2;
  }
  TmsRef* PathRelative(MockPresetThing* other) const;

  MockPresetThing* self;
  MockPresetListThing* kids;
  MockValueListThing* vals;
  Tamsel* interp;
  const char* name;
  Tab<TmsRef*>& args;
  int n;
  int at;
};

// Depth-first in child order from `root`, filling `chain` with the presets
// from the root down to `target`; false when the target is not found.
bool FindChain(MockPresetThing* root, MockPresetThing* target, std::vector<MockPresetThing*>* chain) {
  // The chain is always the path now being tried: a preset is pushed before its children and
  // popped when none leads to the target. For root R with children A and B and target T under B,
  // it goes R, R A, R, R B, R B T.
  chain->push_back(root);
  if (root == target) return true;
  MockPresetListThing* kids = root->Children();
  for (int i = 0; i < kids->ElementCount(); ++i)
    if (FindChain(kids->Child(i), target, chain)) return true;
  chain->pop_back();
  return false;
}

// The path from the argument (the root) down to this one, both included.
TmsRef* MockCall::PathRelative(MockPresetThing* root) const {
  std::vector<MockPresetThing*> chain;
  Str out;
  // With root equal to self the path is that one name; when self is not below root, nothing is put
  // into out.
  if (FindChain(root, self, &chain)) {
    WFPPath path;
    for (MockPresetThing* m : chain) path.Push(m->name);
    path.ToString(&out);
  }
  return NewStringThing(interp, out, at);
}

// Each case tests the name together with its arguments, so a call with wrong ones falls through to
// the end and clears *matched. Null with *matched still true is either the result or follows an
// error already raised.
TmsRef* MockCall::Run(bool* matched) {
  *matched = true;
  if (Is("ChildIndexByName", 1) && ArgKind(0) == kTmsString) return Num(kids->FindByName(Text(0)) + 1);
  if (Is("ChildByName", 1) && ArgKind(0) == kTmsString) {
    const int i = kids->FindByName(Text(0));
    return i >= 0 ? kids->ElementAt(i) : nullptr;
  }
  if (Is("ChildIndexOf", 1) && IsMock(Arg(0))) return Num(LastIndexOf(Arg(0)) + 1);
  if (Is("FindByPathName", 1) && Arg(0)) {
    WFPPath path;
    path.Parse(Text(0));
    MockPresetThing* m = self;
    // The search starts among the children, so the preset's own name is no part of the path: the
    // parts a, b lead to child b of child a. A path without parts gives the preset itself, and a
    // missing part ends the loop with null.
    for (int i = 0; m && i < path.Count(); ++i) {
      const int k = m->Children()->FindByName(path[i]);
      m = k >= 0 ? m->Children()->Child(k) : nullptr;
    }
    return m;
  }
  if (Is("PathNameRelativeTo", 1) && IsMock(Arg(0))) return PathRelative(static_cast<MockPresetThing*>(Arg(0)));
  if (Named("NChild")) return Num(kids->ElementCount());
  if (Named("NValue")) return Num(vals->ElementCount());
  if (Is("ValueIndex", 1) && ArgKind(0) == kTmsString) return Num(vals->Find(Text(0)) + 1);
  if (Is("ValueName", 1) && ArgKind(0) == kTmsNumber) {
    const int k = Int(0);
    if (k < 1 || k > vals->ElementCount()) return Fail("Name index out of range");
    return NewStringThing(interp, vals->names[k - 1], at);
  }
  if (Is("Value", 1) && Arg(0)) {
    bool byName;
    const int k = ValuePick(0, "Value index out of range", &byName);
    // A bad number has been reported by ValuePick, so only the missing name is left to report.
    if (k == -1 && byName) return Fail("Value name not found");
    return k >= 0 ? vals->ElementAt(k) : nullptr;
  }
  if (Is("ToJSON", 0)) {
    Str text;
    self->ToJSON(&text, at);
    return NewStringThing(interp, text, at);
  }
  if (Is("FromJSON", 1) && Arg(0)) {
    Str messages;
    self->FromJSON(Text(0), &messages);
    return nullptr;
  }
  if ((Is("FindNamedOrCreate", 1) || Is("FindNamedOrCreate", 2)) && Arg(0)) {
    const Str childName = Text(0);
    const int i = kids->FindByName(childName);
    if (i >= 0) return kids->ElementAt(i);
    // A nonzero second argument turns the call into a plain lookup, giving null instead of
    // creating the child.
    if (n == 2 && Arg(1) && Arg(1)->ToDouble() != 0) return nullptr;
    auto* m = new MockPresetThing(interp, at, childName);
    kids->InsertElement(kids->ElementCount(), m);
    return m;
  }
  if (Is("AddChild", 1) && Arg(0)) {
    MockPresetThing* m = ChildFor(Arg(0));
    if (m) kids->InsertElement(kids->ElementCount(), m);
    return m;
  }
  if (Is("AddChildBeforeIndex", 2) && ArgKind(0) == kTmsNumber && Arg(1)) {
    const int k = Int(0);
    // One past the end is allowed and appends: with three children, 4 is the last valid index. The
    // check comes before ChildFor, so a refused index creates no preset.
    if (k < 1 || k > kids->ElementCount() + 1) return Fail("index to insert preset out of range");
    MockPresetThing* m = ChildFor(Arg(1));
    if (m) kids->InsertElement(k - 1, m);
    return m;
  }
  // The copy belongs to no parent until the script adds it to one.
  if (Is("Duplicate", 0)) return self->Clone();
  if (Is("RemoveChild", 1) && Arg(0)) {
    if (!IsMock(Arg(0))) return Fail("Argument must be a preset");
    const int i = LastIndexOf(Arg(0));
    if (i < 0) return Fail("attempt to remove preset from non-parent");
    // Takes out one entry only; earlier entries of the same preset stay.
    kids->RemoveElement(i);
    return nullptr;
  }
  if (Is("RemoveChildByIndex", 1) && ArgKind(0) == kTmsNumber) {
    const int k = Int(0);
    if (k < 1 || k > kids->ElementCount()) return Fail("index to remove preset out of range");
    kids->RemoveElement(k - 1);
    return nullptr;
  }
  if (Is("RemoveAllChildren", 0)) {
    // Runs from the end, so a removal does not move the entries still to be visited.
    for (int i = kids->ElementCount() - 1; i >= 0; --i) kids->RemoveElement(i);
    return nullptr;
  }
  if (Is("DeleteValue", 1) && Arg(0)) {
    bool byName;
    const int k = ValuePick(0, "invalid delete-value index", &byName);
    if (k == -2) return Fail("Need index value or name string");
    if (k == -1 && byName) return Fail("invalid delete-value name");
    // Here k is -1 only for a number already reported, and then nothing is removed.
    if (k >= 0) vals->Remove(k);
    return nullptr;
  }
  if (Is("DeleteAllValues", 0)) {
    for (int i = vals->ElementCount() - 1; i >= 0; --i) vals->Remove(i);
    return nullptr;
  }
  // Arguments past the second are ignored, and a none value is stored as null under the new name.
  if (n >= 2 && Named("AddValue") && Arg(0)) {
    self->AddValue(Text(0), Arg(1));
    return nullptr;
  }
  if (Is("AddValueBeforeIndex", 3) && ArgKind(0) == kTmsNumber && Arg(1)) {
    const int k = Int(0);
    // Unlike AddChildBeforeIndex, one past the end is refused, so an empty list accepts no index;
    // AddValue is the way to append.
    if (k < 1 || k > vals->ElementCount()) return Fail("invalid add-value index");
    vals->Insert(k - 1, Text(1), Arg(2));
    return nullptr;
  }
  if (Is("SetValue", 2) && Arg(0)) {
    bool byName;
    const int k = ValuePick(0, "invalid set-value index", &byName);
    if (k == -2) return Fail("Need index value or name string");
    // An unknown name adds a new value, while a bad number has already been reported and changes
    // nothing.
    if (k >= 0)
      vals->SetElement(k, Arg(1));
    else if (byName)
      self->AddValue(Text(0), Arg(1));
    return nullptr;
  }
  if (Is("ReplaceNameValue", 3) && ArgKind(0) == kTmsNumber && Arg(1)) {
    const int k = Int(0);
    if (k < 1 || k > vals->ElementCount()) return Fail("invalid set-value index");
    // The list owns the old text, so it is freed before its pointer is overwritten. Position and
    // count stay the same, which keeps names and elements in step.
    std::free(vals->names[k - 1]);
    vals->names[k - 1] = TmsCopyText(Text(1));
    vals->SetElement(k - 1, Arg(2));
    return nullptr;
  }
  *matched = false;
  return nullptr;
}

}  // namespace

TmsRef* MockPresetThing::Call(const char* method, Tab<TmsRef*>& args, int at) {
  MockCall call(this, method, args, at);
  bool matched = false;
  TmsRef* r = call.Run(&matched);
  // Only an unmatched call is reported here; errors inside a method were raised by Run itself.
  if (!matched) Tamsel::ExecError(interp, kNoCall, at);
  return r;
}

// ---- the global function ----

void MakeMockPresetThing::Describe(char* buf) { std::snprintf(buf, 256, "MakeMockPreset"); }

// No argument makes a preset with an empty name and one string names it; any other arguments give
// null without an error.
TmsRef* MakeMockPresetThing::Call(const char*, Tab<TmsRef*>& args, int at) {
  if (args.Count() == 0) return new MockPresetThing(interp, at, "");
  TmsRef* a = args.Count() == 1 ? Plain(args[0]) : nullptr;
  if (!a || a->Kind() != kTmsString) return nullptr;
  Str text;
  a->ToStr(text);
  return new MockPresetThing(interp, at, text);
}
