/*
 * Serves the global ScriptArgs words to scripts, counted from 1; an index outside the list raises
 * a script error and gives null.
 */
#include "script/argvthing.h"

#include "core/base/globals.h"
#include "script/tamsel.h"
#include "script/values.h"

int QilARGVListThing::ObjectCount() { return ScriptArgs.Count(); }

TmsRef* QilARGVListThing::ObjectAt(int index, int at) {
  if (index < 1 || index > ScriptArgs.Count()) {
    Tamsel::ExecError(interp, "object index out of range", at);
    return nullptr;
  }
  return NewStringThing(interp, ScriptArgs[index - 1], at);
}
