/*
 * Walks the script folders, sorts each listed file by extension and often by its first line into
 * one of eight global lists, and builds menus from four of them. ScanScriptFolders drives this in
 * three passes: mode 0 empties the lists, mode 1 appends the system and extra folders, mode 2
 * appends the user's folder, then sorts, merges and sorts again for the menus. An entry's origin
 * is a folder index until the merge and one of the three origin codes afterwards. Menu ids are a
 * base plus the list index, so menus built earlier stop matching once the lists change.
 */
#include "script/tmscatalog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/base/distrust.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/userfolderenv.h"
#include "image/colormapmgr.h"
#include "lens/lenspresets.h"
#include "platform/kernel.h"
#include "platform/menu.h"
#include "scene/qili.h"
#include "script/tamsel.h"
#include "script/text/xmlnode.h"
#include "ui/help.h"

Tab<ScriptEntry*> ExporterList, ImporterList, ToolList, ToolbarList;
Tab<ScriptEntry*> LensFileList, ColorMapList, LanguageFileList, TooltipTableList;
Tab<char*> SuppressedScripts;
bool (*ScriptTitleTranslation)(const char* baseName, const char* title, Str* out) = nullptr;

namespace {

// Each list owns its entries, so a pointer or index taken from one is good only until mode 0 runs
// ClearList.
Tab<ScriptEntry*>* const kAllLists[] = {&ExporterList, &ImporterList, &ToolList, &ToolbarList,
                                        &LensFileList, &ColorMapList, &LanguageFileList, &TooltipTableList};
// Only these four are sorted and merged by title; the other four keep scan order, duplicates and
// folder indexes.
Tab<ScriptEntry*>* const kScriptLists[] = {&ExporterList, &ImporterList, &ToolList, &ToolbarList};

void ClearList(Tab<ScriptEntry*>* list) {
  for (int i = 0; i < list->Count(); ++i) delete (*list)[i];
  list->Clear();
}

// Defined after the lists, so it is destroyed before them and can still walk them. The suppressed
// paths go through free, so whoever adds one must allocate it with malloc or strdup.
struct ReleaseAtExit {
  ~ReleaseAtExit() {
    for (Tab<ScriptEntry*>* list : kAllLists) ClearList(list);
    for (int i = 0; i < SuppressedScripts.Count(); ++i) std::free(SuppressedScripts[i]);
    SuppressedScripts.Clear();
  }
} gReleaseAtExit;

}  // namespace


// The binary search works only while the list is sorted in CompareUpper's order. ASCII case is
// ignored, so a path differing only in case also counts as suppressed. An empty list starts with
// hi at -1 and yields false.
bool IsSuppressedScript(const char* path) {
  int lo = 0, hi = SuppressedScripts.Count() - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = CompareUpper(SuppressedScripts[mid], path);
    if (c == 0) return true;
    if (c < 0) lo = mid + 1; else hi = mid - 1;
  }
  return false;
}

namespace {

// At most the first 256 bytes of the file, up to its first line end kept.
bool FirstLine(const char* path, Str* line) {
  std::string start;
  if (!ReadFileStart(path, 256, &start)) return false;
  // strlen ends the text at the first zero byte, so binary content gives a short line instead of
  // an error.
  line->SetMidC(start.c_str(), 0, static_cast<int>(std::strlen(start.c_str())));
  return true;
}

// The text up to CR or LF, at most `max` characters.
void RestOfLine(const char* from, int max, Str* out) {
  int n = 0;
  while (from[n] && from[n] != '\r' && from[n] != '\n' && n < max) ++n;
  out->SetMidC(from, 0, n);
}

void TrimEnd(Str* s) {
  int n = s->Len();
  while (n > 0 && std::strchr(" \t\r\n", (*s)[n - 1])) --n;
  s->SetMidC(s->Text(), 0, n);
}

const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// One blank-separated word of at most `max` characters; `p` moves past it.
void Word(const char** p, int max, Str* out) {
  const char* s = SkipBlanks(*p);
  int n = 0;
  while (s[n] && !std::strchr(" \t\r\n", s[n])) ++n;
  // Only the stored copy is clipped to the limit; the pointer still moves past the whole word.
  // With a limit of 30, a 35-character extension keeps 30 and its last 5 do not leak into the
  // title that follows.
  out->SetMidC(s, 0, n < max ? n : max);
  *p = s + n;
}

// An attribute value with its entities decoded by the XML reader's rule.
void DecodeEntities(const char* text, int n, Str* out) {
  out->Empty();
  // XmlReadEntity reads from a FILE, so the text is wrapped in a memory stream; it is opened for
  // reading only, which makes the const_cast harmless. If it cannot be opened, the result stays
  // empty.
  FILE* in = fmemopen(const_cast<char*>(text), static_cast<size_t>(n), "r");
  if (!in) return;
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c != '&') {
      out->AppendChar(static_cast<char>(c));
      continue;
    }
    Str entity;
    XmlReadEntity(in, entity);
    out->AppendStr(entity);
  }
  std::fclose(in);
}

