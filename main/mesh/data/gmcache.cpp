/*
 * Turns one mesh row of the scene into arrays ready for drawing, and keeps the results in a table
 * on the scene with one slot per row. GetGMCache compares an entry's key with the row and replaces
 * the entry when they differ. The constructor takes only the key, the settings and a check of the
 * face indices; the arrays follow on demand, with a non-null pointer meaning built. Vertex normals
 * averaged from faces need face normals, which in turn need vertices, so each step calls for the
 * one before it. Code that reads faces after construction goes through MeshFaces, which hides
 * indices that would run past the vertices.
 */
#include "mesh/data/gmcache.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "mesh/data/gmcache_pvt.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/types/uid.h"

namespace {

// Adds 63 and clears the low six bits: 0 stays 0, 1 gives 64, 64 stays 64 and 65 gives 128.
int RoundUp64(int n) { return (n + 63) & ~63; }

// The elements are uninitialised, so a caller fills or clears them. Callers widen the capacity to
// 64 bits before multiplying, which keeps a product such as 6 * capacity from overflowing an int.
// Release the block with GMAlignedFree, not delete or free.
template <typename T>
T* AllocArray(int64_t elems) {
  return static_cast<T*>(GMAlignedAlloc(elems * static_cast<int64_t>(sizeof(T))));
}

// 0 tells the callers to run the whole range on their own thread.
int PoolThreads() { return ThePool ? ThePool->threads : 0; }

// Picks the double or float kernel by which vertex array exists, so the vertices must be built
// before the task runs.
class ParallelGMFaceNormal : public ParallelTask {
public:
  ParallelGMFaceNormal(GMCache* c, const Face* faces, float sign) : c(c), faces(faces), sign(sign) {}
  void Run(int first, int count, int) override {
    if (c->verticesD) GMFaceNormalsVecD(c->verticesD, faces, first, count, sign, c->faceNormals, c->faceCenters);
    else GMFaceNormalsVecF(c->verticesF, faces, first, count, sign, c->faceNormals, c->faceCenters);
  }

private:
  GMCache* c;
  const Face* faces;
  float sign;
};

// Needs face normals and centres already built. The eye is copied into the task and must be in the
// same scaled space as the centres.
class ParallelGMFaceCheck : public ParallelTask {
public:
  ParallelGMFaceCheck(GMCache* c, const float eye[3]) : c(c), eye{eye[0], eye[1], eye[2]} {}
  void Run(int first, int count, int) override {
    GMMarkFront(c->faceNormals, c->faceCenters, first, count, eye, c->frontFaces);
  }

private:
  GMCache* c;
  float eye[3];
};

// The hooks are shared by all scenes and empty until installed, so each use tests its pointer
// first.
void (*gViewsFlush)(QilI* scene) = nullptr;
VertexCacheReaderHook gVertexCache;
MeshDeformHook gDeform;

// Empty slots are null, and deleting null does nothing.
void ReleaseTable(QilI* s) {
  for (int i = 0; i < s->meshCaches.Count(); ++i) delete s->meshCaches[i];
  s->meshCaches.Clear();
}

// Exact comparison is enough: the entry's scale was copied from the same field without arithmetic,
// so an unchanged scale matches to the bit.
bool SameScale(const double a[3], const Vector& b) { return a[0] == b.x && a[1] == b.y && a[2] == b.z; }

// The key fields, read only where they hold what a mesh row holds there.
void ReadKey(QilI* s, int mesh, int64_t* uid, Vector* scale) {
  *uid = 0;
  *scale = Vector{1, 1, 1};
  // A field of another type leaves the default in place: id 0 here, and scale (1, 1, 1) below,
  // which leaves the vertices unscaled.
  if (s->GetSafeType(A_MESH, mesh, MeshF::UniqueId) == DT_LONG) s->Get(DT_LONG, uid, sizeof *uid, A_MESH, mesh, MeshF::UniqueId);
  if (s->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR) s->Get(DT_VECTOR, scale, sizeof *scale, A_MESH, mesh, MeshF::Scale);
}

}  // namespace

