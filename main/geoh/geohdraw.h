// What the perspective view draws for GeoH rigs: a GeoH mesh coloured by
// the objects that move its vertices (or by the selected object's weights),
// which of its faces and vertices show, and the wireframe bones, end
// diamonds and axis handle of each GeoH object. The GL passes take these
// from here; everything below is plain data so it can be checked alone.
//
// Damaged lists are drawn as far as they make sense: a weight list of
// another length than its vertex list counts as absent (every weight 1)
// and vertex or face numbers outside the mesh are passed over.
#pragma once

#include <cstdint>
#include <vector>

#include "core/transform.h"

class QilI;

// The isolate colour of weight w: a heat ramp with isolate_rgb (red 1,
// orange 0.75, green 0.5, cyan-blue 0.25, blue 0), else grey w.
void GeoHWeightColor(float w, bool weighted, bool isolateRgb, float rgb[3]);

// Adds the object's colour (selectedColor when it is `selected`) times its
// weights to the vertices it moves, then does the same for its GeoH-tracked
// children deforming this mesh. rgb holds three floats per mesh vertex.
void ColorGeoHVertices(QilI* scene, int mesh, int object, float* rgb, int selected, uint32_t selectedColor);

struct GeoHMeshLook {
  int selected = -1;  // the selected GeoH object of this mesh, -1 none
  bool isolateLayer = false, isolateRgb = false, backFace = false, showVertices = false;
  uint32_t selectedColor = 0;  // 0x00BBGGRR of "Selected Mesh"
};

// The selection's GeoH object when it deforms this mesh with lists made for
// it, else -1.
int SelectedGeoHObject(QilI* scene, int mesh);

// Per face whether it is drawn and per vertex whether it shows and is
// selected, from the front-face marks; then the per-vertex colours.
struct GeoHMeshState {
  std::vector<uint8_t> faceDrawn, vertexVisible, vertexSelected;
  std::vector<float> rgb;  // three per vertex
};
void GeoHMeshStates(QilI* scene, int mesh, int root, const GeoHMeshLook& look, const std::vector<uint8_t>& frontFace,
                    GeoHMeshState* out);
// RGBA bytes per vertex: hidden vertices 0, alpha rint(opacity × 255)
// only when the mesh is translucent.
void PackGeoHColors(const GeoHMeshState& state, double opacity, std::vector<uint8_t>* rgba);

// The wireframe of one object's bones in world coordinates (pairs of
// points, six doubles a segment): a bone to each GeoH child, the end
// diamond for a child at the object's own origin or for an object without
// children. frames: the object's, its parent's (or null) and its children's
// (in field order) world frames. endSize: the size of diamonds.
void GeoHBoneSegments(const Transform& frame, const Transform* parent, const std::vector<Transform>& children,
                      double endSize, std::vector<double>* segments);
// The diamond size: 0.2 × the distance to the parent's origin, else the
// mean distance to the children's origins, else the given default.
double GeoHEndSize(const Transform& frame, const Transform* parent, const std::vector<Transform>& children,
                   double defaultSize);
// The handle's three axes in internal coordinates for axisMode 0 (Z up),
// 1 (Y up) and 2 (Y up, left-handed); false for any other mode.
bool GeoHHandleAxes(int axisMode, double x[3], double y[3], double z[3]);
// The handle's lines in its frame: for each axis the line from -s to +s
// (the first three segments), then two arrowhead lines at each end.
void GeoHHandleSegments(int axisMode, double s, std::vector<double>* segments);

// The world frames a rig is drawn in at the frame: rest pivots in
// edit-pivots mode, else the poses.
Transform GeoHDrawFrame(QilI* scene, int object, int frame, bool editPivots);
// All bone segments of the object at the frame, or none when it is neither
// GeoH-tracked nor has GeoH children.
void GeoHObjectBones(QilI* scene, int object, int frame, bool editPivots, double defaultSize,
                     std::vector<double>* segments);