// Title ".pts" files as an example: with title "Points" and extension ".pts" an exporter gets
// "Points", "*.pts"; an importer also gets "All Files", "*.*". The null third part ends the loop
// early for exporters. Title and extension must be set before the call.
void SetFilter(ScriptEntry* e, bool allFiles) {
  std::memset(e->filter, 0, sizeof e->filter);
  Str pattern("*");
  pattern.AppendStr(e->extension);
  const char* parts[] = {e->title.Text(), pattern.Text(), allFiles ? "All Files" : nullptr, "*.*"};
  size_t at = 0;
  for (const char* part : parts) {
    if (!part) break;
    const size_t n = std::strlen(part);
    // The 2 leaves room for this text's zero byte and the empty text that ends the list. The
    // longest header result is 201 + 32 + 10 + 4 = 247 bytes, well within 512.
    if (at + n + 2 > sizeof e->filter) break;
    std::memcpy(e->filter + at, part, n);
    at += n + 1;
  }
}

// The Tamsel script headers: importer, tool or exporter.
Tab<ScriptEntry*>* ClassifyTms(const Str& line, ScriptEntry* e) {
  const bool importer = std::strncmp(line, "//TAMSELI ", 10) == 0;
  const bool tool = std::strncmp(line, "//TAMSELT ", 10) == 0;
  const bool exporter = std::strncmp(line, "//TAMSELX ", 10) == 0;
  if (!importer && !tool && !exporter) return nullptr;
  const char* p = line.Text() + 10;
  if (tool) {
    // A tool's header has no extension word, so the whole rest of the line is the title and the
    // filter stays empty.
    RestOfLine(SkipBlanks(p), 200, &e->title);
    return &ToolList;
  }
  // After the 10-character marker comes the extension, then the title: ".abc My Export" gives
  // extension ".abc" and title "My Export".
  Word(&p, 30, &e->extension);
  RestOfLine(SkipBlanks(p), 200, &e->title);
  SetFilter(e, importer);
  return importer ? &ImporterList : &ExporterList;
}

// The language title of a CTPLanguage file, empty when it is none.
void LanguageTitle(const char* path, Str* title) {
  title->Empty();
  XmlNode* doc = new XmlNode;
  if (doc->ReadFile(path)) {
    XmlNode* node = doc;
    // A top node tagged "xml" is stepped through to its first child; otherwise the top node itself
    // has to be the CTPLanguage one.
    if (node->tag == "xml" && node->ChildCount() > 0) node = node->Child(0);
    if (node->tag == "CTPLanguage") node->GetAttribute(Str("language"), *title);
  }
  doc->Release();
}

bool IsOneOf(const Str& ext, const char* const* list) {
  for (; *list; ++list)
    if (ext.CompareNoCase(*list) == 0) return true;
  return false;
}

