/*
 * Runs the key-type and frame appliers, then sets the OpenGL error flag if the preferences exist.
 */
#include "panels/prefsui_standin.h"

#include "image/framecache.h"
#include "prefs/wfprefs.h"
#include "scene/objaxs.h"
#include "ui/oglerrlog.h"

void ApplyPreferences() {
  ApplyKeyTypePreferences();
  ApplyFramePreferences();
  if (TheWFPrefs) OGLErrorChecking = TheWFPrefs->GetInt(112) != 0;  // "Show and log OpenGL errors"
}
