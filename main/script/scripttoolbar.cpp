// Script toolbar files and the commands their buttons name.
#include "script/scripttoolbar.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/distrust.h"
#include "core/base/boundedline.h"
#include "core/base/fileseen.h"
#include "core/base/fileutil.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "scene/qili.h"
#include "script/tmscatalog.h"

namespace {

constexpr char kTitleStart[] = "//TOOLBAR ";
constexpr int kMaxLine = 1023;

// The title after the first word, from its first non-blank character.
bool ReadTitle(const std::string& line, Str* title) {
  // The compared part ends with the blank, so "//TOOLBAR" followed by a tab is no title line; the
  // - 1 drops the literal's closing NUL.
  if (line.compare(0, sizeof kTitleStart - 1, kTitleStart) != 0) return false;
  const size_t start = line.find_first_not_of(" \t", sizeof kTitleStart - 1);
  if (start == std::string::npos) return false;
  *title = line.substr(start).c_str();
  return true;
}

bool IsComment(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos && std::strchr("#/;", line[first]) != nullptr;
}

// `"label" "command"`: both non-empty; anything after them is ignored.
bool ReadEntry(const std::string& line, ToolbarButton* out) {
  // For `"Solve" "Tools|Solve"` the first round takes Solve and moves on to the next quote, the
  // second takes Tools|Solve. Blanks between the two are optional, and a label or command cannot
  // contain a quote, there being no escape for one.
  size_t at = line.find_first_not_of(" \t");
  std::string parts[2];
  for (std::string& part : parts) {
    if (at == std::string::npos || line[at] != '"') return false;
    const size_t end = line.find('"', at + 1);
    if (end == std::string::npos || end == at + 1) return false;
    part = line.substr(at + 1, end - at - 1);
    at = line.find_first_not_of(" \t", end + 1);
  }
  out->label = parts[0].c_str();
  out->command = parts[1].c_str();
  return true;
}

// Menu item text without "&" and cut at its first tab.
std::string ItemText(HMENU menu, int position, MENUITEMINFO* info) {
  char text[256] = {};
  *info = MENUITEMINFO{};
  info->cbSize = sizeof *info;
  info->fMask = MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
  // This buffer ends with the function, so the caller may use the id, type and submenu in info but
  // not its text pointer.
  info->dwTypeData = text;
  info->cch = sizeof text - 1;
  if (!GetMenuItemInfo(menu, position, TRUE, info)) return "";
  std::string s;
  for (const char* c = text; *c && *c != '\t'; ++c)
    if (*c != '&') s += *c;
  return s;
}

// The prefix grows by one submenu at each level, so Export inside File is visited as
// "File|Export". True means the visitor has stopped the walk, and each level hands it straight up.
bool WalkMenu(HMENU menu, const std::string& prefix, const MenuCommandVisitor& visit) {
  const int n = menu ? GetMenuItemCount(menu) : 0;
  for (int i = 0; i < n; ++i) {
    MENUITEMINFO info;
    const std::string text = ItemText(menu, i, &info);
    if (info.fType & MFT_SEPARATOR) continue;
    if (info.hSubMenu) {
      if (WalkMenu(info.hSubMenu, prefix + text + "|", visit)) return true;
      continue;
    }
    const int id = static_cast<int>(info.wID);
    // The script entries, numbered from 51200 up, stay out: ResolveToolbarCommand finds those by
    // title in the catalogue.
    const bool command_range = (id >= 40000 && id <= 41999) || (id >= 51100 && id <= 51199);
    if (command_range && visit(prefix + text, id)) return true;
  }
  return false;
}

}  // namespace

ScriptToolbar::~ScriptToolbar() {
  for (int i = 0; i < buttons.Count(); ++i) delete buttons[i];
}