// The list a file belongs to, with its title (and extension) filled in.
Tab<ScriptEntry*>* Classify(const char* path, const Str& base, const Str& ext, ScriptEntry* e) {
  // Images, colour maps and ".csv" files are accepted by extension alone, without being opened,
  // and take their base name as title. Extensions compare without regard to case. A null result
  // means the caller must delete the entry.
  static const char* const kImages[] = {".dpx", ".exr", ".png", ".sgi", ".tif", ".tiff", nullptr};
  static const char* const kColorMaps[] = {".cube", ".1dlut", ".3dl", ".csp", ".ilut", ".olut", nullptr};
  Str line;
  if (ext.CompareNoCase(".lni") == 0)
    return FirstLine(path, &line) && LensFileTitle(line, &e->title) ? &LensFileList : nullptr;
  if (IsOneOf(ext, kImages)) {
    if (base == "motionX" && ext.CompareNoCase(".png") == 0) return nullptr;
    e->title = base;
    return &LensFileList;
  }
  if (IsOneOf(ext, kColorMaps)) {
    e->title = base;
    return &ColorMapList;
  }
  if (ext.CompareNoCase(".xml") == 0) {
    LanguageTitle(path, &e->title);
    return e->title.IsEmpty() ? nullptr : &LanguageFileList;
  }
  if (ext.CompareNoCase(".csv") == 0) {
    e->title = base;
    return &TooltipTableList;
  }
  // Everything below depends on the first line, so an unreadable file is left out here whatever
  // its extension.
  if (!FirstLine(path, &line)) return nullptr;
  if (ext.CompareNoCase(".tbi") == 0) {
    if (std::strncmp(line, "//TOOLBAR ", 10) != 0) return nullptr;
    RestOfLine(line.Text() + 10, 200, &e->title);
    return e->title.IsEmpty() ? nullptr : &ToolbarList;
  }
  if (ext.CompareNoCase(".py") == 0 || ext.CompareNoCase(".plu") == 0) {
    const bool py = ext.CompareNoCase(".py") == 0;
    Str first;
    RestOfLine(line, 256, &first);
    TrimEnd(&first);
    const char* p = first.Text();
    // The title of a ".py" tool follows the first semicolon of its first line, and without one the
    // file is not listed. A ".plu" file must start with a slash, and its title follows the run of
    // slashes.
    if (py) {
      p = std::strchr(p, ';');
      if (!p) return nullptr;
      ++p;
    } else {
      if (*p != '/') return nullptr;
      while (*p == '/') ++p;
    }
    e->title = SkipBlanks(p);
    // ToolList mixes three kinds of script; this field tells them apart, since ".tms" tools leave
    // it empty.
    e->extension = py ? ".py" : ".plu";
    return &ToolList;
  }
  if (ext.CompareNoCase(".tms") == 0) return ClassifyTms(line, e);
  return nullptr;
}

// Device and inode together identify a folder whatever path or link led to it.
struct DirId {
  dev_t dev;
  ino_t ino;
};

// The folders on the current walk: a link back up to one of them, or a
// walk deeper than kScriptFolderDepth, ends there.
bool EnterFolder(const char* folder, std::vector<DirId>* walk) {
  // stat follows links, so a link to a parent shows the parent's ids and is caught. Only folders
  // on the current branch are held, so one reached through two sibling links is walked twice. True
  // means the folder was pushed and the caller must pop it; false pushes nothing.
  struct stat st;
  if (stat(folder, &st) != 0 || walk->size() >= kScriptFolderDepth) return false;
  for (const DirId& d : *walk)
    if (d.dev == st.st_dev && d.ino == st.st_ino) return false;
  walk->push_back({st.st_dev, st.st_ino});
  return true;
}

// Whether an entry of a script folder that was let pass is this user's
// (or root's) alone: one another user could have written is left off the
// lists, said once. A link is judged by all it leads through.
bool IsOwnEntry(const Str& path, bool isFolder) {
  struct stat st {};
  // lstat describes the entry itself, which is how a link is recognised and sent to
  // ContentDistrust by path. An entry that cannot be read is skipped without a message.
  if (lstat(path.Text(), &st) != 0) return false;
  const std::string why = S_ISLNK(st.st_mode) ? ContentDistrust(path.Text()) : EntryDistrust(st);
  if (why.empty()) return true;
  SayRefusedOnce(isFolder ? "script folder" : "script", path.Text(), why,
                 isFolder ? "read" : "listed");
  return false;
}

