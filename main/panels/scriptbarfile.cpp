/*
 * Turns a toolbar into the text of its file and gathers what a button can run into one list. That
 * list is built in five runs: four from the script scan's global lists, each sorted by itself,
 * then the live menu bar in menu order. The menu search is separate and compares item text, not
 * catalogue names. Nothing is kept between calls, so a catalogue is a snapshot.
 */
#include "panels/scriptbarfile.h"

#include <algorithm>

#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "prefs/safesave.h"
#include "script/scripttoolbar.h"
#include "script/tmscatalog.h"

namespace {

void AddGroup(std::vector<ToolCatalogueEntry>* out, const Tab<ScriptEntry*>& list, const char* kind) {
  std::vector<ToolCatalogueEntry> group;
  for (int i = 0; i < list.Count(); ++i) {
    const std::string name = list[i]->title.Text();
    group.push_back({name, std::string(kind) + "- " + name, list[i]->path.Text()});
  }
  // The group is sorted before it is appended, so earlier groups stay in place; equal labels keep
  // their scan order.
  std::stable_sort(group.begin(), group.end(),
                   [](const ToolCatalogueEntry& a, const ToolCatalogueEntry& b) { return a.label < b.label; });
  out->insert(out->end(), group.begin(), group.end());
}

int FindByText(HMENU menu, const char* text) {
  const int n = menu ? GetMenuItemCount(menu) : 0;
  for (int i = 0; i < n; ++i) {
    // Buffer and info are made anew per item because GetMenuItemInfo writes the text and its
    // length back into them.
    char buf[256] = {};
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
    info.dwTypeData = buf;
    info.cch = sizeof buf - 1;
    if (!GetMenuItemInfo(menu, i, TRUE, &info) || (info.fType & MFT_SEPARATOR)) continue;
    // A submenu is searched but its own title is not compared, so a title equal to the text gives
    // no match.
    if (info.hSubMenu) {
      const int id = FindByText(info.hSubMenu, text);
      if (id >= 0) return id;
      continue;
    }
    const char* shown = buf;
    while (*shown == '*') ++shown;
    if (std::string(shown) == text) return static_cast<int>(info.wID);
  }
  return -1;
}

}  // namespace

bool WriteScriptToolbar(const ScriptToolbar& toolbar, const char* path, HWND owner) {
  std::string text = std::string("//TOOLBAR ") + toolbar.title.Text() + "\n";
  for (int i = 0; i < toolbar.buttons.Count(); ++i)
    text += std::string("\"") + toolbar.buttons[i]->label.Text() + "\" \"" + toolbar.buttons[i]->command.Text() + "\"\n";
  if (path && SaveFileReplacing(path, text.data(), text.size(), nullptr)) return true;
  // A null path also ends here, with nothing written.
  MessageBox(owner, "Error: could not write file. Save elsewhere", "Quillmere", MB_OK | MB_ICONEXCLAMATION);
  return false;
}

std::vector<ToolCatalogueEntry> BuildToolCatalogue(HWND mainWindow) {
  std::vector<ToolCatalogueEntry> out;
  AddGroup(&out, ToolList, "Tool");
  AddGroup(&out, ToolbarList, "Bar");
  AddGroup(&out, ExporterList, "Exp");
  AddGroup(&out, ImporterList, "Imp");
  WalkMenuCommands(mainWindow ? GetMenu(mainWindow) : nullptr, [&](const std::string& path, int) {
    out.push_back({path, "Menu- " + path, "[menu]"});
    return false;
  });
  return out;
}

int FindMenuCommandByText(HMENU menu, const char* text) { return text ? FindByText(menu, text) : -1; }

std::string DefaultButtonLabel(const ToolCatalogueEntry& entry) {
  const size_t bar = entry.name.find('|');
  // "File|Open|Recent" gives "Open|Recent": the cut is at the first bar only.
  return bar == std::string::npos ? entry.name : entry.name.substr(bar + 1);
}
