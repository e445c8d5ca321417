// What the coordinate panel's refresh and its edits share: positions and
// polarity bits between the internal axes and the scene's axis mode, the
// lock bits, the selected trackers and the panel's command handlers.
#pragma once

#include <vector>

#include "core/base/win32.h"
#include "scene/types/datatypes.h"

class QilI;

namespace coordpan {

constexpr int kLockCodeBits = 0xF, kPeggedBit = 0x10;

// The scene's axis mode, 0 to 2 (any other stops the program).
int AxisMode(QilI* scene);
Vector ToShown(int mode, const Vector& internal);
Vector ToInternal(int mode, const Vector& shown);
int PolarityToShown(int mode, int bits);
int PolarityToInternal(int mode, int bits);

std::vector<int> Selection(QilI* scene);
// The object row of tracker t's target, -1 without a target.
int TargetObject(QilI* scene, int t);

// Scales each selected tracker's seed about the camera's position at the
// frame (a far tracker's direction by the factor itself), after making it a
// movable seed: constrained trackers become point locks, free ones seeds.
void NudgeSeeds(QilI* scene, int frame, double factor);
// The same seeds, made movable likewise, placed on the camera's ray through
// each tracker's 2-D position at the frame at their present distance from
// the camera (a far tracker's direction at its object's world size); a
// tracker without a valid position there, or a camera without a pose or
// field of view, keeps its seed.
void AlignSeedsFromCamera(QilI* scene, int frame);

void Command(QilI* scene, HWND hwnd, int id, int code);
void SpinnerEdit(QilI* scene, HWND hwnd, WPARAM wParam, LPARAM lParam);
LRESULT SpinnerRightClick(QilI* scene, HWND hwnd, int id);

}  // namespace coordpan
