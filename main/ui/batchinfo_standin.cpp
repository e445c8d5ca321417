/*
 * Ignores batch requests and answers FALSE to every dialog message.
 */
#include "ui/batchinfo_standin.h"

void BatchSubmit(QilI*, int) {}
void OpenBatchFolder(QilI*, int) {}
INT_PTR SceneInfoDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
