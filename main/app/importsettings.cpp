/*
 * Brings the settings of an older installation into the current user's folder and preference store
 * once the user agrees. ImportOlderSettings drives it: old preferences first, then plain files and
 * folders, then the per-dialog "sticky" files, then layouts, and last a save and a summary. The
 * ImportList is the shared state: the folder paths, the dialog records and two flags for the
 * summary. Records must be gathered after the scripts are copied and before the sticky files are
 * converted, because a sticky file's name alone does not say where its values belong. Each
 * conversion groups its store changes between Begin and Accept.
 */
#include "app/importsettings.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/distrust.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/userfolderenv.h"
#include "legacy/layoutfile.h"
#include "legacy/layoutpresets.h"
#include "legacy/stickytext.h"
#include "panels/prefsapply.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "scene/nodetab.h"
#include "scene/scene.h"
#include "scene/types/datatypes.h"
#include "script/tamsel.h"
#include "script/text/shownname.h"
#include "script/tmsref.h"
#include "ui/prefcolors.h"
#include "ui/vucache.h"
#include "ui/vumgr.h"

namespace {

constexpr int kOldSharedYear = 2024;
// Positions in the old preference file's root list, not ids to be written to the new store. A
// nonzero integer at kRootUtf8 says the file's texts need no code page conversion.
constexpr int kRootUtf8 = 460, kRootDefaultRooms = 85, kRootMultiExport = 113;

// Follows symbolic links, so a link whose target is gone counts as absent.
bool Exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// Uses lstat, so a symbolic link to a folder is not taken for a folder.
bool IsFolder(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

Str Join(const Str& folder, const char* name) {
  Str out;
  out.Printf("%s/%s", folder.Text(), name);
  return out;
}

// The entries of a folder whose names do not start with "."; symbolic
// links are left out, so a link can neither loop nor reach outside.
template <typename Fn>
void ForEachEntry(const char* folder, Fn fn) {
  // A missing or unreadable folder is treated as an empty one; callers need not check first.
  DIR* dir = opendir(folder);
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    // Also drops "." and "..", without which the recursive callers would never end.
    if (e->d_name[0] == '.') continue;
    std::string path = std::string(folder) + "/" + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    // The folder stays open during the call, so a recursive walk holds one open folder per level.
    fn(e->d_name, path, S_ISDIR(st.st_mode));
  }
  closedir(dir);
}

int RootCount(Scene* db) { return db->root ? db->root->Count() : 0; }

// Tells whether an old entry holds something worth reporting: a list or node with children, a
// non-empty text, or another value that is not null. A number counts even when it is 0; a position
// past the end does not.
bool EntryNotEmpty(Scene* db, int j) {
  if (j >= RootCount(db)) return false;
  const int t = db->GetSafeType(j);
  if (t == DT_LIS || t == DT_NOD) return db->GetCount(j) > 0;
  if (t == DT_STR) {
    Str s;
    db->GetString(&s, j);
    return !s.IsEmpty();
  }
  return t != DT_NUL;
}

// Calls fn for the text elements of a root entry and does nothing when that entry is no list or
// node. The index passed is the position in the list, counting skipped elements: text, number,
// text gives calls with 0 and 2. The text pointer is good only during the call.
void ListTexts(Scene* db, int j, void (*fn)(const char* text, int i, void* data), void* data) {
  if (db->GetSafeType(j) != DT_LIS && db->GetSafeType(j) != DT_NOD) return;
  for (int i = 0; i < db->GetCount(j); ++i) {
    if (db->GetSafeType(j, i) != DT_STR) continue;
    Str text;
    db->GetString(&text, j, i);
    fn(text.Text(), i, data);
  }
}

// An entry's position in the old root is also its preference id, so values are copied index to
// index. A value is copied only where the old type fits the type the preference has now; otherwise
// the present setting stays.
void CopyValues(Scene* db) {
  // These positions are passed over whatever their types are, so this loop leaves their present
  // values alone.
  static const int kSkipped[] = {198, 235, 240, 242, 243, 360};
  for (int j = 0; j < RootCount(db); ++j) {
    bool skip = false;
    for (int s : kSkipped) skip |= s == j;
    if (skip) continue;
    const int old = db->GetSafeType(j);
    const int now = TheWFPrefs->GetType(j);
    if (old == DT_STR && now == 5) {
      Str text;
      db->GetString(&text, j);
      TheWFPrefs->SetString(text.Text(), j);
    } else if (old == DT_DBL && now == 4) {
      TheWFPrefs->SetDouble(j, db->GetDouble(j));
    } else if (old == DT_INT && now == 4) {
      int v = db->GetInt(j);
      // Just these two exact old values are raised; another number, such as 1024 for the window
      // size, is copied as it is.
      if (j == kPrefAdvnetWinSize && v == 512) v = 5120;
      if (j == kPrefAdvnetBkSize && v == 1024) v = 2048;
      TheWFPrefs->SetInt(v, j);
    }
  }
}

void CopyColours(Scene* db) {
  // A file with fewer than 272 root entries, or without an integer here, counts as colour scheme
  // 0.
  int w = RootCount(db) >= 272 && db->GetSafeType(kPrefColorScheme) == DT_INT ? db->GetInt(kPrefColorScheme) : 0;
  const int current = TheWFPrefs->GetInt(kPrefColorScheme);
  if (w < current) {
    const int answer = MessageBox(
        nullptr,
        "Update to current user-interface colors? To keep your old colors, click NO. (If no, run 'File/Export/Plain "
        "Text/Preferences as Script' then open in a text editor to see your colors. Shift-right-click the "
        "preference panel's color swatch to use the new colors.)",
        "Update Quillmere User Interface Color Preferences?", MB_YESNO | MB_ICONQUESTION);
    // No raises w so that the test below can let the old colours through. With w 0 and current 2,
    // No gives w 2 and goes on to copy, while Yes leaves w 0 and returns with the present colours
    // kept.
    if (answer == IDNO) w = 2;
    TheWFPrefs->SetInt(2, kPrefColorScheme);
    if (w < current) return;
  }
  if (db->GetSafeType(0) != DT_LIS) return;
  // The shorter list sets the limit, so surplus old colours are dropped and newer colours the old
  // file lacks keep their values. Elements that are not integers are skipped too.
  const int n = std::min(db->GetCount(0), TheWFPrefs->GetListCount(PREF_COLOR));
  for (int i = 0; i < n; ++i)
    if (db->GetSafeType(0, i) == DT_INT) TheWFPrefs->SetColor(db->GetInt(0, i), PREF_COLOR, i);
}

}  // namespace

