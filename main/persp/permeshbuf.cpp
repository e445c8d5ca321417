// A view's per-mesh buffer objects: see the header.
#define GL_GLEXT_PROTOTYPES 1
#include "persp/permeshbuf.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "mesh/data/gmcache.h"
#include "persp/permeshentry.h"
#include "persp/perspect.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

int64_t ThePerspMeshBufferBuilds = 0;

namespace {

// Reserves a block at the running end and returns its offset. For 100 float vertices with every
// array present, positions start at 0, normals at 1200, texture coordinates at 2400 and colours at
// 3200, and the end is 3600.
int64_t Block(int64_t* end, int64_t bytes) {
  const int64_t at = *end;
  *end += bytes;
  return at;
}

// Uploads the loaded entry's arrays into three new buffers and returns a record the caller owns.
// The caller sets its trusted flag.
PerspMeshBuffers* Build(PerspMeshEntry* e, const PerspMeshBufferKey& key) {
  auto* r = new PerspMeshBuffers;
  r->key = key;
  GLuint names[3] = {0, 0, 0};
  glGenBuffers(3, names);
  r->array = names[0], r->triangles = names[1], r->edges = names[2];
  // If one name is missing the others are given back, since the free routine skips zero names.
  if (!r->array || !r->triangles || !r->edges) {
    FreePerspMeshBuffers(r);
    return nullptr;
  }
  ++ThePerspMeshBufferBuilds;
  const int64_t nv = e->VertexCount();
  const void* positions = e->PositionArray(&r->doubles);
  int64_t end = 0;
  Block(&end, nv * (r->doubles ? 24 : 12));
  // An absent array reserves nothing and its offset stays -1, which the uploads below test.
  if (e->HasNormals()) r->normalOffset = Block(&end, nv * 12);
  if (e->HasTexCoords()) r->texOffset = Block(&end, nv * 8);
  if (e->HasColors()) r->colourOffset = Block(&end, nv * 4);
  glBindBuffer(GL_ARRAY_BUFFER, r->array);
  // The full size is allocated without data first, because the blocks come from separate arrays
  // and are then copied in one by one.
  glBufferData(GL_ARRAY_BUFFER, end, nullptr, GL_STATIC_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, nv * (r->doubles ? 24 : 12), positions);
  if (r->normalOffset >= 0) glBufferSubData(GL_ARRAY_BUFFER, r->normalOffset, nv * 12, e->NormalArray());
  if (r->texOffset >= 0) glBufferSubData(GL_ARRAY_BUFFER, r->texOffset, nv * 8, e->TexCoordArray());
  if (r->colourOffset >= 0) glBufferSubData(GL_ARRAY_BUFFER, r->colourOffset, nv * 4, e->src.vertexColors);
  // Left bound, this buffer would make later client pointers be read as offsets into it.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Triangles and edges share one index width, and it must agree with the type the entry passes
  // when it draws.
  r->wide = e->WideIndices();
  const int64_t indexBytes = r->wide ? 4 : 2;
  const int64_t faces = e->FaceCount() > 0 ? e->FaceCount() : 0;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r->triangles);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, 3 * faces * indexBytes, faces ? e->TriangleIndices() : nullptr,
               GL_STATIC_DRAW);
  // Counting the edges also makes their index list, so EdgeIndices below only returns it. Each
  // edge takes two indices.
  r->edgeCount = faces ? e->EdgeCount() : 0;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r->edges);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, 2 * int64_t(r->edgeCount) * indexBytes,
               r->edgeCount ? e->EdgeIndices() : nullptr, GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  return r;
}

}  // namespace

// The eye is compared exactly, so the slightest move misses. A count of 0 still matches: it
// records that this eye gives no lines, whereas -1 records nothing.
bool PerspEyeLines::Matches(const double at[3], int kind) const {
  return count >= 0 && variant == kind && std::equal(at, at + 3, eye);
}

