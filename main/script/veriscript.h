// The check of the installed scripts against the distribution's list
// ("scriptlist.txt" in the system script folder): copies of official
// scripts at other places, in the system or the user's folder, are
// misplaced, and the catalogue scan ignores them.
#pragma once

#include <string>
#include <vector>

#include "core/str.h"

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

  // Full paths of the files of a class: system -1, 0 (every misplaced) or
  // 1 (all judged); user -2, -1, 0 or 1 likewise.
  void CollectSystemFiles(int cls, std::vector<std::string>* out) const;
  void CollectUserFiles(int cls, std::vector<std::string>* out) const;
};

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
// The Tidy-Up dialog; until it is built it answers "Proceed As-Is".
extern int (*ScriptTidyUpDialog)(QilI* scene, ScriptVerification* record);
