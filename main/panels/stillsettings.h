// The settings dialogs of the still-image writers: the JPEG quality and the
// OpenEXR compression with its DWA level.
#pragma once

#include "core/base/win32.h"

constexpr int kJPEGQualityDialog = 173;
constexpr int kJPEGQualitySpinner = 1573;
constexpr int kEXRSettingsDialog = 174;
constexpr int kEXRCompressionList = 2361, kEXRLevelSpinner = 2362;

// 1 OK (*quality is the spinner's value rounded), 2 Cancel, 0 closed.
int JPEGQualityDialog(HWND owner, int* quality);
// 1 OK (the chosen compression and level stored), 2 Cancel, 0 closed.
int EXROutputDialog(HWND owner, int* compression, double* level);
