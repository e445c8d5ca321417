// The scene settings dialog: what belongs to one scene rather than to the
// user (axis convention, mesh de-duplication, export units, the perspective
// view's colours and sizes), the perspective stereo mode preference, and
// copying the sizes between the scene and the preferences. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int kSceneSettingsDialog = 125;
constexpr int kSceneSettingsCommand = 40053;  // Edit > Edit Scene Settings

enum : int {
  kSceneAxisList = 1121,
  kSceneDeDupeList = 2244,
  kSceneUnitsList = 2542,
  kSceneAmbientSwatch = 2189,
  kSceneShadowSwatch = 2258,
  kSceneNearClip = 1628,
  kSceneFarClip = 1630,
  kSceneOrbit = 1632,
  kSceneTrackerSize = 1634,
  kSceneCameraSize = 1636,
  kSceneObjectSize = 1638,
  kSceneKeyMarkSize = 1640,
  kSceneLightSize = 1642,
  kSceneBigVertexSize = 1644,
  kSceneSmallVertexSize = 2413,
  kSceneLoadFromPrefs = 1645,
  kSceneSaveToPrefs = 1646,
  kSceneResetDefaults = 1647,
  kSceneStereoList = 1881,
  kSceneInterOcular = 1878,
  kSceneVergence = 1880,
};

// The stereo display mode stored for a list index 0 to 14, or -1; and back
// (-1 for a code that is not in the list).
int StereoModeCode(int index);
int StereoModeIndex(int code);

// Runs the modal dialog over the scene: OK keeps its changes as one undo
// step "Scene settings dialog", anything else takes them all back.
// Preference changes stay either way. Answers the dialog's result.
int SceneSettingsDialog(QilI* scene, HWND owner);
INT_PTR SceneSettingsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Shows the scene's values in an open dialog.
void SceneSettingsRefresh(QilI* scene, HWND dialog);
