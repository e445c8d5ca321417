/*
 * Runs the open, save and multi-select dialogs through one platform request, and rewrites names
 * with a small template matcher. A single-file call picks a start folder, lets Prepare derive the
 * filter entry and default extension, hands Run a private buffer and changes the caller's path
 * only after success. FolderForKind passes preference folders through a replaceable hook.
 * MatchTemplateWithVars first binds variables from the name, then expands the output pattern.
 */
#include "ui/filedlg.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/userfolderenv.h"
#include "image/ifl.h"
#include "prefs/wfprefs.h"

#ifndef OFN_OVERWRITEPROMPT
#define OFN_OVERWRITEPROMPT 0x00000002
#endif
#ifndef OFN_FILEMUSTEXIST
#define OFN_FILEMUSTEXIST 0x00001000
#endif
#ifndef OFN_EXPLORER
#define OFN_EXPLORER 0x00080000
#endif

namespace {

// The literal's own closing zero, after the written one, is the empty text that ends the filter
// list.
const char kAnyFile[] = "Any File\0*.*\0";
constexpr int kMultiBufferBytes = 65000;
constexpr int kFolderListKind = 2;  // the image-list folder of the folder preferences
constexpr int kMinPathRoom = 4096;
const char kDefaultSeparators[] = ".,:;/\\()-_[]{}|<>";

int MakeFolder(Str* folder) { return MakeDirs(*folder); }

// The file name's offset: after the last "/" or "\".
int NameOffset(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* back = std::strrchr(path, '\\');
  const char* last = slash > back ? slash : back;
  return last ? static_cast<int>(last - path + 1) : 0;
}

// The proposed name's extension with its dot: the last "." after the last
// separator, a leading drive letter and colon ignored; "" when none.
const char* NameExtension(const char* path) {
  if (path[0] && path[1] == ':') path += 2;
  // Searching from the file name on keeps a folder's dot out: "a.b/c" has no extension.
  const char* dot = std::strrchr(path + NameOffset(path), '.');
  return dot ? dot : "";
}

// Prepare stores pointers into folder and defExt in ofn, so a Request must stay in place, its
// strings unchanged, until the dialog returns.
struct Request {
  OPENFILENAME ofn;
  Str folder, defExt;
};

// Fills the platform request; the strings live in `req`.
void Prepare(Request* req, int save, char* buffer, int size, const char* filter, const char* title,
             HWND owner, const char* proposed) {
  std::memset(&req->ofn, 0, sizeof req->ofn);
  if (!filter) filter = kAnyFile;
  FilterDefaultExtension(filter, &req->defExt);
  int index = 1;
  // Runs after FilterDefaultExtension, so a matching entry's extension replaces that of the first
  // pattern.
  if (save) index = SaveFilterIndex(filter, proposed, &req->defExt);
  OPENFILENAME& o = req->ofn;
  o.lStructSize = sizeof o;
  o.hwndOwner = owner;
  o.lpstrFilter = filter;
  o.nFilterIndex = static_cast<DWORD>(index);
  o.lpstrFile = buffer;
  o.nMaxFile = static_cast<DWORD>(size);
  o.lpstrInitialDir = req->folder.IsEmpty() ? nullptr : req->folder.Text();
  o.lpstrTitle = title;
  o.lpstrDefExt = req->defExt.IsEmpty() ? nullptr : req->defExt.Text();
  o.Flags = save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST;
}

BOOL Run(int save, OPENFILENAME* ofn) { return save ? GetSaveFileName(ofn) : GetOpenFileName(ofn); }

// The test for zero is needed because strchr also finds the terminator of seps.
bool IsSeparator(char c, const char* seps) { return c && std::strchr(seps, c) != nullptr; }

// A variable at t: "$", an upper-case letter, then the end or a separator.
bool IsVariable(const char* t, const char* seps) {
  // So "$Ab" is literal text, and so is the "$A" of "$A$B" unless "$" is a separator.
  return t[0] == '$' && t[1] >= 'A' && t[1] <= 'Z' && (t[2] == 0 || IsSeparator(t[2], seps));
}

// Walks template and name together: a variable takes the name up to the next separator, other
// characters must be equal, case included. With the default separators, "shot_012.tga" against
// "$A_$B.$C" binds A to "shot", B to "012" and C to "tga". Bindings made before a mismatch stay in
// the arrays, so the caller uses them only on success.
bool MatchName(const char* name, const char* templ, const char* seps, Str* bound, bool* isBound) {
  if (!*name) return !*templ;
  const char* t = templ;
  const char* n = name;
  while (*t) {
    if (IsVariable(t, seps)) {
      int v = t[1] - 'A';
      // A variable may occur once in a template; "$A_$A" matches no name.
      if (isBound[v]) return false;
      const char* end = n;
      while (*end && !IsSeparator(*end, seps)) ++end;
      bound[v].SetMidC(n, 0, static_cast<int>(end - n));
      isBound[v] = true;
      t += 2;
      if (!*end) return *t == 0;  // the name is used up
      if (*t) ++t;                // both separators pass uncompared
      n = end + 1;
      continue;
    }
    if (*t != *n) return false;
    ++t;
    ++n;
  }
  return *n == 0;
}

bool SaveIflDialog(Str* path, HWND owner) {
  return RunFileDialogStr(1, path, 260, "IFL File\0*.ifl\0", "Select IFL to create", owner,
                          kFolderListKind) != nullptr;
}

}  // namespace

