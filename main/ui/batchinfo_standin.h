// Stand-ins for batch submission, the batch folders and the Scene
// Information dialog until they are built. Each is the least the File menu
// needs: nothing is submitted, no folder opens, the dialog has no page.
#pragma once

#include "platform/win32.h"

class QilI;

// Mode 0 track and solve, 1 render, 2 track, 3 solve.
void BatchSubmit(QilI* scene, int mode);
// 0 the batch input queue, 1 the output queue, 2 the exports folder.
void OpenBatchFolder(QilI* scene, int which);
// The procedure of dialog 183 ("Scene Information").
INT_PTR SceneInfoDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
