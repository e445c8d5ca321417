#include "script/scripthooks.h"

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "ui/filedlg.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {
ScriptToolHooks gHooks;
}  // namespace

void InstallScriptToolHooks(const ScriptToolHooks& hooks) { gHooks = hooks; }
int RequestToolByName(QilI* scene, const char* title) {
  return gHooks.runToolByName ? gHooks.runToolByName(scene, title) : 0;
}
void RequestScriptFile(QilI* scene, const char* path) {
  if (gHooks.runScriptFile) gHooks.runScriptFile(scene, path);
}
void RequestPreferenceScript(QilI* scene, int prefId) {
  if (gHooks.runPreferenceScript) gHooks.runPreferenceScript(scene, prefId);
}
int ScriptToolCount() { return gHooks.toolCount ? gHooks.toolCount() : 0; }
const char* ScriptToolName(int index) { return gHooks.toolName ? gHooks.toolName(index) : ""; }

