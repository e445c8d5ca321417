// QilGroovyThing: a script's handle on a grid calibration solver (Groovy)
// of one camera. Copies share the solver; each holds one reference and the
// last release deletes it. Attributes and methods the grid solver does not
// know go to the lens solver base.
#pragma once

#include "core/base/tab.h"
#include "script/tmsref.h"

class Groovy;

class QilGroovyThing : public TmsRef {
public:
  // Takes one reference on the solver.
  QilGroovyThing(Tamsel* interp, int line, Groovy* solver);
  ~QilGroovyThing() override;
  TmsRef* Clone() override { return new QilGroovyThing(interp, line, solver); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  double Compare(TmsRef* other) override;
  const char* TypeName() override { return "QilGroovy"; }
  void Describe(char* buf) override;
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

  Groovy* solver;
};

// The camera object's method "Groovy": a new solver for camera row `object`
// with its first script value (reference count 0).
TmsRef* NewGroovyThing(Tamsel* interp, int object, int line);
