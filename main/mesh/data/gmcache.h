// The drawing cache of one mesh (GMCache): its vertices multiplied by the
// mesh scale (and deformed, for an animated mesh, at one frame), with the
// arrays that OpenGL and the parallel drawing tasks read: vertex and face
// normals, face centres, texture coordinates, vertex colours, triangle and
// edge indices and a bit set of front faces. Arrays are built on first use,
// sized by capacities rounded up to 64 elements and 64-byte aligned.
//
// The scene keeps one entry per mesh row (GetGMCache). An entry is reused
// while the mesh's unique id, vertex and face counts and scale are those it
// was built from and, for an animated mesh, the frame is the same. Every
// other change of the geometry must discard the entry (DiscardMeshCache or
// FlushMeshGLCaches); MeshCacheWrite below does it for a change that undo
// and redo must see too.
//
// Threads: entries, the table and every OpenGL call belong to the caller's
// thread, the main thread for the scene's table. A worker (a long save) that
// needs a mesh builds a private GMCache of its own and destroys it itself:
// the main thread rebuilds the scene's entries at any time.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "scene/types/datatypes.h"

class QilI;

// Bind flags: what GMCache::Bind enables and `bound` holds.
enum : int {
  GMC_BIND_VTX = 1,
  GMC_BIND_NRM = 2,
  GMC_BIND_TEX = 4,
  GMC_BIND_CLR = 8,
  GMC_BIND_VBO = 0x10000,  // a view's buffer object is bound (BindBuffer)
};

// Construction flags.
enum : int {
  kGMDoublePrecision = 1,  // vertices kept in doubles (preference "citymodels")
  kGMDeformed = 2,         // deformed by the parent's GeoH bones
  kGMVertexCache = 4,      // positions come from a vertex-cache file
};

// One mesh's vertex buffer object in one OpenGL view.
struct GMBuffer {
  int64_t stamp = 0;       // of the cache entry whose arrays it holds
  uint32_t name = 0;       // the buffer object
  int64_t normalOffset = 0, texOffset = 0, colorOffset = 0;  // 0: the block is absent
  int64_t size = 0;        // bytes
};
// A view's buffers by mesh row (owned records, null where none).
struct GMBufferTable {
  Tab<GMBuffer*> slots;
};

// Where the blocks of a mesh's buffer go: vertices at 0 (24 bytes a vertex
// in doubles, 12 in floats), then each present block at the next multiple of
// 64: normals (12 a vertex), texture coordinates (8), colours (4); the size
// is the end rounded up to 64.
GMBuffer GMBufferLayout(int vertexCount, bool doubles, bool normals, bool texCoords, bool colors);

class GMCache {
public:
  // Reads the mesh's key and settings; builds no array. frame is kept only
  // for an animated mesh (else -1).
  GMCache(QilI* scene, int mesh, int frame);
  // Asserts "!bound" when arrays are still bound.
  ~GMCache();
  GMCache(const GMCache&) = delete;
  GMCache& operator=(const GMCache&) = delete;

  // The vertex array, and with `withNormals` the vertex normals: the stored
  // ones (scaled by the scale's cofactor and normalised) for a still mesh
  // that has them, else the mean of the face normals.
  void UpdateVertices(int withNormals);
  // Face normals (unit, approximate reciprocal square root, flipped by the
  // mesh's invert-normals flag; (0, 0, 0) for a degenerate face) and face
  // centres, on the pool when it runs.
  void UpdateFaceNormals();
  // Into the allocated normal array: each vertex the mean of its faces'
  // unit normals (not normalised again); a vertex of no face takes its
  // stored normal, else (0, 0, 1).
  void UpdateVertexNormals();
  // Low x, y, z, high x, y, z: the stored box times the scale for a still
  // mesh, the cached vertices' box for an animated one.
  void GetBoundingBox(double box[6]);
  // Vertex i of whichever array exists; (0, 0, 0) before UpdateVertices.
  void GetVertex(int i, double out[3]) const;
  // 16-bit indices while the vertex count is at most 65536, else 32-bit.
  bool WideIndices() const { return vertexCount > 65536; }
  void UpdateTriangles();
  // The texture coordinates (zeros where the mesh has none that fit).
  void UpdateTexCoords() {
    if (!texCoords) BuildTexCoords();
  }
  void BuildTriangleIndices() { UpdateTriangles(); }  // the perspective view's name
  // One index pair per shown edge of each face (flag bits 1, 2, 4 for the
  // edges v0-v1, v1-v2, v2-v0).
  void UpdateEdges();
  void BuildEdgeIndices() { UpdateEdges(); }  // the perspective view's name
  // Bit i set for every face whose (centre - eye) . normal <= 0.
  void MarkFrontFaces(const double eye[3]);
  bool IsFrontFace(int face) const { return frontFaces && (frontFaces[face >> 5] >> (face & 31) & 1); }

