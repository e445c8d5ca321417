// The scene object's XML members: a new empty document node, and a
// document read from a file.
#pragma once

#include "core/base/tab.h"

class Tamsel;
class TmsRef;

// True when the call is one of them (name and exact count); the
// result, a new node object or nothing, goes to *result. A file that cannot
// be opened or parsed gives nothing, as for the scene's other readers, so a
// script can test for it; the error log says which file failed and why.
bool SceneXmlCall(Tamsel* interp, const char* name, Tab<TmsRef*>& args, int line, TmsRef** result);
