/*
 * Loads one mesh of the scene at a frame and serves its arrays to OpenGL, either from client
 * memory or from a record of buffer objects. Load comes first and resets the entry; UseBuffers may
 * then attach a record, after which Bind and the draw calls read from it. Normals, triangles and
 * front-face marks are brought up to date in the scene's drawing cache when asked for. Shared edge
 * numbers come from a process-wide list of recently numbered face lists, guarded by a lock, and
 * are held by the entry or by its record.
 */
#include "persp/permeshentry.h"

// Must stand before the GL headers, which declare the buffer functions as prototypes only when it
// is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>

#include "mesh/data/gmcache.h"
#include "persp/permeshbuf.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

// An empty list also gives null, so callers can take Elem(0) of any list returned.
const ListHdr* ListOf(QilI* s, int mesh, int field, int type) {
  if (s->GetSafeType(A_MESH, mesh, field) != DT_LIS) return nullptr;
  const ListHdr* l = static_cast<const ListHdr*>(s->GetNode(A_MESH, mesh, field));
  if (!l || l->Elem_Type() != type || l->Count() <= 0) return nullptr;
  return l;
}

// Numbers the faces' visible edges, one number per vertex pair: the pairs
// are kept in buckets by their lower vertex (few edges meet at a vertex,
// so a bucket is scanned), which keeps a million faces to linear time.
int NumberSharedEdges(const Face* faces, int n, int vertices, std::vector<int32_t>* out) {
  // Slot 3f + k belongs to the edge from corner k of face f to the next corner. It stays -1 when
  // the edge is hidden or has a vertex out of range.
  out->assign(3 * static_cast<size_t>(n), -1);
  std::vector<int32_t> start(static_cast<size_t>(vertices) + 1, 0);
  // Taking the lower vertex makes both directions of an edge the same pair, so the two faces
  // beside it meet in one bucket.
  auto lower = [](const Face& face, int k) { return std::min(face.v[k], face.v[(k + 1) % 3]); };
  // This pass must accept exactly the edges the second pass does, or a bucket could run over into
  // the next one.
  for (int f = 0; f < n; ++f)
    for (int k = 0; k < 3; ++k)
      if (faces[f].flags >> k & 1 && lower(faces[f], k) >= 0 && std::max(faces[f].v[k], faces[f].v[(k + 1) % 3]) < vertices)
        ++start[static_cast<size_t>(lower(faces[f], k)) + 1];
  // Counts were stored one place up, so the running sum turns them into bucket starts. Faces
  // (0,1,2) and (2,1,3) on 4 vertices, all edges visible, count 2, 3, 1 and 0 edges and give
  // starts 0, 2, 5, 6, 6.
  for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<int32_t> upper(static_cast<size_t>(start.back())), number(upper.size());
  // Each bucket begins empty: its end equals its start and grows as new pairs are met.
  std::vector<int32_t> end(start.begin(), start.end() - 1);
  int next = 0;
  for (int f = 0; f < n; ++f) {
    const Face& face = faces[f];
    for (int k = 0; k < 3; ++k) {
      if (!(face.flags >> k & 1)) continue;
      const int lo = lower(face, k), hi = std::max(face.v[k], face.v[(k + 1) % 3]);
      if (lo < 0 || hi >= vertices) continue;
      int32_t id = -1;
      for (int32_t j = start[static_cast<size_t>(lo)]; j < end[static_cast<size_t>(lo)] && id < 0; ++j)
        if (upper[static_cast<size_t>(j)] == hi) id = number[static_cast<size_t>(j)];
      // Numbers follow the order of first meeting. The same two faces get 0, 1, 2 and 1, 3, 4: the
      // shared edge 1-2 keeps its number, and 5 are handed out in all.
      if (id < 0) {
        const size_t at = static_cast<size_t>(end[static_cast<size_t>(lo)]++);
        upper[at] = hi, number[at] = id = next++;
      }
      (*out)[3 * static_cast<size_t>(f) + static_cast<size_t>(k)] = id;
    }
  }
  return next;
}

// The face lists numbered lately, most recent first, up to kKeptFaces
// faces in all: the views of a scene paint the same few meshes over and
// over, and numbering a million faces costs far more than comparing them.
constexpr size_t kKeptFaces = size_t(4) << 20;
// Held for the whole of FindNumbering, the numbering included, so a second caller with the same
// faces waits and then finds the result.
std::mutex keptLock;
std::list<std::shared_ptr<PerspEdgeNumbering>> kept;

