/*
 * Builds one text line, tolerating a null step, parent or text, and drops it when no error log
 * exists.
 */
#include "script/updaterlog.h"

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/str.h"
#include "prefs/wfpreset.h"

void UpdaterLog(UpgradeRules*, WFPreset* step, const char* text) {
  Str line;
  if (step) {
    // A step without a parent also reports 0.
    int pos = step->parent ? step->parent->IndexOfChild(step) + 1 : 0;
    line.Printf("Updater step %d (%s): %s\n", pos, step->name.Text(), text ? text : "");
  } else {
    line.Printf("Updater: %s\n", text ? text : "");
  }
  if (TheErrorLog) ErrorLog::Log(TheErrorLog, line);
}