// ---- records ----

void StickyRecord::Set(StickyRecord* r, const char* key, const char* kind, const char* title, const char* settingsName) {
  r->key.Set(key);
  r->kind.Set(kind);
  r->title.Set(title);
  r->settingsName.Set(settingsName);
}

ImportList::~ImportList() = default;

// Appends without looking for duplicates, so call it once per list. ReadScriptDialogs, run
// afterwards, leaves out exact repeats of these rows.
void AddBuiltInStickyRecords(ImportList* list) {
  // The scripts the earlier versions shipped whose titles and settings
  // names are known here, in the order those versions listed them (the
  // first record of a key wins). The other shipped scripts' sticky files
  // come over when a script in the user's folder names their keys; without
  // one they are skipped, since a title cannot be made up.
  static const char* const kRows[][4] = {
      {"VuvaRI", "Mask ML Script", "Mask ML", "Tools"},
      {"abcscnimport", "Alembic ABC Scene Import", "Alembic ABC Scene Import Settings", "Importers"},
      {"abcscnimport", "Zipped FBX Scene Import", "Zipped FBX Scene Import Settings", "Importers"},
      {"aetrk", "AfterEffects 2-D Clipboard", "AfterEffects 2-D Clipboard Settings", "Exporters"},
      {"flameInstall", "Flame 2025+", "Quillmere/Flame Configuration", "Exporters"},
      {"flameInstall", "Integrate with Flame", "Quillmere/Flame Configuration", "Tools"},
      {"lensmaster", "Lens Master Calibration", "Lens Master Calibration - Lens Settings", "Tools"},
      {"lensmaster_ana", "Lens Master Calibration", "Lens Master Calibration - Anamorphic Settings", "Tools"},
      {"nuke5", "Nuke (Current)", "Nuke (Current) Settings", "Exporters"},
      {"glowmir", "Glowmire", "Glowmire Settings", "Exporters"},
      {"morroto", "Morvane 2-D Tracker Data", "Morvane 2-D Tracker Data Settings", "Exporters"},
  };
  // The row order is key, title, settings name, kind, while Set takes the kind second; hence
  // row[3] before row[1].
  for (const auto& row : kRows) {
    StickyRecord r;
    StickyRecord::Set(&r, row[0], row[3], row[1], row[2]);
    list->sticky.push_back(r);
  }
}

