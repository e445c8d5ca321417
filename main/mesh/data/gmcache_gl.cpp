// The OpenGL side of the mesh cache: client arrays and the views' vertex
// buffer objects. Every call here needs the view's context current.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "core/base/assert.h"
#include "mesh/data/gmcache.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// 64-bit counterpart of RoundUp64 for byte offsets: 1200 becomes 1216.
int64_t Next64(int64_t at) { return (at + 63) & ~int64_t{63}; }

// While a buffer object is bound, OpenGL reads the pointer argument of an array call as a byte
// offset into that buffer.
const void* At(int64_t offset) { return reinterpret_cast<const void*>(static_cast<intptr_t>(offset)); }

void PointVertices(const GMCache* c, const void* base) {
  glEnableClientState(GL_VERTEX_ARRAY);
  // The strides are three doubles or three floats. The flag also decides which array BuildVertices
  // fills, so format and data agree.
  if (c->flags & kGMDoublePrecision) glVertexPointer(3, GL_DOUBLE, 24, base);
  else glVertexPointer(3, GL_FLOAT, 12, base);
}

// Frees both the OpenGL object and the record; null is ignored.
void DeleteRecord(GMBuffer* b) {
  if (!b) return;
  if (b->name) glDeleteBuffers(1, &b->name);
  delete b;
}

// Asks only for a non-empty list. Texture coordinates or colours whose count does not match the
// vertices still get a block, filled with zeros.
bool HasList(GMCache* c, int field) { return c->scene->GetSafeCount(A_MESH, c->mesh, field) > 0; }

}  // namespace

// For 100 vertices in floats with every block, the vertices end at 1200, normals start at 1216 and
// end at 2416, texture coordinates run from 2432 to 3232 and colours from 3264 to 3664, and the
// size is 3712.
GMBuffer GMBufferLayout(int vertexCount, bool doubles, bool normals, bool texCoords, bool colors) {
  GMBuffer b;
  int64_t end = int64_t{vertexCount} * (doubles ? 24 : 12);
  if (normals) {
    b.normalOffset = Next64(end);
    end = b.normalOffset + int64_t{vertexCount} * 12;
  }
  if (texCoords) {
    b.texOffset = Next64(end);
    end = b.texOffset + int64_t{vertexCount} * 8;
  }
  if (colors) {
    b.colorOffset = Next64(end);
    end = b.colorOffset + int64_t{vertexCount} * 4;
  }
  b.size = Next64(end);
  return b;
}

void GMCache::Bind(int which) {
  // Only what is not bound yet is set up.
  which &= ~bound;
  // With a buffer the pointers are offsets into it, so BindBuffer has to come before Bind.
  if (boundBuffer) {
    PointVertices(this, At(0));
    if (which & GMC_BIND_NRM) {
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, 0, At(boundBuffer->normalOffset));
    }
    if (which & GMC_BIND_TEX) {
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, 0, At(boundBuffer->texOffset));
    }
    if (which & GMC_BIND_CLR) {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(3, GL_UNSIGNED_BYTE, 4, At(boundBuffer->colorOffset));
    }
  } else {
    // Normals are built by the UpdateVertices call below, which runs only for vertices. Bits
    // already bound were removed above, so both have to be asked for in the same call.
    if ((which & GMC_BIND_NRM) && !(which & GMC_BIND_VTX)) AssertFail("bind_which & GMC_BIND_VTX");
    if (which & GMC_BIND_VTX) {
      UpdateVertices(which & GMC_BIND_NRM);
      PointVertices(this, verticesD ? static_cast<const void*>(verticesD) : verticesF);
    }
    if (which & GMC_BIND_NRM) {
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, 0, vertexNormals);
    }
    if (which & GMC_BIND_TEX) {
      if (!texCoords) BuildTexCoords();
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    }
    if (which & GMC_BIND_CLR) {
      if (!colors) BuildColors();
      glEnableClientState(GL_COLOR_ARRAY);
      // Three components at a stride of 4 skip the fourth byte of each colour.
      glColorPointer(3, GL_UNSIGNED_BYTE, 4, colors);
    }
  }
  bound |= which;
}

void GMCache::Unbind(int which) {
  // Limits the work to what is bound, so -1, with every bit set, turns off exactly that.
  which &= bound;
  if (which & GMC_BIND_VTX) glDisableClientState(GL_VERTEX_ARRAY);
  if (which & GMC_BIND_NRM) glDisableClientState(GL_NORMAL_ARRAY);
  if (which & GMC_BIND_TEX) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (which & GMC_BIND_CLR) glDisableClientState(GL_COLOR_ARRAY);
  if ((which & GMC_BIND_VBO) && boundBuffer) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    boundBuffer = nullptr;
  }
  bound &= ~which;
}

