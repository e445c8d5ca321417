// What the camera view's mouse handling needs of the floors above it: the
// tracker panel's settings for a new tracker, snapping a spot tracker onto
// its feature, the tracker's prediction, peeling a blip trail into a
// tracker, and picking and selecting meshes. Start-up installs them; without
// one its step does nothing (no panel settings: a click creates no tracker;
// no mesh pick: no mesh is found under a click).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/win32.h"
#include "scene/qili.h"  // kNoOwnColor

class CamView;
class QilI;

// The values a new tracker takes from the tracker panel's controls.
struct NewTrackerSettings {
  int type = -1;     // the type list's selection; negative: none
  int channel = 0;   // the channel control; 0 when missing
  double size = 0.02, aspect = 1;
  double searchX = 0.015, searchY = 0.02;
  double gain = 0;   // the spinner; the tracker stores 2^-gain
  double brightness = 0;
  double autokey = 0, mix = 0, weight = 1;
  int zwt = 0;
  int colour = kNoOwnColor;  // the swatch
  std::string nnModel;       // the current neural model's folder; empty: none
};

// One check line: its two ends (normalised image positions) and its type
// word (axis in bits 0-1, directed 0x100).
struct CamCheckLine {
  double a[2], b[2];
  int flags;
};

struct CamViewHooks {
  // False when the tracker panel is not open.
  bool (*trackerPanelSettings)(QilI* scene, NewTrackerSettings* out) = nullptr;
  // Snaps t at frame f around p (radius in image pixels); nonzero when p
  // was replaced by the feature's position.
  int (*refineFrame)(QilI* scene, int t, int f, double p[2], double radius) = nullptr;
  // A new tracker of `object` from the trail through blip `blip` of the
  // frame: its row, or -1.
  int (*peelBlip)(QilI* scene, int object, int frame, int blip) = nullptr;
  // After a key of t at f changed: key generation or key smoothing.
  void (*updateMixing)(QilI* scene, int t, int f) = nullptr;
  // Keys the offset at the frame t is tracked from, so a change at f stays.
  void (*carryOffset)(QilI* scene, int t, int f) = nullptr;
  // Links the one selected tracker to x (TrackerAccess::LinkStereoPair).
  void (*linkStereoPair)(QilI* scene, int x, int flags) = nullptr;
  // The mouse preferences ("No middle-mouse button", "Click-on/Click-off")
  // may rewrite a button message in place; 0 drops it.
  int (*filterMouse)(HWND hwnd, UINT* msg, WPARAM* wParam, LPARAM* lParam) = nullptr;
  // A left press at the image point (x, y) (-1..1, y down) of the shot: true
  // when the keying dialog's eyedropper took it.
  bool (*eyedropper)(QilI* scene, int shot, double x, double y) = nullptr;
  // The simultaneous-tracking tile view is open (no stereo linking then).
  bool (*tileViewOpen)(QilI* scene) = nullptr;
  // A press on the note with this unique id: the note editor, when open,
  // shows it.
  void (*showNote)(QilI* scene, int64_t uid) = nullptr;
  // A double click on note row `row`: the note editor opens on it.
  void (*editNote)(QilI* scene, HWND owner, int row) = nullptr;
  // The Finalize Trackers dialog, run modally: 1 for its OK. The open hold
  // is the caller's to accept or cancel.
  int (*finalizeTrackers)(QilI* scene) = nullptr;
  // The shown mesh nearest the camera under a client point at the frame,
  // or -1 (the mesh hit test sits with the solid-mesh drawing).
  int (*pickMesh)(CamView* view, int frame, POINT pt) = nullptr;
  // The shown moving object whose glyph lies under a client point at the
  // frame, or -1; asked before the meshes.
  int (*pickObject)(CamView* view, int frame, POINT pt) = nullptr;
  // Adds the mesh to the selected meshes, or takes it off when it is there.
  void (*toggleMeshSelected)(QilI* scene, int mesh) = nullptr;
  // The three-point coordinate set-up takes a clicked tracker (the
  // coordinate and summary panels' pick mode).
  void (*coordPanelPick)(QilI* scene, int tracker) = nullptr;
  // The shot's screen key made from a picked colour (0x00BBGGRR) inside
  // the caller's hold.
  void (*setKeyFromColor)(QilI* scene, int shot, uint32_t colour) = nullptr;
  // While the image preprocessor is open on the shot of camera row
  // `camera`: its own check lines mapped into the shot's displayed image at
  // the current frame, and its selection (-1 none, else 4 x line + 0 whole,
  // 1 first end, 2 second end); false while it is not.
  bool (*prepCheckLines)(QilI* scene, int camera, std::vector<CamCheckLine>* out, int* selection) = nullptr;
};
// The tracker edits above, doing nothing while not installed.
void CamUpdateMixing(QilI* scene, int t, int f);
void CamCarryOffset(QilI* scene, int t, int f);
void CamLinkStereoPair(QilI* scene, int x, int flags);
void CamCoordPanelPick(QilI* scene, int tracker);
void CamSetKeyFromColor(QilI* scene, int shot, uint32_t colour);
void InstallCamViewHooks(const CamViewHooks& hooks);
// Enters the room that shows control panel `panel` (only its panel with
// `panelOnly`); the rooms sit above the camera view, so start-up installs
// it apart from the hooks above. Nothing while not installed.
typedef void (*CamRoomChange)(QilI* scene, int panel, int panelOnly);
void InstallCamRoomChange(CamRoomChange change);
void CamChangeRoom(QilI* scene, int panel, int panelOnly);
const CamViewHooks& TheCamViewHooks();
// Where the tracker's tracking predicts it at a frame (the search box the
// view draws and picks); the tracking sits above the camera view, so
// start-up installs it. False when the tracker has no prediction there, and
// always while none is installed.
using CamPredictFn = bool (*)(QilI* scene, int tracker, int frame, double* u, double* v);
void InstallCamPrediction(CamPredictFn fn);
bool PredictTrackerPos2D(QilI* scene, int tracker, int frame, double* u, double* v);
