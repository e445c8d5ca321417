// "Global": one table of named script values for the whole process, sorted
// by name, that every script run reads and writes, so a value stored by one
// run is there for the next. The table keeps its own copies, free of the
// run that made them, and hands them to the reading run.
#pragma once

#include "script/tmsref.h"

class QilGlobalThing : public TmsRef {
public:
  using TmsRef::TmsRef;
  TmsRef* Clone() override { return new QilGlobalThing(interp, line); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  const char* TypeName() override { return "QilGlobal"; }
  // Every Global is the one store: always equal.
  double Compare(TmsRef* other) override { return 0; }
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  int ObjectCount() override;
  // From 1, in name order.
  TmsRef* ObjectAt(int index, int line) override;
  TmsRef* KeyedGet(TmsRef* key, int line) override;
  int KeyedSet(TmsRef* key, TmsRef* value, TmsRef* target) override;
  // "Key"(n) and "Delete"(name or n), counting from 0.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};

// Empties the table (tests start from nothing).
void ClearScriptGlobalStore();
// Called as a run ends, so that what it stored outlives it unchanged.
void ScriptGlobalsOutliveRun(Tamsel* interp);
// How many values left the table but wait for the runs that bound them.
int ScriptGlobalsHeldForRuns();