void* GMAlignedAlloc(int64_t bytes) {
  // The 64 extra bytes pay for both the alignment and the saved address. A raw address ending in
  // 0x10 moves on 48 bytes to 0x40, and one ending in 0x40 moves on a full 64 to 0x80, so the
  // block still ends within the allocation.
  void* raw = RetryMalloc(static_cast<size_t>(bytes) + 64);
  if (!raw) return nullptr;
  // A whole 64 bytes on when already aligned: the 8 bytes before the start
  // hold the allocation's own address.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + 64) & ~static_cast<uintptr_t>(63);
  reinterpret_cast<void**>(start)[-1] = raw;
  return reinterpret_cast<void*>(start);
}

// Reads the allocation's own address back from just before the block, so it accepts only null or a
// pointer that GMAlignedAlloc returned.
void GMAlignedFree(void* block) {
  if (block) std::free(static_cast<void**>(block)[-1]);
}

GMCache::GMCache(QilI* s, int m, int f) : scene(s), mesh(m) {
  Vector sc;
  ReadKey(s, m, &uniqueID, &sc);
  stamp = CurrentTimeStamp();
  // Precision is settled here for the entry's whole life; a later change of the preference affects
  // only entries built after it.
  if (TheWFPrefs && PrefInt(PrefId::CityModels)) flags |= kGMDoublePrecision;
  vertexCount = s->GetSafeCount(A_MESH, m, MeshF::Vertices);
  faceCount = s->GetSafeCount(A_MESH, m, MeshF::Faces);
  vertexCapacity = RoundUp64(vertexCount);
  faceCapacity = RoundUp64(faceCount);
  scale[0] = sc.x, scale[1] = sc.y, scale[2] = sc.z;
  if (s->GetSafeType(A_MESH, m, MeshF::VertexCache) == DT_STR) s->GetString(&vertexCacheFile, A_MESH, m, MeshF::VertexCache);
  // The object name, axis mode and frame offset serve only the vertex-cache reader, so they keep
  // their defaults without a file.
  if (vertexCacheFile.Len() > 0) {
    flags |= kGMVertexCache;
    s->GetString(&name, A_MESH, m, MeshF::Name);
    axisMode = s->GetInt(A_MESH, m, MeshF::VertexCacheAxis);
    frameOffset = s->GetInt(A_MESH, m, MeshF::VertexCacheOffset);
  }
  if (MeshAccess::IsDeformed(s, m)) flags |= kGMDeformed;
  // -1 marks a still mesh, which lets GetGMCache hand out the same entry for every frame.
  frame = flags & (kGMDeformed | kGMVertexCache) ? f : -1;
  // Comes last because it reads the two counts and may set the face count to 0.
  CheckFaces();
}

// Two passes: the first only counts, so a mesh with good indices needs no copy and goes on using
// the scene's own faces.
void GMCache::CheckFaces() {
  // Indices come from scene files: one outside the vertices would have every
  // array builder read past the vertex array.
  const Face* faces = faceCount > 0 ? static_cast<const Face*>(scene->GetElemPtr(DT_FACE, sizeof(Face), A_MESH, mesh,
                                                                                  MeshF::Faces, 0))
                                    : nullptr;
  if (!faces) return;
  // With 8 vertices the valid indices are 0 to 7, so a face (0, 3, 8) is bad.
  auto bad = [this](const Face& face) {
    for (int k = 0; k < 3; ++k)
      if (face.v[k] < 0 || face.v[k] >= vertexCount) return true;
    return false;
  };
  for (int i = 0; i < faceCount; ++i) badFaces += bad(faces[i]);
  if (badFaces == 0) return;
  if (vertexCount <= 0) {  // no vertex 0 to stand on: no faces at all
    faceCount = faceCapacity = 0;
    return;
  }
  // Once this copy exists, MeshFaces returns it in place of the scene's faces. Face numbers stay
  // the same, because a bad face is emptied and not removed.
  checkedFaces = AllocArray<Face>(faceCapacity);
  for (int i = 0; i < faceCount; ++i) checkedFaces[i] = bad(faces[i]) ? Face{0, {0, 0, 0}} : faces[i];
}

// Arrays that were never built are null, which GMAlignedFree accepts. The bound buffer belongs to
// a view and is left alone.
GMCache::~GMCache() {
  if (bound) AssertFail("!bound");
  for (void* a : {static_cast<void*>(verticesD), static_cast<void*>(verticesF), static_cast<void*>(vertexNormals),
                  static_cast<void*>(texCoords), static_cast<void*>(colors), triangles, edges,
                  static_cast<void*>(faceNormals), static_cast<void*>(faceCenters), static_cast<void*>(frontFaces),
                  static_cast<void*>(checkedFaces)})
    GMAlignedFree(a);
}

