// One mesh's arrays in a perspective view's OpenGL buffer objects, kept
// across paints: the vertices (as the scene's drawing-cache entry holds
// them, floats or doubles), vertex normals, texture coordinates and colours
// in one array buffer, the triangle and edge indices in two element
// buffers. A record is rebuilt only when its key moves: the scene, the
// drawing-cache entry (its stamp is fresh whenever the geometry is
// rebuilt), the scene's revision, or the lists the arrays came from. While
// a step is open (a hold or a batch of unrecorded writes) the revision does
// not move, so nothing is kept then: every paint rebuilds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class Perspect;
class PerspMeshEntry;
struct PerspEdgeNumbering;

struct PerspMeshBufferKey {
  const void* scene = nullptr;
  int64_t stamp = 0;  // the drawing-cache entry's
  int revision = 0;
  const void* vertices = nullptr;
  const void* faces = nullptr;
  const void* normals = nullptr;
  const void* texCoords = nullptr;
  const void* colours = nullptr;
  int vertexCount = 0, faceCount = 0;
  int invertNormal = 0;
  bool operator==(const PerspMeshBufferKey&) const = default;
};

// Lines that depend on the eye (local coordinates) through the faces it
// sees, and on a variant of the drawing, kept in a buffer object: a paint
// from the same eye draws them again without marking the faces anew.
struct PerspEyeLines {
  uint32_t buffer = 0;
  int count = -1;  // indices or line ends; -1: none made
  double eye[3] = {0, 0, 0};
  int variant = 0;
  bool Matches(const double at[3], int kind) const;
  // Uploads `bytes` of `data` to `target` as made for the eye and variant;
  // false (nothing kept) when the driver gives no buffer.
  bool Keep(unsigned target, const void* data, int64_t bytes, int n, const double at[3], int kind);
};

// Lines made in view coordinates for one placement (`kKeySize` numbers:
// the view's placement, the mesh's matrix, the frame): their vertices in
// one array buffer and their index pairs in an element buffer.
struct PerspPlacedLines {
  static constexpr int kKeySize = 12 + 16 + 1;
  uint32_t vertices = 0, pairs = 0;
  int count = -1;  // indices; -1: none made
  double key[kKeySize] = {};
  bool Matches(const double at[kKeySize]) const;
  // Uploads the lines as made for `at`; false (nothing kept) when the
  // driver gives no buffer.
  bool Keep(const std::vector<float>& points, const std::vector<uint32_t>& indices, const double at[kKeySize]);
};

struct PerspMeshBuffers {
  PerspMeshBufferKey key;
  bool trusted = false;  // false: built in an open step, rebuilt next paint
  uint32_t array = 0;    // vertices at 0, then the present blocks
  uint32_t triangles = 0, edges = 0;
  int64_t normalOffset = -1, texOffset = -1, colourOffset = -1;  // -1: absent
  bool doubles = false;
  bool wide = false;  // 32-bit indices
  int edgeCount = 0;
  // Every face's corners in order, for faces without vertex normals: float
  // positions, the face normal on each corner, then texture coordinates and
  // colour bytes (3 a corner) where the mesh has them. Built on first use.
  uint32_t flat = 0;
  int64_t flatNormalOffset = 0, flatTexOffset = -1, flatColourOffset = -1;
  // The faces' shared edge numbers and marks (PerspMeshEntry::SharedEdgeNumbers).
  std::shared_ptr<PerspEdgeNumbering> numbering;
  // The front faces' outline (DrawMeshEdges, 32-bit line indices), the
  // lit wire edges of faces without vertex normals (their ends' positions,
  // then normals) and the culled flat faces' corners (32-bit indices into
  // `flat`), each made for one eye.
  PerspEyeLines outline, litEdges, frontCorners;
  // The cartoon lines, in view coordinates: they follow the whole view and
  // mesh placement, not the eye alone.
  PerspPlacedLines toon;
};

// Buffer records built since start-up (for the tests).
extern int64_t ThePerspMeshBufferBuilds;

// The view's record for the loaded entry of mesh row `mesh` at `frame`,
// built or rebuilt in the current context as its key needs; null when the
// driver gives no buffer (the entry then draws from client arrays).
PerspMeshBuffers* PrepareMeshBuffers(Perspect* view, int mesh, int frame, PerspMeshEntry* entry);
// Face corners with their face's normal, for faces without vertex normals:
// the faces `faces` lists (null: every face) in order, bad ones left out
// unless `keepBad`; texture coordinates and colour bytes when asked for and
// the mesh has them (the vectors stay empty otherwise).
struct FlatCorners {
  std::vector<float> pos, nrm, tex;
  std::vector<uint8_t> col;
};
void ExpandFlatCorners(PerspMeshEntry* entry, const std::vector<int>* faces, bool keepBad, bool texCoords,
                       bool colours, FlatCorners* out);
// Makes the record's flat-face buffer from the entry when it has none yet;
// false when the driver gives no buffer.
bool PrepareFlatFaces(PerspMeshBuffers* record, PerspMeshEntry* entry);
// Draws the first `indices` indices of the element buffer as GL_LINES, in
// runs of 4096, as the batches they were made in: on the software renderer
// one long call of a dense outline was about a third slower.
void DrawBufferedLines(uint32_t buffer, unsigned indexType, int indices);
// Deletes a record and its buffer objects (the owning view's context current).
void FreePerspMeshBuffers(PerspMeshBuffers* record);