// Returns the earliest record of a key: "abcscnimport" has two rows above and gives the first. The
// pointer leads into list->sticky, so finish adding records before holding on to it.
const StickyRecord* FindStickyRecord(const ImportList* list, const char* key) {
  for (const StickyRecord& r : list->sticky)
    if (r.key == key) return &r;
  return nullptr;
}

// ---- folders and files ----

bool FindOlderSettings(ImportList* list, const char* home) {
  // A null home means the HOME variable. Trailing slashes are cut so that the paths built below
  // have no doubled separators.
  Str h(home ? home : std::getenv("HOME"));
  while (h.EndsWith("/") || h.EndsWith("\\")) h.SetAt(h.Len() - 1, 0);
  list->oldFolder.Printf("%s/Library/Application Support/Quillmere", h.Text());
  list->sharedFolder.Printf("%s/Library/Application Support/Kestrune/Quillmere %d", h.Text(), kOldSharedYear);
  // The fixed folder is the fallback when the folder with the year in its name does not exist.
  if (!Exists(list->sharedFolder.Text())) list->sharedFolder.Set("/Applications/Quillmere");
  list->newFolder.Set(UserFolder ? UserFolder : "");
  while (list->newFolder.EndsWith("/")) list->newFolder.SetAt(list->newFolder.Len() - 1, 0);
  // The three folder names are filled in even when the answer is false. True needs both a real old
  // folder, not a link, and a prefs14.dat in it.
  return IsFolder(list->oldFolder.Text()) && Exists(Join(list->oldFolder, "prefs14.dat").Text());
}

int CopySettingsFile(ImportList* list, const char* name, int overwrite) {
  const Str from = Join(list->oldFolder, name), to = Join(list->newFolder, name);
  if (!Exists(from.Text()) || Exists(to.Text())) return 0;
  // Copied, it would be the user's own: what another user could have
  // written stays behind.
  if (!TrustedOrSaid("older settings file", from.Text(), "imported")) return 0;
  // The last argument of CopyFile means "fail if it exists", the reverse of overwrite. With
  // overwrite 0 a file that appears at the target after the check above is still kept.
  return CopyFile(from.Text(), to.Text(), overwrite ? FALSE : TRUE) ? 1 : 0;
}

// Copies the contents of one folder into another that must already exist, and returns the number
// of files copied; folders are not counted.
int CopyFolderTree(const char* from, const char* to) {
  int copied = 0;
  ForEachEntry(from, [&](const char* name, const std::string& path, bool folder) {
    const std::string target = std::string(to) + "/" + name;
    // Checked for each entry at every depth, not just for the top folder. A refused entry is
    // skipped, with all below it if it is a folder, and its neighbours are still copied.
    if (!TrustedOrSaid(folder ? "older settings folder" : "older settings file", path.c_str(), "imported"))
      return;
    if (folder) {
      // A subfolder that cannot be made is left out as a whole and adds nothing to the count.
      if (MakeFolder(target.c_str()) == 0) copied += CopyFolderTree(path.c_str(), target.c_str());
    } else if (CopyFile(path.c_str(), target.c_str(), TRUE)) {
      ++copied;
    }
  });
  return copied;
}

int CopySettingsFolder(ImportList* list, const char* name) {
  const Str from = Join(list->oldFolder, name), to = Join(list->newFolder, name);
  if (!IsFolder(from.Text())) return 0;
  if (!TrustedOrSaid("older settings folder", from.Text(), "imported")) return 0;
  if (MakeFolder(to.Text()) != 0) return 0;  // there already: never merged
  // The target was made just now, so the tree is copied into an empty folder. The result can be 0
  // here as well, when the old folder holds no files.
  return CopyFolderTree(from.Text(), to.Text());
}

// Counts the files directly in a folder of the shared installation. Subfolders, links and dot
// names do not count, and a missing folder gives 0.
int CountSharedItems(ImportList* list, const char* name) {
  int n = 0;
  ForEachEntry(Join(list->sharedFolder, name).Text(), [&](const char*, const std::string&, bool folder) { n += !folder; });
  return n;
}

// ---- script dialogs ----

