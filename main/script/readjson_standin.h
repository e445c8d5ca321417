// Stand-in for the scripting language's JSON reader until the script core
// lands: the preset store's reader gives the same tree of keyed lists,
// arrays, numbers and texts.
#pragma once

#include "core/str.h"
#include "prefs/json.h"

// The value of the whole text (the caller owns it), or null with `error`
// set when it is not JSON.
WFJson* ReadJSONValue(const char* text, Str* error);
