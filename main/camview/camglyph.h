// Moving objects in the camera view: each shown object hosted by a camera
// is a small wire glyph at its position at the frame, an octahedron star of
// a size relative to the scene, or, with GeoH children, one bone from the
// object to each child so that a hierarchy shows as a skeleton. The glyph
// is drawn into a fragment renderer or with OpenGL, and picked.
#pragma once

#include <vector>

#include "core/transform.h"
#include "core/base/win32.h"

class CamView;
class FragRenderer;

// One glyph placed in the world: the glyph's vertices are scaled by `scale`
// and mapped by `xform`.
struct GlyphPlacement {
  Transform xform;
  double scale = 1;
  bool bone = false;  // the bone glyph, else the octahedron
};

// The placements of an object's glyph at the frame and its colour
// (0x00BBGGRR); false for a camera, which has none.
bool ObjectGlyphPlacements(CamView* view, int object, int frame, std::vector<GlyphPlacement>* out,
                           COLORREF* colour);

// Flat lines, FRAG_NO_DEPTH, thread index 0; the caller renders.
void DrawObjectGlyphFrags(CamView* view, const int* object, int frame, FragRenderer* renderer);
// Into the view's current OpenGL context in view pixels; leaves the vertex
// array disabled.
void DrawObjectGlyphGL(CamView* view, const int* object, int frame);
// Whether the view pixel lies near an edge of the glyph (line hit
// tolerance).
bool HitTestObjectGlyph(CamView* view, const int* object, int frame, const POINT* point);