namespace {

// A script's tokens as the dialog scan needs them, from the script lexer of
// a lightweight interpreter.
struct ScriptToken {
  enum Kind { kEnd, kIdentifier, kString, kNumber, kPunct } kind = kEnd;
  std::string text;  // an identifier's name, a string's text, a mark's character
};

// Reads a script once from front to back, with no way to put a token back. Next may be used only
// after Open has succeeded.
class ScriptTokens {
public:
  ScriptTokens() : interp(nullptr, 1) {}
  bool Open(const char* path) { return interp.OpenScript(path, 0) != 0; }
  ScriptToken Next() {
    ScriptToken token;
    const int code = interp.NextToken();
    // At the end the token keeps its default kind, kEnd, which stops the caller's loop.
    if (code == kEndOfInput) return token;
    TmsRef* value = interp.lookahead;
    // Takes the token's value over from the interpreter: the field is cleared first, and the
    // reference is released here once the text has been copied out.
    interp.lookahead = nullptr;
    Str text;
    if (code == kIdentifier || code == kString) value->ToStr(text);
    value->Release();
    token.kind = code == kIdentifier ? ScriptToken::kIdentifier
                 : code == kString   ? ScriptToken::kString
                 : code == kNumber   ? ScriptToken::kNumber
                                     : ScriptToken::kPunct;
    // Codes below 256 are the character itself, so 40 becomes "(". Numbers and marks with larger
    // codes keep an empty text, which matches none of the marks the scan looks for.
    if (code < 256) text.Printf("%c", code);
    token.text.assign(text.Text(), text.Len());
    return token;
  }

private:
  // These must equal the codes the script lexer returns. They lie above 255 and so cannot be
  // mistaken for single characters.
  static constexpr int kEndOfInput = 257, kIdentifier = 288, kString = 313, kNumber = 314;
  Tamsel interp;
};

}  // namespace

// Works in two passes: the first line gives the kind and title of the script, then the lexer finds
// its NewDialog calls. A file without one of the three marks at its very start adds no records.
void ReadScriptDialogs(ImportList* list, const char* path) {
  FILE* f = OpenRegularFile(path);
  if (!f) return;
  char first[256] = {};
  const bool read = std::fgets(first, sizeof first, f) != nullptr;
  std::fclose(f);
  if (!read) return;
  // The ten characters compared include the blank after the mark, so a longer word that merely
  // starts the same does not match.
  const char* kind = !std::strncmp(first, "//TAMSELI ", 10)   ? "Importers"
                     : !std::strncmp(first, "//TAMSELX ", 10) ? "Exporters"
                     : !std::strncmp(first, "//TAMSELT ", 10) ? "Tools"
                                                              : nullptr;
  if (!kind) return;
  const bool tool = !std::strcmp(kind, "Tools");
  char word[31] = {}, title[201] = {};
  // The mark is skipped by "%*s" and not counted, hence 1 and 2 as the expected results.
  // "//TAMSELT Mask ML" gives the title "Mask ML"; the other two kinds have one more word before
  // the title. The widths 30 and 200 leave room for the closing zero.
  if (tool ? std::sscanf(first, "%*s %200[^\r\n]", title) != 1
           : std::sscanf(first, "%*s %30s %200[^\r\n]", word, title) != 2)
    return;

  ScriptTokens lexer;
  if (!lexer.Open(path)) return;
  bool sawDialog = false;
  // Only calls with literal strings can be recorded. A call whose key or settings name is a
  // variable or an expression is dropped by the continue statements, and scanning goes on after
  // the tokens already read.
  for (ScriptToken t = lexer.Next(); t.kind != ScriptToken::kEnd; t = lexer.Next()) {
    if (t.kind != ScriptToken::kIdentifier) continue;
    if (t.text == "NewDialog") {
      if (lexer.Next().text != "(") continue;
      const ScriptToken key = lexer.Next();
      if (key.kind != ScriptToken::kString) continue;
      ScriptToken next = lexer.Next();
      std::string settings;
      if (next.kind == ScriptToken::kPunct && next.text == ",") {
        const ScriptToken name = lexer.Next();
        if (name.kind != ScriptToken::kString || lexer.Next().text != ")") continue;
        settings = name.text;
      } else if (next.kind == ScriptToken::kPunct && next.text == ")") {
        // The settings name when the call gives only a key: for the title "Foo" it is "Foo
        // Settings", but plain "Foo" for a tool.
        settings = std::string(title) + (tool ? "" : " Settings");
      } else {
        continue;
      }
      sawDialog = true;
      StickyRecord r;
      StickyRecord::Set(&r, key.text.c_str(), kind, title, settings.c_str());
      // All four fields must agree for a repeat. The same key under another title is still added,
      // though FindStickyRecord will return the earlier one.
      bool known = false;
      for (const StickyRecord& o : list->sticky)
        known |= o.key == r.key && o.title == r.title && o.settingsName == r.settingsName && o.kind == r.kind;
      if (!known) list->sticky.push_back(r);
    } else if (t.text == "Detach" && sawDialog) {
      if (lexer.Next().text != "(") continue;
      StickyRecord& last = list->sticky.back();
      Str plain;
      plain.Printf("%s Settings", last.title.Text());
      // Only a name equal to the title plus " Settings" is shortened, from "Foo Settings" to
      // "Foo". Other explicit names stay, and tools are left out because their default has no such
      // ending.
      if (last.kind != "Tools" && last.settingsName == plain.Text()) last.settingsName = last.title;
    }
  }
}

