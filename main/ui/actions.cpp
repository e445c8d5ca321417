// The action dispatcher.
#include "ui/actions.h"

#include <cstdio>
#include <cstring>

#include "platform/message.h"
#include "core/base/win32.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/actionparts.h"
#include "ui/carrier.h"
#include "ui/keymgr.h"
#include "ui/viewrefresh.h"

namespace {

void RecordLayoutName(QilI* scene, const char* name) { scene->layoutName.Set(name); }

struct PanelAction {
  int id, panel;
};
const PanelAction kPanelActions[] = {
    {1085, 0},  {1088, 2},  {1095, 3},  {1068, 4},  {1097, 5},  {1099, 6},  {1090, 7},  {1092, 8},
    {1094, 9},  {1514, 10}, {2115, 11}, {2147, 12}, {2159, 13}, {2196, 14}, {2231, 15},
};

bool IsLayoutAction(int id) {
  // The ids between the ranges, such as 30049 and 30053 to 30056, belong to the other action
  // groups.
  return (id >= 30028 && id <= 30037) || id == 30044 || id == 30048 || (id >= 30057 && id <= 30066);
}

bool ShowPanelAction(QilI* scene, int id) {
  for (const PanelAction& p : kPanelActions)
    if (p.id == id) {
      CarrierShowPanel(scene, p.panel);
      return true;
    }
  return false;
}

void SwitchLayout(QilI* scene, int id) {
  char name[256];
  if (LayoutNameOfAction(id, name, sizeof name)) TheChangeViewLayout(scene, name);
}

}  // namespace

ChangeViewLayoutFn TheChangeViewLayout = RecordLayoutName;

bool LayoutNameOfAction(int id, char* out, int size) {
  const int k = TheKeyMgr.FindActionById(id, -1);
  if (k < 0) return false;
  const char* name = TheKeyMgr.actions[k].name;
  int n = static_cast<int>(std::strlen(name));
  // Only a final " View" is cut: "Quad View" has 9 characters, so n becomes 4 and "Quad" is left.
  if (n >= 5 && std::strcmp(name + n - 5, " View") == 0) n -= 5;
  // The result is cut to fit `size` and still ends in a zero; a shortened name also returns true.
  std::snprintf(out, size, "%.*s", n, name);
  return true;
}

TrackerActionFn TheTrackerActions = nullptr;
ActionServices TheActionServices;

void DoAction(QilI* scene, int id, int fromKey) {
  if (id > 39999) {
    // A main-menu command: its handler refreshes what it changes.
    if (scene && scene->mainWindow) SendMessage(scene->mainWindow, WM_COMMAND, static_cast<WPARAM>(id), 0);
    return;
  }
  if (!scene) return;
  // The groups are tried in order, and the first to claim the id ends the chain, so an id handled
  // by two groups would reach only the earlier one.
  if (DoNavigationAction(scene, id, fromKey) || ShowPanelAction(scene, id) ||
      DoSceneToolAction(scene, id, fromKey)) {
  } else if (TheTrackerActions && TheTrackerActions(scene, id, fromKey)) {
  } else if (id == 1087) {
    // The panel is closed only while floatPanel is 0.
    if (scene->floatPanel == 0) CarrierClosePanel(scene);
  } else if (IsLayoutAction(id)) {
    SwitchLayout(scene, id);
  }
  // Reached for unknown ids as well, so every action up to 39999 ends in a refresh when there is a
  // scene.
  UpdateAllViews(scene, 0);
}
