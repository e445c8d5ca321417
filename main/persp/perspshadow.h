// Shadows of meshes in a perspective view. With a shown mesh that receives
// shadows, each receiver gets one map per light: the receiver (black) and
// the casters (at their shadow levels) drawn from the light into an
// off-screen frame buffer, read back as an alpha texture and laid over the
// receiver in the scene's shadow colour. With casters only, each caster is
// flattened onto z = 0 along the rays of each scene light. The scene's
// built-in far-away light stands in when the scene has no usable light.
#pragma once

#include "core/transform.h"

class Perspect;

// Mesh field 23 bits.
enum : int { kMeshReceivesShadows = 1, kMeshCastsShadows = 2 };

// The view menu's "Enable shadows" preference.
bool PerspShadowsEnabled();
// The shadow pass (after the meshes); nothing while picking.
void DrawShadows(Perspect* view, int frame);
// Releases the frame buffer and its render buffers (not the map pixels).
void EndShadowOGL(Perspect* view);
// Draws one mesh into the bound map as the light (-1 built-in) sees it:
// black for the receiver itself, else at the caster's shadow level.
void CastShadowMap(Perspect* view, int light, int caster, int receiver, int frame);
// The light's view of the receiver. With `projection`: `matrix` is the
// caster's model-view (caster to light space) and `projection` the light's
// projection; without: `matrix` maps the receiver's object space to map
// coordinates (rows 0, 1 and 3 are the S, T and Q planes), row-major.
void ShadowLightMatrices(Perspect* view, int light, int caster, int receiver, int frame, float matrix[16],
                         float* projection);
// The built-in light's frame at a world size.
void BuiltInShadowLight(double worldSize, Transform* out);
// A nearby light at `position` turned so that its -z axis looks at the
// eight world corners. Straight above the corners (the first axis parallel
// to z) the frame is built from the x axis (1, 0, 0) instead.
void AimNearbyLight(const double position[3], const double corners[8][3], Transform* out);
