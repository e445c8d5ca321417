/*
 * Passes requests to start scripts on to the functions in one shared table, where a slot still
 * null makes its request do nothing and answer 0 or an empty string, so callers need no check of
 * their own.
 */
#include "script/scripthooks.h"

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "platform/dialog.h"
#include "ui/dlgowner.h"
#include "ui/filedlg.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {
ScriptToolHooks gHooks;
}  // namespace

// Replaces the whole table: a slot left null in the new one switches that request off again.
void InstallScriptToolHooks(const ScriptToolHooks& hooks) { gHooks = hooks; }
int RequestToolByName(QilI* scene, const char* title) {
  return gHooks.runToolByName ? gHooks.runToolByName(scene, title) : 0;
}
int RequestToolByNameOrSay(QilI* scene, const char* title) {
  if (RequestToolByName(scene, title)) return 1;
  Str message;
  // Only the message swaps a null title for an empty string, since %s needs a real pointer.
  message.Printf("No tool script named \"%s\" is installed, so nothing was run. A tool script of that name in the "
                 "user or system script folder adds it to the Script menu.",
                 title ? title : "");
  MessageBox(GetDialogOwner(), message.Text(), "Quillmere", MB_OK | MB_ICONEXCLAMATION);
  return 0;
}
void RequestScriptFile(QilI* scene, const char* path) {
  if (gHooks.runScriptFile) gHooks.runScriptFile(scene, path);
}
void RequestPreferenceScript(QilI* scene, int prefId) {
  if (gHooks.runPreferenceScript) gHooks.runPreferenceScript(scene, prefId);
}
int ScriptToolCount() { return gHooks.toolCount ? gHooks.toolCount() : 0; }
const char* ScriptToolName(int index) { return gHooks.toolName ? gHooks.toolName(index) : ""; }

