// Menus made by the translation tests, and their items' texts.
#pragma once

#include <string>
#include <utility>
#include <vector>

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

// Every item of a menu tree in menu order, submenus walked in place: id and
// text (separators have id 0).
inline void CollectMenuItems(HMENU menu, std::vector<std::pair<int, std::string>>* out) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[256] = {};
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
    info.dwTypeData = text;
    info.cch = sizeof text;
    if (!GetMenuItemInfo(menu, i, TRUE, &info)) continue;
    if (info.hSubMenu) CollectMenuItems(info.hSubMenu, out);
    else out->emplace_back(static_cast<int>(info.wID), text);
  }
}