bool PerspEyeLines::Keep(unsigned target, const void* data, int64_t bytes, int n, const double at[3], int kind) {
  // Cleared before anything can fail, so a failed call cannot leave old lines matching.
  count = -1;
  // The buffer name is made once and reused; each upload replaces the former contents.
  if (!buffer) glGenBuffers(1, &buffer);
  if (!buffer) return false;
  glBindBuffer(target, buffer);
  glBufferData(target, bytes, data, GL_STATIC_DRAW);
  glBindBuffer(target, 0);
  count = n, variant = kind;
  std::copy(at, at + 3, eye);
  return true;
}

bool PerspPlacedLines::Matches(const double at[kKeySize]) const {
  return count >= 0 && std::equal(at, at + kKeySize, key);
}

// Both buffers are needed. If only one name is obtained it stays in the record, to be used by the
// next attempt or deleted with the record.
bool PerspPlacedLines::Keep(const std::vector<float>& points, const std::vector<uint32_t>& indices,
                            const double at[kKeySize]) {
  count = -1;
  if (!vertices) glGenBuffers(1, &vertices);
  if (!pairs) glGenBuffers(1, &pairs);
  if (!vertices || !pairs) return false;
  glBindBuffer(GL_ARRAY_BUFFER, vertices);
  glBufferData(GL_ARRAY_BUFFER, int64_t(points.size()) * 4, points.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, pairs);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, int64_t(indices.size()) * 4, indices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // Counts indices, not lines: 10 indices are 5 lines.
  count = int(indices.size());
  std::copy(at, at + kKeySize, key);
  return true;
}

