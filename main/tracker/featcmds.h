// The scene work behind the feature panel's commands: skip frames and their
// re-linking, the one-frame re-blip, making trackers golden, the splines
// question before linking, linking and peeling a whole shot, the motion
// configuration and the neural-network model of a shot. None of these opens
// a window; each runs inside the caller's undo unit unless it says so.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/str.h"

class QilI;

// The shot's last frame (shot field 3).
int ShotLastFrame(QilI* scene, int shot);
int ShotFirstFrame(QilI* scene, int shot);
// The next frame after `frame`, up to `last`, that is not a skip frame; -1
// when there is none.
int NextLinkedFrame(QilI* scene, int shot, int frame, int last);

// Flips the skip flag of frame b and re-links around it: an un-skipped b is
// linked to its previous linked frame and the next linked frame d to b
// (computing b's blips first when d has blips and b none); a newly skipped
// b loses its links and d is linked over it.
void ToggleSkipFrame(QilI* scene, int shot, int b);

// Computes the blips of one frame and links them, then re-links the next
// linked frame, whose `previous` links indexed the old list.
void ReblipFrame(QilI* scene, int shot, int frame);

// "Clear": un-skips every skip frame from `from` (the shot's first frame
// when `all`) to the last and shortens the skip-flag list to end before
// `from` (before frame 0 when `all`).
void ClearSkipTrack(QilI* scene, int shot, int from, bool all);

// Unties every selected tracker of the object from its blips; the number
// changed.
int MakeSelectedGolden(QilI* scene, int object);

// The motion configurations of the drop-down, in table order: every
// configuration carrying 'tfcc', with its 'name' text ("" without one).
struct MotionConfig {
  uint32_t id;
  Str name;
};
std::vector<MotionConfig> MotionConfigs();

// The blip-finding models of the model list, in list order.
struct BlipModel {
  Str name, displayName;
  int tileWidth = 0, tileHeight = 0, tilesPerBatch = 0;
  double minAmplitude = 0, minContrast = 0, density = 0;
};
std::vector<BlipModel> BlipFindingModels();
// The neural-network host installs the model list here; until it does the
// list is empty, so the drop-downs offer only "(no neural net)".
extern std::vector<BlipModel> (*BlipModelsHook)();
// Drop-down position of the shot's model: 1 + its place among the
// blip-finding models, 0 when the name is empty or not listed.
int NeuralNetPosition(QilI* scene, int shot);
// Stores the model at drop-down position `selection` in the shot (the
// empty name for 0 or a position past the list), with its parameters when
// the name names a model. 1 when the parameters were stored.
int StoreNeuralNetChoice(QilI* scene, int shot, int selection);

// How a command that needs linking after the splines changed goes on.
enum class LinkAnswer { kLink, kNoLink, kCancel };
// The answer when the splines changed flag is set: asks through `ask`
// (Yes link, No not, Cancel) when askAboutLink is on, else links. Without
// the flag: kNoLink.
LinkAnswer SplinesLinkAnswer(QilI* scene, int (*ask)(void* context), void* context);

// Applies the roto masks to the shot's blips over its frames, clears the
// splines changed flag and links the whole shot.
void RelinkShot(QilI* scene, int shot);
// Links when asked, then peels every object of the shot in row order.
void PeelShot(QilI* scene, int shot, bool link);

// The splines changed flag (scene field 39).
bool SplinesChanged(QilI* scene);
void SetSplinesChanged(QilI* scene, int on);
