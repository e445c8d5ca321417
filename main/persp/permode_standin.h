// Stand-ins for the mouse modes that are not built yet: each answers its
// name (and its variant where several instances share one) and otherwise
// does what the base does, so the registry, the saved settings and the
// toolbar states already work with them. Modes built on a higher floor
// keep a plain NamedPModeStandIn row here that start-up replaces
// (ReplacePerspectMode).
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

#define QM_PMODE_STANDIN(Class, Name)                  \
  class Class : public NamedPModeStandIn {             \
   public:                                             \
    explicit Class(int which = 0) : NamedPModeStandIn(Name, which) {} \
  };

QM_PMODE_STANDIN(RuvevePMode, "Create/edit pins")

#undef QM_PMODE_STANDIN