// Null when there are no faces; loops over faceCount then never touch the pointer. The scene's
// array is looked up on every call and not kept in the entry.
const Face* GMCache::MeshFaces() {
  if (faceCount <= 0) return nullptr;
  if (checkedFaces) return checkedFaces;
  return static_cast<const Face*>(scene->GetElemPtr(DT_FACE, sizeof(Face), A_MESH, mesh, MeshF::Faces, 0));
}

void GMCache::BuildVertices() {
  const bool doubles = flags & kGMDoublePrecision;
  void* reader = nullptr;
  if (flags & kGMVertexCache) {
    reader = gVertexCache.reader ? gVertexCache.reader(scene, vertexCacheFile.Text()) : nullptr;
    // The frame stays as it was, so the entry still counts as animated: its box is measured from
    // the vertices and its normals come from the faces.
    if (!reader) flags &= ~kGMVertexCache;  // for good: the mesh's own vertices from now on
  }
  // The mesh's own vertices first: a cache frame that has no points for the
  // mesh leaves them standing rather than leaving the array unwritten.
  const Vector* v = vertexCount > 0 ? static_cast<const Vector*>(scene->GetElemPtr(
                                          DT_VECTOR, sizeof(Vector), A_MESH, mesh, MeshF::Vertices, 0))
                                    : nullptr;
  if (doubles) {
    verticesD = AllocArray<double>(3 * int64_t{vertexCapacity});
    for (int i = 0; i < vertexCount; ++i) {
      verticesD[3 * i] = v[i].x * scale[0];
      verticesD[3 * i + 1] = v[i].y * scale[1];
      verticesD[3 * i + 2] = v[i].z * scale[2];
    }
  } else {
    verticesF = AllocArray<float>(3 * int64_t{vertexCapacity});
    for (int i = 0; i < vertexCount; ++i) {
      // The product is formed in double and narrowed only afterwards.
      verticesF[3 * i] = static_cast<float>(v[i].x * scale[0]);
      verticesF[3 * i + 1] = static_cast<float>(v[i].y * scale[1]);
      verticesF[3 * i + 2] = static_cast<float>(v[i].z * scale[2]);
    }
  }
  if (reader) {
    // The file numbers the vertices as the file the mesh came from did.
    const int32_t* map = scene->GetSafeCount(A_MESH, mesh, MeshF::SourceVertices) == vertexCount && vertexCount > 0
                             ? static_cast<const int32_t*>(scene->GetElemPtr(DT_INT, 4, A_MESH, mesh, MeshF::SourceVertices, 0))
                             : nullptr;
    // An offset of -10 at frame 25 reads sample 15.
    const int cacheFrame = frameOffset + frame;
    if (doubles)
      gVertexCache.readFrameD(reader, cacheFrame, name.Text(), vertexCount, verticesD, map, scale, axisMode);
    else
      gVertexCache.readFrame(reader, cacheFrame, name.Text(), vertexCount, verticesF, map, scale, axisMode);
    // Positions from the file are final, so the deformation hook below is not applied to them.
    return;
  }
  if (frame < 0) return;
  // The hooks overwrite the scaled vertices in place, and each precision has its own. With no hook
  // installed the scaled vertices stand.
  if (doubles && gDeform.deform) gDeform.deform(scene, 0, mesh, frame, verticesD, vertexCount);
  if (!doubles && gDeform.deformF) gDeform.deformF(scene, 0, mesh, frame, verticesF, vertexCount);
}

