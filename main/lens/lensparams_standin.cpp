// Stand-in: see lensparams_standin.h.
#include "lens/lensparams_standin.h"

#include "lens/lensid_standin.h"
#include "scene/objaxs.h"
#include "scene/shotaxs.h"

bool IsDistorting(const LensParams& lens) {
  // The != tests also hold for NaN, so a NaN value counts as distorting.
  if (lens.type == 1)
    return lens.quadratic != 0 || lens.cubic != 0 || lens.quartic != 0 || lens.center.x != 0 ||
           lens.center.y != 0 || lens.eccentricityTerm != 1 || lens.squashSlope != 1;
  // Comes first, so that the parameter count is asked only for types 2 to 12.
  if (lens.type < 2 || lens.type > 12) return false;
  return !IsAdvLensIdentity(lens.type, lens.params, AdvLensParamCount(lens.type));
}
