// Stand-ins for the mouse modes that are not built yet: each answers its
// name (and its variant where several instances share one) and otherwise
// does what the base does, so the registry, the saved settings and the
// toolbar states already work with them.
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

QM_PMODE_STANDIN(PaintPMode, "Paint Alpha")
QM_PMODE_STANDIN(PenPMode, "Pen Alpha")
QM_PMODE_STANDIN(PaintParamPMode, "Paint Parameters")
QM_PMODE_STANDIN(AddPairMode, "Add Stereo 2nd")
QM_PMODE_STANDIN(JeoSurfLassoPMode, "GeoH Surface Lasso")
QM_PMODE_STANDIN(JeoPaintLassoPMode, "GeoH Paint")
QM_PMODE_STANDIN(JeoAirBrushPMode, "GeoH Airbrush")
QM_PMODE_STANDIN(RelaxPMode, "Relax Mesh")
QM_PMODE_STANDIN(JeoPaintParamPMode, "GeoH Paint Parameters")
QM_PMODE_STANDIN(JeoThruLassoPMode, "GeoH Thru Lasso")
QM_PMODE_STANDIN(SmudgePMode, "Smudge Mesh")
QM_PMODE_STANDIN(RuvevePMode, "Create/edit pins")
QM_PMODE_STANDIN(JeoParamPMode, "GeoH Parameters")
QM_PMODE_STANDIN(JeoCreatePMode, "GeoH Create")
QM_PMODE_STANDIN(LightsaberLassoPMode, "Lightsaber deletion")
QM_PMODE_STANDIN(JeoSurfDNTLassoPMode, "GeoH Lasso to Do Not Track")
QM_PMODE_STANDIN(JeoWeiBlurPMode, "GeoH Weight Blur")

#undef QM_PMODE_STANDIN
