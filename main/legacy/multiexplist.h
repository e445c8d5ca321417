// The older build's multi-export list: the exporters File > Export >
// Export Multiple runs one after the other, kept with the scene (scene
// field 77, one text per entry: the exporter's name, optionally "; " and
// an addition to its output file name), edited in the modal dialog
// "Multiple Export Preference Configuration" and exchanged with the user's
// default list. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/base/win32.h"

class QilI;

constexpr int kMultiExportListDialog = 214;
enum : int {
  kMultiExportEntries = 2122,
  kMultiExportPicker = 2123,
  kMultiExportReset = 2125,
  kMultiExportSaveDefault = 2126,
};
// The Lister's note for its Delete and Backspace keys.
constexpr int kListDeleteNote = 30;

// An entry's exporter name (the text before its first ";") and its addition
// (the rest, less the blank the list writes after the ";").
void SplitExportEntry(const std::string& entry, std::string* name, std::string* addition);
std::vector<std::string> SceneExportList(QilI* scene);
// The user's default list, kept in the user's presets.
std::vector<std::string> DefaultExportList();
void SetDefaultExportList(const std::vector<std::string>& entries);

void RefillMultiExportList(HWND dialog, QilI* scene);
// lParam of WM_INITDIALOG: the scene.
INT_PTR MultiExportListProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Configure Multi-export: the dialog, modally.
void ConfigureMultiExportList(QilI* scene, HWND owner);
