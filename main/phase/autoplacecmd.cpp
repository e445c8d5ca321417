// The Auto-place action: see the header.
#include "phase/autoplacecmd.h"

#include <memory>

#include "core/base/globals.h"
#include "phase/passthru.h"
#include "scene/qili.h"
#include "solver/autoplace.h"

void AutoPlaceActiveObject(QilI* scene, int selectedOnly) {
  std::unique_ptr<PassThruPhase> phase(CreatePassThruPhase(scene));
  AutoCoordSys acs;
  // The phase is only lent to acs: the unique_ptr, declared first, is destroyed after acs and
  // frees the phase on return.
  acs.phase = phase.get();
  ObjRef object = scene->activeObject;
  AssignAutomaticCoords(acs, object, scene->mainWindow, selectedOnly);
}