// The caller must have set the vertex pointer. For 10000 indices the runs are 4096, 4096 and 1808;
// with 16-bit indices the last starts at byte 16384.
void DrawBufferedLines(uint32_t buffer, unsigned indexType, int indices) {
  constexpr int kRun = 4096;  // even: a run never splits a pair
  const int64_t size = indexType == GL_UNSIGNED_INT ? 4 : 2;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
  for (int first = 0; first < indices; first += kRun)
    glDrawElements(GL_LINES, std::min(kRun, indices - first), indexType,
                   reinterpret_cast<const void*>(static_cast<intptr_t>(first * size)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void FreePerspMeshBuffers(PerspMeshBuffers* r) {
  if (!r) return;
  // Every buffer name a record can hold must be listed here, or its GL buffer outlives the record.
  // The edge numbering is a shared pointer, so deleting the record only drops its share.
  const GLuint names[9] = {r->array,           r->triangles,       r->edges,
                           r->flat,            r->outline.buffer,  r->litEdges.buffer,
                           r->frontCorners.buffer, r->toon.vertices, r->toon.pairs};
  for (GLuint n : names)
    if (n) glDeleteBuffers(1, &n);
  delete r;
}

// Appends to the vectors without clearing them, so `out` should come in empty. Two listed good
// faces give 18 position floats, 18 normal floats, and if present 12 texture floats and 18 colour
// bytes.
void ExpandFlatCorners(PerspMeshEntry* e, const std::vector<int>* faces, bool keepBad, bool texCoords,
                       bool colours, FlatCorners* out) {
  e->UpdateFaceNormals();
  const int n = faces ? int(faces->size()) : e->FaceCount();
  const float* tc = texCoords && e->HasTexCoords() ? e->TexCoordArray() : nullptr;
  const uint8_t* vc = colours ? e->src.vertexColors : nullptr;
  out->pos.reserve(9 * size_t(n)), out->nrm.reserve(9 * size_t(n));
  if (tc) out->tex.reserve(6 * size_t(n));
  if (vc) out->col.reserve(9 * size_t(n));
  for (int i = 0; i < n; ++i) {
    const int f = faces ? (*faces)[size_t(i)] : i;
    // Skipping a face shifts the corners of all later ones; keepBad holds face f at corners 3f to
    // 3f + 2.
    if (!keepBad && e->IsBadFace(f)) continue;
    const float* fn = e->FaceNormal(f);
    for (int k = 0; k < 3; ++k) {
      const int v = e->FaceAt(f).v[k];
      double p[3];
      e->Vertex(v, p);
      for (int a = 0; a < 3; ++a) out->pos.push_back(float(p[a])), out->nrm.push_back(fn[a]);
      if (tc) out->tex.push_back(tc[2 * size_t(v)]), out->tex.push_back(tc[2 * size_t(v) + 1]);
      // The mesh stores four bytes a vertex, of which the first three are kept.
      if (vc) for (int a = 0; a < 3; ++a) out->col.push_back(vc[4 * size_t(v) + a]);
    }
  }
}

// A nonzero name means the corners were already uploaded; they then last as long as the record.
bool PrepareFlatFaces(PerspMeshBuffers* r, PerspMeshEntry* e) {
  if (r->flat) return true;
  GLuint name = 0;
  glGenBuffers(1, &name);
  if (!name) return false;
  r->flat = name;
  FlatCorners c;
  // Bad faces are kept so that corner indices can be worked out from the face number alone.
  ExpandFlatCorners(e, nullptr, true, true, true, &c);
  const auto& [pos, nrm, tex, col] = c;
  const bool tc = !tex.empty(), vc = !col.empty();
  int64_t end = 0;
  Block(&end, int64_t(pos.size()) * 4);
  r->flatNormalOffset = Block(&end, int64_t(nrm.size()) * 4);
  if (tc) r->flatTexOffset = Block(&end, int64_t(tex.size()) * 4);
  // Colours go last because their size need not be a multiple of 4. One face with everything has
  // normals at 36, texture coordinates at 72, colours at 96 and its end at 105.
  if (vc) r->flatColourOffset = Block(&end, int64_t(col.size()));
  glBindBuffer(GL_ARRAY_BUFFER, r->flat);
  glBufferData(GL_ARRAY_BUFFER, end, nullptr, GL_STATIC_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, int64_t(pos.size()) * 4, pos.data());
  glBufferSubData(GL_ARRAY_BUFFER, r->flatNormalOffset, int64_t(nrm.size()) * 4, nrm.data());
  if (tc) glBufferSubData(GL_ARRAY_BUFFER, r->flatTexOffset, int64_t(tex.size()) * 4, tex.data());
  if (vc) glBufferSubData(GL_ARRAY_BUFFER, r->flatColourOffset, int64_t(col.size()), col.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return true;
}

PerspMeshBuffers* PrepareMeshBuffers(Perspect* view, int mesh, int frame, PerspMeshEntry* e) {
  QilI* s = view->scene;
  const int meshes = s->GetSafeCount(A_MESH);
  if (mesh < 0 || mesh >= meshes || e->VertexCount() <= 0) return nullptr;
  // Without loaded preferences buffers are used.
  if (TheWFPrefs && !PrefInt(kPrefEnableVBO)) return nullptr;
  std::vector<PerspMeshBuffers*>& slots = view->meshBuffers;
  while (slots.size() > size_t(meshes)) FreePerspMeshBuffers(slots.back()), slots.pop_back();
  // Surplus records were freed one by one above, because shrinking the vector alone would drop the
  // pointers and leave their buffers behind. New rows start as null.
  slots.resize(size_t(meshes), nullptr);
  const GMCache* c = GetGMCache(s, mesh, frame);
  bool doubles = false;
  // The pointers are compared as addresses only; the arrays behind them are not read.
  const PerspMeshBufferKey key{s,
                               c ? c->stamp : 0,
                               s->revision,
                               e->PositionArray(&doubles),
                               e->src.faces,
                               e->NormalSource(),
                               e->TexCoordSource(),
                               e->src.vertexColors,
                               e->VertexCount(),
                               e->FaceCount(),
                               e->src.invertNormal};
  // A reference into the slot, so the rebuilt record, or null on failure, is stored in the view
  // directly.
  PerspMeshBuffers*& r = slots[size_t(mesh)];
  // Only the cache entry's own arrays outlive the load; a private copy of
  // the vertices is new each time, so its record is never trusted.
  const bool trusted = c && s->holding == 0 && s->mondoDepth == 0 && (e->src.cacheVerticesF || e->src.cacheVerticesD);
  // Both the old record and the present state must be trusted. A record built during a hold is
  // therefore rebuilt at the first paint after it, even if its key is equal.
  if (r && r->trusted && trusted && r->key == key) return r;
  FreePerspMeshBuffers(r);
  r = Build(e, key);
  if (r) r->trusted = trusted;
  return r;
}
