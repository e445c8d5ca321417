// The check of the installed scripts against the distribution's list
// ("scriptlist.txt" in the system script folder): copies of official
// scripts at other places, in the system or the user's folder, are
// misplaced, and the catalogue scan ignores them.
#pragma once

#include <string>
#include <vector>

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;

struct ScriptVerification {
  Str systemFolder;
  Str userFolder;
  std::vector<std::string> listed;  // by last component, each once
  std::vector<int> present;         // per listed entry: in the system folder
  std::vector<std::string> systemFiles;
  std::vector<int> systemClasses;   // -1 not listed; k misplaced copy of entry k
  std::vector<std::string> userFiles;
  std::vector<int> userClasses;     // -1 novel; -2 overrides its entry; k misplaced
  std::vector<std::string> suppressed;  // full paths, sorted
  int tidy = 0;
  // The Tidy-Up dialog while it runs, and the relative path behind each
  // line of its two lists.
  HWND dialog = nullptr;
  QilI* scene = nullptr;  // the scene the check was last run for
  std::vector<std::string> systemLines, userLines;

  // Full paths of the files of a class: system -1, 0 (every misplaced) or
  // 1 (all judged); user -2, -1, 0 or 1 likewise.
  void CollectSystemFiles(int cls, std::vector<std::string>* out) const;
  void CollectUserFiles(int cls, std::vector<std::string>* out) const;

  // Refills both lists of the Tidy-Up dialog (novel files only when its
  // box is ticked).
  void FillLists(HWND dialog);
  // Asks, deletes the files and verifies again. `needBox`: refused unless
  // the dialog's box is ticked. `format` takes the single name when one is
  // given, else the count. Only files inside one of the two script folders
  // are deleted; any other path stays and counts as not deleted. Answers
  // the number deleted.
  int DeleteFiles(int needBox, const char* format, std::vector<std::string> paths, const char* single);
  // Shows what the file is and how it compares with the official one.
  void DescribeFile(int user, int index, const char* relative);
};

// The kind and title of a script-folder file, as the Tidy-Up dialog tells
// them.
void DescribeScriptFileKind(const char* path, Str* kind, Str* title);
// Whether a relative path from the lists stays inside its folder: no empty,
// "." or ".." part and no leading "/".
bool IsInsideRelativePath(const char* relative);

extern ScriptVerification TheScriptVerification;

// Rebuilds every list of the record and the catalogue's suppressed paths.
void VerifyInstalledScripts(QilI* scene, ScriptVerification* record);
// Every file below `folder` as relative paths ("/" between levels) after
// `prefix`; names beginning with "." are skipped. A folder already on the
// walk (a link back up) or deeper than 32 is not entered.
void ListFolderFiles(const char* folder, const char* prefix, std::vector<std::string>* out);
// 1 when the full path is suppressed.
int IsScriptIgnored(const char* path);
// Verifies; with `tidy` 0 and nothing suppressed answers 0 at once,
// otherwise shows the Tidy-Up dialog and answers the suppressed count.
int RunScriptTidyUp(QilI* scene, int tidy);
// The Tidy-Up dialog, which start-up installs (it lies above the scripts);
// without it the check proceeds as is.
extern int (*ScriptTidyUpDialog)(QilI* scene, ScriptVerification* record);