void ScanScriptsForDialogs(ImportList* list, const char* folder) {
  // Entries come in the order the system lists them, so when two scripts share a key, that order
  // decides which record is found first. The ending must be lower-case ".tms".
  ForEachEntry(folder, [&](const char* name, const std::string& path, bool isFolder) {
    const size_t n = std::strlen(name);
    if (isFolder)
      ScanScriptsForDialogs(list, path.c_str());
    else if (n > 4 && !std::strcmp(name + n - 4, ".tms"))
      ReadScriptDialogs(list, path.c_str());
  });
}

// ---- sticky settings ----

int ReadStickyFile(const char* path, WFPreset* target) {
  // Returns the number of items parsed, and 0 for a file that cannot be opened, fails while being
  // read or holds no items.
  FILE* f = OpenRegularFile(path);
  if (!f) return 0;
  // Collected whole before parsing, so that a read error can still discard everything. Once 64 MiB
  // are held, nothing more is added.
  std::string all;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && all.size() < (64u << 20)) all.append(buf, n);
  // Half a settings file is none: nothing of it is brought over.
  if (std::ferror(f)) {
    // Reported before fclose, which could change errno.
    SayReadFailed(path, errno, "none of its settings were brought over");
    std::fclose(f);
    return 0;
  }
  std::fclose(f);
  const std::vector<StickyItem> items = ParseStickyText(all);
  for (const StickyItem& item : items) {
    if (item.isText)
      target->PutStr(item.name.c_str(), item.text.c_str(), nullptr);
    else
      target->PutValue(WFValue::NewDbl(item.name.c_str(), item.number));
  }
  return static_cast<int>(items.size());
}

// Stores each old sticky file in the user's presets under most recently used, then kind, title and
// settings name. The record found by the file's name supplies the last three; a file without a
// record is skipped.
void ConvertStickySettings(ImportList* list) {
  const Str folder = Join(list->oldFolder, "sticky");
  WFPreset* user = TheWFPStore->Source(WFSRC_USER);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  ForEachEntry(folder.Text(), [&](const char* name, const std::string& path, bool isFolder) {
    const size_t n = std::strlen(name);
    // A return in here ends the work on one file only; the walk goes on and Accept below is still
    // reached.
    if (isFolder || n <= 4 || std::strcmp(name + n - 4, ".txt") != 0) return;
    Str key;
    // The bare file name is the dialog's key: "aetrk.txt" gives "aetrk".
    Str(name).SplitPath(nullptr, nullptr, &key, nullptr);
    const StickyRecord* r = FindStickyRecord(list, key.Text());
    if (!r) return;
    WFPreset* mru = TheWFPStore->FindChildOfType(user, "Most Recently Used", "MostRecentlyUsed");
    WFPreset* kind = mru ? TheWFPStore->FindChildOfType(mru, r->kind.Text(), r->kind.Text()) : nullptr;
    WFPreset* title = kind ? TheWFPStore->FindChildOfType(kind, r->title.Text(), r->title.Text()) : nullptr;
    if (!title) return;
    if (r->kind == "Exporters") {
      title->PutStr("Exporter name", r->title.Text(), nullptr);
      title->PutValue(WFValue::NewDbl("Multi-export enabled", 0));
    }
    Str type;
    // Title and key joined, as in "Mask ML.VuvaRI". The key keeps dialogs apart that share a
    // title, such as the two lensmaster ones.
    type.Printf("%s.%s", r->title.Text(), r->key.Text());
    if (WFPreset* settings = TheWFPStore->FindChild(title, r->settingsName.Text(), type.Text()))
      ReadStickyFile(path.c_str(), settings);
  });
  TheWFPStore->Accept("Grab sticky dialog settings");
}

