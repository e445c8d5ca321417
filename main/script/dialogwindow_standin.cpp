// Stand-in for the script dialog window until it is built: no window opens.
// The modal dialog is confirmed at once with the values the script, the
// defaults and the precheck gave, as OK on an untouched dialog would; the
// modeless one is not created, so "Detach" stops the tool as a failed
// window would.
#include "script/dialogthing.h"

namespace {

int ConfirmWithoutWindow(DialogObjectThing*) { return 1; }
int NoDetachedWindow(DialogObjectThing*) { return 0; }

}  // namespace

ScriptDialogWindowHooks TheScriptDialogWindowHooks = {ConfirmWithoutWindow, NoDetachedWindow};
