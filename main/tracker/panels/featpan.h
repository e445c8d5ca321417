// The feature panel (dialog 134), the control panel of automatic tracking:
// blips for one frame, the play range or the whole shot, linking, peeling
// (all objects, or clicked trails in peel mode), skip frames, the motion
// configuration and the neural network of the blip search, golden and
// leaden trackers, and the blip display preferences. Its companion is the
// Advanced Feature Control window (advfeat.h). Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;
struct GuiRow;

constexpr int kFeaturePanelDialog = 134;
constexpr int kFeaturePanelIndex = 7;  // the carrier's "Features"

// Control ids shared with the Advanced Feature Control window.
constexpr int IDC_FEAT_CONFIG = 1325, IDC_FEAT_NEURALNET = 2333, IDC_FEAT_AREA = 2109;
constexpr int IDC_FEAT_CLEARBLIPS = 1229, IDC_FEAT_BLIPFRAME = 1224, IDC_FEAT_BLIPRANGE = 1225;
constexpr int IDC_FEAT_BLIPALL = 1226, IDC_FEAT_CLEARSKIP = 1409, IDC_FEAT_SKIPFRAME = 1408;
constexpr int IDC_FEAT_ADVANCED = 1238, IDC_FEAT_LINK = 1227, IDC_FEAT_PEEL = 1234;
constexpr int IDC_FEAT_PEELALL = 1236, IDC_FEAT_GOLDEN = 1242, IDC_FEAT_LEADEN = 1240;

// The windows the feature tools keep while they are open, and the spinner
// being dragged (0 none).
struct FeatureWindows {
  HWND panel = nullptr;
  HWND panelTips = nullptr;
  HWND advanced = nullptr;
  HWND advancedTips = nullptr;
  int spinner = 0;
};
FeatureWindows& TheFeatureWindows();
// The open panel's Peel toggle; null when closed.
struct Butt;
Butt* FeaturePeelButton();

INT_PTR FeaturePanelProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
void RefreshFeaturePanel(QilI* scene, HWND panel);
// The drop-down 2333 of `window` applied to the current shot, as one undo
// step "Set Neural Net Model"; switches the open Advanced window's rows.
void SetNeuralNetModel(QilI* scene, HWND window);
// Spinner notifications the window's parameter area did not take.
void FeatureSpinnerNotify(QilI* scene, HWND window, WPARAM notification);
// The motion configurations' names, in table order (MotionConfigs).
void FillMotionConfigList(HWND list);
// "(no neural net)" and the blip-finding models' display names.
void FillNeuralNetList(HWND list);
// Refreshes the panel's display-preference rows when it is open.
void RefreshBlipDisplayRows();

// The row tables (registered by name at start).
extern const GuiRow kBlipRefRows[5];
extern const GuiRow kAdvFeatureRows[16];
extern const GuiRow kNeuralNetRows[5];

// Installs the panel's procedure in the carrier.
void InstallFeaturePanel();
