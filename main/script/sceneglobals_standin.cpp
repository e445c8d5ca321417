// Stand-in until the scene's script objects are built: only the variables
// frame, axisMode, rotOrder and null, and for full interpreters the Global
// store; no object lists.
#include "script/globalthing.h"
#include "script/tamsel.h"
#include "script/tmsref.h"

void RegisterSceneGlobals(Tamsel* interp, QilI* scene, int lightweight) {
  interp->frameVar = interp->GetGlobal("frame")->AddRef();
  interp->axisModeVar = interp->GetGlobal("axisMode")->AddRef();
  interp->rotOrderVar = interp->GetGlobal("rotOrder")->AddRef();
  interp->GetGlobal("null");
  if (!lightweight) interp->Define("Global", new QilGlobalThing(interp, 0));
}
