// The methods scripts call on a preset reference: finding and reading
// children and values, writing a preset file, editing the tree and the
// values, the view-state messages and the upgrade engine.
#include <cstring>

#include "core/base/str.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/upgrade.h"
#include "prefs/wfppath.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "script/listthing.h"
#include "script/presetthings.h"
#include "script/tamsel.h"
#include "script/values.h"
#include "ui/vucache.h"

namespace {

// The view cache's load message; its own header lies above the scripts.
constexpr UINT kLoadViewStateMsg = 3868;
// The version UpdateEngine applies when its third argument is null.
constexpr double kPresetVersion = 1.375;
constexpr char kDeleted[] = "Attempting access to deleted preset";
constexpr char kLocked[] = "Attempting to change an isLocked preset";
constexpr char kNoCall[] = "Call, but not a function, or no member functions";

// A missing argument has the kind kTmsNone, so the kind tests below need no null check of their
// own.
int KindOf(TmsRef* v) { return v ? v->Kind() : kTmsNone; }
// This test has to pass before an argument is cast to WFPresetThing.
bool IsPresetRef(TmsRef* v) { return v && std::strcmp(v->TypeName(), "WFPreset") == 0; }

// Holds one method call while it runs. It keeps a reference to the caller's argument list and a
// plain pointer to the preset, so it must not outlive WFPresetThing::Call.
class PresetCall {
public:
  PresetCall(Tamsel* interp, WFPreset* self, const char* name, Tab<TmsRef*>& args, int at)
      : interp(interp), self(self), name(name), args(args), n(args.Count()), at(at) {}

  TmsRef* Run(bool* matched);

private:
  // The argument count is part of the match: a known name with the wrong count isn't taken and
  // ends in the general error of WFPresetThing::Call.
  bool Is(const char* method, int count) const { return std::strcmp(name, method) == 0 && n == count; }
  bool IsIn(const char* method, int lo, int hi) const {
    return std::strcmp(name, method) == 0 && n >= lo && n <= hi;
  }
  // An argument left out and one passed as null look the same from here on, so optional arguments
  // can be skipped either way.
  TmsRef* Arg(int i) const { return i < n ? args[i] : nullptr; }
  int ArgKind(int i) const { return KindOf(Arg(i)); }
  Str Text(int i) const {
    Str t;
    if (Arg(i)) Arg(i)->ToStr(t);
    return t;
  }
  // A null argument reads as 0, which the index checks that start at 1 refuse.
  int Int(int i) const { return TmsToInt(Arg(i) ? Arg(i)->ToDouble() : 0); }
  TmsRef* Num(double d) const { return NewDoubleThing(interp, at, d); }
  TmsRef* Text_(const char* t) const { return NewStringThing(interp, t, at); }
  TmsRef* Ref(const WFPreset* p) const { return NewWFPresetThing(interp, p, at); }
  // Returns null so that a method can raise the error and leave in one statement.
  TmsRef* Fail(const char* message) const {
    Tamsel::ExecError(interp, message, at);
    return nullptr;
  }
  // The preset an argument refers to; null after `gone` or the kind error.
  WFPreset* PresetArg(int i, const char* gone) const {
    TmsRef* a = Arg(i);
    if (!IsPresetRef(a)) {
      Fail("Argument must be a preset");
      return nullptr;
    }
    // A script reference carries a uid, not a pointer, so the preset is looked up again on each
    // use. A deleted one is not found and gives the caller's message.
    WFPreset* p = TheWFPStore->FindByUid(static_cast<WFPresetThing*>(a)->uid);
    if (!p) Fail(gone);
    return p;
  }
  // The value index an argument (number or name) picks; -1 after an error;
  // -2 for an argument of another kind (no error).
  int ValueIndexArg(int i) const {
    if (ArgKind(i) == kTmsNumber) {
      const int k = Int(i);
      // With three values, 1..3 become 0..2, while 0 and 4 raise the error.
      if (k >= 1 && k <= self->ValueCount()) return k - 1;
      Fail("Value index out of range");
      return -1;
    }
    if (ArgKind(i) == kTmsString) {
      const int k = self->FindValue(Text(i));
      if (k < 0) Fail("Value name not found");
      return k;
    }
    return -2;
  }
  // A child position of an "...BeforeIndex" method: 0-based, the count
  // appending; -1 after refusing one past the end.
  int InsertPosition(int index) const {
    // With three children, 0 gives 3 and so appends, 1 gives 0, 4 gives 3 and appends as well, and
    // 5 is refused.
    if (index <= 0) return self->ChildCount();
    if (index > self->ChildCount() + 1) {
      Fail("index to insert preset out of range");
      return -1;
    }
    return index - 1;
  }
  TmsRef* Reading(bool* matched);
  TmsRef* Editing(bool* matched);
  TmsRef* Clone(int index, int from);
  TmsRef* Adopt(int index, int from);
  // The first number is the 0-based index of the value to replace, not the call position that the
  // member at holds.
  TmsRef* SetValue(int at, int valueArg, const char* newName, const char* typeName);