void GMCache::BuildStoredNormals() {
  const Vector* n = static_cast<const Vector*>(scene->GetElemPtr(DT_VECTOR, sizeof(Vector), A_MESH, mesh, MeshF::Normals, 0));
  // A normal needs the inverse of the scale; these products are that inverse times the scale's
  // determinant, so no division by a zero scale can occur. Scale (2, 1, 1) gives factors (1, 2,
  // 2), which turns (1, 1, 0) into (1, 2, 0) before normalising.
  const float cx = static_cast<float>(scale[1] * scale[2]), cy = static_cast<float>(scale[0] * scale[2]),
              cz = static_cast<float>(scale[0] * scale[1]);
  for (int i = 0; i < vertexCount; ++i) {
    float x = static_cast<float>(n[i].x) * cx, y = static_cast<float>(n[i].y) * cy, z = static_cast<float>(n[i].z) * cz;
    const float len = std::sqrt(x * x + y * y + z * z);
    // A zero normal stays zero instead of becoming a division by zero.
    if (len > 0) x /= len, y /= len, z /= len;
    vertexNormals[3 * i] = x, vertexNormals[3 * i + 1] = y, vertexNormals[3 * i + 2] = z;
  }
}

void GMCache::UpdateVertices(int withNormals) {
  // Asking again costs almost nothing once the arrays exist. Vertices may be built first and
  // normals added by a later call.
  if ((verticesD || verticesF) && (!withNormals || vertexNormals)) return;
  if (!verticesD && !verticesF) BuildVertices();
  if (!withNormals || vertexNormals) return;
  vertexNormals = AllocArray<float>(3 * int64_t{vertexCapacity});
  // Stored normals count only when there is exactly one per vertex.
  const bool stored = scene->GetSafeCount(A_MESH, mesh, MeshF::Normals) == vertexCount && vertexCount > 0;
  // An animated entry always takes its normals from its faces.
  if (frame == -1 && stored) {
    BuildStoredNormals();
    return;
  }
  // This calls back into UpdateVertices(0), which returns at once because the vertices already
  // exist. The order matters: UpdateVertexNormals reads the face normals without checking that
  // they are there.
  UpdateFaceNormals();
  UpdateVertexNormals();
}

void GMCache::UpdateFaceNormals() {
  if (faceNormals) return;
  UpdateVertices(0);
  const bool invert = scene->GetSafeType(A_MESH, mesh, MeshF::InvertNormals) == DT_INT &&
                      scene->GetInt(A_MESH, mesh, MeshF::InvertNormals);
  const float sign = invert ? -1.0f : 1.0f;
  faceNormals = AllocArray<float>(3 * int64_t{faceCapacity});
  faceCenters = AllocArray<float>(3 * int64_t{faceCapacity});
  ParallelGMFaceNormal task(this, MeshFaces(), sign);
  const int threads = PoolThreads();
  if (threads > 0 && faceCount > 0) {
    // Aims at eight chunks per thread but no fewer than 1024 faces in each. With 8 threads, 100000
    // faces give 1562, while 20000 would give 312 and are raised to 1024.
    int quantum = faceCount / (8 * threads);
    if (quantum < 1024) quantum = 1024;
    ParallelPool::Run(ThePool, &task, 0, faceCount, quantum);
  } else if (faceCount > 0) {
    task.Run(0, faceCount, 0);
  }
}

// Sums the face normals at each corner and divides by the number of corners met. Where faces
// disagree the mean is shorter than 1: normals (1, 0, 0) and (0, 1, 0) give (0.5, 0.5, 0).
void GMCache::UpdateVertexNormals() {
  static const float kReciprocal[10] = {1.0f,        1.0f / 2, 1.0f / 3, 1.0f / 4, 1.0f / 5,
                                        1.0f / 6,    1.0f / 7, 1.0f / 8, 1.0f / 9, 1.0f / 10};
  // The sums below add to what is there, so the array must start at zero.
  std::memset(vertexNormals, 0, sizeof(float) * 3 * static_cast<size_t>(vertexCapacity));
  // 32-bit counts: a vertex may be shared by more faces than 16 bits hold.
  uint32_t* counts = AllocArray<uint32_t>(vertexCapacity);
  std::memset(counts, 0, sizeof(uint32_t) * static_cast<size_t>(vertexCapacity));
  const Face* faces = MeshFaces();
  for (int f = 0; f < faceCount; ++f) {
    for (int k = 0; k < 3; ++k) {
      const int v = faces[f].v[k];
      for (int c = 0; c < 3; ++c) vertexNormals[3 * v + c] += faceNormals[3 * f + c];
      ++counts[v];
    }
  }
  const int stored = scene->GetSafeCount(A_MESH, mesh, MeshF::Normals) == vertexCount;
  const Vector* n = stored && vertexCount > 0 ? static_cast<const Vector*>(scene->GetElemPtr(
                                                    DT_VECTOR, sizeof(Vector), A_MESH, mesh, MeshF::Normals, 0))
                                              : nullptr;
  for (int v = 0; v < vertexCount; ++v) {
    float* out = vertexNormals + 3 * v;
    const uint32_t k = counts[v];
    // No face uses this vertex, so there is nothing to average, and k - 1 would index far outside
    // the table.
    if (k == 0) {
      out[0] = n ? static_cast<float>(n[v].x) : 0.0f;
      out[1] = n ? static_cast<float>(n[v].y) : 0.0f;
      out[2] = n ? static_cast<float>(n[v].z) : 1.0f;
      continue;
    }
    // Three faces read entry 2, which is 1/3; eleven or more are divided directly.
    const float w = k > 10 ? 1.0f / static_cast<float>(k) : kReciprocal[k - 1];
    for (int c = 0; c < 3; ++c) out[c] *= w;
  }
  GMAlignedFree(counts);
}