void ScanWalk(const char* folder, const char* menuPath, int folderIndex, std::vector<DirId>* walk) {
  if (!EnterFolder(folder, walk)) return;
  Str pattern;
  pattern.Printf("%s/*", folder);
  // Names in byte order, so that the lists that keep the scan's order do
  // not depend on the order the file system lists a folder in.
  std::vector<std::pair<std::string, bool>> names;
  WIN32_FIND_DATA data;
  HANDLE h = FindFirstFile(pattern, &data);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      // Skipping names that start with a dot drops hidden entries as well as "." and "..", which
      // would otherwise send the walk back into itself or its parent.
      if (data.cFileName[0] != '.')
        names.push_back({data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFile(h, &data));
    FindClose(h);
  }
  // All names are gathered and the find handle closed before any recursion, so deep trees do not
  // hold one open handle per level.
  std::sort(names.begin(), names.end());
  for (const auto& [nameText, isFolder] : names) {
    const char* name = nameText.c_str();
    Str path;
    path.Printf("%s/%s", folder, name);
    if (!IsOwnEntry(path, isFolder)) continue;
    if (isFolder) {
      Str sub;
      // The menu path grows by one component per level: "Mesh|" and the folder "Edit" give
      // "Mesh|Edit|".
      sub.Printf("%s%s|", menuPath, name);
      ScanWalk(path, sub, folderIndex, walk);
      continue;
    }
    if (IsSuppressedScript(path)) continue;
    Str base, ext;
    path.SplitPath(nullptr, nullptr, &base, &ext);
    ScriptEntry* e = new ScriptEntry;
    // Plain new leaves this array uninitialised, and only importers and exporters have it filled
    // later.
    std::memset(e->filter, 0, sizeof e->filter);
    Tab<ScriptEntry*>* list = Classify(path, base, ext, e);
    if (!list) {
      delete e;
      continue;
    }
    e->path = path;
    e->menuPath = menuPath;
    // The folder index is what lets CompareEntries put later folders last; MergeDuplicateScripts
    // replaces it with an origin code.
    e->origin = folderIndex;
    list->Add(e);
  }
  // Balances the push in EnterFolder; without it, finished folders would count towards the depth
  // limit and as parents of their siblings.
  walk->pop_back();
}

// qsort passes pointers to the list's elements, which are themselves pointers. Equal titles are
// ordered by rising folder index, as MergeDuplicateScripts needs the winner last.
int CompareEntries(const void* a, const void* b) {
  const ScriptEntry* x = *static_cast<ScriptEntry* const*>(a);
  const ScriptEntry* y = *static_cast<ScriptEntry* const*>(b);
  const int c = CompareUpper(x->title, y->title);
  if (c) return c;
  return (x->origin > y->origin) - (x->origin < y->origin);
}

// Comparing path and title as one string keeps entries with a common path prefix together, so
// AddScriptMenuItems opens each submenu once.
int CompareMenuPaths(const void* a, const void* b) {
  const ScriptEntry* x = *static_cast<ScriptEntry* const*>(a);
  const ScriptEntry* y = *static_cast<ScriptEntry* const*>(b);
  Str px(x->menuPath), py(y->menuPath);
  px.AppendStr(x->title);
  py.AppendStr(y->title);
  return CompareUpper(px, py);
}

// Of entries of one title the last (latest folder) stays; the origin codes
// follow.
void MergeDuplicateScripts(Tab<ScriptEntry*>* list, int userIndex) {
  // Needs the order of CompareEntries. With two extra folders the user index is 2: a title found
  // at -1 and 2 keeps the user's entry with code 3, one found only at 2 gets code 2, and one found
  // at -1 and 0 keeps the extra folder's entry with code 1.
  Tab<ScriptEntry*> kept;
  bool replaced = false;
  for (int i = 0; i < list->Count(); ++i) {
    ScriptEntry* e = (*list)[i];
    ScriptEntry* next = i + 1 < list->Count() ? (*list)[i + 1] : nullptr;
    if (next && CompareUpper(e->title, next->title) == 0) {
      // A replacement lying at the top of its folder takes over the submenu of the script it
      // replaces; one with its own menu path keeps it. The path passes along a chain of several
      // duplicates.
      if (next->menuPath.IsEmpty()) next->menuPath = e->menuPath;
      delete e;
      replaced = true;
      continue;
    }
    kept.Add(e);
    // The flag set by the dropped entries reaches only the survivor of their title and is reset
    // right after.
    e->origin = e->origin == userIndex ? (replaced ? kScriptReplacedByUser : kScriptFromUser) : kScriptFromSystem;
    replaced = false;
  }
  *list = kept;
}