ResolveFolderFn ResolveFolderPathHook = MakeFolder;

void FilterDefaultExtension(const char* filter, Str* ext) {
  ext->Empty();
  if (!filter) return;
  const char* p = filter + std::strlen(filter) + 1;  // the first pattern
  if (*p == '*') ++p;
  if (*p == '.') ++p;
  size_t n = std::strcspn(p, "*;");
  ext->SetMidC(p, 0, static_cast<int>(n));
}

int SaveFilterIndex(const char* filter, const char* proposed, Str* defaultExt) {
  if (!filter || !proposed) return 1;
  const char* ext = NameExtension(proposed);
  if (!*ext) return 1;
  int index = 1;
  // Each step covers a description and its pattern, up to an empty description. The whole pattern
  // after "*" is compared, so "*.tga" matches ".tga" but "*.tga;*.tpic" does not.
  for (const char* p = filter; *p; ++index) {
    const char* pattern = p + std::strlen(p) + 1;
    if (pattern[0] == '*' && AsciiCaseCompare(pattern + 1, ext) == 0) {
      *defaultExt = ext + 1;
      return index;
    }
    p = pattern + std::strlen(pattern) + 1;
  }
  return 1;
}

void FolderForKind(int folderKind, Str* folder) {
  folder->Empty();
  // Tested before the preferences, where 100 would be read as a list entry.
  if (folderKind == kScriptsFolderKind) {
    Str user(UserFolder ? UserFolder : "");
    if (user.EndsWith("/")) user.SetAt(user.Len() - 1, 0);
    folder->MakePath(nullptr, user, "scripts", nullptr);
    struct stat st;
    if (stat(folder->Text(), &st) != 0) MakeFolder(folder->Text());
    return;
  }
  if (folderKind < 0 || !TheWFPrefs) return;
  TheWFPrefs->GetListString(folder, PREF_FOLDERS, folderKind);
  // The hook gets the string itself, so it can rewrite the start folder in place.
  if (!folder->IsEmpty() && ResolveFolderPathHook) ResolveFolderPathHook(folder);
}

