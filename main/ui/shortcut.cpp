// The shortcut handler: finds the key's binding in the open panel's, the
// focused view's, the main and the camera view's context, in that order.
#include "ui/shortcut.h"

#include <strings.h>

#include <cstring>

#include "core/base/localefree.h"
#include "platform/geometry.h"
#include "platform/kernel.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "ui/keymgr.h"
#include "ui/actions.h"

int LastCommandId = 0;
int LastCommandContext = 0;
ActiveCamViewFn TheActiveCamView = nullptr;

namespace {

void PlayAlert() { MessageBeep(4096); }

struct ClassContext {
  const char* name;
  int context;
};
// "Simul" is the tile view's class: its actions live in context -6.
const ClassContext kClassContexts[] = {
    {"RadOr", -2},    {"TrackerView", -2}, {"Viewport", -3}, {"Perspect", -4}, {"Gredit", -5},
    {"VidudA", -6},   {"Simul", -6},       {"PhaseView", -7}, {"SolverOut", -8}, {"AxisCtl", -9},
    {"Zazide", -10},  {"WFPMgr", -11},
};

struct Alias {
  int id, context, aliasId, aliasContext;
};
const Alias kShortcutAliases[] = {
    {1086, 5, 40166, -3},   {1089, 5, 40167, -3},   {1093, 5, 40168, -3},   {1080, 5, 40170, -1},
    {1115, 5, 40035, -1},   {40184, -3, 40035, -1}, {40184, -4, 40035, -1}, {1062, 0, 40035, -1},
    {1062, 12, 40035, -1},  {1062, 14, 40035, -1},  {40186, -2, 40035, -1}, {1304, 9, 1160, -1},
    {40189, -2, 1049, -2},  {40188, -2, 1054, -2},  {40192, -2, 1420, -2},  {40193, -2, 1050, -2},
    {40198, -2, 1418, -2},  {2264, 0, 40605, -2},
};

void ClassOf(HWND hwnd, char* out, int size) {
  out[0] = 0;
  if (hwnd && IsWindow(hwnd)) GetClassName(hwnd, out, size);
}

bool Held(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

// The first binding of `key` in the contexts of the search order.
const char* FindInContexts(const KeyMgr& km, int key, int panel, int view, bool camView) {
  const int order[4] = {panel, view, -1, -2};
  for (int i = 0; i < 4; ++i) {
    if (i == 0 && panel < 0) continue;
    if (i == 3 && !camView) continue;
    if (const char* name = km.FindKeyBinding(key, order[i])) return name;
  }
  return nullptr;
}

// Digits and the letters A to Y but C warn when unbound; the rest is quiet.
bool WarnsWhenUnbound(int key) {
  const int code = key & 0xFF;
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Y' && code != 'C');
}

void PerformPanelAction(QilI* scene, int id, int context, int panel) {
  if (id >= 30000 && id <= 30999) {
    DoAction(scene, id, 1);
    return;
  }
  HWND panelWindow = panel >= 0 && panel < kPanelCount ? scene->panelWindows[panel] : nullptr;
  if (!panelWindow) panelWindow = scene->currentPanelWindow;
  HWND button = context == panel && panelWindow ? GetDlgItem(panelWindow, id) : nullptr;
  if (button && IsWindowEnabled(button)) SendMessage(button, BM_CLICK, 0, 0);
  else TheAlertSound();
}

}  // namespace

AlertSoundFn TheAlertSound = PlayAlert;

// The keys a focused control uses as GTK's own do, before the key map: a
// spinner's arrows and number keys, a drop-down's opening keys, the room
// bar's arrows, the time bar's slider keys.
bool ControlTakesKey(const char* cls, int vk) {
  const bool arrow = vk >= 37 && vk <= 40;
  if (!std::strcmp(cls, "Spinner"))
    return arrow || (vk >= '0' && vk <= '9') || (vk >= 0x60 && vk <= 0x69) || vk == 0x6D || vk == 0x6E ||
           vk == 189 || vk == 190;
  if (!std::strcmp(cls, "Boxer")) return vk == 32 || vk == 38 || vk == 40 || vk == 0x73;
  if (!std::strcmp(cls, "TopTabber")) return vk == 37 || vk == 39 || vk == 35 || vk == 36;
  if (!std::strcmp(cls, "TimeBar")) return vk == 37 || vk == 39 || (vk >= 33 && vk <= 36);
  return false;
}

int ViewContextOfClass(const char* className) {
  for (const ClassContext& c : kClassContexts)
    if (std::strcmp(c.name, className) == 0) return c.context;
  return -1;
}

int HandleShortcutKey(KeyMgr* km, HWND hwnd, int vk) {
  QilI* scene = km->scene;
  if (GetCapture()) return 0;
  if (vk == 13) return 0;
  if (scene && scene->mainWindow && !IsWindowEnabled(scene->mainWindow)) return 0;
  char cls[128];
  ClassOf(hwnd, cls, sizeof cls);
  if (!AsciiCaseCompare(cls, "Edit") || !AsciiCaseCompare(cls, "Listbox") || !AsciiCaseCompare(cls, "Lister")) return 0;
  if (!std::strcmp(cls, "REdit")) return 0;
  if (!std::strcmp(cls, "AxisCtl") && (vk == 38 || vk == 40)) return 0;
  if (!std::strcmp(cls, "SplashPopup") && vk == 32) return 0;
  // The time bar takes the focus as the pointer passes over it (for its
  // wheel): only reached by the keyboard, its focus mark showing, does it
  // keep its keys from the map. Space, the map's Play, is the same for every
  // control: a room's panel gives its first control the focus unseen, and
  // Space there must not open a drop-down nobody chose.
  const bool unseen = !ShowsFocusMark(hwnd);
  if (ControlTakesKey(cls, vk) && !(unseen && (vk == VK_SPACE || !std::strcmp(cls, "TimeBar"))))
    return 0;
  const int view = ViewContextOfClass(cls);
  int key = vk & 0xFF;
  if (Held(VK_SHIFT)) key |= kKeyShift;
  if (Held(VK_CONTROL)) key |= kKeyControl;
  if (Held(VK_MENU)) key |= kKeyCommand;
  HWND cam = TheActiveCamView && scene ? TheActiveCamView(scene) : nullptr;
  const int panel = scene ? scene->currentPanel : -1;
  const char* name = FindInContexts(*km, key, panel, view, cam != nullptr);
  // Ctrl stands for Command where Ctrl has no binding of its own.
  if (!name && (key & kKeyControl) && !(key & kKeyCommand))
    name = FindInContexts(*km, (key & ~kKeyControl) | kKeyCommand, panel, view, cam != nullptr);
  const int index = name ? km->FindActionIndex(name) : -1;
  if (index < 0 || km->actions[index].id < 0) {
    if (WarnsWhenUnbound(key)) TheAlertSound();
    return 1;
  }
  const int id = km->actions[index].id;
  const int context = km->actions[index].context;
  if (context <= -3 && context >= -11) {
    if (id >= 30000 && id <= 30999) DoAction(scene, id, 1);
    else SendMessage(hwnd, WM_COMMAND, id & 0xFFFF, 0);
  } else if (context == -2) {
    if (!std::strcmp(cls, "RadOr")) SendMessage(hwnd, WM_COMMAND, id & 0xFFFF, 0);
    else if (cam) SendMessage(cam, WM_COMMAND, id & 0xFFFF, 0);
    else DoAction(scene, id, 1);
  } else if (context >= 0) {
    PerformPanelAction(scene, id, context, panel);
  } else {
    DoAction(scene, id, 1);
  }
  return 1;
}

void NoteCommandContext(HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  char cls[128] = "?";
  if (hwnd && IsWindow(hwnd)) ClassOf(hwnd, cls, sizeof cls);
  const int context = ViewContextOfClass(cls);
  const int id = static_cast<int>(wParam & 0xFFFF);
  if (id == 40076) return;
  LastCommandId = id;
  LastCommandContext = context;
}

namespace {
// The key as a user of this platform presses it: Command alone is Ctrl
// alone here (the menus show it so), and Ctrl is what a tip names.
int ShownKeyText(int key, Str* out) {
  out->Empty();
  if (key == 0) return 0;
  constexpr int kMods = kKeyShift | kKeyControl | kKeyCommand;
  if ((key & kMods) == kKeyCommand) key = (key & ~kKeyCommand) | kKeyControl;
  TheKeyMgr.KeyText(key, out);
  return 1;
}
}  // namespace

int GetShortcutText(int command, int context, Str* out) {
  if (const int key = TheKeyMgr.KeyForAction(command, context)) return ShownKeyText(key, out);
  for (const Alias& a : kShortcutAliases)
    if (a.id == command && a.context == context) return ShownKeyText(TheKeyMgr.KeyForAction(a.aliasId, a.aliasContext), out);
  out->Empty();
  return 0;
}
