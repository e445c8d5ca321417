// Stand-in for the script dialog window until it is built: no window opens.
// "Show" goes on at once with the values the script and the defaults gave,
// as OK on an untouched dialog would; "Detach" goes on without a window, so
// picks report that the dialog is not open.
#include "script/dialogthing.h"

namespace {

int ShowWithoutWindow(DialogObjectThing*) { return 1; }
int DetachWithoutWindow(DialogObjectThing*, int) { return 1; }

}  // namespace

ScriptDialogWindowHooks TheScriptDialogWindowHooks = {ShowWithoutWindow, DetachWithoutWindow};
