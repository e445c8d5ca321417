/*
 * Gives every caller one shared static identity lens, not theirs to delete.
 */
#include "tracker/lensengine_standin.h"

#include "scene/objaxs.h"

const LensEngine* PrepareLensEngine(QilI*, ObjRef, int) {
  static const LensEngine identity;
  return &identity;
}
