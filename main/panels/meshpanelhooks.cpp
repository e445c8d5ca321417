/*
 * Hands out one shared, replaceable table of desktop calls, initially the real ones.
 */
#include "panels/meshpanelhooks.h"

#include "platform/kernel.h"
#include "ui/filedlg.h"

MeshPanelHooks& TheMeshPanelHooks() {
  static MeshPanelHooks hooks{RunFileDialogStr, ShellExecute};
  return hooks;
}
