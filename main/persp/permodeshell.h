// The registry's row for a mouse mode built on a higher floor, until
// start-up puts that mode in its place (ReplacePerspectMode): it answers the
// mode's name (and its variant where several instances share one) and
// otherwise does what the base does, so the registry, the saved settings and
// the toolbar states work the same before and after, and in tests that run
// without the higher floor.
#pragma once

#include "persp/permode.h"

class NamedPModeShell : public PerspectMode {
 public:
  NamedPModeShell(const char* name, int which) : name(name), which(which) {}
  const char* GetName() override { return name; }
  int GetWhich() override { return which; }

 private:
  const char* name;
  int which;
};
