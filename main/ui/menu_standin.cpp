// Stand-ins for the menu dispatch and its neighbours: see the header.
#include "ui/menu_standin.h"

#include "scene/qili.h"
#include "ui/ui_standin.h"

MenuCommandHook TheMenuCommandHook = nullptr;
MouseFilterHook TheMouseFilterHook = nullptr;

void RouteMenuCommand(QilI* scene, int id, int) {
  if (TheMenuCommandHook) TheMenuCommandHook(scene ? scene->mainWindow : nullptr, id);
}
