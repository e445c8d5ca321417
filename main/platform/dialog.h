// Dialogs and message boxes.
#pragma once

#include "platform/win32.h"

// Runs dialog template `templateId` modally; the answer is what the dialog
// procedure passed to EndDialog, -1 when the dialog could not be shown.
INT_PTR DialogBoxParam(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc,
                       LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
void SetDialogBaseUnits(int x, int y);

// The answer a message box of this type gives without a person: its default
// button (MB_DEFBUTTONn) among the buttons of its type.
int DefaultMessageBoxAnswer(UINT type);