int ScriptToolbar::ReadFile(ScriptToolbar* t, const char* path) {
  // Its buttons run what it names.
  if (!TrustedOrSaid("script bar", path, "read")) return 0;
  FILE* f = OpenRegularFile(path);
  if (!f) return 0;
  // The bar as it is read: the Script Bar Manager's save writes over only
  // this one, another instance's bar being kept aside first.
  NoteFileSeen(path, SeeFileOf(fileno(f)), "script bar");
  HWND owner = t->scene ? t->scene->mainWindow : nullptr;
  std::string line;
  int usable = 0;
  // Kept so that a read error can put the toolbar back: buttons before this count were there
  // already and stay.
  const Str title = t->title;
  const int buttons = t->buttons.Count();
  for (int number = 1;; ++number) {
    const LineRead read = ReadBoundedLine(f, kMaxLine, &line);
    if (read == LineRead::kEnd) break;
    if (read == LineRead::kError) {
      // Half a toolbar is none: the buttons read so far go, and so does the bar.
      const std::string text = ReadFailedText(path, errno, "the toolbar was not opened");
      std::fclose(f);
      // The table holds bare pointers, so the new buttons are deleted before the count drops and
      // they are lost from view.
      for (int i = buttons; i < t->buttons.Count(); ++i) delete t->buttons[i];
      t->buttons.SetCount(buttons);
      t->title = title;
      MessageBox(owner, text.c_str(), "Quillmere", MB_OK | MB_ICONEXCLAMATION);
      return 0;
    }
    if (number == 1) {
      // Without a title line the file is given up with no message and the result stays 0; with
      // one, it is 1 even if no button follows.
      if (read != LineRead::kLine || !ReadTitle(line, &t->title)) break;
      usable = 1;
      continue;
    }
    // A longer line, or one holding a NUL, is refused whole, once: its tail is neither a button nor
    // a further line, and a comment stays a comment.
    if (read != LineRead::kLine) {
      if (!IsComment(line))
        MessageBox(owner, LineRefusedText(read, number, kMaxLine).c_str(), "Unknown toolbar specification",
                   MB_OK | MB_ICONEXCLAMATION);
      continue;
    }
    if (line.find_first_not_of(" \t") == std::string::npos || IsComment(line)) continue;
    auto* b = new ToolbarButton;
    if (ReadEntry(line, b)) {
      t->buttons.Add(b);
      continue;
    }
    delete b;
    MessageBox(owner, line.c_str(), "Unknown toolbar specification", MB_OK | MB_ICONEXCLAMATION);
  }
  std::fclose(f);
  return usable;
}

int FindCatalogueCommand(const Tab<ScriptEntry*>& list, const char* command, int base, Str* path,
                         Str* menuPath) {
  for (int i = 0; i < list.Count(); ++i) {
    // The first of several equal titles wins. At index 3 with base 54000 the id is 54003; without
    // a match, path and menuPath are left alone.
    if (list[i]->title != command) continue;
    if (path) *path = list[i]->path;
    if (menuPath) *menuPath = list[i]->menuPath;
    return base + i;
  }
  return -1;
}

void WalkMenuCommands(HMENU menu, const MenuCommandVisitor& visit) { WalkMenu(menu, "", visit); }

int FindMenuCommand(const char* command, HMENU menu) {
  int found = -1;
  if (command)
    WalkMenuCommands(menu, [&](const std::string& path, int id) {
      if (path != command) return false;
      found = id;
      return true;
    });
  return found;
}

int ResolveToolbarCommand(QilI* scene, const char* command, Str* path, Str* menuPath) {
  // Order decides between equal names: an importer and a tool of one title give the importer's id,
  // from 53000 up. The lists are searched afresh at each call, so an id holds only until they
  // change.
  const struct {
    const Tab<ScriptEntry*>* list;
    int base;
  } kLists[] = {{&ImporterList, 53000}, {&ToolList, 54000}, {&ExporterList, 52000}, {&ToolbarList, 51200}};
  for (const auto& l : kLists) {
    const int id = FindCatalogueCommand(*l.list, command, l.base, path, menuPath);
    if (id >= 0) return id;
  }
  // A menu command has no script file, so outputs the caller may have used before are cleared.
  if (path) path->Empty();
  if (menuPath) menuPath->Empty();
  return scene && scene->mainWindow ? FindMenuCommand(command, GetMenu(scene->mainWindow)) : -1;
}

int RunToolbarCommand(QilI* scene, const char* command) {
  const int id = ResolveToolbarCommand(scene, command, nullptr, nullptr);
  HWND main = scene ? scene->mainWindow : nullptr;
  if (id < 0) {
    MessageBox(main, command, "Script not found", MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  // Posted, not sent: the command runs from the message loop after the click has been handled, so
  // 1 means queued, not finished.
  return main && PostMessage(main, WM_COMMAND, static_cast<WPARAM>(id), 0) ? 1 : 0;
}
