// The key types of new path keys, from preferences 324 and 325. Kept apart
// from the path code so that applying preferences needs nothing else of the
// scene objects.
#include "scene/objaxs.h"

#include "prefs/wfprefs.h"
#include "scene/prefids.h"

int DefaultPathKeyTypes = 63;

void ApplyKeyTypePreferences() {
  int v = 63;
  if (PrefInt(PrefId::DefKeyTypePos) == 0) v -= 7;
  if (PrefInt(PrefId::DefKeyTypeRot) == 0) v -= 56;
  DefaultPathKeyTypes = v;
}