// The box is worked out once and kept for the life of the entry. A still mesh needs no vertex
// array for it, while an animated one builds its vertices first.
void GMCache::GetBoundingBox(double out[6]) {
  if (!boxValid) {
    if (frame == -1) {
      Vector lo{0, 0, 0}, hi{0, 0, 0};
      // A missing corner counts as (0, 0, 0).
      if (scene->GetSafeType(A_MESH, mesh, MeshF::BoxLow) == DT_VECTOR)
        scene->Get(DT_VECTOR, &lo, sizeof lo, A_MESH, mesh, MeshF::BoxLow);
      if (scene->GetSafeType(A_MESH, mesh, MeshF::BoxHigh) == DT_VECTOR)
        scene->Get(DT_VECTOR, &hi, sizeof hi, A_MESH, mesh, MeshF::BoxHigh);
      box[0] = lo.x * scale[0], box[1] = lo.y * scale[1], box[2] = lo.z * scale[2];
      box[3] = hi.x * scale[0], box[4] = hi.y * scale[1], box[5] = hi.z * scale[2];
    } else {
      UpdateVertices(0);
      // Starts inverted so that the first vertex replaces both ends. With no vertices it stays
      // inverted, low above high.
      for (int c = 0; c < 3; ++c) box[c] = 1e20, box[3 + c] = -1e20;
      for (int i = 0; i < vertexCount; ++i) {
        double p[3];
        GetVertex(i, p);
        for (int c = 0; c < 3; ++c) {
          if (p[c] < box[c]) box[c] = p[c];
          if (p[c] > box[3 + c]) box[3 + c] = p[c];
        }
      }
    }
    boxValid = 1;
  }
  std::memcpy(out, box, sizeof box);
}

// The index is not checked: i must be from 0 to vertexCount - 1.
void GMCache::GetVertex(int i, double out[3]) const {
  for (int c = 0; c < 3; ++c)
    out[c] = verticesD ? verticesD[3 * i + c] : verticesF ? static_cast<double>(verticesF[3 * i + c]) : 0.0;
}

void GMCache::UpdateTriangles() {
  if (triangles) return;
  const Face* faces = MeshFaces();
  // At 65536 vertices the highest index is 65535, which still fits 16 bits; one vertex more and
  // index 65536 would wrap to 0. Readers of the array must ask WideIndices() for the element size.
  if (WideIndices()) {
    uint32_t* t = AllocArray<uint32_t>(3 * int64_t{faceCapacity});
    for (int f = 0; f < faceCount; ++f)
      for (int k = 0; k < 3; ++k) t[3 * f + k] = static_cast<uint32_t>(faces[f].v[k]);
    triangles = t;
  } else {
    uint16_t* t = AllocArray<uint16_t>(3 * int64_t{faceCapacity});
    for (int f = 0; f < faceCount; ++f)
      for (int k = 0; k < 3; ++k) t[3 * f + k] = static_cast<uint16_t>(faces[f].v[k]);
    triangles = t;
  }
}

