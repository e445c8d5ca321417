// The flyout buttons' options for the listener's control words: a button of
// several choices is read and set as a user's pick would set it.
#include "panels/listenerbutt.h"

#include "platform/controls.h"
#include "platform/dialog.h"
#include "script/listenercmd.h"
#include "platform/window.h"
#include "ui/panels/butt.h"

namespace {

// Only buttons that offer choices have options.
Butt* OptionButton(HWND w) {
  Butt* b = IsWindow(w) ? ButtOf(w) : nullptr;
  return b && b->choiceCount > 0 ? b : nullptr;
}

}  // namespace

int ListenerButtonOptionCount(HWND w) {
  Butt* b = OptionButton(w);
  return b ? b->choiceCount : -1;
}

int ListenerButtonOption(HWND w) {
  Butt* b = OptionButton(w);
  return b ? b->choice : -1;
}

bool ListenerSetButtonOption(HWND w, int n) {
  Butt* b = OptionButton(w);
  if (!b || n < 0 || n >= b->choiceCount) return false;
  if (b->choice != n) {
    b->choice = n;
    InvalidateRect(w, nullptr, TRUE);
  }
  // The parent reacts as to a click on the button.
  if (b->parent) SendMessage(b->parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), kButtClick), reinterpret_cast<LPARAM>(w));
  return true;
}

int ListenerButtonCheckState(HWND w) {
  Butt* b = IsWindow(w) ? ButtOf(w) : nullptr;
  if (!b) return -1;
  if (b->choiceCount > 1) return static_cast<int>(SendMessage(w, BM_GETCHECK, 0, 0));
  return b->checked < 0 ? 2 : b->checked > 0 ? 1 : 0;
}

void InstallListenerButtonOptions() {
  ListenerScriptHooks hooks = ListenerScript();
  hooks.buttonOptionCount = ListenerButtonOptionCount;
  hooks.buttonOption = ListenerButtonOption;
  hooks.setButtonOption = ListenerSetButtonOption;
  hooks.buttonCheckState = ListenerButtonCheckState;
  InstallListenerScriptHooks(hooks);
}
