// The movable toolbars' "Toolbars" submenu of the view's right-click menu and
// their tooltip texts.
#include <cstring>
#include <vector>

#include "platform/keys.h"
#include "platform/menu.h"
#include "ui/oglmovable.h"

namespace {

// The submenu's title: the translated named tooltip "oglmovable.Toolbars"
// when start-up installed the texts, else the English title.
Str ToolbarsTitle() {
  Str title("Toolbars");
  if (ToolbarServices().menuTitle) ToolbarServices().menuTitle(&title);
  return title;
}

bool ShiftOrCtrlDown() {
  return (GetAsyncKeyState(VK_SHIFT) & 0x8000) || (GetAsyncKeyState(VK_CONTROL) & 0x8000);
}
constexpr int kFixedItems = 4;  // the view's own items at the end of the submenu

bool ItemText(HMENU menu, int position, Str* text, HMENU* sub) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE | MIIM_SUBMENU;
  if (!GetMenuItemInfo(menu, position, TRUE, &info)) return false;
  std::vector<char> buf(info.cch + 1, 0);
  info.dwTypeData = buf.data();
  info.cch = static_cast<UINT>(buf.size());
  if (!GetMenuItemInfo(menu, position, TRUE, &info)) return false;
  *text = buf.data();
  *sub = info.hSubMenu;
  return true;
}

Str* Copy(const char* text) {
  Str* s = new Str();
  s->Append(text);
  return s;
}

bool Inside(const RECT& r, int x, int y) { return r.left <= x && x < r.right && r.top <= y && y < r.bottom; }

}  // namespace

void OGLMovableBars::FillToolbarsMenu(const OGLMovableBars* bars, HMENU menu) {
  const int count = GetMenuItemCount(menu);
  const Str title = ToolbarsTitle();
  for (int i = 0; i < count; ++i) {
    Str text;
    HMENU sub = nullptr;
    if (!ItemText(menu, i, &text, &sub) || !sub || std::strcmp(text.Text(), title.Text()) != 0) continue;
    for (int k = GetMenuItemCount(sub) - kFixedItems - 1; k >= 0; --k) DeleteMenu(sub, k, MF_BYPOSITION);
    for (int j = 0; j < bars->barsInOrder.Count(); ++j) {
      const OGLMovableBar* bar = bars->barsInOrder[j];
      MENUITEMINFO item{};
      item.cbSize = sizeof item;
      item.fMask = MIIM_TYPE | MIIM_ID | MIIM_STATE;
      item.fType = MFT_STRING;
      item.fState = bar->visible ? MFS_CHECKED : MFS_UNCHECKED;
      item.wID = kToolbarMenuBase + j;
      item.dwTypeData = const_cast<char*>(bar->name.Text());
      InsertMenuItem(sub, j, TRUE, &item);
    }
    return;
  }
}

Str* OGLMovableBar::GetTipText(const OGLMovableBar* bar, int x, int y) {
  if (Inside(bar->gripRect, x, y))
    return Copy("Drag to move bar, double-click to change orientation horizontal/vertical.");
  if (Inside(bar->closeRect, x, y)) return Copy("Click to close bar. Reopen from the right-click menu");
  for (int i = 0; i < bar->buttons.Count(); ++i) {
    const OGLMovableButton* b = bar->buttons[i];
    if (!Inside(b->rect, x, y)) continue;
    // The "xmltools" table's text of the button's key, its English text
    // under Shift or Ctrl; without an entry the definition's tip.
    Str text, english;
    const auto lookup = ToolbarServices().lookupTip;
    if (lookup && lookup(b->key.Text(), &text, &english) && ShiftOrCtrlDown()) text = english;
    return Copy(text.IsEmpty() ? b->tip.Text() : text.Text());
  }
  return nullptr;
}

Str* OGLMovableBars::GetTipText(const OGLMovableBars* bars, int x, int y) {
  for (int i = 0; i < bars->bars.Count(); ++i) {
    const OGLMovableBar* bar = bars->bars[i];
    if (bar->visible && Inside(bar->barRect, x, y)) return OGLMovableBar::GetTipText(bar, x, y);
  }
  return nullptr;
}
