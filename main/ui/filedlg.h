// The file dialogs of the whole program go through these: they choose the
// start folder (the given path's, a per-kind folder preference, or the
// user's scripts folder), derive the default extension from the filter and,
// when saving, preselect the filter entry that matches the proposed name.
// Also the template matcher behind the script function
// "MatchTemplateWithVars". Main thread only.
//
// Filters are Win32 filter lists: description / pattern pairs of
// zero-terminated texts ended by an empty text; a pattern may hold several
// masks separated by ";". Null means "Any File" with "*.*".
//
// Folder kinds: 100 the user's scripts folder (made when missing); 0 and up
// entry `kind` of the folder-preference list, made when missing; other
// negative kinds no start folder.
#pragma once

#include "core/base/str.h"
#include "core/base/tab.h"
#include "platform/commdlg.h"

constexpr int kScriptsFolderKind = 100;

// Fills the caller's buffer with the chosen path (cut to size - 1) and
// answers the file-name part inside it, or null when cancelled (the buffer
// then unchanged).
const char* RunFileDialog(int save, char* path, int size, const char* filter, const char* title,
                          HWND owner, int folderKind);
// The same with a string; the chosen path is assigned to it. `size` is the
// least room offered to the dialog (paths longer than it still fit).
const char* RunFileDialogStr(int save, Str* path, int size, const char* filter, const char* title,
                             HWND owner, int folderKind);
// Empties the list and appends a new string per chosen file (the caller
// owns them); the count, or -1 when cancelled.
int RunMultiFileDialog(Tab<Str*>* list, const char* filter, const char* title, HWND owner,
                       int folderKind);

// Takes `name` apart with the $A .. $Z variables of `templ` and builds
// *output from its pattern; 1 on success (or when the pattern holds no "$"),
// 0 with *output unchanged. Separators: the given text, or
// ".,:;/\()-_[]{}|<>" when null or empty.
int MatchTemplateWithVars(const char* name, const char* templ, Str* output, const char* separators);

// ---- the parts that need no display (tests) ----

// The default extension from the filter's first pattern ("*.tga;*.tpic"
// gives "tga", "*.*" nothing).
void FilterDefaultExtension(const char* filter, Str* ext);
// The 1-based filter entry to preselect when saving `proposed`, and the
// default extension it implies (unchanged when no entry matches).
int SaveFilterIndex(const char* filter, const char* proposed, Str* defaultExt);
// The start folder of a folder kind ("" for none); makes it when missing.
void FolderForKind(int folderKind, Str* folder);

// Lets the image-list reader ask for a new list place through the save
// dialog; called once at start-up.
void InstallFileDialogHooks();

// Expands a folder preference's path tokens and makes the folder; the
// script tools install theirs, the default only makes the folder.
typedef int (*ResolveFolderFn)(Str* folder);
extern ResolveFolderFn ResolveFolderPathHook;
