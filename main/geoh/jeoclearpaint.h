// "Clear GeoH Painting" on the selected GeoH object: its painted weights
// (and on request its GeoH descendants') go back to none, then, on
// request, its do-not-track vertex list. A damaged hierarchy (a child, a
// parent or the root's mesh that is not found, or a chain longer than the
// object table) changes nothing. Main thread; each change is its own step.
#pragma once

class Perspect;
class QilI;

// Resets one object's painting: weight file, stamp and binding values,
// weight channel 1, the weight and vertex lists empty. In the caller's hold.
void ClearGeoHPainting(QilI* scene, int object);
// The command behind the toolbar button (the view's JeoParamPMode).
void ClearGeoHPaintingCommand(Perspect* view);
