// The custom mesh list and its menu items: see the header.
#include "mesh/meshcustom.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/base/folders.h"
#include "core/base/localefree.h"
#include "core/base/str.h"
#include "core/base/userfolderenv.h"
#include "platform/kernel.h"
#include "platform/menu.h"
#include "scene/qili.h"

namespace {

constexpr char kFolderName[] = "Custom Meshes";
constexpr int kFirstCreationCommand = 40176;
// Both the length of the table below and the menu position of the first custom item, so an item
// added to the submenu must change the table and this count together.
constexpr int kFixedItems = 14;

// The fixed items of the submenu: command id and creation kind.
struct CreationItem {
  int id, kind;
};
// Ids and kinds do not run in step (40604 makes kind 11, 40182 kind 6), so a kind has to be looked
// up here and cannot be computed from the id. The kinds fill 0 to 13, which is why custom kinds
// start at 14.
constexpr CreationItem kCreationItems[kFixedItems] = {
    {40176, 0},  {40177, 1},  {40178, 2},  {40179, 3}, {40180, 4},  {40181, 5},  {40604, 11},
    {40745, 13}, {40721, 12}, {40182, 6},  {40219, 7}, {40500, 8},  {40216, 9},  {40217, 10},
};

// The list owns its strings, which come from strdup, so they are released with free before the
// entries are dropped.
void FreeList(Tab<char*>* list) {
  for (int i = 0; i < list->Count(); ++i) std::free((*list)[i]);
  list->Clear();
}

// A null or empty parent is passed over, so no path is built from a missing root. With make set, a
// folder that stat cannot find is created first, and the scan then finds it empty.
void ScanUnder(QilI* scene, const char* parent, bool make) {
  if (parent == nullptr || *parent == 0) return;
  Str folder;
  folder.MakePath(nullptr, parent, kFolderName, nullptr);
  struct stat st;
  if (make && stat(folder.Text(), &st) != 0) MakeFolder(folder.Text());
  ScanCustomMeshFolder(scene, folder.Text());
}

// Works by position, not by command id. A separator and a failed query both give -1, which matches
// no creation command; on failure submenu is left untouched, so the caller must set it beforehand.
int ItemId(HMENU menu, int position, HMENU* submenu) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
  if (!GetMenuItemInfo(menu, position, TRUE, &info)) return -1;
  if (submenu) *submenu = info.hSubMenu;
  return (info.fType & MFT_SEPARATOR) ? -1 : static_cast<int>(info.wID);
}

// Reads the state first and changes just the check bit, so other state such as greyed or default
// survives the write.
void SetChecked(HMENU menu, int position, bool on) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  if (!GetMenuItemInfo(menu, position, TRUE, &info)) return;
  info.fState = on ? (info.fState | MFS_CHECKED) : (info.fState & ~MFS_CHECKED);
  SetMenuItemInfo(menu, position, TRUE, &info);
}

// With 5 custom meshes, id 56002 gives kind 14 + 2 = 16, while 56005 lies past the list and gives
// -2.
int KindOfCommand(int id, int customCount) {
  for (const CreationItem& c : kCreationItems)
    if (c.id == id) return c.kind;
  if (id >= kCustomMeshCommandBase && id < kCustomMeshCommandBase + customCount)
    return kCustomMeshKindBase + id - kCustomMeshCommandBase;
  return -2;  // not a creation item
}

}  // namespace

void CustomMeshName(const char* path, Str* out) {
  Str whole, drive, folder, ext;
  whole.Set(path);
  whole.SplitPath(&drive, &folder, out, &ext);
}