  Tamsel* interp;
  WFPreset* self;
  const char* name;
  Tab<TmsRef*>& args;
  int n;
  int at;
};

// Handles the calls that WFPresetThing::Call lets through without the change check, plus
// SaveWindowStateToPreset. matched is true on each return but the last, so a null result can still
// be a valid answer.
TmsRef* PresetCall::Reading(bool* matched) {
  *matched = true;
  WFPStore* store = TheWFPStore;
  // Adding 1 turns the 0-based index into the script's count from 1, and a search result of -1
  // comes out as 0. ValueIndex and ChildIndexByType work the same way.
  if (Is("ChildIndexByName", 1) && ArgKind(0) == kTmsString)
    return Num(self->FindChildIndexByName(Text(0)) + 1);
  if (Is("ChildByName", 1) && ArgKind(0) == kTmsString) {
    const int i = self->FindChildIndexByName(Text(0));
    return i >= 0 ? Ref(self->Child(i)) : nullptr;
  }
  if (Is("ChildIndexByType", 1) && ArgKind(0) == kTmsString)
    return Num(self->FindChildIndexByType(Text(0)) + 1);
  if (Is("ChildByType", 1) && ArgKind(0) == kTmsString) return Ref(self->FindChildByType(Text(0)));
  if (Is("ChildIndexOf", 1) && IsPresetRef(Arg(0))) {
    WFPreset* kid = store->FindByUid(static_cast<WFPresetThing*>(Arg(0))->uid);
    // A reference to a deleted preset gives 0 here, like a preset that isn't a child, and raises
    // no error.
    return Num(kid ? self->IndexOfChild(kid) + 1 : 0);
  }
  if (Is("FindByPathName", 1)) {
    WFPPath path;
    path.Parse(Text(0));
    WFPreset* p = self;
    // Each path name goes one level down. A name that isn't found makes p null and ends the walk,
    // and an empty path gives the preset itself.
    for (int i = 0; p && i < path.Count(); ++i) {
      const int k = p->FindChildIndexByName(path[i]);
      p = k >= 0 ? p->Child(k) : nullptr;
    }
    return Ref(p);
  }
  if (Is("PathNameRelativeTo", 1) && IsPresetRef(Arg(0))) {
    WFPreset* top = store->FindByUid(static_cast<WFPresetThing*>(Arg(0))->uid);
    WFPPath path;
    const WFPreset* p = self;
    Tab<const WFPreset*> chain;
    // Climbs from this preset and stops below top. If top isn't an ancestor, the climb runs past
    // the root and p ends as null, which gives an empty path.
    for (; p && p != top; p = p->parent) chain.Add(p);
    if (!top || !p || top == self) return Text_("");
    // The chain was gathered from the bottom up, so it is read backwards: for top > A > B, called
    // on B, it holds B, A and the path becomes A, B.
    for (int i = chain.Count() - 1; i >= 0; --i) path.Push(chain[i]->name);
    Str out;
    path.ToString(&out);
    return Text_(out);
  }
  if (Is("IsMatchToLinkFrom", 1) && IsPresetRef(Arg(0))) {
    WFPreset* c = store->FindByUid(static_cast<WFPresetThing*>(Arg(0))->uid);
    return Num(c ? self->LinkMatches(c) : 0);
  }
  // This row and the next compare the name alone, so extra arguments are ignored.
  if (std::strcmp(name, "NChild") == 0) return Num(self->ChildCount());
  if (std::strcmp(name, "NValue") == 0) return Num(self->ValueCount());
  if (Is("ValueIndex", 1) && ArgKind(0) == kTmsString) return Num(self->FindValue(Text(0)) + 1);
  if (Is("ValueName", 1) && ArgKind(0) == kTmsNumber) {
    const int k = Int(0);
    if (k < 1 || k > self->ValueCount()) return Fail("Name index out of range");
    return Text_(self->Value(k - 1)->name);
  }
  if (Is("Value", 1) || Is("ValueString", 1) || Is("ValueType", 1)) {
    const int k = ValueIndexArg(0);
    // Stops both after an error and for an argument that is neither number nor string, which gives
    // null without a message.
    if (k < 0) return nullptr;
    const WFValue* v = self->Value(k);
    if (Is("Value", 1)) return WF_to_Tamsel(interp, v, at);
    if (Is("ValueType", 1)) return Text_(WFValueTypeName(v->valuetype));
    Str t;
    v->ToText(&t);
    return Text_(t);
  }
  if (IsIn("SaveToFile", 1, 2) || IsIn("SaveToString", 0, 1)) {
    Tab<int64_t> uids;
    uids.Add(self->uid);
    Str error, text;
    if (std::strcmp(name, "SaveToString") == 0)
      return Text_(store->SourceToJSON(1, -1, &text, &uids, &error, 0) ? text.Text() : "");
    // The flag is set when a second argument is present and not zero.
    const int noTimes = n == 2 && Arg(1) && Arg(1)->ToDouble() != 0;
    store->WriteSourceFile(1, -1, Text(0), &uids, &error, noTimes);
    // The script gets the error text, not a flag. SaveToString differs: it returns the text, or an
    // empty string on failure.
    return Text_(error);
  }
  if (IsIn("FindOrCreate", 2, 3) || IsIn("FindNamedOrCreate", 2, 3)) {
    // These two names aren't in the table of IsEditingCall, so the lock is tested here. On a
    // locked preset, or with a third argument that isn't zero, the call searches without creating.
    const bool mayCreate = !(n == 3 && Arg(2) && Arg(2)->ToDouble() != 0) && !self->IsLocked();
    const Str childName = Text(0), type = Text(1);
    WFPreset* p = std::strcmp(name, "FindOrCreate") == 0
                      ? store->FindChildOfType(self, childName, type, !mayCreate)
                      : store->FindChild(self, childName, type, !mayCreate);
    return Ref(p);
  }
  if (std::strcmp(name, "LoadWindowStateFromPreset") == 0 || std::strcmp(name, "SaveWindowStateToPreset") == 0) {
    const bool save = name[0] == 'S';
    if (save && self->IsLocked()) return Fail(kLocked);
    const WFValue* h = self->FindValuePtr("HWND");
    // The handle is a number kept in a value, so its type is checked here, and IsWindow then tests
    // that the window still exists. Without one the call does nothing and raises no error.
    HWND hwnd = h && h->valuetype == WFVT_hwnd ? reinterpret_cast<HWND>(h->ival) : nullptr;
    // SendMessage returns after the window has handled the message, so the script goes on once the
    // window has dealt with its state.
    if (hwnd && IsWindow(hwnd)) SendMessage(hwnd, save ? WMU_SAVEVIEWSTATE : kLoadViewStateMsg, 0, 0);
    return nullptr;
  }
  *matched = false;
  return nullptr;
}

// from is the argument that holds the source, and the clone type follows it: arguments 0 and 1 for
// Duplicate, 1 and 2 for DuplicateBeforeIndex.
TmsRef* PresetCall::Clone(int index, int from) {
  const char* const bad = "attempt to clone deleted preset";
  WFPreset* source = PresetArg(from, bad);
  if (!source) return nullptr;
  // 0 is shallow, 1 deep and 2 self; without a type argument the copy is deep.
  int mode = 1;
  if (Arg(from + 1)) {
    const Str t = Text(from + 1);
    if (t == "shallow")
      mode = 0;
    else if (t == "self")
      mode = 2;
    else if (t != "deep")
      Fail("clone type must be shallow/deep/self");
  }
  const int pos = InsertPosition(index);
  if (pos < 0) return nullptr;
  // The copy is complete before it is inserted, so a preset can be duplicated into itself or below
  // itself without the copy containing itself. The position was checked earlier, so a refused
  // index makes no copy.
  WFPreset* copy = source->Copy(mode);
  self->InsertChild(copy, pos);
  return Ref(copy);
}

// Moves a preset by inserting a deep copy and deleting the original; the returned reference is to
// the copy. The refusals come before the first change, so a refused transfer leaves both parents
// as they were.
TmsRef* PresetCall::Adopt(int index, int from) {
  WFPreset* moved = PresetArg(from, "attempt to adopt deleted preset");
  if (!moved) return nullptr;
  // Climbs from the new parent to the root. Meeting the moved preset on the way means it would end
  // up inside its own subtree.
  for (const WFPreset* p = self; p; p = p->parent)
    if (p == moved) return Fail("Can't transfer a preset into itself or below itself");
  if (!moved->parent) return Fail("Can't transfer the store root");
  // The caller has checked the lock of the receiving preset alone, so the moved one is checked
  // here.
  if (moved->IsLocked()) return Fail(kLocked);
  const int pos = InsertPosition(index);
  if (pos < 0) return nullptr;
  // The copy has to be taken before DeleteChild removes the original.
  WFPreset* copy = moved->Copy(1);
  WFPreset* oldParent = moved->parent;
  // The position counts before the removal, as the script saw the list.
  const int oldIndex = oldParent->IndexOfChild(moved);
  oldParent->DeleteChild(oldIndex);
  // Within one parent the removal shifts later children down by one. Moving A of A, B, C before
  // index 3 gives pos 2 and oldIndex 0, so it goes in at 1 and the result is B, A, C.
  self->InsertChild(copy, oldParent == self && oldIndex < pos ? pos - 1 : pos);
  return Ref(copy);
}

TmsRef* PresetCall::SetValue(int k, int valueArg, const char* newName, const char* typeName) {
  const WFValue* old = self->Value(k);
  // Without a type name the replacement takes the type of the old value, and without a new name it
  // keeps the old name. Both are read before ReplaceValue puts the new value in place.
  const char* type = typeName ? typeName : WFValueTypeName(old->valuetype);
  Str keepName(newName ? newName : old->name);
  self->ReplaceValue(k, Tamsel_to_WF(interp, keepName, Arg(valueArg), type, at));
  return nullptr;
}

TmsRef* PresetCall::Editing(bool* matched) {
  *matched = true;
  auto typeAt = [&](int i, Str* holder) -> const char* {
    if (!Arg(i)) return nullptr;
    *holder = Text(i);
    return holder->Text();
  };
  // typeAt returns a pointer into this string, so it must stay alive until the conversion has used
  // the type.
  Str typeText;
  if (Is("AddChild", 2)) {
    auto* kid = new WFPreset;
    kid->SetName(Text(0));
    kid->SetType(Text(1));
    self->InsertChild(kid, -1);
    return Ref(kid);
  }
  if (Is("AddChildBeforeIndex", 3)) {
    if (ArgKind(0) != kTmsNumber || ArgKind(1) != kTmsString || ArgKind(2) != kTmsString)
      return Fail("Args must go index/name/type");
    // The position is checked before the preset is created, so a refused index leaves nothing
    // behind.
    const int pos = InsertPosition(Int(0));
    if (pos < 0) return nullptr;
    auto* kid = new WFPreset;
    kid->SetName(Text(1));
    kid->SetType(Text(2));
    self->InsertChild(kid, pos);
    return Ref(kid);
  }
  // Position 0 makes InsertPosition append; Transfer uses the same value.
  if (IsIn("Duplicate", 1, 2)) return Clone(0, 0);
  if (IsIn("DuplicateBeforeIndex", 2, 3)) {
    if (ArgKind(0) != kTmsNumber) return Fail("Args must go index/preset(/clonetype)");
    return Clone(Int(0), 1);
  }
  if (Is("Transfer", 1)) return Adopt(0, 0);
  if (Is("TransferBeforeIndex", 2)) {
    if (ArgKind(0) != kTmsNumber) return Fail("Args must go index/preset");
    return Adopt(Int(0), 1);
  }
  if (Is("RemoveChild", 1)) {
    WFPreset* kid = PresetArg(0, "attempt to adopt deleted preset");
    if (!kid) return nullptr;
    const int i = self->IndexOfChild(kid);
    // The argument must be a direct child; a preset from elsewhere in the tree is refused.
    if (i < 0) return Fail("attempt to remove preset from non-parent");
    self->DeleteChild(i);
    return nullptr;
  }
  if (Is("RemoveChildByIndex", 1)) {
    const int k = Int(0);
    if (k < 1 || k > self->ChildCount()) return Fail("index to remove preset out of range");
    self->DeleteChild(k - 1);
    return nullptr;
  }
  if (Is("RemoveAllChildren", 0)) {
    // Goes from the last child to the first, so the indexes still to come stay valid as the list
    // shrinks. DeleteAllValues does the same.
    for (int i = self->ChildCount() - 1; i >= 0; --i) self->DeleteChild(i);
    return nullptr;
  }
  if (Is("MoveChild", 2)) {
    // For A, B, C, D a move from 1 to 3 passes 0 and 3 to the store and gives B, C, A, D; a move
    // from 3 to 1 passes 2 and 0 and gives C, A, B, D.
    const int from = Int(0), to = Int(1), count = self->ChildCount();
    if (from < 1 || from > count || to < 1 || to > count) return Fail("index to move preset out of range");
    // `to` names the place the child ends at; the store counts before the move.
    self->MoveChild(from - 1, to > from ? to : to - 1);
    return nullptr;
  }
  if (Is("DeleteValue", 1)) {
    if (ArgKind(0) == kTmsNumber) {
      const int k = Int(0);
      if (k < 1 || k > self->ValueCount()) return Fail("invalid delete-value index");
      self->DeleteValue(k - 1);
    } else if (ArgKind(0) == kTmsString) {
      const int k = self->FindValue(Text(0));
      // A name that isn't found is ignored, while a number out of range raises an error.
      if (k >= 0) self->DeleteValue(k);
    } else {
      return Fail("Need index value or name string");
    }
    return nullptr;
  }
  if (Is("DeleteAllValues", 0)) {
    for (int i = self->ValueCount() - 1; i >= 0; --i) self->DeleteValue(i);
    return nullptr;
  }
  if (IsIn("AddValue", 2, 3)) {
    self->AppendValue(Tamsel_to_WF(interp, Text(0), Arg(1), typeAt(2, &typeText), at));
    return nullptr;
  }
  if (IsIn("AddValueBeforeIndex", 3, 4)) {
    const int k = Int(0);
    // The index must name an existing value, so this can't append, and on a preset without values
    // any index is refused. AddValue is the way to append.
    if (k < 1 || k > self->ValueCount()) return Fail("invalid add-value index");
    self->InsertValue(k - 1, Tamsel_to_WF(interp, Text(1), Arg(2), typeAt(3, &typeText), at));
    return nullptr;
  }
  if (IsIn("SetValue", 2, 3)) {
    if (ArgKind(0) == kTmsNumber) {
      const int k = Int(0);
      if (k < 1 || k > self->ValueCount()) return Fail("invalid set-value index");
      return SetValue(k - 1, 1, nullptr, typeAt(2, &typeText));
    }
    if (ArgKind(0) != kTmsString) return Fail("Need index value or name string");
    const Str valueName = Text(0);
    // A name that exists has its value replaced in place, and one that doesn't is appended. A
    // number must already name a value.
    const int k = self->FindValue(valueName);
    if (k >= 0) return SetValue(k, 1, nullptr, typeAt(2, &typeText));
    self->AppendValue(Tamsel_to_WF(interp, valueName, Arg(1), nullptr, at));
    return nullptr;
  }
  if (IsIn("ReplaceNameValue", 3, 4)) {
    const int k = Int(0);
    if (ArgKind(0) != kTmsNumber || k < 1 || k > self->ValueCount()) return Fail("invalid set-value index");
    const Str newName = Text(1);
    // The value is argument 2 here, because the new name comes before it.
    return SetValue(k - 1, 2, newName, typeAt(3, &typeText));
  }
  if (Is("UpdateEngine", 3)) {
    // The call needs three arguments, but each may be null: the source then comes from the preset
    // itself, the instructions from a search and the version from kPresetVersion.
    const int source = Arg(0) ? SourceKindFromName(Text(0)) : self->SourceIndex();
    WFPreset* instructions = nullptr;
    if (!Arg(1)) {
      instructions = FindUpdateInstructions(self);
    } else if (IsPresetRef(Arg(1))) {
      instructions = TheWFPStore->FindByUid(static_cast<WFPresetThing*>(Arg(1))->uid);
      // A reference to a deleted preset falls back to the search, as a null argument does.
      if (!instructions) instructions = FindUpdateInstructions(self);
    } else {
      Fail("Update 2nd arg s.b. a preset");
      instructions = FindUpdateInstructions(self);
    }
    const double version = Arg(2) ? Arg(2)->ToDouble() : kPresetVersion;
    // -1 tells the script that no instructions were found and no rule was applied.
    if (!instructions) return Num(-1);
    UpgradeRules rules;
    rules.platform = "macOS";
    return Num(rules.Apply(self, source, instructions, version));
  }
  *matched = false;
  return nullptr;
}

// Editing is tried when no reading row took the call. The decision rests on matched, because null
// is also a normal result.
TmsRef* PresetCall::Run(bool* matched) {
  TmsRef* r = Reading(matched);
  return *matched ? r : Editing(matched);
}

// Whether the call fits a row of the editing table (by name and count only;
// the rows check their own argument kinds).
bool IsEditingCall(const char* name, int n) {
  // Names and counts must agree with the rows in Editing. A row added there but not here would run
  // without the check in PresetChangeAllowed. SaveWindowStateToPreset has a wide range because
  // Reading matches it by name alone.
  static const struct {
    const char* name;
    int lo, hi;
  } kRows[] = {{"AddChild", 2, 2},          {"AddChildBeforeIndex", 3, 3}, {"Duplicate", 1, 2},
               {"DuplicateBeforeIndex", 2, 3}, {"Transfer", 1, 1},       {"TransferBeforeIndex", 2, 2},
               {"RemoveChild", 1, 1},       {"RemoveChildByIndex", 1, 1}, {"RemoveAllChildren", 0, 0},
               {"MoveChild", 2, 2},         {"DeleteValue", 1, 1},        {"DeleteAllValues", 0, 0},
               {"AddValue", 2, 3},          {"AddValueBeforeIndex", 3, 4}, {"SetValue", 2, 3},
               {"ReplaceNameValue", 3, 4},  {"SaveWindowStateToPreset", 0, 1000},
               {"UpdateEngine", 3, 3}};
  for (const auto& r : kRows)
    if (std::strcmp(name, r.name) == 0 && n >= r.lo && n <= r.hi) return true;
  return false;
}

}  // namespace

TmsRef* WFPresetThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  // Looks the preset up for this call; a deleted one ends the call here with null.
  WFPreset* self = Find(kDeleted, at);
  if (!self) return nullptr;
  PresetCall call(interp, self, name, args, at);
  bool matched = false;
  // The editing rows first apply the lock rule and need the store hold.
  if (IsEditingCall(name, args.Count()) && !PresetChangeAllowed(interp, self, at)) return nullptr;
  TmsRef* r = call.Run(&matched);
  if (matched) return r;
  // Reached by unknown names and by known ones whose argument count or kinds fit no row. On a
  // locked preset the message is about the lock instead.
  Tamsel::ExecError(interp, self->IsLocked() ? kLocked : kNoCall, at);
  return nullptr;
}