namespace {

// A new buffer object holding the entry's arrays, or null when the driver
// gives no buffer name.
GMBuffer* UploadBuffer(GMCache* c) {
  const bool normals = HasList(c, MeshF::Normals);
  const bool tex = HasList(c, MeshF::TexCoords);
  const bool colors = HasList(c, MeshF::VertexColors);
  // Must come before the copies below, which read these arrays.
  c->UpdateVertices(normals);
  GMBuffer layout = GMBufferLayout(c->vertexCount, c->flags & kGMDoublePrecision, normals, tex, colors);
  glGenBuffers(1, &layout.name);
  // The slot then stays null, so drawing uses client arrays and the next BindBuffer tries again.
  if (!layout.name) return nullptr;
  // Ties the buffer to this build of the entry; BindBuffer compares it later.
  layout.stamp = c->stamp;
  glBindBuffer(GL_ARRAY_BUFFER, layout.name);
  // Reserves the full size without data; the blocks are then copied in one by one.
  glBufferData(GL_ARRAY_BUFFER, layout.size, nullptr, GL_STATIC_DRAW);
  const int64_t n = c->vertexCount;
  if (c->verticesD) glBufferSubData(GL_ARRAY_BUFFER, 0, n * 24, c->verticesD);
  else if (c->verticesF) glBufferSubData(GL_ARRAY_BUFFER, 0, n * 12, c->verticesF);
  if (normals) glBufferSubData(GL_ARRAY_BUFFER, layout.normalOffset, n * 12, c->vertexNormals);
  if (tex) {
    // Bind builds them; bind and unbind what was not bound yet.
    const int had = c->bound & GMC_BIND_TEX;
    c->Bind(GMC_BIND_TEX);
    if (!had) c->Unbind(GMC_BIND_TEX);
    glBufferSubData(GL_ARRAY_BUFFER, layout.texOffset, n * 8, c->texCoords);
  }
  if (colors) {
    const int had = c->bound & GMC_BIND_CLR;
    c->Bind(GMC_BIND_CLR);
    if (!had) c->Unbind(GMC_BIND_CLR);
    glBufferSubData(GL_ARRAY_BUFFER, layout.colorOffset, n * 4, c->colors);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return new GMBuffer(layout);
}

}  // namespace

void GMCache::BindBuffer(GMBufferTable* view, GMCache* c) {
  if (!c) return;
  const int meshes = c->scene->GetSafeCount(A_MESH);
  if (c->mesh < 0 || c->mesh >= meshes) {
    if (c->boundBuffer) PointVertices(c, At(0));
    return;
  }
  Tab<GMBuffer*>& slots = view->slots;
  // Matches the slots to the mesh rows, freeing the buffers of rows past the end.
  while (slots.Count() > meshes) {
    DeleteRecord(slots[slots.Count() - 1]);
    slots.SetCount(slots.Count() - 1);
  }
  while (slots.Count() < meshes) slots.Add(nullptr);
  // A reference into the table, so assigning to record below changes the slot itself.
  GMBuffer*& record = slots[c->mesh];
  // A rebuilt entry has a new stamp, so the old buffer is deleted and its arrays are uploaded
  // again. With the preference off nothing replaces it.
  if (!record || record->stamp != c->stamp) {
    DeleteRecord(record);
    record = nullptr;
    if (TheWFPrefs && PrefInt(kPrefEnableVBO)) record = UploadBuffer(c);
  }
  // The entry may still hold another buffer, such as one from a different view; it lets go of that
  // before taking this one.
  if (c->boundBuffer && c->boundBuffer != record) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    c->boundBuffer = nullptr;
    c->bound &= ~GMC_BIND_VBO;
  }
  if (record) {
    glBindBuffer(GL_ARRAY_BUFFER, record->name);
    c->boundBuffer = record;
    c->bound |= GMC_BIND_VBO;
  }
}

void FreeMeshBuffers(GMBufferTable* view, int mesh) {
  Tab<GMBuffer*>& slots = view->slots;
  // A row such as -1 therefore clears the whole view.
  if (mesh < 0 || mesh >= slots.Count()) {
    for (int i = 0; i < slots.Count(); ++i) DeleteRecord(slots[i]);
    slots.Clear();
    return;
  }
  DeleteRecord(slots[mesh]);
  // The empty slot makes the next BindBuffer upload the mesh again.
  slots[mesh] = nullptr;
}
