// The program's own message box: dialog 176 in the program's colours, with
// the affirmative button on the right and a position remembered between
// uses. Run with
//   MyMessageParams p{"Quillmere", text, MB_YESNOCANCEL | MB_ICONQUESTION};
//   DialogBoxParam(AppInstance, 176, owner, MsgBoxDlgProc, (LPARAM)&p);
// which answers the button's id: IDOK, IDCANCEL, IDYES or IDNO.
#pragma once

#include "core/base/win32.h"

struct MyMessageParams {
  const char* caption;
  const char* text;
  // The MB_ button code in the low 4 bits (MB_OK, MB_OKCANCEL, MB_YESNOCANCEL
  // or MB_YESNO; any other code is a programming error) and the icon bits as
  // MessageBox has them (MB_ICONHAND and MB_ICONEXCLAMATION sound the alert).
  int type;
};

constexpr int kMyMessageDialog = 176;

INT_PTR MsgBoxDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

// The remembered position (screen left and top), 0 and 0 until a box was
// shown; for tests, which also reset it.
void GetMyMessagePosition(int* left, int* top);
void SetMyMessagePosition(int left, int top);
