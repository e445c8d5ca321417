// Menus made by the translation tests, and their items' texts.
#pragma once

#include <string>

#include "platform/menu.h"

// Appends an item (a submenu when `sub` is given).
inline void AddItem(HMENU menu, UINT id, const char* text, HMENU sub = nullptr) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE | MIIM_ID | (sub ? MIIM_SUBMENU : 0);
  info.fType = MFT_STRING;
  info.dwTypeData = const_cast<char*>(text);
  info.wID = id;
  info.hSubMenu = sub;
  InsertMenuItem(menu, 0xFFFFFFFFu, TRUE, &info);
}

inline std::string ItemText(HMENU menu, int pos) {
  char buffer[256] = {};
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE;
  info.dwTypeData = buffer;
  info.cch = sizeof buffer;
  GetMenuItemInfo(menu, pos, TRUE, &info);
  return buffer;
}