  // Client arrays of the current OpenGL context (normals need the vertices).
  void Bind(int which);
  // which -1: everything.
  void Unbind(int which);
  // Makes the view's buffer of this entry current and binds it (the view's
  // context current); nothing for a null cache.
  static void BindBuffer(GMBufferTable* view, GMCache* cache);
  static void PrepareBuffers(GMBufferTable* view, GMCache* cache) { BindBuffer(view, cache); }  // the same

  QilI* scene = nullptr;
  int mesh = -1;
  int64_t uniqueID = 0;
  int64_t stamp = 0;  // fresh at construction; keys the views' buffers
  int flags = 0;
  Str name;
  Str vertexCacheFile;
  int axisMode = 0;
  int frameOffset = 0;
  int frame = -1;
  int vertexCount = 0, vertexCapacity = 0;
  int faceCount = 0, faceCapacity = 0;
  double scale[3] = {1, 1, 1};
  double* verticesD = nullptr;
  float* verticesF = nullptr;
  int boxValid = 0;
  double box[6] = {};
  float* vertexNormals = nullptr;
  float* texCoords = nullptr;
  uint8_t* colors = nullptr;
  int colorComponents = 3;
  void* triangles = nullptr;  // uint16_t or uint32_t by WideIndices()
  void* edges = nullptr;
  int edgeCount = 0;
  float* faceNormals = nullptr;
  float* faceCenters = nullptr;
  int bound = 0;
  uint32_t* frontFaces = nullptr;
  GMBuffer* boundBuffer = nullptr;  // not owned
  // Faces with an index outside the vertices, found when the entry is
  // built. When there are any, every array is made from a copy in which
  // they are empty faces on vertex 0 without edges, never front-facing.
  int badFaces = 0;
  Face* checkedFaces = nullptr;

private:
  void BuildVertices();
  void BuildStoredNormals();
  void BuildTexCoords();
  void BuildColors();
  void CheckFaces();
  const Face* MeshFaces();
};

// The scene's entry for a mesh at a frame, built or rebuilt as needed; null
// for a row outside the mesh table. Valid until the next call that rebuilds
// or discards that mesh's entry.
GMCache* GetGMCache(QilI* scene, int mesh, int frame);
// Destroys the mesh's entry (its slot becomes empty).
void DiscardMeshCache(QilI* scene, int mesh);
// After mesh row `mesh` was deleted: its entry goes and later rows' entries
// move down with their rows.
void RemoveMeshCacheRow(QilI* scene, int mesh);
// Destroys every entry of the scene's table, and has the views drop their
// per-mesh OpenGL data (through the hook the views install).
void FlushMeshGLCaches(QilI* scene);
// The same for the main scene object (TheSceneInterface).
void FlushMeshGLCaches();
// Installed by the views: drop every per-mesh OpenGL buffer they hold.
void SetMeshViewsFlushHook(void (*flush)(QilI* scene));
// Records, in the caller's hold, that the mesh's geometry changed in place:
// its entry goes now and again when the step is undone or redone.
void MeshCacheWrite(QilI* scene, int mesh);
// The reader of vertex-cache files, installed by the point-cache code. Until
// it is, no file is read and every entry falls back to the mesh's own
// vertices. readFrame fills count positions of the sample at the frame,
// vertex i from the sample's map[i] (map null: i), times the scale.
struct VertexCacheReaderHook {
  void* (*reader)(QilI* scene, const char* file) = nullptr;
  void (*readFrame)(void* reader, int frame, const char* meshName, int count, float* out, const int32_t* map,
                    const double scale[3], int axisMode) = nullptr;
  void (*readFrameD)(void* reader, int frame, const char* meshName, int count, double* out, const int32_t* map,
                     const double scale[3], int axisMode) = nullptr;
};
void InstallVertexCacheReaderHook(const VertexCacheReaderHook& hook);
// The deformation of a mesh's scaled vertices, in place, by the GeoH rig of
// its parent object at a frame, installed by the GeoH tracking code. Until it
// is, an entry of a deformed mesh keeps the mesh's own scaled vertices.
struct MeshDeformHook {
  int (*deform)(QilI* scene, int flags, int mesh, int frame, double* xyz, int count) = nullptr;
  int (*deformF)(QilI* scene, int flags, int mesh, int frame, float* xyz, int count) = nullptr;
};
void InstallMeshDeformHook(const MeshDeformHook& hook);
// Deletes one view's buffer of a mesh, or of every mesh for a row outside
// the view's table.
void FreeMeshBuffers(GMBufferTable* view, int mesh);
// The perspective view's name for it.
inline void ReleaseViewMeshBuffers(GMBufferTable* view, int mesh) { FreeMeshBuffers(view, mesh); }

// The aligned array helpers the entry uses (exposed for the tests): a block
// of `bytes` whose start is on a 64-byte boundary; null frees nothing.
void* GMAlignedAlloc(int64_t bytes);
void GMAlignedFree(void* block);
