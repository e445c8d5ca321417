// The scene object's members that read the script catalogue and start its
// checks: the importer, tool and exporter lists, the rescan, the tidy-up
// and the ignored-script test. They sit with the catalogue, above the
// interpreter, which reaches them through its scene services.
#pragma once

#include "core/base/tab.h"

class Tamsel;
class TmsRef;

// 1 when the call is one of them, its result (or null) in *result.
int CallSceneCatalogMember(Tamsel* interp, const char* name, Tab<TmsRef*>& args, int line, TmsRef** result);
// Adds them to the installed scene services.
void InstallSceneCatalogCalls();
