// Stand-in for the shot script object until the scene's script bindings
// are built: the shot's row and nothing more.
#pragma once

#include <string>

#include "script/tmsref_standin.h"

class QilShotThing : public TmsRef {
public:
  QilShotThing(Tamsel* owner, int shot) : shot(shot) { interpreter = owner; }
  TmsRef* Clone() override { return new QilShotThing(interpreter, shot); }
  const char* TypeName() override { return "Shot"; }
  std::string Describe() override { return "Shot " + std::to_string(shot); }
  int shot;
};
