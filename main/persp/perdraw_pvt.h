// What the mesh styles and the mesh under edit share (perdraw.cpp).
#pragma once

#include "persp/permeshentry.h"

class Perspect;
struct MeshTexture;

namespace perdraw {

constexpr unsigned kPlainTexture = 0x80000;  // viewFlags bit 19
constexpr int kColourSelectedMesh = 21;      // "Selected Mesh"

// One mesh's settings for one draw.
struct MeshLook {
  PerspMeshEntry entry;
  float matrix[16];
  double eye[3];          // the view's eye in local coordinates
  float colour[3];        // the mesh colour
  float selColour[3];     // the selection colour
  bool selected = false;  // selected and the plain-texture flag clear
  bool plain = false;     // the plain-texture flag
  double opacity = 1;
  bool Load(Perspect* view, int mesh, int frame);
  // The draw colour: the selection colour when selected, else the mesh colour.
  const float* Draw() const { return selected ? selColour : colour; }
};

// Texture mode: 3 stored image, 1 shot image, 0 none.
int TextureMode(Perspect* view, int mesh);
// Builds the mesh's texture into `record` (mode 3 or 1); the mode after it
// (2 when the shot image is projected from its camera).
int BuildTexture(Perspect* view, int mesh, int frame, int mode, MeshTexture* record);
// Texture state for modes 1-3 (coordinates bound for 1 and 3, generation for 2).
void EnableTexture(PerspMeshEntry* entry, const MeshTexture* record, int mode, int env, int filter);
void DisableTexture(PerspMeshEntry* entry, int mode);
void SetColour(const float* rgb, double opacity);
// Every vertex as a point, in chunks of at most 500,000.
void DrawPointRuns(int first, int count);
// Faces without vertex normals: each drawn face with its face normal;
// `faces` lists them (null: every face).
void DrawFlatFaces(PerspMeshEntry* entry, const std::vector<int>* faces, unsigned primitive, bool texCoords,
                   bool colours);

}  // namespace perdraw
