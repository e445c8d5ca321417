// Moving window and dialog-control texts into and out of Str. Every call
// goes through SendMessage, so they may be used from any thread.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

void GetDlgItemStr(HWND dlg, int id, Str* out);
void SetDlgItemStr(HWND dlg, int id, const Str* text);
void GetClassNameStr(HWND hwnd, Str* out);
void GetListItemStr(HWND dlg, int id, int index, Str* out);
void GetComboItemStr(HWND dlg, int id, int index, Str* out);