// ---- layouts ----

void ConvertOldLayouts(ImportList* list) {
  const Str path = Join(list->oldFolder, "layout14.ini");
  FILE* f = OpenRegularFile(path.Text());
  if (!f) return;
  int error = 0;
  const std::vector<LayoutEntry> layouts = ReadLayoutFile(f, &error);
  // Tested before Begin, so a file that fails half way changes no layout, not even those already
  // read.
  if (error) {
    std::fclose(f);
    SayReadFailed(path.Text(), error, "its layouts were not brought over");
    return;
  }
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_USER), "Current", "CompletePreset");
  WFPreset* set = current ? TheWFPStore->FindChildOfType(current, "Viewport Layouts", "Viewport Layouts") : nullptr;
  ViewLayouts c;
  ViewLayouts::Attach(&c, set);
  // i is the place a layout should have in the set and k its place in the old file. Without a set
  // the loop does not run.
  for (int i = 0, k = 0; set && k < static_cast<int>(layouts.size()); ++k) {
    const LayoutEntry& e = layouts[k];
    const int at = ViewLayouts::FindLayout(&c, e.name.c_str());
    if (at >= 0) {
      ViewLayouts::SelectLayout(&c, e.name.c_str());
      // A layout of the same name that now has more panes than the old one is kept. With 5 panes
      // now and 4 in the file it stays; with 4 and 4 the old panes are written over it.
      if (ViewLayouts::PaneCount(&c) > static_cast<int>(e.panes.size())) {
        ++i;
        continue;
      }
    } else {
      const int added = ViewLayouts::AddLayout(&c, e.name.c_str());
      // Moves a new layout forward to the place it had in the old file: added at 7 while i is 2,
      // it goes to 2.
      if (added > i) set->MoveChild(added, i);
    }
    WriteLayoutPanes(&c, e);
    ++i;
  }
  std::fclose(f);
  TheWFPStore->Accept("Import Layouts");
}

// ---- preferences ----

void ConvertOldPreferences(ImportList* list, const char* path) {
  Scene db;
  // An unreadable file ends the conversion before the store or the summary flags are touched.
  if (!db.ReadFile(path)) return;
  // Without the flag, or with 0, the texts are in Windows code page 1252. They must be converted
  // before the steps below hand them to the store.
  if (db.GetSafeType(kRootUtf8) != DT_INT || db.GetInt(kRootUtf8) == 0) {
    db.mondoDepth++;
    db.ConvertStringsToUtf8(1252);
    db.mondoDepth--;
  }
  // Shorter roots lack the later entries, so the count guards the reads of those lists below.
  const int count = RootCount(&db);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  CopyValues(&db);
  CopyColours(&db);
  ListTexts(&db, PREF_MRU_FILES, [](const char* t, int, void*) { AddToMRUList("MRU Quillmere Files", "MRUQuillmereFiles", t, 87); },
            nullptr);
  if (count > PREF_MRU_EXPORTERS)
    ListTexts(&db, PREF_MRU_EXPORTERS, [](const char* t, int, void*) { AddToMRUList("MRU Exporters", "MRUExporters", t, 88); },
              nullptr);
  if (count > PREF_MRU_SCRIPTS)
    ListTexts(&db, PREF_MRU_SCRIPTS, [](const char* t, int, void*) { AddToMRUList("MRU Scripts", "MRUScripts", t, 318); },
              nullptr);
  if (count > PREF_FOLDERS)
    ListTexts(&db, PREF_FOLDERS, [](const char* t, int i, void*) { TheWFPrefs->SetListString(t, PREF_FOLDERS, i); },
              nullptr);
  // These two entries are not converted. The flags make ImportSummary name them as work to do by
  // hand.
  if (EntryNotEmpty(&db, kRootDefaultRooms)) list->defaultRooms = 1;
  if (EntryNotEmpty(&db, kRootMultiExport)) list->multiExport = 1;
  // True when the file ends before position 218. One bit is added and the others stay as they are.
  if (count <= 218) TheWFPrefs->SetInt(TheWFPrefs->GetInt(kPrefTrackerFlags) | 0x1000, kPrefTrackerFlags);
  if (count > 331)
    ListTexts(&db, 331, [](const char* t, int, void*) { VuCache::ReadOldViewString(&TheVuCache, t, 2); }, nullptr);
  // Moves 0, 1 and 2 to 3, 4 and 5, and leaves 3 and above alone, so a value already moved is not
  // moved again. It works on the present preference and so must follow CopyValues.
  if (TheWFPrefs->GetInt(kPrefExrUvMap) <= 2) TheWFPrefs->SetInt(TheWFPrefs->GetInt(kPrefExrUvMap) + 3, kPrefExrUvMap);
  TheWFPStore->Accept("Import older prefs");
  // Both calls come last so that they see the converted values, colours included.
  ApplyPreferences();
  UpdateGLColorTable();
}

