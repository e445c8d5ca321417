// Stand-ins for the solver core's 360-VR pose routines.
#include "solver/vrpolish_standin.h"

#include <cmath>

#include "core/errorlog.h"

int VRTripodCam(Crank*, int obj, int j) {
  DebugLog("VRTripodCam: no 360-VR tripod estimate yet (object %d frame %d)\n", obj, j);
  return 0;
}
