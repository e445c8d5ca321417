// Dropping the selection onto a row of the hierarchy tree: meshes are
// re-parented (to an object or to none), trackers move to another object,
// moving objects to another camera or under another GeoH object, flexes
// to another object, roto splines to another shot or to a new place in
// their shot's list; helpers are copied. Keys: CONTROL (8) drops copies,
// SHIFT (4) keeps positions relative to the owner instead of world ones.
//
// The scene changes inside the caller's open hold; a refused drop changes
// nothing. Locked items are refused with the lock report.
#pragma once

class QilI;
struct HierNode;

// `target` is a row or the root (a drop outside the rows). With `test` only
// whether the drop would be accepted is answered.
bool HierDropOnto(QilI* scene, HierNode* target, bool test, int keys);

// The GeoH mesh replacement a Yes to the replacement question runs (the
// GeoH code's, installed at start-up: it sits above this floor); without
// one the drop goes on as a plain re-parenting.
using GeoHMeshReplaceHook = int (*)(QilI* scene, int existing, int replacement, double distance);
void InstallGeoHMeshReplaceHook(GeoHMeshReplaceHook hook);
