// The words of the command line set aside for scripts, as a read-only list
// of strings. It is filled at start-up and never changes.
#pragma once

#include "script/tmsref.h"

class QilARGVListThing : public TmsRef {
public:
  using TmsRef::TmsRef;
  TmsRef* Clone() override { return new QilARGVListThing(interp, line); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsList; }
  const char* TypeName() override { return "QilARGVList"; }
  // No identity: never equal, not even to itself.
  double Compare(TmsRef* other) override { return 1; }
  int ObjectCount() override;
  // A new string of the index-th word, from 1.
  TmsRef* ObjectAt(int index, int line) override;
};
