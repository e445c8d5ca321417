// The script catalogue: the scripts and script-folder resources found in
// the system, extra and user script folders, classified by their first
// lines, merged by title, and the script menus built from them.
#pragma once

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/base/win32.h"

class QilI;

struct ScriptEntry {
  Str title;
  Str extension;      // importers and exporters: as in the header; tools: ".py", ".plu" or none
  char filter[512];   // importers and exporters: NUL-separated texts ended by an empty one
  Str path;           // full path; an entry without one gets no menu item
  Str menuPath;       // "Folder|" per level below the scanned folder
  int origin = 0;     // while scanning the folder index; after merging 1, 2 or 3
};

// Origin codes of the four script lists after merging.
enum : int { kScriptFromSystem = 1, kScriptFromUser = 2, kScriptReplacedByUser = 3 };

extern Tab<ScriptEntry*> ExporterList, ImporterList, ToolList, ToolbarList;
extern Tab<ScriptEntry*> LensFileList, ColorMapList, LanguageFileList, TooltipTableList;
// The sorted full paths the scan ignores (filled by the verification).
extern Tab<char*> SuppressedScripts;
// Ordered search of SuppressedScripts.
bool IsSuppressedScript(const char* path);

// Directory walks of the script folders go no deeper than this.
constexpr int kScriptFolderDepth = 32;

// Mode 0 empties every list; 1 scans the system folder (index -1) and the
// extra folders (0, 1, ...); 2 the user's folder (index n), then sorts and
// merges the four script lists. A full scan is 0, 1, 2.
void ScanScriptFolders(QilI* scene, int mode);
// Counts the complete scans, so menus know when to be rebuilt.
int ScriptCatalogGeneration();
// One folder, recursively, into the lists.
void ScanScriptFolder(const char* folder, const char* menuPath, int folderIndex);

// The extra folders: QUILLMERE_SCRIPT_PATH's parts, then each "-scripts".
void ExtraScriptFolderList(Tab<char*>* out);
// The user's script folder, "scripts" in the user folder.
void UserScriptFolder(Str* out);

// Removes the items of `menu` (and of its submenus, which go too) from the
// last down to `firstPos` whose ids lie in [firstId, endId).
void RemoveScriptMenuItems(HMENU menu, int firstId, int endId, int firstPos);
// Appends the list's entries with id base + index, in submenus by menu path.
void AddScriptMenuItems(HMENU menu, const Tab<ScriptEntry*>& list, int baseId);
// The translated menu title of a script, by its file base name, when the
// user asked for translated script names and the translation was made for
// this very title; false otherwise. Start-up installs it (null: titles as
// they are).
extern bool (*ScriptTitleTranslation)(const char* baseName, const char* title, Str* out);

// Rebuilds File > Export, File > Import, the Script menu and its "Script
// bars" from the lists.
void RebuildScriptMenus(HMENU exportMenu, HMENU importMenu, HMENU scriptMenu, HMENU barsMenu);

// Opens a folder in the file browser: 0 the system scripts, 1 the user
// scripts, 2 the user folder, 3 the logs; a missing folder is made first.
// What cannot be opened is said.
void OpenScriptFolder(QilI* scene, int which);

// The preset title of a lens file's first line: after "<Lens " the first
// attribute's value (entities decoded), after "//LENS " the rest of the
// line, at most 200 characters either way. False for any other line and for
// an empty title.
bool LensFileTitle(const char* firstLine, Str* title);
// Byte-wise upper-case comparison as signed 8-bit values.
int CompareUpper(const char* a, const char* b);
// The index of the entry of that exact title, -1 when none.
int FindScriptByTitle(const Tab<ScriptEntry*>& list, const char* title);
