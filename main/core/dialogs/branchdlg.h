// The branch chooser dialog (template 237): the lines stored at a branch
// point to pick one from, rename (through the name editor) or delete.
#pragma once

#include "core/base/str.h"
#include "scene/undohistory.h"
#include "core/base/win32.h"

// The chooser start-up puts in SetBranchChooser: runs the dialog over the
// dialog owner and fills the choice.
void ShowBranchDialog(BranchChoice* choice);

// Lets the user edit a line's name in the chooser: shows `title` over
// `owner` with the text, and answers true when the user accepted a new text
// into it. The start-up code puts the name dialog here; while none is set a
// line cannot be renamed. Returns the previous one.
typedef bool (*BranchNameEditor)(HWND owner, const char* title, Str* text);
BranchNameEditor SetBranchNameEditor(BranchNameEditor editor);

// The chooser dialog and its list filler.
INT_PTR BranchDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
void FillBranchList(HWND list, BranchPoint* point);
