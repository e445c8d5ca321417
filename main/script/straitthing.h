// QilStraitThing: a script's handle on the straight-line lens calibration
// (Strait) of one camera or moving object. Copies share the solver; each
// holds one reference and the last release deletes it. Names the line
// store does not answer go to the lens solver base.
#pragma once

#include "core/base/tab.h"
#include "script/tmsref.h"

class Strait;

class QilStraitThing : public TmsRef {
public:
  // Takes one reference on the solver.
  QilStraitThing(Tamsel* interp, int line, int object, Strait* solver);
  ~QilStraitThing() override;
  TmsRef* Clone() override { return new QilStraitThing(interp, line, object, solver); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  double Compare(TmsRef* other) override;
  const char* TypeName() override { return "QilStrait"; }
  void Describe(char* buf) override;
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

  int object;
  Strait* solver;
};

// The camera or object method "Strait": a new solver for object row
// `object` with its first script value (reference count 0).
TmsRef* NewStraitThing(Tamsel* interp, int object, int line);
