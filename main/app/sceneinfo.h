// The "Scene Information" dialog of File > File Info, with the report of
// every file the scene refers to, and the terms prompt of a first start.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;

enum : int {
  IDD_SINFO = 183,
  IDC_SINFO_FILE = 1796,
  IDC_SINFO_CREATED = 1797,
  IDC_SINFO_MODIFIED = 1798,
  IDC_SINFO_DESCRIPTION = 1799,
  IDC_SINFO_FILES = 1800,
};

// One line per file, each ending in "\r\n": shot images and outputs, roto
// imagery, the last export, meshes and their files, vertex weight maps and
// point-cache outputs, each tagged by category.
void BuildFileReport(QilI* scene, Str* out);
// The file name of a shot's reader frame 0 (empty without a reader or
// frames) and its disk-cache file (empty unless the reader keeps one).
// Tests replace them; null restores the shot images' answers.
struct FileReportSources {
  void (*frameZeroName)(QilI* scene, int shot, Str* out) = nullptr;
  void (*diskCachePath)(QilI* scene, int shot, Str* out) = nullptr;
  void (*alphaFrameName)(QilI* scene, int shot, Str* out) = nullptr;
};
void InstallFileReportSources(const FileReportSources& sources);

// Run by DialogBoxParam with the scene interface; ends with 1 (OK) or 2.
INT_PTR SceneInfoDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Shown once per build: the license document is opened and the user asked
// to agree. 1 agreed (now or before, or nobody can be asked: no display);
// 0 declined, and start-up then ends the program with status 0.
int AskTermsAgreement();
