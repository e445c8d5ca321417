// What of the edit mesh the view shows at a frame, for the vertex lasso: a
// depth image of the view's client area rendered on the CPU from the meshes
// added (nearest surface per pixel, larger is farther, +inf where nothing
// was drawn), and for the mesh added last each vertex's client-pixel
// position and depth with whether it is usable (in front of the near plane
// and within 30000 pixels), and each face's whether it faces the camera.
#pragma once

#include <cstdint>
#include <vector>

class Perspect;

class MeshVisBuffer {
 public:
  explicit MeshVisBuffer(Perspect* view);
  // Renders the mesh's faces into the depth image and keeps its vertices
  // and faces as the last mesh's.
  void AddMesh(int mesh, int frame);
  // Vertex i of the last mesh is seen: usable, its nearest pixel inside the
  // image, and no surface nearer at that pixel than 0.99999 of its depth.
  bool VertexSeen(int i) const;

  int width = 0, height = 0, stride = 0;
  std::vector<float> depth;
  // The last mesh.
  std::vector<float> vertexX, vertexY, vertexDepth;
  std::vector<uint8_t> vertexUsable;
  std::vector<uint8_t> faceFacing;

 private:
  Perspect* view;
};
