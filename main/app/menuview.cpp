// The View menu: playback speed and direction, what the views draw (the
// display and tracker appearance flags, paths, burn-in, the time bar's
// background, list order) and the drawing methods. Almost every item
// switches a bit or a small value of the scene interface that the views read
// when they are refreshed and the view state saves.
#include <cmath>

#include "app/menu_pvt.h"
#include "mesh/data/gmcache.h"
#include "panels/quadview.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "ui/actions.h"
#include "ui/shortcut.h"
#include "ui/panels/toolbar.h"
#include "ui/viewbits.h"
#include "ui/viewrefresh.h"
#include "ui/panels/winproc.h"

namespace {

using namespace viewbits;

// The tail of most handlers here: a field is changed first, then all views are updated so that
// they draw from the new value. The speed rows and the 40752 row only write their field and do not
// come through here.
void Refresh(QilI* s) { UpdateAllViews(s, 0); }

// Exclusive-or inverts just the given bit and leaves the other view flags alone, so choosing the
// same item twice restores the earlier state. The bit must be a viewFlags mask; the appearance
// masks belong to taffyFlags and go through FlipAppearance.
void FlipView(QilI* s, unsigned bit) {
  s->viewFlags ^= bit;
  Refresh(s);
}

// Works on viewFlags like FlipView, but also flushes the mesh GL caches between the flip and the
// refresh, so the redraw cannot reuse data cached under the previous style. A new item that
// changes how meshes are drawn belongs here rather than in FlipView.
void FlipMeshStyle(QilI* s, unsigned bit) {
  s->viewFlags ^= bit;
  FlushMeshGLCaches();
  Refresh(s);
}

// Keeps the name flags consistent: kAllNames is not left on together with kSupervisedNames or
// kSelectedNames after one of them is switched on. The test comes after the flip, so the clearing
// happens only when the bit has just gone on; switching a flag off does not bring back the ones it
// displaced.
void FlipAppearance(QilI* s, unsigned bit) {
  s->taffyFlags ^= bit;
  if (s->taffyFlags & bit) {
    // With supervised and selected names both on, choosing all names leaves only kAllNames of the
    // three.
    if (bit == kAllNames) s->taffyFlags &= ~(kSupervisedNames | kSelectedNames);
    // The two narrower choices may be on together, since each clears only kAllNames and not the
    // other.
    if (bit == kSupervisedNames || bit == kSelectedNames) s->taffyFlags &= ~kAllNames;
  }
  Refresh(s);
}

// Speed items keep the direction; "Normal Speed" sets it to plus or minus 1.
void SetSpeed(QilI* s, double magnitude) { s->ui.pbRate = std::copysign(magnitude, s->ui.pbRate); }

// For choices out of several: the setting takes the value itself, so picking the current item
// again changes nothing, though the views are still refreshed. The pointer must lead to a field of
// the scene that outlives the call.
void SetValue(QilI* s, int* setting, int value) {
  *setting = value;
  Refresh(s);
}

// Logical not leaves only 0 or 1 behind: a setting of 3 becomes 0, and the next call makes it 1.
// Use it for on/off fields, not for ones that hold several values or bits.
void FlipValue(QilI* s, int* setting) {
  *setting = !*setting;
  Refresh(s);
}

// burnWhere is a mask of four places with the bits 1, 2, 4 and 8, each switched separately. From 5
// (1 and 4), flipping 4 leaves 1. The rows that store 0 and 15 clear or set all four at once.
void FlipBurnIn(QilI* s, int bit) {
  s->burnWhere ^= bit;
  Refresh(s);
}

// Changes only the sign, so the speed is kept: 0.5 becomes -0.5. SetSpeed copies that sign onto
// its new magnitude, so a later choice of 2 gives -2. The toolbar is updated after the change, so
// it sees the new rate.
void PlayInReverse(QilI* s, int) {
  s->ui.pbRate = -s->ui.pbRate;
  UpdateToolbar(s, 0);
  Refresh(s);
}

void ShowImage(QilI* s, int) {
  // The image bit can be switched only while playState is 0; in any other state the choice is
  // ignored and just the refresh happens.
  if (s->playState == 0) s->viewFlags ^= kShowImage;
  Refresh(s);
}

// Switches no setting; it calls the alert sound if one is installed and refreshes the views.
void DoubleBuffer(QilI* s, int) {
  if (TheAlertSound) TheAlertSound();
  Refresh(s);
}

// The scene's flag is flipped first, so the preference stores the new value. If either preference
// object is absent, the scene still changes but nothing is recorded.
void GroupByColor(QilI* s, int) {
  s->groupByColor = !s->groupByColor;
  if (TheWFPrefs && TheWFPStore) {
    // The write has to sit between Begin and Accept, which bracket it as one named change.
    TheWFPrefs->Begin(QM_BEGIN_TAG);
    TheWFPrefs->SetInt(s->groupByColor, kPrefGroupColor);
    TheWFPStore->Accept("Group by color");
  }
  Refresh(s);
}

// The OpenGL items re-create the views with the other drawing method.
void FlipDrawing(QilI* s, int* setting) {
  *setting = !*setting;
  // The setting is already flipped when the layouts are reloaded, and the refresh comes last so
  // that it reaches the reloaded views.
  ReloadViewportLayouts(s);
  Refresh(s);
}

}  // namespace

