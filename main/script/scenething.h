// "Scene": the script object of the scene as a whole. It names no row; its
// attributes read the scene settings (table 0) through their table, and
// "ARGV" gives the script's command-line arguments.
#pragma once

#include "script/tmsref.h"

class QilSceneThing : public TmsRef {
public:
  using TmsRef::TmsRef;
  TmsRef* Clone() override { return new QilSceneThing(interp, line); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  const char* TypeName() override { return "QilScene"; }
  // Never equal, not even to itself.
  double Compare(TmsRef* other) override { return 1; }
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  // The member functions (scenecalls.cpp).
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};