// The path must hold zero-terminated text on entry, since it is read as the proposed name.
const char* RunFileDialog(int save, char* path, int size, const char* filter, const char* title,
                          HWND owner, int folderKind) {
  if (!path || size <= 0) return nullptr;
  Str proposed(path);
  if (proposed.EndsWith("\\")) proposed.SetAt(proposed.Len() - 1, 0);
  int room = size > kMinPathRoom ? size : kMinPathRoom;
  std::vector<char> buffer(static_cast<size_t>(room), 0);
  // At most room - 1 bytes go into the zero-filled buffer, so the text stays terminated.
  std::memcpy(buffer.data(), proposed.Text(),
              static_cast<size_t>(proposed.Len() < room ? proposed.Len() : room - 1));
  Request req;
  FolderForKind(folderKind, &req.folder);
  Prepare(&req, save, buffer.data(), room, filter, title, owner, proposed);
  if (!Run(save, &req.ofn)) return nullptr;
  size_t n = std::strlen(buffer.data());
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(path, buffer.data(), n);
  path[n] = 0;
  return path + NameOffset(path);
}

const char* RunFileDialogStr(int save, Str* path, int size, const char* filter, const char* title,
                             HWND owner, int folderKind) {
  Str folder, name, ext;
  path->SplitPath(nullptr, &folder, &name, &ext);
  // A path holding just a folder sets the start folder and proposes no name.
  bool hasName = !name.IsEmpty() || !ext.IsEmpty();
  Request req;
  if (!folder.IsEmpty())
    req.folder = folder;
  else
    FolderForKind(folderKind, &req.folder);
  Str proposed(hasName ? path->Text() : "");
  int room = size > kMinPathRoom ? size : kMinPathRoom;
  if (room <= proposed.Len()) room = proposed.Len() + 1;
  std::vector<char> buffer(static_cast<size_t>(room), 0);
  std::memcpy(buffer.data(), proposed.Text(), static_cast<size_t>(proposed.Len()));
  Prepare(&req, save, buffer.data(), room, filter, title, owner, proposed);
  if (!Run(save, &req.ofn)) return nullptr;
  *path = buffer.data();
  return path->Text() + NameOffset(path->Text());
}

int RunMultiFileDialog(Tab<Str*>* list, const char* filter, const char* title, HWND owner,
                       int folderKind) {
  std::vector<char> buffer(kMultiBufferBytes, 0);
  Request req;
  FolderForKind(folderKind, &req.folder);
  Prepare(&req, 0, buffer.data(), kMultiBufferBytes, filter, title, owner, "");
  req.ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT;
  if (!GetOpenFileName(&req.ofn)) return -1;
  // Reached only after a choice, so a cancelled dialog keeps the old entries. The strings are
  // deleted before Clear drops the pointers to them.
  for (Str* s : *list) delete s;
  list->Clear();
  for (const char* p = buffer.data(); *p && p < buffer.data() + kMultiBufferBytes;
       p += std::strlen(p) + 1)
    list->Add(new Str(p));
  return list->Count();
}

int MatchTemplateWithVars(const char* name, const char* templ, Str* output,
                          const char* separators) {
  const char* seps = separators && *separators ? separators : kDefaultSeparators;
  // Comes before the check of name and templ, so an output without "$" succeeds even when those
  // are null.
  if (!output || output->Find('$') < 0) return 1;
  if (!name || !templ) return 0;
  Str bound[26];
  bool isBound[26] = {};
  if (!MatchName(name, templ, seps, bound, isBound)) return 0;
  Str built;
  // The result grows apart from *output, so an unbound variable can still fail with it unchanged.
  // With A bound to "shot" and B to "012", "$B-$A" gives "012-shot".
  for (const char* o = output->Text(); *o;) {
    if (IsVariable(o, seps)) {
      int v = o[1] - 'A';
      if (!isBound[v]) return 0;
      built.AppendStr(bound[v]);
      o += 2;
      continue;
    }
    built.AppendChar(*o++);
  }
  *output = built;
  return 1;
}

void InstallFileDialogHooks() { IFLSaveDialog = SaveIflDialog; }