void SortEntries(Tab<ScriptEntry*>* list, int (*cmp)(const void*, const void*)) {
  if (list->Count() > 1) std::qsort(list->Items(), list->Count(), sizeof(ScriptEntry*), cmp);
}

void AppendItem(HMENU menu, UINT id, const char* text, HMENU sub) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_TYPE | MIIM_STATE | (sub ? MIIM_SUBMENU : 0);
  info.fType = MFT_STRING;
  info.fState = MFS_ENABLED;
  info.wID = id;
  info.hSubMenu = sub;
  info.dwTypeData = const_cast<char*>(text);
  InsertMenuItem(menu, GetMenuItemCount(menu), TRUE, &info);
}

// The "|"-separated components of a menu path.
std::vector<Str> Components(const Str& path) {
  std::vector<Str> parts;
  const char* p = path.Text();
  while (const char* bar = std::strchr(p, '|')) {
    Str part;
    part.SetMidC(p, 0, static_cast<int>(bar - p));
    parts.push_back(part);
    p = bar + 1;
  }
  // Menu paths end in a bar, so "Mesh|Edit|" gives two parts and no empty third; an empty path
  // gives none.
  if (*p) parts.push_back(Str(p));
  return parts;
}

// The title as the menu shows it, marked by origin.
void ItemText(const ScriptEntry* e, Str* out) {
  out->Empty();
  if (e->origin == kScriptReplacedByUser) out->Append("***");
  if (e->origin == kScriptFromUser) out->Append("*");
  Str base, translated;
  e->path.SplitPath(nullptr, nullptr, &base, nullptr);
  if (ScriptTitleTranslation && !base.IsEmpty() && ScriptTitleTranslation(base, e->title, &translated))
    out->AppendStr(translated);
  else
    out->AppendStr(e->title);
}

// The lens presets and the colour maps of the lens and colour code follow
// the catalogue: the ".lni" entries, and the colour maps with their folder
// as "a/b" and the scan (1 system and extra folders, 2 the user's).
void PublishResources(int userIndex) {
  // LensFileList also holds images, so only its ".lni" entries become presets. Both published sets
  // are replaced, not extended, so this can run after every pass.
  std::vector<LensPreset> presets;
  for (int i = 0; i < LensFileList.Count(); ++i) {
    Str ext;
    LensFileList[i]->path.SplitPath(nullptr, nullptr, nullptr, &ext);
    if (ext.CompareNoCase(".lni") == 0) presets.push_back({LensFileList[i]->title, LensFileList[i]->path});
  }
  SetLensPresets(std::move(presets));
  ColorMapFileList.clear();
  for (int i = 0; i < ColorMapList.Count(); ++i) {
    const ScriptEntry* e = ColorMapList[i];
    ColorMapFile file;
    file.name = e->title;
    file.path = e->path;
    file.menuPath = e->menuPath;
    file.menuPath.ReplaceAll("|", "/");
    if (file.menuPath.EndsWith("/")) file.menuPath.SetMidC(file.menuPath.Text(), 0, file.menuPath.Len() - 1);
    // Colour maps are never merged, so origin is still the folder index here and can be compared
    // with the user's.
    file.kind = e->origin == userIndex ? 2 : 1;
    ColorMapFileList.push_back(file);
  }
}

}  // namespace