int CompareCustomMeshes(const char* a, const char* b) {
  Str na, nb;
  CustomMeshName(a, &na);
  CustomMeshName(b, &nb);
  // Bytes are compared unsigned, so characters above 127 sort after the ASCII ones instead of
  // turning negative.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(na.Text());
  const unsigned char* q = reinterpret_cast<const unsigned char*>(nb.Text());
  for (;; ++p, ++q) {
    const int x = AsciiUpper(*p), y = AsciiUpper(*q);
    // The terminator takes part in the comparison: "box" against "Box2" reaches 0 against '2' and
    // gives -1, so a name sorts before its own extensions.
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

void ScanCustomMeshFolder(QilI* scene, const char* folder) {
  Str pattern;
  pattern.MakePath(nullptr, folder, "*", nullptr);
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile(pattern.Text(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // Also drops the "." and ".." entries. In a do-while, continue still runs the FindNextFile
    // condition, so the scan moves on.
    if (data.cFileName[0] == '.') continue;
    Str path;
    path.MakePath(nullptr, folder, data.cFileName, nullptr);
    scene->customMeshes.Append(strdup(path.Text()));
  } while (FindNextFile(find, &data));
  FindClose(find);
}

void ScanCustomMeshes(QilI* scene) {
  Tab<char*>& list = scene->customMeshes;
  FreeList(&list);
  ScanUnder(scene, AppFolder, false);
  ScanUnder(scene, UserFolder, true);
  // A stable insertion sort: the list is short and equal names keep the
  // application's first.
  for (int i = 1; i < list.Count(); ++i) {
    char* item = list[i];
    int j = i;
    // The strict > 0 is what keeps the sort stable; with >= equal names would swap.
    for (; j > 0 && CompareCustomMeshes(list[j - 1], item) > 0; --j) list[j] = list[j - 1];
    list[j] = item;
  }
  // The cut comes after the sort, so the names kept are the first in order, not the first found.
  // Strings past the limit are freed before the count shrinks, as nothing points to them
  // afterwards.
  for (int i = kMaxCustomMeshes; i < list.Count(); ++i) std::free(list[i]);
  if (list.Count() > kMaxCustomMeshes) list.SetCount(kMaxCustomMeshes);
}

HMENU FindCreationSubmenu(HMENU menu) {
  if (menu == nullptr) return nullptr;
  // The submenu is recognised by its first item's command, so that item must stay at position 0.
  if (ItemId(menu, 0, nullptr) == kFirstCreationCommand) return menu;
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    HMENU sub = nullptr;
    ItemId(menu, i, &sub);
    // An item without a submenu leaves sub null, and the null test at the top ends the recursion
    // there.
    if (HMENU found = FindCreationSubmenu(sub)) return found;
  }
  return nullptr;
}

void AddCustomMeshMenuItems(QilI* scene, HMENU menu) {
  HMENU sub = FindCreationSubmenu(menu);
  const int n = scene->customMeshes.Count();
  // A submenu already holding the fixed items plus n others has been filled, so a repeated call
  // with the same list adds nothing.
  if (sub == nullptr || n == 0 || GetMenuItemCount(sub) == kFixedItems + n) return;
  for (int i = 0; i < n; ++i) {
    Str name;
    CustomMeshName(scene->customMeshes[i], &name);
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_TYPE;
    info.fType = MFT_STRING;
    // The id carries the index into customMeshes, so the list must keep its order while the menu
    // is in use.
    info.wID = kCustomMeshCommandBase + i;
    // The menu copies the text on insertion, so name may go at the end of the pass.
    info.dwTypeData = const_cast<char*>(name.Text());
    InsertMenuItem(sub, kFixedItems + i, TRUE, &info);
  }
}

void CheckCreationMenuItems(QilI* scene, HMENU menu) {
  HMENU sub = FindCreationSubmenu(menu);
  if (sub == nullptr) return;
  // Outside creation mode -1 matches no item's kind, so the creation items are all unchecked. It
  // differs from the -2 of separators and foreign commands, whose state is not touched.
  const int kind = scene->ui.createMshMode ? scene->ui.createType : -1;
  const int n = GetMenuItemCount(sub), custom = scene->customMeshes.Count();
  for (int i = 0; i < n; ++i) {
    const int k = KindOfCommand(ItemId(sub, i, nullptr), custom);
    if (k != -2) SetChecked(sub, i, k == kind);
  }
}
