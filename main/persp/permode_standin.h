// A stand-in row for a mouse mode built on a higher floor: it answers its
// name (and its variant where several instances share one) and otherwise
// does what the base does, so the registry, the saved settings and the
// toolbar states already work with it until start-up puts the real mode
// in its row (ReplacePerspectMode).
#pragma once

#include "persp/permode.h"

class NamedPModeStandIn : public PerspectMode {
 public:
  NamedPModeStandIn(const char* name, int which) : name(name), which(which) {}
  const char* GetName() override { return name; }
  int GetWhich() override { return which; }

 private:
  const char* name;
  int which;
};