// Matches by content, not address, so a face list copied elsewhere is still found. The bytes
// compared include the edge flags, and the vertex count must agree because it decides which edges
// are in range.
std::shared_ptr<PerspEdgeNumbering> FindNumbering(const Face* faces, int n, int vertices) {
  const size_t bytes = sizeof(Face) * static_cast<size_t>(n);
  std::lock_guard<std::mutex> hold(keptLock);
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    const PerspEdgeNumbering& k = **it;
    if (k.vertices != vertices || k.faces.size() != static_cast<size_t>(n)) continue;
    if (n > 0 && std::memcmp(k.faces.data(), faces, bytes) != 0) continue;
    // Splicing moves the node itself, so the entry becomes the most recent without a copy.
    kept.splice(kept.begin(), kept, it);
    return kept.front();
  }
  auto made = std::make_shared<PerspEdgeNumbering>();
  // A private copy of the faces, since the mesh's own list may change or go away before the next
  // comparison.
  made->faces.assign(faces, faces + n);
  made->vertices = vertices;
  made->count = NumberSharedEdges(faces, n, vertices, &made->numbers);
  ++ThePerspEdgeNumberings;
  kept.push_front(made);
  size_t total = 0;
  // The newest entry stays even if it alone passes the limit. With lists of 3,000,000, 1,000,000
  // and 500,000 faces, the total passes 4,194,304 at the third, which is dropped. Records and
  // entries still holding a dropped numbering keep it alive.
  for (auto it = kept.begin(); it != kept.end();) {
    total += (*it)->faces.size();
    it = total > kKeptFaces && it != kept.begin() ? kept.erase(it) : std::next(it);
  }
  return made;
}

// Writes each numbered edge once, at its first meeting. The faces are walked in the order the
// numbers were given, so edge i occupies indices 2i and 2i + 1. The caller picks a T wide enough
// for the vertex numbers.
template <typename T>
void FillPairs(const Face* faces, int n, const int32_t* numbers, int count, std::vector<T>* out) {
  out->clear();
  std::vector<uint8_t> seen(static_cast<size_t>(count), 0);
  for (int f = 0; f < n; ++f) {
    const Face& face = faces[f];
    for (int k = 0; k < 3; ++k) {
      const int32_t id = numbers[3 * static_cast<size_t>(f) + static_cast<size_t>(k)];
      if (id < 0 || seen[static_cast<size_t>(id)]) continue;
      seen[static_cast<size_t>(id)] = 1;
      out->push_back(static_cast<T>(face.v[k]));
      out->push_back(static_cast<T>(face.v[(k + 1) % 3]));
    }
  }
}

}  // namespace

int64_t ThePerspEdgeNumberings = 0;

// Call UseBuffers after this, not before, since the reset above all drops any attached record. For
// the same reason arrays still enabled must be unbound before loading again, or the entry forgets
// that it enabled them.
bool PerspMeshEntry::Load(QilI* s, int mesh, int frame) {
  *this = PerspMeshEntry{};
  if (!LoadSolidMesh(s, mesh, frame, &src, false)) return false;
  cache = GetGMCache(s, mesh, frame);  // the entry LoadSolidMesh read
  const int nv = src.vertexCount;
  // Dropping faces moves the later ones down: with one bad face at 2, face 5 would become 4 and
  // take the wrong flags.
  if (src.droppedFaces > 0) {
    // Keep every face in its place so per-face flags still line up.
    const ListHdr* l = ListOf(s, mesh, MeshF::Faces, DT_FACE);
    const int n = l ? l->Count() : 0;
    const Face* raw = l ? reinterpret_cast<const Face*>(l->Elem(0)) : nullptr;
    keptFaces.resize(static_cast<size_t>(n));
    badFaces.assign(static_cast<size_t>(n), 0);
    for (int f = 0; f < n; ++f) {
      const Face& face = raw[f];
      bool bad = false;
      for (int k = 0; k < 3; ++k) bad |= face.v[k] < 0 || face.v[k] >= nv;
      // The placeholder has no edge flags, so it gets no edge numbers, and its three equal corners
      // fill no area.
      keptFaces[static_cast<size_t>(f)] = bad ? Face{0, {0, 0, 0}} : face;
      badFaces[static_cast<size_t>(f)] = bad;
    }
    // The source now points into this entry's own vector, so the faces live only as long as the
    // entry.
    src.faces = keptFaces.data();
    src.faceCount = n;
    if (nv <= 0) src.faceCount = 0;  // no vertex 0 to stand on
  }
  // Normals and texture coordinates count only with one value per vertex. These pointers show
  // presence and serve the buffer key; the values drawn come from the cache.
  if (const ListHdr* l = ListOf(s, mesh, MeshF::Normals, DT_VECTOR); l && l->Count() == nv) normalSource = l->Elem(0);
  if (const ListHdr* l = ListOf(s, mesh, MeshF::TexCoords, DT_POINT); l && l->Count() == nv) texSource = l->Elem(0);
  return true;
}

