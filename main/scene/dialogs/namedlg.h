// The one-line text entry dialogs: a name (dialog 154, edit 1354), a preset's
// name (dialog 157, titled by its template, edit 1354 keeping at most 1023
// characters) and a description (dialog 266, edit 2175). Run with
// DialogBoxParam; each answers IDOK (1) with the caller's text replaced by
// the edit control's, or IDCANCEL (2) with the text untouched.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

constexpr int kNameDialog = 154, kNameEdit = 1354;
constexpr int kPresetNameDialog = 157, kPresetNameMaxChars = 1023;
constexpr int kDescriptionDialog = 266, kDescriptionEdit = 2175;

// The name dialog's parameter: its window title and the caller's text, which
// holds the initial text and receives the result.
struct NameDlgParams {
  const char* title;
  Str* text;
};

// lParam of WM_INITDIALOG: a NameDlgParams*. The dialog opens centred over
// the main window with the whole text selected.
INT_PTR NameEntryDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// As NameEntryDlgProc for dialog 157; the parameter's title is not used.
INT_PTR PresetNameDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// lParam of WM_INITDIALOG: the caller's Str* itself.
INT_PTR DescriptionDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

// Runs the name dialog titled `title` over `owner`; true when it ended with
// OK and `text` holds the new name.
bool RunNameDialog(HWND owner, const char* title, Str* text);
// Runs the "Set Preset Name" dialog over `owner`; true when it ended with OK
// and `text` holds the new name.
bool RunPresetNameDialog(HWND owner, Str* text);
