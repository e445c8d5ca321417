// Shadow textures: the shadows one light casts onto a receiving mesh (the
// ground, usually), drawn without the GPU by the software rasteriser into
// the receiver's compact texture, with texture coordinates on the receiver
// that project the map onto it.
#pragma once

#include <cstdint>

class QilI;

// Renders the receiver (colour 0) and every shown mesh that casts shadows
// (shadow bit 2) into a depth-tested map whose shorter side is `size`
// pixels (the longer one raised to a multiple of 4); pixels where a caster
// is nearest take `colour` (0x00BBGGRR) with alpha 255. Stores the map as
// the receiver's compact texture, its size, and one texture coordinate per
// vertex; writes the "ShadowMap" usage record. 0 with the receiver
// untouched when no map can be made: a size below 1, a map side beyond
// 16384, a receiver with no extent seen from the light, or memory (then
// "CreateShadowTexture: could not create W x H shadowmap." is shown).
int CreateShadowTexture(QilI* scene, int light, int mesh, int frame, int size, uint32_t colour);
