// The action dispatcher: the one place a numbered action (a key, a panel or
// toolbar button, a menu command) is carried out. Ids from 40000 up are main
// menu commands and go to the main window.
#pragma once

class QilI;

// `fromKey` is 1 when the action comes from a key: a mirrored check button
// has not flipped yet.
void DoAction(QilI* scene, int id, int fromKey);

// The viewport layout switch, until the layout manager provides it: the
// default only records the name in the scene interface.
using ChangeViewLayoutFn = void (*)(QilI* scene, const char* name);
extern ChangeViewLayoutFn TheChangeViewLayout;

// The tracker edit actions (enable, keys, nudges, ...), which live with the
// tracker: true when the id was one of them. Installed at start-up.
using TrackerActionFn = bool (*)(QilI* scene, int id, int fromKey);
extern TrackerActionFn TheTrackerActions;

// The layout name of a layout action: its main-context registry name
// without a final " View"; false when the registry has none.
bool LayoutNameOfAction(int id, char* out, int size);

// What the actions need of the floors above the user interface, installed
// at start-up. A missing entry leaves its part of an action out (a missing
// key test finds no keys).
struct ActionServices {
  // The camera views: centre each on the selection; apply a zoom mode (0
  // reset, 1 fill) to all of them, or to the one shown in `window` (false
  // when it is none).
  void (*centerAllCamViews)(QilI* scene) = nullptr;
  void (*zoomAllCamViews)(QilI* scene, int mode) = nullptr;
  bool (*zoomCamViewOfWindow)(QilI* scene, void* window, int mode) = nullptr;
  // Tracks the selected trackers one frame on into the current frame.
  void (*trackSelected)(QilI* scene, int backwards) = nullptr;
  // Key tests of the key search.
  bool (*trackerKeyAt)(QilI* scene, int tracker, int frame) = nullptr;
  int (*selectedSpline)(QilI* scene) = nullptr;  // -1 none
  bool (*splineKeyAt)(QilI* scene, int spline, int frame) = nullptr;
  bool (*curveKeyAt)(QilI* scene, int curve, int point, int frame) = nullptr;
  // The hierarchy tracker's key frame before (after) `frame`; -1 none.
  int (*geohKeyFrame)(QilI* scene, int object, int frame, int forwards) = nullptr;
  // Playback, the play bar's buttons and the time bar's scale.
  void (*startPlayback)(QilI* scene) = nullptr;
  void (*updatePlayButtons)(QilI* scene) = nullptr;
  void (*resetTimeBarScale)(QilI* scene) = nullptr;
  // The solve of "Go!": the listener's client count and the solver dialog.
  int (*countListenerClients)() = nullptr;
  void (*runSolveDialog)(QilI* scene) = nullptr;
  // The automatic coordinate system of the active object (Shift down: the
  // alternative choice), inside the caller's hold.
  void (*autoPlace)(QilI* scene, int shift) = nullptr;
  // Makes the listed meshes far (parented, position only, to `parent`) or
  // near (-1), keeping where they are at the current frame.
  void (*setMeshesFar)(QilI* scene, int parent) = nullptr;
  // Every window drops its GL copies of the meshes.
  void (*flushMeshCaches)() = nullptr;
  // The main window's title, after the active object changed.
  void (*updateTitle)(QilI* scene) = nullptr;
};
extern ActionServices TheActionServices;