bool LensFileTitle(const char* line, Str* title) {
  title->Empty();
  if (std::strncmp(line, "<Lens ", 6) == 0) {
    // The attribute's name is not checked: the value is whatever follows the first quote after the
    // first equals sign, up to the next quote, the end of the text or 200 bytes before decoding.
    const char* eq = std::strchr(line, '=');
    const char* open = eq ? std::strchr(eq, '"') : nullptr;
    if (!open) return false;
    int n = 0;
    while (open[1 + n] && open[1 + n] != '"' && n < 200) ++n;
    DecodeEntities(open + 1, n, title);
  } else if (std::strncmp(line, "//LENS ", 7) == 0) {
    RestOfLine(line + 7, 200, title);
  }
  return !title->IsEmpty();
}

int CompareUpper(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Bytes from 0x80 up count as negative: 0xC3 is -61 and sorts before every ASCII character and
    // even before the end of a string. The suppressed list must be sorted by this same rule for
    // its search to work.
    const signed char x = static_cast<signed char>(AsciiUpper(static_cast<unsigned char>(*a)));
    const signed char y = static_cast<signed char>(AsciiUpper(static_cast<unsigned char>(*b)));
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

int FindScriptByTitle(const Tab<ScriptEntry*>& list, const char* title) {
  // Unlike the merge, this match is case-sensitive; the first hit wins.
  for (int i = 0; i < list.Count(); ++i)
    if (std::strcmp(list[i]->title, title) == 0) return i;
  return -1;
}

// Appends copies that the caller must free. Empty parts are skipped, so "a::b" gives "a" and "b".
// The position in the list becomes the folder index, so later folders win over earlier ones in the
// merge.
void ExtraScriptFolderList(Tab<char*>* out) {
  if (const char* env = std::getenv("QUILLMERE_SCRIPT_PATH")) {
    const char* p = env;
    while (*p) {
      const char* colon = std::strchr(p, ':');
      const size_t n = colon ? static_cast<size_t>(colon - p) : std::strlen(p);
      if (n) out->Add(strndup(p, n));
      p += n + (colon ? 1 : 0);
    }
  }
  for (int i = 0; i < ScriptFolders.Count(); ++i) out->Add(strdup(ScriptFolders[i]));
}

void UserScriptFolder(Str* out) { ScriptsFolder(UserFolder, *out); }

void ScanScriptFolder(const char* folder, const char* menuPath, int folderIndex) {
  // A folder another user could add to or change lists nothing.
  if (!TrustedOrSaid("script folder", folder, "read")) return;
  // Each scanned folder starts a fresh walk, so loops and depth are judged from that folder down.
  std::vector<DirId> walk;
  ScanWalk(folder, menuPath ? menuPath : "", folderIndex, &walk);
}

namespace {
int gGeneration = 0;
}  // namespace

int ScriptCatalogGeneration() { return gGeneration; }

void ScanScriptFolders(QilI* scene, int mode) {
  Tab<char*> extras;
  ExtraScriptFolderList(&extras);
  if (mode == 0) {
    for (Tab<ScriptEntry*>* list : kAllLists) ClearList(list);
    // Publishing the emptied lists also clears the presets and colour maps taken from the previous
    // scan.
    PublishResources(extras.Count());
  } else if (mode == 1) {
    Str system;
    SystemScriptsFolder(scene, system);
    // Index -1 lies below every extra folder's, so a system script gives way to any other of the
    // same title.
    ScanScriptFolder(system, "", -1);
    for (int i = 0; i < extras.Count(); ++i) ScanScriptFolder(extras[i], "", i);
    PublishResources(extras.Count());
  } else if (mode == 2) {
    Str user;
    UserScriptFolder(&user);
    // The user's index is the number of extra folders, one above the highest of theirs, so the
    // user's script wins.
    ScanScriptFolder(user, "", extras.Count());
    for (Tab<ScriptEntry*>* list : kScriptLists) {
      // The first sort brings duplicates together for the merge, and the second gives the menu
      // order. The merge overwrites the folder indexes, so a new scan has to begin with mode 0.
      SortEntries(list, CompareEntries);
      MergeDuplicateScripts(list, extras.Count());
      SortEntries(list, CompareMenuPaths);
    }
    PublishResources(extras.Count());
    ++gGeneration;
  }
  for (int i = 0; i < extras.Count(); ++i) std::free(extras[i]);
}

void RemoveScriptMenuItems(HMENU menu, int firstId, int endId, int firstPos) {
  // Going from the last item down keeps the positions still to be visited unchanged by a deletion.
  // Submenus from firstPos on are removed whatever ids they hold, so lasting ones must sit before
  // it.
  for (int pos = GetMenuItemCount(menu) - 1; pos >= firstPos; --pos) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_SUBMENU;
    if (!GetMenuItemInfo(menu, pos, TRUE, &info)) continue;
    if (info.hSubMenu) {
      RemoveScriptMenuItems(info.hSubMenu, firstId, endId, 0);
      DeleteMenu(menu, pos, MF_BYPOSITION);
    } else if (static_cast<int>(info.wID) >= firstId && static_cast<int>(info.wID) < endId) {
      DeleteMenu(menu, pos, MF_BYPOSITION);
    }
  }
}

