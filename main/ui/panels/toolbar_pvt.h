// Shared by the bars' dialog procedures.
#pragma once

#include "core/base/win32.h"

class QilI;
struct ToolTipTable;

constexpr int kUIBackgroundColour = 88, kUITextColour = 89;

// The scene interface a bar was created with; null after WM_DESTROY.
QilI* BarScene(HWND dlg);
// The scene interface's handle slot of a bar template.
HWND* BarSlot(QilI* scene, int templateId);
// The handling every bar shares: the start of WM_INITDIALOG (false, the bar
// goes on), WM_DESTROY, WM_ERASEBKGND and the control colours (true with
// *result).
bool BarCommonMessage(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam, int templateId, INT_PTR* result);
// A bar's WM_COMMAND between its activity notes, with the command context
// noted for the key map.
void BarCommand(HWND dlg, WPARAM wParam, LPARAM lParam, void (*handle)(QilI* scene, HWND dlg, int id, int code));
// The tooltips of a table's rows on the bar's buttons, translated, with
// the key of each row's command (commandOf maps a control id to it)
// appended; a row without a text gets a callback tooltip.
void SetTableTips(HWND dlg, const ToolTipTable& table, int (*commandOf)(int id));
