// QilStellarThing: a script's handle on the rotation solver (Stellar) of
// one camera or moving object. Copies share the solver; each holds one
// reference and the last release deletes it. Names the solver does not
// answer go to the lens solver base.
#pragma once

#include "core/base/tab.h"
#include "script/tmsref.h"

class Stellar;

class QilStellarThing : public TmsRef {
public:
  // Takes one reference on the solver.
  QilStellarThing(Tamsel* interp, int line, int object, Stellar* solver);
  ~QilStellarThing() override;
  TmsRef* Clone() override { return new QilStellarThing(interp, line, object, solver); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  double Compare(TmsRef* other) override;
  const char* TypeName() override { return "QilStellar"; }
  void Describe(char* buf) override;
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

  int object;
  Stellar* solver;

private:
  // A script error naming the attribute and its range; true (handled).
  bool OutOfRange(const char* name, double value, int low, int high);
};

// The camera or object method "Stellar": a new solver for object row
// `object` with its first script value (reference count 0).
TmsRef* NewStellarThing(Tamsel* interp, int object, int line);
