// The Script Tidy-Up dialog (template 238): the result of the installed-
// script check in two lists, descriptions of single files, and copies and
// deletions of groups of files. Start-up installs ShowScriptTidyUp as the
// check's dialog.
#pragma once

#include "core/base/win32.h"

class QilI;
struct ScriptVerification;

constexpr int kScriptTidyUpDialog = 238;

INT_PTR ScriptTidyUpDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs the dialog modally on the record; answers the id it ended with.
int ShowScriptTidyUp(QilI* scene, ScriptVerification* record);
