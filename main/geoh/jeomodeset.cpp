// The program-wide instances of the GeoH modes built here, and their place
// in the perspective view's mode registry.
#include "geoh/jeobrush.h"
#include "geoh/jeoclearpaint.h"
#include "geoh/jeocreate.h"
#include "geoh/jeodntlasso.h"
#include "geoh/jeolasso.h"
#include "geoh/jeowblurpmode.h"
#include "geoh/jeomodes.h"
#include "geoh/jeosoften.h"
#include "geoh/lightsaber.h"
#include "geoh/relaxpmode.h"
#include "geoh/smudgepmode.h"
#include "persp/perbrush.h"
#include "persp/permodes.h"

namespace {

// One instance of each mode lives as long as the program. Stroke data such as the lasso polygon
// stays in it between press, drag and release, so a mode has to clear its own state when a stroke
// ends.
JeoSurfLassoPMode gSurfLasso;
JeoThruLassoPMode gThruLasso;
JeoCreatePMode gCreate;
JeoSurfDNTLassoPMode gDontTrackLasso;
LightsaberLassoPMode gLightsaber;
JeoPaintLassoPMode gPaint;
JeoAirBrushPMode gAirbrush;
RelaxPMode gRelax;
JeoWeiBlurPMode gWeightBlur;
SmudgePMode gSmudge;

}  // namespace

void InstallGeoHModes() {
  // The registry is given addresses of the static objects above, so it must not delete them.
  for (PerspectMode* m : std::initializer_list<PerspectMode*>{&gSurfLasso, &gThruLasso, &gCreate, &gDontTrackLasso,
                                                              &gLightsaber, &gPaint, &gAirbrush, &gRelax, &gWeightBlur, &gSmudge})
    ReplacePerspectMode(m);
  TheClearGeoHPainting = ClearGeoHPaintingCommand;
  TheSoftenSelectedGeoH = SoftenSelectedGeoH;
}
