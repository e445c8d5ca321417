// Lights: one row of the lights table each, placed from rays through
// tracked features (a shadow and its caster, or a specular highlight), with
// an animated illumination colour. Every change goes through the scene
// database inside the caller's open change.
#pragma once

#include "core/transform.h"
#include "core/base/str.h"
#include "scene/types/datatypes.h"

class QilI;

// Light row fields beyond those the selection items name (scene/types/fields.h).
namespace LightRowF {
enum : int {
  Distances = 5,  // DT_DBL per ray, 0 none
  Nodes = 7,
  UniqueId = 8,
  IllumR = 12,
  IllumG = 13,
  IllumB = 14,
  IllumShot = 15,
  CastShadow = 16,
};
}

// Appends a light named "LightNN" with the first free number; its row.
int CreateLight(QilI* scene);
// Names are whole strings of any length.
void GetLightName(QilI* scene, int light, Str* out);
void SetLightName(QilI* scene, int light, const char* text);
// The first light row named exactly `name`, -1 when none.
int FindLightByName(QilI* scene, const char* name);

int LightRayCount(QilI* scene, int light);
// A ray's source and target tracker rows; a row outside the trackers table
// (from a file, a script or the listener) reads as -1.
int LightRaySource(QilI* scene, int light, int ray);
int LightRayTarget(QilI* scene, int light, int ray);
double LightRayDistance(QilI* scene, int light, int ray);
// Inserts a ray of no trackers and no distance at index `ray`.
void InsertLightRay(QilI* scene, int light, int ray);
void SetLightRay(QilI* scene, int light, int ray, int source, int target, double distance);
void DeleteLightRay(QilI* scene, int light, int ray);

// Illumination colour at the frame, each channel raised to at least 0.
void GetLightColorAt(QilI* scene, int light, int frame, double rgb[3]);
// 0x00BBGGRR; a component above 1 packs as 255.
int GetLightColorRGB(QilI* scene, int light, int frame);
void SetLightColor(QilI* scene, int light, int frame, const double rgb[3]);
void SetLightColorRGB(QilI* scene, int light, int frame, int bgr);
void ClearLightColorKeys(QilI* scene, int light);
bool LightColorIsAnimated(QilI* scene, int light);

// Axis rows and position at the frame: the stored position in Lock mode or
// when the solve fails; a far-away light's z axis points from the origin
// towards it.
void GetLightXform(QilI* scene, int light, int frame, Transform* out);
// The position the light's timing mode gives at the frame.
Vector GetLightPos(QilI* scene, int light, int frame);
