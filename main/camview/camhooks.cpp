// The installed hooks of the camera view: see the header.
#include "camview/camhooks.h"

namespace {
// Holds the callbacks through which the camera view reaches code above it, in three separate
// slots: the hook table, the room change and the prediction. The wrappers check their pointer at
// call time, so they may be called before anything is installed.
CamViewHooks hooks;
}

// Replaces the whole table, so a hook left null in `h` becomes uninstalled.
void InstallCamViewHooks(const CamViewHooks& h) { hooks = h; }

namespace {
CamRoomChange roomChange = nullptr;
}  // namespace
void InstallCamRoomChange(CamRoomChange change) { roomChange = change; }
void CamChangeRoom(QilI* scene, int panel, int panelOnly) {
  if (roomChange) roomChange(scene, panel, panelOnly);
}
// Callers that use a hook through this reference must test its pointer themselves.
const CamViewHooks& TheCamViewHooks() { return hooks; }

namespace {
CamPredictFn prediction = nullptr;
}  // namespace
void InstallCamPrediction(CamPredictFn fn) { prediction = fn; }
bool PredictTrackerPos2D(QilI* scene, int tracker, int frame, double* u, double* v) {
  // With nothing installed, u and v are left unwritten.
  return prediction && prediction(scene, tracker, frame, u, v);
}

void CamUpdateMixing(QilI* scene, int t, int f) {
  if (hooks.updateMixing) hooks.updateMixing(scene, t, f);
}
void CamCarryOffset(QilI* scene, int t, int f) {
  if (hooks.carryOffset) hooks.carryOffset(scene, t, f);
}
void CamLinkStereoPair(QilI* scene, int x, int flags) {
  if (hooks.linkStereoPair) hooks.linkStereoPair(scene, x, flags);
}

void CamCoordPanelPick(QilI* scene, int tracker) {
  if (hooks.coordPanelPick) hooks.coordPanelPick(scene, tracker);
}

void CamSetKeyFromColor(QilI* scene, int shot, uint32_t colour) {
  if (hooks.setKeyFromColor) hooks.setKeyFromColor(scene, shot, colour);
}
