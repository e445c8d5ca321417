// The parts of the scene object that live in files of their own.
#pragma once

#include "core/base/tab.h"

class QilI;
class Tamsel;
class TmsRef;

// The single selected item as its script object; none for no selection and
// for kinds scripts have no object for (roto splines among them).
TmsRef* SceneSelectionThing(Tamsel* interp, QilI* scene, int line);
// The item the value's type names becomes the whole selection; any other
// value, no value and a row that has gone clear it.
void SelectSceneItem(QilI* scene, TmsRef* value);
// "nMonitor", "nMonitors", "mon0Position" .. "mon3Size": true with the
// value in *out; false for any other name.
bool SceneMonitorAttr(Tamsel* interp, const char* name, int line, TmsRef** out);
// The scene object's members for the folder preferences, the recent lists
// and the file-name tags: 1 when the call is one of them, its result (or
// null) in *result.
int CallScenePrefMember(Tamsel* interp, const char* name, Tab<TmsRef*>& args, int line, TmsRef** result);
// The members for files, data formats and dialogs (scenefiles.cpp), and
// for the network, usage statistics and services (scenenet.cpp): 1 when
// the call is one of them, its result (or null) in *result.
int SceneFilesCall(Tamsel* interp, const char* name, Tab<TmsRef*>& args, int line, TmsRef** result);
int SceneNetCall(Tamsel* interp, const char* name, Tab<TmsRef*>& args, int line, TmsRef** result);
