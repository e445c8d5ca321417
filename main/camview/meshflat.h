// Flat-shaded meshes on the camera view's device context (solid meshes with
// the software renderer off): every visible triangle filled in one colour,
// the mesh colour darkened by how squarely it faces the shown lights (or
// the camera, as a headlight, when none is shown), painted far to near;
// with "Outline solid" the shown edges over all the fills, and dots at the
// vertices when the mesh shows them.
#pragma once

#include <cstdint>

#include "core/base/win32.h"

class Map3DCamView;
class QilI;

// One face to paint.
struct FlatFaceItem {
  double distance;  // of the face centre from the camera
  int32_t px[3][2];
  uint32_t fill;  // 0x00BBGGRR
  uint32_t line;
  int32_t flags;  // the face's shown edges
};

// For qsort: the farther item first (1 when a is nearer than b).
int CompareFaceDistance(const void* a, const void* b);

// The mesh row at `*mesh`; `map` is set up here. The device context's pen
// and brush are restored.
void DrawMeshFlatDC(QilI* scene, const int* mesh, int frame, HDC dc, Map3DCamView* map);

// The brightness factor's fill: each of the colour's bytes times b, rounded
// to nearest (ties to even).
uint32_t FlatFill(uint32_t colour, double b);
