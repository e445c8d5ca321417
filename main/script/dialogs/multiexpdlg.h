// The modeless Multi-Export Configuration dialog (template 214): the
// scene's export stages, each stage's output template with its tags, the
// exporter's default template, copies between the scene and the user's
// presets, and its own preset-store Undo and Redo, which leave the scene's
// history alone. File > Multi-Export opens and closes it.
#pragma once

#include <cstdint>

#include "core/base/win32.h"

class QilI;

constexpr int kMultiExportDialog = 214;

// Opens the dialog, or closes it when it is open.
void OpenMultiExportDialog(QilI* scene);
INT_PTR MultiExportDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
void MultiExportDlgCommand(QilI* scene, HWND dialog, int id, int code, LPARAM lParam);
void FillExportStageList(HWND dialog, QilI* scene);
void RefreshMultiExportDialog(QilI* scene, HWND dialog);

// What outlives the dialog: its window (null when closed), the uid of the
// current stage (0 none) and the remembered caret of the file template.
struct MultiExportState {
  HWND dialog = nullptr;
  int64_t currentStage = 0;
  int caretStart = 0, caretEnd = 0;
};
extern MultiExportState TheMultiExport;