namespace {
// Returns the number of pairs written, not of indices; out must hold 6 values per face. An edge
// shared by two faces is written twice when both show it.
template <typename T>
int FillEdges(const Face* faces, int faceCount, T* out) {
  int n = 0;
  for (int f = 0; f < faceCount; ++f) {
    const Face& face = faces[f];
    for (int k = 0; k < 3; ++k) {
      // Flags 5 has bits 0 and 2 set, which gives the edges v0-v1 and v2-v0; the remainder by 3
      // below closes the triangle.
      if (!(face.flags >> k & 1)) continue;
      out[2 * n] = static_cast<T>(face.v[k]);
      out[2 * n + 1] = static_cast<T>(face.v[(k + 1) % 3]);
      ++n;
    }
  }
  return n;
}
}  // namespace

void GMCache::UpdateEdges() {
  if (edges) return;
  const Face* faces = MeshFaces();
  if (WideIndices()) {
    // Room for the worst case, three shown edges of two indices each. Only the first 2 * edgeCount
    // values are filled.
    uint32_t* e = AllocArray<uint32_t>(6 * int64_t{faceCapacity});
    edgeCount = FillEdges(faces, faceCount, e);
    edges = e;
  } else {
    uint16_t* e = AllocArray<uint16_t>(6 * int64_t{faceCapacity});
    edgeCount = FillEdges(faces, faceCount, e);
    edges = e;
  }
}

// Runs afresh on each call because the result depends on the eye; only the bit array itself is
// reused.
void GMCache::MarkFrontFaces(const double eye[3]) {
  UpdateFaceNormals();
  const int words = (faceCapacity + 31) / 32;
  if (!frontFaces) frontFaces = AllocArray<uint32_t>(words > 0 ? words : 1);
  std::memset(frontFaces, 0, sizeof(uint32_t) * static_cast<size_t>(words));
  const float e[3] = {static_cast<float>(eye[0]), static_cast<float>(eye[1]), static_cast<float>(eye[2])};
  ParallelGMFaceCheck task(this, e);
  const int threads = PoolThreads();
  if (faceCount <= 0) return;
  if (threads > 0) {
    // With 8 threads, 100000 faces give 1562, rounded up to 1600. One word holds the bits of 32
    // faces, so a chunk starting at 1562 would share a word with its neighbour and two threads
    // could lose each other's bits.
    int quantum = faceCount / (8 * threads);
    // Chunks start on multiples of 64 faces, so no two write one word.
    quantum = quantum <= 1024 ? 1024 : RoundUp64(quantum);
    ParallelPool::Run(ThePool, &task, 0, faceCount, quantum);
  } else {
    task.Run(0, faceCount, 0);
  }
  if (!checkedFaces) return;
  // The emptied faces sit on vertex 0 with a zero normal, which the test
  // above counts as facing the eye.
  for (int f = 0; f < faceCount; ++f) {
    const Face& face = checkedFaces[f];
    // Face 70 is bit 6 of word 2.
    if (face.flags == 0 && face.v[0] == 0 && face.v[1] == 0 && face.v[2] == 0) frontFaces[f >> 5] &= ~(1u << (f & 31));
  }
}

void GMCache::BuildTexCoords() {
  texCoords = AllocArray<float>(2 * int64_t{vertexCapacity});
  // Clearing first gives zeros to a mesh whose list does not match the vertex count, and to the
  // padding after the last vertex.
  std::memset(texCoords, 0, sizeof(float) * 2 * static_cast<size_t>(vertexCapacity));
  if (scene->GetSafeCount(A_MESH, mesh, MeshF::TexCoords) != vertexCount || vertexCount == 0) return;
  const Point* t = static_cast<const Point*>(scene->GetElemPtr(DT_POINT, sizeof(Point), A_MESH, mesh, MeshF::TexCoords, 0));
  for (int i = 0; i < vertexCount; ++i) {
    texCoords[2 * i] = static_cast<float>(t[i].x);
    texCoords[2 * i + 1] = static_cast<float>(t[i].y);
  }
}

void GMCache::BuildColors() {
  colors = AllocArray<uint8_t>(4 * int64_t{vertexCapacity});
  std::memset(colors, 0, 4 * static_cast<size_t>(vertexCapacity));
  if (scene->GetSafeCount(A_MESH, mesh, MeshF::VertexColors) != vertexCount || vertexCount == 0) return;
  // Each stored int is copied as its four bytes in memory order; Bind passes the first three to
  // OpenGL and steps over the fourth.
  std::memcpy(colors, scene->GetElemPtr(DT_INT, 4, A_MESH, mesh, MeshF::VertexColors, 0), 4 * static_cast<size_t>(vertexCount));
}