// A row per item; the lambdas only name the item's setting.
const MenuHandlerRow kViewMenuHandlers[] = {
    {40012, [](QilI* s, int) { DoAction(s, 1069, 0); }},  // Reset View
    {40013, [](QilI* s, int) { ExpandToFit(s); }},
    {40014, [](QilI* s, int) { DoAction(s, 1066, 0); }},  // Reset Time Bar
    {40015, [](QilI* s, int) { DoAction(s, 1055, 0); }},  // Rewind
    {40019, [](QilI* s, int) { DoAction(s, 1064, 0); }},  // To End
    {40025, PlayInReverse},
    {40752, [](QilI* s, int) { s->ui.pingPong = !s->ui.pingPong; }},
    {40024, [](QilI* s, int) { SetSpeed(s, 0.001); }},
    {40020, [](QilI* s, int) { SetSpeed(s, 0.25); }},
    {40021, [](QilI* s, int) { SetSpeed(s, 0.5); }},
    {40022, [](QilI* s, int) { SetSpeed(s, 1); }},
    {40023, [](QilI* s, int) { SetSpeed(s, 2); }},
    {40081, ShowImage},
    {40056, [](QilI* s, int) { FlipView(s, kShowTrackers); }},
    {40087, [](QilI* s, int) { FlipView(s, kOnlyThisObject); }},
    {40040, [](QilI* s, int) { FlipView(s, kShowMeshes); }},
    {40088, [](QilI* s, int) { FlipView(s, kShowPoints); }},
    {40041, [](QilI* s, int) { FlipView(s, kShowSeeds); }},
    {40080, [](QilI* s, int) { FlipView(s, kTrails); }},
    {40146, [](QilI* s, int) { FlipView(s, kOnlySelectedSplines); }},
    {40233, [](QilI* s, int) { FlipView(s, kLensGrid); }},
    {40242, [](QilI* s, int) { FlipView(s, kSeedPaths); }},
    {40542, [](QilI* s, int) { FlipView(s, kShowNotes); }},
    {40679, [](QilI* s, int) { FlipView(s, kShowSplines); }},
    {40132,
     [](QilI* s, int) {
       // The event goes out before the flip and carries the same name in both directions, so it
       // does not tell on from off.
       MenuEvent("ShowShadows");
       FlipView(s, kShadows);
     }},
    {40054, [](QilI* s, int) { FlipMeshStyle(s, kSolidMeshes); }},
    {40436, [](QilI* s, int) { FlipMeshStyle(s, kOutlineSolid); }},
    {40437, [](QilI* s, int) { FlipMeshStyle(s, kToonWireframe); }},
    {40354, [](QilI* s, int) { FlipMeshStyle(s, kTextureAlpha); }},
    {40039, DoubleBuffer},
    {40435, [](QilI* s, int) { FlipAppearance(s, kAllNames); }},
    {40434, [](QilI* s, int) { FlipAppearance(s, kSupervisedNames); }},
    {40442, [](QilI* s, int) { FlipAppearance(s, kSelectedNames); }},
    {40439, [](QilI* s, int) { FlipAppearance(s, kNamesInViewports); }},
    {40443, [](QilI* s, int) { FlipAppearance(s, kCentralDot); }},
    {40444, [](QilI* s, int) { FlipAppearance(s, kOnlyDots); }},
    {40445, [](QilI* s, int) { FlipAppearance(s, kDotsIn3D); }},
    {40446, [](QilI* s, int) { FlipAppearance(s, kDotsInPerspective); }},
    {40441, [](QilI* s, int) { FlipAppearance(s, kAlternateColors); }},
    {40448, [](QilI* s, int) { FlipAppearance(s, kRadar); }},
    {40507, [](QilI* s, int) { FlipAppearance(s, kStereoLinkAxes); }},
    {40508, [](QilI* s, int) { FlipAppearance(s, kOnlySelectedTrackers); }},
    {40520, [](QilI* s, int) { FlipAppearance(s, kPlanarPyramids); }},
    {40545,
     [](QilI* s, int) {
       MenuEvent("Crosshairs");
       FlipAppearance(s, kCrosshairs);
     }},
    {40617, [](QilI* s, int) { FlipAppearance(s, k3DOnlyIfVisible); }},
    {40565, [](QilI* s, int) { SetValue(s, &s->showPathsFor, 0); }},
    {40566, [](QilI* s, int) { SetValue(s, &s->showPathsFor, 1); }},
    {40567, [](QilI* s, int) { SetValue(s, &s->showPathsFor, 2); }},
    {40568, [](QilI* s, int) { SetValue(s, &s->showPathsFor, 3); }},
    {40614, [](QilI* s, int) { FlipValue(s, &s->showSeedKeys); }},
    {40678, [](QilI* s, int) { FlipValue(s, &s->objectColorPath); }},
    {40714, [](QilI* s, int) { SetValue(s, &s->burnWhat, 0); }},
    {40717, [](QilI* s, int) { SetValue(s, &s->burnWhat, 1); }},
    {40715, [](QilI* s, int) { SetValue(s, &s->burnWhat, 2); }},
    {40716, [](QilI* s, int) { SetValue(s, &s->burnWhat, 3); }},
    {40711, [](QilI* s, int) { FlipBurnIn(s, 1); }},
    {40712, [](QilI* s, int) { FlipBurnIn(s, 2); }},
    {40718, [](QilI* s, int) { FlipBurnIn(s, 4); }},
    {40719, [](QilI* s, int) { FlipBurnIn(s, 8); }},
    {40710, [](QilI* s, int) { SetValue(s, &s->burnWhere, 0); }},
    {40713, [](QilI* s, int) { SetValue(s, &s->burnWhere, 15); }},
    {40586,
     [](QilI* s, int) {
       // This row and the next write 0 and 1 to one field, so choosing either replaces the other.
       // The event is sent even if the value is already set.
       MenuEvent("TimebarCache");
       SetValue(s, &s->timeBarBackground, 0);
     }},
    {40587,
     [](QilI* s, int) {
       MenuEvent("TimebarCount");
       SetValue(s, &s->timeBarBackground, 1);
     }},
    {40249, [](QilI* s, int) { SetValue(s, &s->ui.sortAlpha, 0); }},
    {40432, [](QilI* s, int) { SetValue(s, &s->ui.sortAlpha, 1); }},
    {40059, [](QilI* s, int) { SetValue(s, &s->ui.sortAlpha, 2); }},
    {40143, [](QilI* s, int) { SetValue(s, &s->ui.sortAlpha, 3); }},
    {40427, GroupByColor},
    {40325, [](QilI* s, int) { FlipDrawing(s, &s->oglCamera); }},
    {40326, [](QilI* s, int) { FlipDrawing(s, &s->ogl3d); }},
    {40517, [](QilI* s, int) { FlipValue(s, &s->swRender); }},
    {0, nullptr},
};