// The array belongs to the cache and is brought up to date on each call. Null without a normal
// list or a cache entry.
const float* PerspMeshEntry::NormalArray() {
  if (!normalSource || !cache) return nullptr;
  cache->UpdateVertices(1);
  return cache->vertexNormals;
}

const float* PerspMeshEntry::TexCoordArray() {
  if (!texSource || !cache) return nullptr;
  cache->UpdateTexCoords();
  return cache->texCoords;
}

// Cached doubles win over cached floats. With neither, the entry's own copy is returned, which is
// in doubles, so the flag is false only for cached floats.
const void* PerspMeshEntry::PositionArray(bool* doubles) const {
  *doubles = src.cacheVerticesD || !src.cacheVerticesF;
  if (src.cacheVerticesD) return src.cacheVerticesD;
  if (src.cacheVerticesF) return src.cacheVerticesF;
  return src.vertices.data();
}

void PerspMeshEntry::Vertex(int i, double out[3]) const {
  for (int a = 0; a < 3; ++a) out[a] = src.Coord(i, a);
}

void PerspMeshEntry::Bind(int which) {
  // A pointer set while a buffer is bound reads from it; the buffer is
  // unbound again at once so that client-array draws in between are unaffected.
  auto at = [this](const void* client, int64_t offset) {
    // With a record attached, GL takes the pointer argument as a byte offset into the bound
    // buffer.
    return gl ? reinterpret_cast<const void*>(static_cast<intptr_t>(offset)) : client;
  };
  if (gl) glBindBuffer(GL_ARRAY_BUFFER, gl->array);
  if ((which & kPMBindVertices) && src.vertexCount > 0) {
    bool doubles = false;
    const void* p = PositionArray(&doubles);
    glVertexPointer(3, doubles ? GL_DOUBLE : GL_FLOAT, 0, at(p, 0));
    glEnableClientState(GL_VERTEX_ARRAY);
    bound |= kPMBindVertices;
  }
  if ((which & kPMBindNormals) && HasNormals()) {
    // With a record the cache is not asked for normals at all; the uploaded block is used.
    glNormalPointer(GL_FLOAT, 0, gl ? at(nullptr, gl->normalOffset) : NormalArray());
    glEnableClientState(GL_NORMAL_ARRAY);
    bound |= kPMBindNormals;
  }
  if ((which & kPMBindTexCoords) && HasTexCoords()) {
    glTexCoordPointer(2, GL_FLOAT, 0, gl ? at(nullptr, gl->texOffset) : TexCoordArray());
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    bound |= kPMBindTexCoords;
  }
  if ((which & kPMBindColors) && HasColors()) {
    // Colour words 0x00BBGGRR: red, green, blue in the first three bytes.
    glColorPointer(3, GL_UNSIGNED_BYTE, 4, at(src.vertexColors, gl ? gl->colourOffset : 0));
    glEnableClientState(GL_COLOR_ARRAY);
    bound |= kPMBindColors;
  }
  if (gl) glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Vertices must be bound beforehand. Placeholder faces are drawn too, as triangles without area.
void PerspMeshEntry::DrawTriangles() {
  const int faces = src.faceCount > 0 ? src.faceCount : 0;
  if (!faces) return;
  if (!gl) {
    glDrawElements(GL_TRIANGLES, 3 * faces, IndexType(), TriangleIndices());
    return;
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl->triangles);
  // The null pointer means offset 0 in the element buffer just bound.
  glDrawElements(GL_TRIANGLES, 3 * faces, IndexType(), nullptr);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void PerspMeshEntry::DrawEdges() {
  if (!gl) {
    if (EdgeCount() > 0) glDrawElements(GL_LINES, 2 * EdgeCount(), IndexType(), EdgeIndices());
    return;
  }
  // The record's count was fixed when its edge buffer was filled, so the two agree.
  if (gl->edgeCount <= 0) return;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl->edges);
  glDrawElements(GL_LINES, 2 * gl->edgeCount, IndexType(), nullptr);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Turns off only what this entry itself enabled; -1 covers every bit. After binding vertices and
// colours, unbinding colours leaves the vertices ready for the next draw.
void PerspMeshEntry::Unbind(int which) {
  const int off = bound & which;
  if (off & kPMBindVertices) glDisableClientState(GL_VERTEX_ARRAY);
  if (off & kPMBindNormals) glDisableClientState(GL_NORMAL_ARRAY);
  if (off & kPMBindTexCoords) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (off & kPMBindColors) glDisableClientState(GL_COLOR_ARRAY);
  bound &= ~off;
}

// Runs once per load: a set pointer means the work is done. Without a cache entry the pointers
// stay unset.
void PerspMeshEntry::UpdateFaceNormals() {
  if (faceNormal || !cache) return;
  cache->UpdateFaceNormals();
  faceNormal = cache->faceNormals;
  faceCentre = cache->faceCenters;
}

// The eye is in the mesh's local coordinates. The marks are read back from the cache, so this must
// be called again whenever the eye changes.
void PerspMeshEntry::MarkFrontFaces(const double eye[3]) {
  UpdateFaceNormals();
  if (cache) cache->MarkFrontFaces(eye);
}

// Without a cache entry no face is front. Only the upper bound is checked, so f must not be
// negative.
bool PerspMeshEntry::IsFrontFace(int f) const { return cache && f < src.faceCount && cache->IsFrontFace(f); }

unsigned PerspMeshEntry::IndexType() const { return WideIndices() ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT; }

const void* PerspMeshEntry::TriangleIndices() {
  if (!cache) return nullptr;
  cache->UpdateTriangles();
  return cache->triangles;
}

// The call to EdgeIndices comes first because it is what sets the count, which is negative until
// then. The two-face example above has 5 edges and so 10 indices.
int PerspMeshEntry::EdgeCount() {
  EdgeIndices();
  return Numbering().edgeCount;
}

// The pairs are made once per numbering and kept with it, so later paints and other holders of the
// same numbering reuse them.
const void* PerspMeshEntry::EdgeIndices() {
  const int n = src.faceCount > 0 ? src.faceCount : 0;
  PerspEdgeNumbering& k = Numbering();
  if (k.edgeCount < 0) {
    if (WideIndices()) FillPairs<uint32_t>(src.faces, n, k.numbers.data(), k.count, &k.edge32), k.edgeCount = int(k.edge32.size() / 2);
    else FillPairs<uint16_t>(src.faces, n, k.numbers.data(), k.count, &k.edge16), k.edgeCount = int(k.edge16.size() / 2);
  }
  return WideIndices() ? static_cast<const void*>(k.edge32.data()) : static_cast<const void*>(k.edge16.data());
}

void PerspMeshEntry::UseBuffers(PerspMeshBuffers* record) {
  gl = record;
  // Edge numbers already found while the record was being built pass to it here, which spares
  // another search through the kept lists.
  if (gl && !gl->numbering) gl->numbering = numbering;
}

// With a record the numbering stays across paints, so the face list is compared again only when a
// new record needs one.
PerspEdgeNumbering& PerspMeshEntry::Numbering() {
  std::shared_ptr<PerspEdgeNumbering>& slot = gl ? gl->numbering : numbering;
  if (!slot) slot = FindNumbering(src.faces, src.faceCount > 0 ? src.faceCount : 0, src.vertexCount);
  return *slot;
}

// Three numbers a face, -1 for an edge without one; the others run from 0 to count - 1. The
// pointer lasts while the numbering is held.
const int32_t* PerspMeshEntry::SharedEdgeNumbers(int* count) {
  PerspEdgeNumbering& k = Numbering();
  *count = k.count;
  return k.numbers.data();
}

// The marks belong to the numbering, so all its holders share them, and nothing here clears what
// an earlier use left.
std::vector<uint32_t>& PerspMeshEntry::SharedEdgeMarks() { return Numbering().marks; }

void PerspMeshEntry::StoredBox(double lo[3], double hi[3]) const {
  for (int a = 0; a < 3; ++a) lo[a] = src.boxLow[a], hi[a] = src.boxHigh[a];
}
