// The script list: indexed from 1, each element optionally keyed by a name,
// so one list is both an array and a set-associative table. Holders share a
// list; a change through a subscript assigns a changed copy to the place,
// and only "remove" changes the list itself.
#pragma once

#include "script/tmsref.h"

class ListThing : public TmsRef {
public:
  ListThing(Tamsel* interp, int line) : TmsRef(interp, line) {}
  ~ListThing() override;
  // A deep copy; lists nested in lists are copied in a loop, not by
  // recursion, so a list nested a million deep copies on a small stack.
  TmsRef* Clone() override;
  // A literal the grammar built yields a fresh list of its evaluated
  // elements each time; any other list yields itself.
  TmsRef* Evaluate() override;
  int Kind() override { return kTmsList; }
  const char* TypeName() override { return "List"; }
  void Describe(char* buf) override;
  void InsertElement(int i, TmsRef* v) override;
  void RemoveElement(int i) override;
  void ReserveElements(int n) override;
  TmsRef* GetAttr(const char* name, int line) override;
  int ObjectCount() override { return ElementCount(); }
  TmsRef* ObjectAt(int index, int line) override;
  int SetObjectAt(int index, TmsRef* value, TmsRef* target) override;
  TmsRef* KeyedGet(TmsRef* key, int line) override;
  int KeyedSet(TmsRef* key, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

  // Appends the value with a copy of the key (null: no key).
  void AddKeyed(const char* key, TmsRef* value);
  int KeyedCount() const;
  // The 0-based position of the first element with the key, -1 when none.
  int FindKey(const char* key) const;

  Tab<char*> keys;  // parallel to the elements; null for no key
  int literal = 0;  // set by the grammar on a list literal
};

ListThing* NewListThing(Tamsel* interp, int line);
// The source's elements (same objects), without keys; empty for null.
ListThing* NewListThingFrom(Tamsel* interp, TmsRef* source, int line);
// A script number used as an integer: the nearest, halves to the even one;
// INT32_MIN when it does not fit.
int TmsToInt(double value);
