// The perspective view's mesh entry: one mesh at one frame as the view
// draws it, over the scene's GL mesh cache entry (mesh/data/gmcache.h) that
// LoadSolidMesh (camview/meshsource.h) reads: its positions, stored normals,
// texture coordinates, triangle indices, face normals and front-face marks
// are the cache entry's own arrays. The entry adds the view's client-array
// binds, its visible edges numbered once where faces share them, and, with
// the view's buffer record (UseBuffers, persp/permeshbuf.h), draws from the
// record's buffer objects instead of client arrays.
//
// Faces are checked once when the entry is built: a face with an index
// outside the vertices keeps its place (face numbers still match the mesh's
// per-face flags) but becomes an empty face on vertex 0 with no edges that
// is never front-facing, so it draws nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "camview/meshsource.h"

class GMCache;
class QilI;
struct PerspMeshBuffers;

// A face list's shared edge numbers (PerspMeshEntry::SharedEdgeNumbers),
// which depend on the faces alone: a mesh whose vertices move every frame
// keeps them. Kept by face content, so a changed face list is numbered anew.
struct PerspEdgeNumbering {
  std::vector<Face> faces;  // the faces numbered, compared in full
  int vertices = 0;
  std::vector<int32_t> numbers;  // 3 a face, -1 for a hidden edge
  int count = 0;
  std::vector<uint32_t> marks;  // one bit a number, for the paint's drawn edges
  // The edge list (PerspMeshEntry::EdgeIndices), made on first use.
  std::vector<uint16_t> edge16;
  std::vector<uint32_t> edge32;
  int edgeCount = -1;
};
// Face lists numbered since start-up (for the tests).
extern int64_t ThePerspEdgeNumberings;

// Bind flags (Bind / Unbind).
enum : int { kPMBindVertices = 1, kPMBindNormals = 2, kPMBindTexCoords = 4, kPMBindColors = 8 };

class PerspMeshEntry {
 public:
  // False for a row outside the mesh table.
  bool Load(QilI* scene, int mesh, int frame);

  int VertexCount() const { return src.vertexCount; }
  int FaceCount() const { return src.faceCount; }
  const Face& FaceAt(int f) const { return src.faces[f]; }
  bool HasNormals() const { return normalSource != nullptr; }
  bool HasTexCoords() const { return texSource != nullptr; }
  bool HasColors() const { return src.vertexColors != nullptr; }
  // Vertex i (scaled, local coordinates).
  void Vertex(int i, double out[3]) const;

  // Client arrays of the current context; Unbind(-1) disables all.
  void Bind(int which);
  void Unbind(int which);
  // The bound arrays' pointers set again (after a draw from other arrays).
  void Rebind() { Bind(bound); }
  // The scene cache entry's arrays (null where the mesh has none that fit),
  // made on first use.
  const float* TexCoordArray();
  const float* NormalArray();
  // The scaled positions (doubles or floats) and the scene lists the other
  // arrays come from (null where absent).
  const void* PositionArray(bool* doubles) const;
  const void* NormalSource() const { return normalSource; }
  const void* TexCoordSource() const { return texSource; }
  // Draw from the view's buffer record from now on (null: client arrays).
  // A record made for this entry's faces takes the numbers it has made.
  void UseBuffers(PerspMeshBuffers* record);
  PerspMeshBuffers* Buffers() const { return gl; }
  // Every triangle, and every visible edge, in one call.
  void DrawTriangles();
  void DrawEdges();

  // Unit face normals (flipped for inverted normals; zero for a degenerate
  // face) and face centres.
  void UpdateFaceNormals();
  const float* FaceNormal(int f) const { return &faceNormal[3 * static_cast<size_t>(f)]; }
  // A face is front-facing for `eye` (local coordinates) when
  // (centre - eye) . normal <= 0.
  void MarkFrontFaces(const double eye[3]);
  bool IsFrontFace(int f) const;
  bool IsBadFace(int f) const { return !badFaces.empty() && badFaces[static_cast<size_t>(f)]; }

  // 16-bit indices while the vertex count is at most 65536.
  bool WideIndices() const { return src.vertexCount > 65536; }
  unsigned IndexType() const;  // GL_UNSIGNED_SHORT or GL_UNSIGNED_INT
  const void* TriangleIndices();
  // Index pairs of the faces' visible edges (flag bits 0, 1, 2 for v0-v1,
  // v1-v2, v2-v0), an edge two faces share only once, as its first face
  // has it; EdgeCount() pairs.
  const void* EdgeIndices();
  int EdgeCount();
  // Each face's visible edges numbered so that an edge shared by faces
  // (either way round) has one number: 3 a face, -1 for a hidden edge;
  // `count` gets how many numbers there are. Built on first use; the
  // buffer record keeps them while it lives, and recently numbered face
  // lists are kept by content across loads and record rebuilds.
  const int32_t* SharedEdgeNumbers(int* count);
  // One bit per shared edge number, for marking edges already drawn; kept
  // with the numbers so a paint allocates nothing.
  std::vector<uint32_t>& SharedEdgeMarks();

  // Stored box (unscaled).
  void StoredBox(double lo[3], double hi[3]) const;

  SolidMeshSource src;

 private:
  std::vector<Face> keptFaces;     // the faces in place, bad ones emptied
  std::vector<uint8_t> badFaces;   // empty when every face is good
  std::shared_ptr<PerspEdgeNumbering> numbering;
  int bound = 0;
  const void* normalSource = nullptr;  // the mesh's normal list, when it fits
  const void* texSource = nullptr;     // its texture coordinates, when they fit
  PerspMeshBuffers* gl = nullptr;
  GMCache* cache = nullptr;  // the scene's entry of the mesh at the frame
  const float* faceNormal = nullptr;  // the scene entry's
  const float* faceCentre = nullptr;
  PerspEdgeNumbering& Numbering();
};
