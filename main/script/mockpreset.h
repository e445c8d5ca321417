// Mock presets: preset-like trees that live only inside a script (a name,
// child mock presets, named script values), made by the global "MockPreset",
// edited with the method names of live presets and kept as JSON text. They
// never touch the preset store. Children are shared by reference: adding a
// mock preset again shares the object; only "Duplicate" and copies are
// independent.
#pragma once

#include "core/base/str.h"
#include "core/base/tab.h"
#include "script/tmsref.h"

class MockPresetListThing;
class MockValueListThing;

class MockPresetThing : public TmsRef {
public:
  MockPresetThing(Tamsel* interp, int line, const char* name);
  // A deep copy: same name, copied children and values.
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  double Compare(TmsRef* other) override;
  const char* TypeName() override { return "MockPreset"; }
  void Describe(char* buf) override;
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

  MockPresetListThing* Children();
  MockValueListThing* Values();
  // Appends a value under the name (the value may be null).
  void AddValue(const char* valueName, TmsRef* value);
  // Replaces the first value of that name, or appends one.
  void PutValue(const char* valueName, TmsRef* value);
  // The JSON text of this mock preset and its subtree (mockjson.cpp).
  void ToJSON(Str* out, int at);
  // Adds what the text describes; the reader's messages go to `messages`.
  void FromJSON(const char* text, Str* messages);

  Str name;
};

class MockPresetListThing : public TmsRef {
public:
  using TmsRef::TmsRef;
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsList; }
  double Compare(TmsRef* other) override;
  const char* TypeName() override { return "MockPresetList"; }
  void Describe(char* buf) override;
  TmsRef* GetAttr(const char* name, int line) override;
  int ObjectCount() override { return ElementCount(); }
  TmsRef* ObjectAt(int index, int line) override;
  TmsRef* KeyedGet(TmsRef* key, int line) override;
  MockPresetThing* Child(int i) { return static_cast<MockPresetThing*>(elements[i]); }
  int FindByName(const char* name);  // 0-based, -1 when none
};

class MockValueListThing : public TmsRef {
public:
  using TmsRef::TmsRef;
  ~MockValueListThing() override;
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsList; }
  double Compare(TmsRef* other) override;
  const char* TypeName() override { return "MockValueList"; }
  void Describe(char* buf) override;
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  int ObjectCount() override { return ElementCount(); }
  TmsRef* ObjectAt(int index, int line) override;
  int SetObjectAt(int index, TmsRef* value, TmsRef* target) override;
  TmsRef* KeyedGet(TmsRef* key, int line) override;
  int KeyedSet(TmsRef* key, TmsRef* value, TmsRef* target) override;

  int Find(const char* name) const;  // 0-based, -1 when none
  void Insert(int i, const char* name, TmsRef* value);
  void Remove(int i);
  void Put(const char* name, TmsRef* value);

  Tab<char*> names;  // parallel to the elements, malloc'd
};

// The global "MockPreset".
class MakeMockPresetThing : public TmsRef {
public:
  using TmsRef::TmsRef;
  TmsRef* Clone() override { return new MakeMockPresetThing(interp, line); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsFunction; }
  const char* TypeName() override { return "MakeMockPreset"; }
  void Describe(char* buf) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};
