// The light panel's selected light and ray, kept as the scene's one current
// selection, and the tracker clicks that complete a ray: while the panel's
// placement mode (camDrag.lightRayMode) is 1 the clicked tracker becomes
// the selected ray's source, then (mode 2) its target. Main thread only;
// changes run inside the caller's open change.
#pragma once

class QilI;

// The selected light's row, -1 when no light is selected; *ray gets the
// selected ray, -1 none (also when the stored ray is past the light's rays).
int SelectedLight(QilI* scene, int* ray);
// Selects the light's ray (-1: the light alone); a light of -1 clears the
// selection.
void SelectLight(QilI* scene, int light, int ray);
// Stores the clicked tracker as the selected ray's source or target and
// advances the placement mode: 1 → 2 → 0. Nothing without a selected ray or
// with the mode 0.
void PlaceLightRayPoint(QilI* scene, int tracker);
