// The lidar import: a ".xyz" or ".pts" point file read into a mesh of
// vertices without faces through the "Lidar Reader Settings" dialog, which
// sets the point budget, the file's axes, its colour range and re-centring,
// and shows the progress of the reading thread it starts.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int IDD_LIDAR = 221;
constexpr int IDC_LIDAR_FILE = 1333;
constexpr int IDC_LIDAR_ESTIMATE = 2190;
constexpr int IDC_LIDAR_BUDGET = 2191;
constexpr int IDC_LIDAR_RECENTER = 2172;
constexpr int IDC_LIDAR_AXES = 1121;
constexpr int IDC_LIDAR_COLORS = 2173;
constexpr int IDC_LIDAR_PROGRESS = 1338;
constexpr int IDC_LIDAR_PROGRESS_TEXT = 1341;

// Reads the file into *mesh when it holds a row >= 0, else into a new mesh
// (already made and selected when a later step fails), whose row is written
// back through mesh (may be null). 1 when points were imported; 0 when the
// file cannot be read, the dialog was cancelled or closed before the end,
// or a read failed. Writes belong to the caller's open hold; the scene
// changes only on the main thread after the dialog.
int ReadLidar(QilI* scene, const char* path, int* mesh);

// Dialog 221; its parameter is the import's LidarReadState.
INT_PTR LidarDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The choices remembered for the process: -1 takes the preference.
struct LidarChoices {
  int axisMode = -1;
  int colorMode = 1;
  int recenter = -1;
};
LidarChoices& RememberedLidarChoices();
