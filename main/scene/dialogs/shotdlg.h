// The shot settings dialog (full form, template 103) and the edit-shot
// step around it. Every control change is written into the scene at once
// as its own undoable change; the caller brackets the dialog with
// Scene::DlgStart and DlgAccept or DlgCancel, so OK folds the changes into
// one step and Cancel rolls them all back.
#pragma once

#include "core/base/win32.h"
#include "scene/shots/shotopen.h"

constexpr int kShotSettingsDialog = 103, kSimpleShotDialog = 240;
enum : int {
  kShotPrep = 1101, kShotStart = 1102, kShotEnd = 1103, kShotStereo = 1104,
  kShotFilm = 1108, kShotNearFilm = 1109, kShotPal = 1110, kShotNtsc = 1111, kShotRate = 1112,
  kShotInterlaceFirst = 1115,  // 1115-1119: No, Starting Even, Starting Odd, Yes, But
  kShotProcessFirst = 1121,    // 1121-1124
  kShotStoreFirst = 1126,      // 1126-1129
  kShotKeepAlpha = 1130,
  kShotAspect43 = 1131, kShotAspect169 = 1132, kShotAspect235 = 1133, kShotSquarePix = 1134,
  kShotAspect = 1135, kShotPixel2 = 1137,
  kShotResampling = 1139, kShotVrMode = 1141, kShotDetails = 1143,
  kShotRolling = 1144, kShotMatchFrames = 1145, kShotSetupList = 1146,
  kShotPixelAspect = 1147, kShotSensorWidth = 1148, kShotSensorHeight = 1149, kShotSqueeze = 1150,
  kShotSensorAspect = 1151, kShotTimeShift = 1152, kShotRangeAdjust = 1153, kShotReadout = 1154,
  kShotMore = 1161, kShotRateList = 1162, kShotDepthList = 1163, kShotUnits = 1165,
  kShotAlpha = 1166, kShotFstops = 1167,
};

// Both forms; the record's full flag tells which. Ends with 1 OK, 0
// Cancel, 2 "More..." (from the simplified form to the full one).
INT_PTR ShotSettingsDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// Adds the supervised-tracking resampling choices ("No resampling",
// "Linear x 4" ... "Mitchell2 x 8") to a drop-down list of the dialog.
void FillResamplingList(HWND dlg, int control);
// The simplified form's lists: the rates of preference 441 (the shot's own
// marked "*" when it is not among them) and the depths ("*" on the file's).
void FillRateList(ShotSettings* r, HWND dlg);
void FillDepthList(ShotSettings* r, HWND dlg);
void RefreshShotSettings(ShotSettings* r, HWND dlg);
// The details text; with a null dialog it only computes.
void UpdateShotDetails(ShotSettings* r, HWND dlg, Str* out = nullptr);
void OnInterlaceChanged(ShotSettings* r, HWND dlg, int mode);
// The tooltip tables of both forms, "simpleshot" and "fullshot", and the
// lens workflow's "changeimages", in the program's named tables (start-up).
void RegisterShotTooltipTables();

// A build with image-format presets of its own puts them in the setup list
// in place of the shot setups (set before the first dialog opens): opened
// once as the dialog opens, the list filled, its selection refreshed from
// the shot, and a chosen item carried out.
struct ShotPresetListHooks {
  void (*open)(HWND dlg) = nullptr;
  void (*fill)(HWND list) = nullptr;
  void (*select)(QilI* scene, int shot, HWND list) = nullptr;
  void (*chosen)(QilI* scene, int shot, HWND list, HWND dlg) = nullptr;
};
extern ShotPresetListHooks TheShotPresetList;

// Edit Shot: probes the shot's images, brings the stored length in line,
// runs the settings dialog and answers whether the user confirmed.
bool EditShot(QilI* scene, int shot, HWND owner, int changeImages, int forceFull);
// A default 1920 x 1080 16:9 output (preference 483, no stabiliser output
// of its own) is fitted to the shot's images, as one change.
void UpdateDefaultResampling(QilI* scene, int shot);
