// Stand-in until the scene's script objects are built: only the variables
// frame, axisMode, rotOrder and null, no object lists.
#include "script/tamsel.h"
#include "script/tmsref.h"

void RegisterSceneGlobals(Tamsel* interp, QilI* scene, int lightweight) {
  interp->frameVar = interp->GetGlobal("frame")->AddRef();
  interp->axisModeVar = interp->GetGlobal("axisMode")->AddRef();
  interp->rotOrderVar = interp->GetGlobal("rotOrder")->AddRef();
  interp->GetGlobal("null");
}
