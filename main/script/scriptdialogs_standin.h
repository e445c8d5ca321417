// Stand-ins for the script tools' objects every full interpreter defines,
// until the preset objects are built: "WFPreset" and "MockPreset" are there
// under their types and kinds, and calling them reports what calling any other non-function reports.
#pragma once

#include "script/tmsref.h"

// The preset store as scripts see it.
class WFStoreThing : public TmsRef {
public:
  using TmsRef::TmsRef;
  TmsRef* Clone() override { return new WFStoreThing(interp, line); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsList; }
  // Never equal, not even to itself.
  double Compare(TmsRef*) override { return 1; }
  const char* TypeName() override { return "WFStore"; }
};

class MakeMockPresetThing : public TmsRef {
public:
  using TmsRef::TmsRef;
  TmsRef* Clone() override { return new MakeMockPresetThing(interp, line); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsFunction; }
  const char* TypeName() override { return "MakeMockPreset"; }
};
