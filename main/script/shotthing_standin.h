// Stand-in for the shot script object until the scene's script bindings
// are built: the shot's row and nothing more.
#pragma once

#include <cstdio>

#include "script/tmsref.h"

class QilShotThing : public TmsRef {
public:
  QilShotThing(Tamsel* owner, int shot) : TmsRef(owner, 0), shot(shot) {}
  TmsRef* Clone() override { return new QilShotThing(interp, shot); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  const char* TypeName() override { return "QilShot"; }
  void Describe(char* buf) override { std::snprintf(buf, 256, "QilShot %d", shot); }
  int shot;
};
