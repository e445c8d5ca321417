// The live preset store as scripts see it: the store object (the global
// "WFPreset"), references to presets, and the children and values of one
// preset shown as object lists. None of them holds a pointer into the store:
// each keeps a unique id and finds its preset again on every use, so undo,
// reloads and deletions never leave a dangling object behind. Every change
// goes through the store's undoable operations and so needs the store hold
// that the script's runner keeps open around the run.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "script/tmsref.h"

class WFPreset;
class WFValue;

class WFStoreThing : public TmsRef {
public:
  using TmsRef::TmsRef;
  TmsRef* Clone() override { return new WFStoreThing(interp, line); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsList; }
  // Never equal, not even to itself.
  double Compare(TmsRef*) override { return 1; }
  const char* TypeName() override { return "WFStore"; }
  void Describe(char* buf) override;
  TmsRef* GetAttr(const char* name, int line) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};

// What the three preset-bound classes share: the unique id, the look-up and
// the comparison by id.
class WFUidThing : public TmsRef {
public:
  WFUidThing(Tamsel* interp, int line, int64_t uid) : TmsRef(interp, line), uid(uid) {}
  TmsRef* Evaluate() override { return this; }
  double Compare(TmsRef* other) override;
  void Describe(char* buf) override;
  // The preset, or null after reporting `gone` when it no longer exists.
  WFPreset* Find(const char* gone, int at);
  int64_t uid;
};

class WFPresetThing : public WFUidThing {
public:
  using WFUidThing::WFUidThing;
  TmsRef* Clone() override { return new WFPresetThing(interp, line, uid); }
  int Kind() override { return kTmsObject; }
  const char* TypeName() override { return "WFPreset"; }
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  // The preset methods (presetcalls.cpp).
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};

class WFPresetListThing : public WFUidThing {
public:
  using WFUidThing::WFUidThing;
  TmsRef* Clone() override { return new WFPresetListThing(interp, line, uid); }
  int Kind() override { return kTmsList; }
  const char* TypeName() override { return "WFPresetList"; }
  TmsRef* GetAttr(const char* name, int line) override;
  int ObjectCount() override;
  TmsRef* ObjectAt(int index, int line) override;
  TmsRef* KeyedGet(TmsRef* key, int line) override;
};

class WFValueListThing : public WFUidThing {
public:
  using WFUidThing::WFUidThing;
  TmsRef* Clone() override { return new WFValueListThing(interp, line, uid); }
  int Kind() override { return kTmsList; }
  const char* TypeName() override { return "WFValueList"; }
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  int ObjectCount() override;
  TmsRef* ObjectAt(int index, int line) override;
  int SetObjectAt(int index, TmsRef* value, TmsRef* target) override;
  TmsRef* KeyedGet(TmsRef* key, int line) override;
  int KeyedSet(TmsRef* key, TmsRef* value, TmsRef* target) override;
};

// A new reference to the preset; null for null.
TmsRef* NewWFPresetThing(Tamsel* interp, const WFPreset* preset, int line);
// A new script value for a preset value (null for missing and null values).
TmsRef* WF_to_Tamsel(Tamsel* interp, const WFValue* value, int line);
// A new preset value named `name` for a script value; `typeName` (may be
// null) asks for a type. After a reported error the result is a null value.
WFValue* Tamsel_to_WF(Tamsel* interp, const char* name, TmsRef* value, const char* typeName, int line);

// The text of a list key; "bad associative key" for one that is not a string.
bool PresetKeyText(Tamsel* interp, TmsRef* key, int at, Str* out);
// Whether the script may change presets now: the run holds the store (or the
// store records no undo). Reports the refusal when not.
bool PresetEditAllowed(Tamsel* interp, int line);
// Lock rule and edit hold together: reports and answers false for a locked
// preset or when no hold is open.
bool PresetChangeAllowed(Tamsel* interp, const WFPreset* p, int line);