// ---- the whole import ----

void ImportSummary(ImportList* list, Str* out) {
  // Reads the flags set by ConvertOldPreferences and so must run after it. The lines that follow
  // appear only for items actually found.
  out->Set("We've completed bringing in most old settings. Here are less common items you may need to update "
           "manually:\n \n");
  if (CountSharedItems(list, "Custom Meshes") > 0) out->Append("* Any all-user Custom Meshes\n");
  if (CountSharedItems(list, "Custom Splash") > 0) out->Append("* Any all-user Custom Splash Screens\n");
  if (list->multiExport) out->Append("* Multiple-exporter setup - now much enhanced!\n");
  if (list->defaultRooms) out->Append("* Default room setups\n");
  // Files from the user's old folder that no import step copies, so they are mentioned when
  // present.
  const struct {
    const char* file;
    const char* line;
  } kFiles[] = {{"safe14.ini", "* Custom safe areas (safe14.ini)\n"},
                {"camtool14.xml", "* Custom camera view toolbars (camtool14.xml)\n"},
                {"pertool14.xml", "* Custom perspective view toolbars (pertool14.xml)\n"},
                {"shotpreset.txt", "* Custom shot presets (shotpreset.txt)\n"}};
  for (const auto& f : kFiles)
    if (Exists(Join(list->oldFolder, f.file).Text())) out->Append(f.line);
}

// Does nothing when the store, the preferences or older settings are missing, or when the user
// does not answer Yes. A step that finds nothing to import does not stop the later ones.
void ImportOlderSettings(ImportList* list, const char* home) {
  // FindOlderSettings must stay in this test: it also fills in the folders used by everything
  // below.
  if (!TheWFPStore || !TheWFPrefs || !FindOlderSettings(list, home)) return;
  Str question;
  question.Printf("We found existing Quillmere settings at '%s'.\r\n \r\nImport them?",
                  ShownName(list->oldFolder.Text()).c_str());
  if (MessageBox(nullptr, question.Text(), "Quillmere :  Import older settings?", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  const Str oldPrefs = Join(list->oldFolder, "prefs14.dat");
  // If the file is refused, only the preferences are left out; files, scripts, sticky settings and
  // layouts still follow.
  if (TrustedOrSaid("older settings file", oldPrefs.Text(), "imported")) ConvertOldPreferences(list, oldPrefs.Text());
  for (const char* file : {"keybd14.ini", "winlayout14.xml", "prepsetprefs.prp", "flame_config.json", "parlune_my_rules.plu"})
    CopySettingsFile(list, file, 0);
  for (const char* folder : {"scripts", "Custom Meshes", "Custom Splash", "PhaseLibrary", "PrepSetLibrary"})
    CopySettingsFolder(list, folder);
  // Added before the scan so that a built-in record is found ahead of one read from a script with
  // the same key.
  AddBuiltInStickyRecords(list);
  // Scans the new folder, so this must come after the copying above. Scripts that were already
  // there are read too.
  ScanScriptsForDialogs(list, Join(list->newFolder, "scripts").Text());
  ConvertStickySettings(list);
  ConvertOldLayouts(list);
  // Comes after the last Accept, so that the steps accepted during the import are covered too.
  TheWFPStore->ClearHistory();
  Str error;
  TheWFPStore->SaveSource(WFSRC_USER, &error);
  Str summary;
  ImportSummary(list, &summary);
  MessageBox(nullptr, summary.Text(), "Quillmere : Upgrade Complete.", MB_OK | MB_ICONINFORMATION);
}
