/*
 * Passes a command to the installed hook, with a null window when there is no scene.
 */
#include "ui/menuroute.h"

#include "scene/qili.h"

MenuCommandHook TheMenuCommandHook = nullptr;

void RouteMenuCommand(QilI* scene, int id, int) {
  if (TheMenuCommandHook) TheMenuCommandHook(scene ? scene->mainWindow : nullptr, id);
}
