/*
 * Answers, for one toolbar command at a time, whether its button shows pressed, by reading the
 * live state of the view and its scene. GetCommandState asks its sources in a fixed order, from
 * the mode table through the view and scene switches to the creation kinds and the toolbar list,
 * and the first match answers. Both outputs are written only on a match, so a caller must look at
 * the return value before using them. Nothing in the view or scene is changed.
 */
#include "persp/persporacle.h"

#include "persp/permodes.h"
#include "persp/perspect.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"

namespace {

constexpr int kToolbarListFirst = 51300, kToolbarListCount = 100;

// The view's own switches: pressed when the member is not zero, or for the
// "Hide ..." buttons when it is zero.
struct ViewSwitch {
  int command;
  // A pointer to member lets one static table serve any view; it is applied as view->*member.
  int Perspect::*member;
  // Compared by != with the switch: showHandles 0 gives false != true, so its button is pressed.
  bool pressedWhenOff;
};
const ViewSwitch kViewSwitches[] = {
    {40054, &Perspect::showSolid, false},      {40081, &Perspect::showImage, false},
    {40145, &Perspect::showGrid, false},       {40307, &Perspect::showWedge, false},
    {40336, &Perspect::showStereo, false},     {40340, &Perspect::showOnlyLocked, false},
    {40436, &Perspect::outlineSolid, false},   {40437, &Perspect::toonView, false},
    {40438, &Perspect::showHorizon, false},    {40440, &Perspect::panToFollow, false},
    {40527, &Perspect::lightWire, false},      {40582, &Perspect::showHandles, true},
    {40583, &Perspect::showBones, true},       {40594, &Perspect::isolateLayer, false},
    {40598, &Perspect::lockPosOnly, false},    {40673, &Perspect::isolateRGB, false},
    {40675, &Perspect::occludeWire, false},    {40804, &Perspect::showRotoMask, false},
    {40807, &Perspect::showPinsAsLines, false},
};

// The creation-object buttons and the kind each one creates.
const int kCreationButtons[][2] = {
    {40176, 0}, {40177, 1}, {40178, 2},  {40179, 3}, {40180, 4},  {40181, 5},  {40182, 6},
    {40219, 7}, {40500, 8}, {40216, 9}, {40217, 10}, {40604, 11}, {40721, 12}, {40745, 13},
};

// The scene's switches; -1 when the command is not one of them.
int SceneSwitch(QilI* s, int command) {
  const auto& u = s->ui;
  switch (command) {
    case 40041: return (s->viewFlags >> 3) & 1;
    case 40088: return (s->viewFlags >> 2) & 1;
    case 2046: return (s->viewFlags >> 18) & 1;
    case 2047: return (s->viewFlags >> 19) & 1;
    case 40135: return u.localHandles != 0;
    case 40247: return u.pathHandles != 0;
    case 40170: return u.shouldLock != 0;
    case 40172: return s->wholePath != 0;
    case 40234: return s->wholeAffectsMeshes != 0;
    case 40548: return u.editPivots != 0;
    case 40599: return u.lockChildren != 0;
    case 40601: return u.adjustRig != 0;
    // Four commands share one value, so at most one is pressed: showPathsFor 2 lights 40567 alone.
    case 40565: case 40566: case 40567: case 40568: return s->showPathsFor == command - 40565;
    case 40614: return s->showSeedKeys != 0;
    case 40678: return s->objectColorPath != 0;
    // Returned as the preference holds it, so the caller tests this command by number instead of
    // relying on -1.
    case 40570: return PrefInt(kPrefHitWireSolid);
    default: return -1;
  }
}

}  // namespace

int PerspViewOracle::GetCommandState(int command, int32_t* pressed, int32_t* colour, float*) {
  const int row = PerspectModeRowOfCommand(command);
  if (row >= 0) {
    *pressed = view->activeMode == PerspectModeAt(row);
    return 1;
  }
  for (const ViewSwitch& s : kViewSwitches)
    if (s.command == command) {
      *pressed = ((view->*s.member) != 0) != s.pressedWhenOff;
      return 1;
    }
  if (command == 40100) {
    *pressed = view->lockObject >= 0;
    return 1;
  }
  if (command == 40341) {
    *pressed = view->freezeFrame >= 0;
    return 1;
  }
  const int scene = SceneSwitch(view->scene, command);
  if (scene >= 0 || command == 40570) {
    *pressed = scene;
    return 1;
  }
  for (const auto& b : kCreationButtons)
    if (b[0] == command) {
      *pressed = view->scene->ui.createType == b[1];
      *colour = buttonColour;
      return 3;
    }
  // The range is half open, 51300 to 51399; command 51302 is entry 2 of barsInOrder.
  if (command >= kToolbarListFirst && command < kToolbarListFirst + kToolbarListCount) {
    const int n = command - kToolbarListFirst;
    // Numbers beyond the present toolbars, or a view with none, count as not handled.
    if (!view->toolbars || n >= view->toolbars->barsInOrder.Count()) return 0;
    *pressed = view->toolbars->barsInOrder[n]->visible != 0;
    return 1;
  }
  return 0;
}