void AddScriptMenuItems(HMENU menu, const Tab<ScriptEntry*>& list, int baseId) {
  std::vector<HMENU> stack{menu};
  std::vector<Str> previous;
  Str previousPath;
  for (int i = 0; i < list.Count(); ++i) {
    const ScriptEntry* e = list[i];
    // A skipped entry still uses up its index, so the ids of the others keep matching their list
    // positions.
    if (e->path.IsEmpty()) continue;
    if (e->menuPath.CompareNoCase(previousPath) != 0) {
      std::vector<Str> parts = Components(e->menuPath);
      // The stack holds the root menu and one submenu per component. Going from "Mesh|Edit|" to
      // "Mesh|Paint|", shared is 1, so the root and "Mesh" stay and only "Paint" is created. An
      // empty path cuts the stack back to the root.
      size_t shared = 0;
      while (shared < parts.size() && shared < previous.size() &&
             parts[shared].CompareNoCase(previous[shared]) == 0)
        ++shared;
      stack.resize(shared + 1);
      for (size_t k = shared; k < parts.size(); ++k) {
        HMENU sub = CreatePopupMenu();
        AppendItem(stack.back(), 0, parts[k], sub);
        DestroyMenu(sub);  // the parent item holds it now
        stack.push_back(sub);
      }
      previous = parts;
    }
    Str text;
    ItemText(e, &text);
    AppendItem(stack.back(), static_cast<UINT>(baseId + i), text, nullptr);
    previousPath = e->menuPath;
  }
}

void RebuildScriptMenus(HMENU exportMenu, HMENU importMenu, HMENU scriptMenu, HMENU barsMenu) {
  struct Part {
    HMENU menu;
    int first, end, position;
    // The id less the range's start is the list index, so 54007 is ToolList[7]. The 4 keeps the
    // first four items of the script menu. A null menu is skipped.
    const Tab<ScriptEntry*>* list;
  } parts[] = {{exportMenu, 52000, 53000, 0, &ExporterList},
               {importMenu, 53000, 54000, 0, &ImporterList},
               {scriptMenu, 54000, 55000, 4, &ToolList},
               {barsMenu, 51200, 51300, 0, &ToolbarList}};
  for (const Part& p : parts) {
    if (!p.menu) continue;
    RemoveScriptMenuItems(p.menu, p.first, p.end, p.position);
    AddScriptMenuItems(p.menu, *p.list, p.first);
  }
}

void OpenScriptFolder(QilI* scene, int which) {
  Str folder;
  switch (which) {
    case 0: SystemScriptsFolder(scene, folder); break;
    case 1: UserScriptFolder(&folder); break;
    case 2: folder = UserFolder; break;
    case 3: folder = LogsFolder; break;
    default: return;
  }
  struct stat st;
  // An empty folder name is never created, and any other value of which returns before this point
  // without opening anything.
  if (!folder.IsEmpty() && stat(folder, &st) != 0) MakeFolder(folder);
  // Opened as the Help menu opens documents (ShellExecute "open"), saying so
  // when nothing opens it.
  OpenHelpLinkOrSay(folder, 0);
}
