// The interface state that travels with a scene: the main window's settings
// and the editing tools' settings kept in the main window's view-state
// preset of the scene's preset source ("Current" / "Viewport Settings" /
// "Main User Interface"), which the preset store saves inside the scene
// file; the node scratch values of the graph editor and the hierarchy view;
// and the assistant window's placement. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/win32.h"

class QilI;
class WFPreset;

// Whether the player can play at that speed, either sign: any normal
// double, of any size (the play menu offers 0.001, frame by frame, and 0.25
// to 2; a script, a client and a scene may ask for more). Every writer of
// the rate from outside (a client, a script, a scene's view state) keeps
// the rate it had for NaN, the infinities, 0 and a subnormal: at 0 playback
// steps no frame and spins, and the rest give no frame time 1 / speed.
bool IsPlayableRate(double rate);

// Settings of the scene interface object that only the view state carries.
struct ViewStateMembers {
  double pbRate = 1.0;       // playback rate: a speed, negative backwards (IsPlayableRate)
  int pingPong = 0;          // back-and-forth playback
  int panToFollow = 0;       // views pan to follow the selection
  int toolType = 0, toolCosys = 0;  // current 3-D tool and its coordinate system
  int sortAlpha = 0;         // lists sorted alphabetically
  int onlySelected = 0;      // show only selected items
  int createTrkMode = 0, createCklMode = 0, createMshMode = 0, createType = 0;
  int shouldLock = 0;
  int deleteTrkMode = 0;
  int peelMode = 0;
  int stopOnAutokey = 0;
  int preroll = 0;
  int enableZwtCalc = 0;
  int64_t safeMask = 0;      // safe-area overlays shown
  int rectangularLasso = 0, lassoMeshes = 0;
  int zdropLock = 0;
  int editPivots = 0, editOffsets = 0, lockChildren = 0, adjustRig = 0;
  double customGrid[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // 3x3 rows, then the offset
  int localHandles = 0, pathHandles = 0;
  int spinalMode = 0;
  int64_t exportSelectedId = 0;  // the exporter last chosen
};

// Process-wide settings of the mesh tools, the image writers and the lidar
// import, which the view state carries too.
struct ToolSettings {
  double spnSize = 0.02, spnDensity = -0.7, spnSharp = 0.75;  // brush
  double fuzRad = 0, fuzStr = 0, fuzFlow = 0, softenRange = 0;
  int relaxKernel = 0, airbrushThru = 0, airbrushUpdating = 0, smudgeSoftly = 0;
  int lockRelaxBoundary = 0, meshAlignFlags = 0, showPlanarRgb = 0, jeoShow = 0;
  int affectAllWsz = 0, gyroAffect = 0, maintainAspect = 0;
  int dpxCompress = 0, sgiCompress = 0, tgaCompress = 0, tifCompress = 0;
  int lidarRecenter = 0, lidarAxisMode = 0, lidarColorMode = 0;
};
extern ToolSettings TheToolSettings;

// Brings the shared brush settings (radius, strength, flow, range, kernel)
// back within their limits after a read: a finite value out of range is
// clamped, a NaN or infinity keeps the value of `before`. A scene written
// by hand or by another program must not give the brushes NaN positions.
void ClampBrushSettings(ToolSettings* settings, const ToolSettings& before);

// The assistant window's last known placement and window state.
struct AssistantWindowState {
  RECT placement = {0, 0, 0, 0};
  int windowState = 0;
  int known = 0;  // set once the view state was read at start-up
};
extern AssistantWindowState TheAssistantWindow;

// Writes every key into the main window's view-state preset (none: nothing
// is written), then the node scratch values, then the assistant's state.
// Inside the open preset-store change, or one of its own.
void SaveInterfaceState(QilI* scene);
// Reads the keys back; a missing key, or a value of the wrong type for the
// keys that need one, leaves its member as it is. `updating` 0 finds or
// creates the main window's preset and also reads the assistant's
// placement; 1 only reads a preset that exists.
void LoadInterfaceState(QilI* scene, int updating);
// Brings the interface in line with the scene just opened or made:
// window states by preference 332, the keys above, the room, shot images,
// the active object, the play range, the clock-skew guard, the panel, the
// time bar and the current frame. `fromPrefs` 1 when the preferences
// dialog asks (the scene's window states are then the user's).
void RestoreSceneViewState(QilI* scene, int fromPrefs);

// The view-state preset of a window in the scene source (menu id and
// instance as the view cache keys them); created when `create` is set and
// the store allows it. Null when there is none.
WFPreset* SceneWindowStatePreset(int menuId, int instance, int create);
constexpr int kMainWindowMenuId = 40002;
constexpr int kAssistantMenuId = 40526;

// What the view state needs of the windows above the scene; each may be
// null (its step is left out).
struct ViewStateHook {
  // Where window states come from by preference 332 (the view cache).
  void (*resetViewportSettings)(QilI* scene, int fromPrefs) = nullptr;
  bool (*panelOpen)(QilI* scene) = nullptr;     // one of the control panels
  bool (*timeBarExists)(QilI* scene) = nullptr;
  // Shows or hides the time bar; a shown one reloads its own state.
  void (*showTimeBar)(QilI* scene, int show) = nullptr;
  // A time bar that stays shown reloads its state (its saved scale, else the
  // whole active shot) for the scene now open.
  void (*reloadTimeBar)(QilI* scene) = nullptr;
  // Switches to the room that shows `panel`.
  void (*changeRoomForPanel)(QilI* scene, int panel, int closeFloating) = nullptr;
  void (*closePanel)(QilI* scene) = nullptr;
  void (*rebuildLayoutList)(QilI* scene) = nullptr;
  // Toolbar, title, floating windows, main window placement, room tabs
  // and every view.
  void (*refreshInterface)(QilI* scene) = nullptr;
  // The command listener: whether a client is connected, and telling the
  // clients the view state.
  bool (*listenerActive)() = nullptr;
  void (*postStateToClients)(QilI* scene) = nullptr;
  // The bounds and work area of the display holding a point (the main
  // display when none does).
  void (*displayAt)(POINT pt, RECT* bounds, RECT* workArea) = nullptr;
};
void InstallViewStateHook(const ViewStateHook& hook);