GMCache* GetGMCache(QilI* s, int mesh, int frame) {
  const int n = s->GetSafeCount(A_MESH);
  if (mesh < 0 || mesh >= n) return nullptr;
  s->releaseMeshCaches = ReleaseTable;
  Tab<GMCache*>& table = s->meshCaches;
  // Entries past the last mesh row are destroyed, then the table is padded with nulls, so a valid
  // row always has a slot.
  while (table.Count() > n) {
    delete table[table.Count() - 1];
    table.SetCount(table.Count() - 1);
  }
  while (table.Count() < n) table.Add(nullptr);
  GMCache* c = table[mesh];
  if (c) {
    int64_t uid;
    Vector sc;
    ReadKey(s, mesh, &uid, &sc);
    // A still entry, frame -1, serves any frame. One built at frame 10 is replaced when frame 20
    // is asked for, as a slot holds only one frame.
    if (c->uniqueID == uid && c->vertexCount == s->GetSafeCount(A_MESH, mesh, MeshF::Vertices) &&
        c->faceCount == s->GetSafeCount(A_MESH, mesh, MeshF::Faces) && SameScale(c->scale, sc) &&
        (c->frame == -1 || c->frame == frame))
      return c;
    // The destructor asserts that nothing is bound, so a caller must unbind an entry before asking
    // for the mesh at another frame.
    delete c;
  }
  c = new GMCache(s, mesh, frame);  // the replaced operator new retries through OutOfMemory
  table[mesh] = c;
  return c;
}

// A row outside the table is ignored. The slot stays, as null, so that later rows keep their
// places.
void DiscardMeshCache(QilI* s, int mesh) {
  Tab<GMCache*>& table = s->meshCaches;
  if (mesh < 0 || mesh >= table.Count()) return;
  delete table[mesh];
  table[mesh] = nullptr;
}

void RemoveMeshCacheRow(QilI* s, int mesh) {
  Tab<GMCache*>& table = s->meshCaches;
  if (mesh < 0 || mesh >= table.Count()) return;
  delete table[mesh];
  table.RemoveAt(mesh);
  // An entry reads the scene through its row number whenever it builds an array. After row 2 goes,
  // the entry of row 3 sits in slot 2 and must say 2, or its next array would come from another
  // mesh.
  for (int i = mesh; i < table.Count(); ++i)
    if (table[i]) table[i]->mesh = i;
}

// Replaces all the pointers together; arrays already built are not touched.
void InstallVertexCacheReaderHook(const VertexCacheReaderHook& hook) { gVertexCache = hook; }

void InstallMeshDeformHook(const MeshDeformHook& hook) { gDeform = hook; }

void SetMeshViewsFlushHook(void (*flush)(QilI* scene)) { gViewsFlush = flush; }

void FlushMeshGLCaches(QilI* s) {
  if (!s) return;
  // The views drop their buffers while the entries still exist; the entries go after that.
  if (gViewsFlush) gViewsFlush(s);
  ReleaseTable(s);
}

// A null main scene is ignored by the overload.
void FlushMeshGLCaches() { FlushMeshGLCaches(TheSceneInterface); }

namespace {

// Discards the mesh's entry when the step is undone or redone: the key does
// not see a change that keeps the counts.
class MeshCacheUndo : public IUndo {
public:
  MeshCacheUndo(QilI* s, int mesh) : s(s), mesh(mesh) {}
  // The arrays are only derived data, so both directions merely drop the entry, and the next
  // GetGMCache builds it from the geometry then in the scene. The record holds the row number and
  // not the entry, which may have been replaced since.
  void Undo() override { DiscardMeshCache(s, mesh); }
  void Redo() override { DiscardMeshCache(s, mesh); }
  void GetName(Str* out) override { out->Set("mesh drawing cache"); }
  int64_t Size() override { return sizeof *this; }

private:
  QilI* s;
  int mesh;
};

}  // namespace

void MeshCacheWrite(QilI* s, int mesh) {
  // Drops the entry for the change being made now; the record put below covers later undo and
  // redo.
  DiscardMeshCache(s, mesh);
  s->Put(new MeshCacheUndo(s, mesh));
}
