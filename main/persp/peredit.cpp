// The mesh under edit in a perspective view: selected faces and vertices in
// the selection colour, vertices only on hidden back faces left out, faces
// filled in solid display and outlined otherwise. Its texture is built for
// this draw alone.
#include <GL/gl.h>

#include "persp/perdraw.h"
#include "persp/perdraw_pvt.h"
#include "persp/pertexture.h"
#include "persp/perspect.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

using namespace perdraw;

namespace {

// An absent field, a value that is not a list, or a list of another element type gives an empty
// vector, which Flag then reads as no flag set.
std::vector<int> IntList(QilI* s, int mesh, int field) {
  std::vector<int> out;
  if (s->GetSafeType(A_MESH, mesh, field) != DT_LIS) return out;
  const ListHdr* l = static_cast<const ListHdr*>(s->GetNode(A_MESH, mesh, field));
  if (!l || l->Elem_Type() != DT_INT) return out;
  out.resize(size_t(l->Count()));
  for (int i = 0; i < l->Count(); ++i) out[size_t(i)] = *reinterpret_cast<const int32_t*>(l->Elem(i));
  return out;
}

// The flag list may be shorter than the mesh: an index past its end reads as clear, and so does a
// negative one, since the cast to size_t makes it huge.
bool Flag(const std::vector<int>& flags, int i) { return size_t(i) < flags.size() && flags[size_t(i)] != 0; }

// Runs of consecutive drawn vertices of one selection state.
void DrawVertexRuns(const std::vector<uint8_t>& drawn, const std::vector<int>& vertexFlags, bool selected) {
  const int n = int(drawn.size());
  for (int i = 0; i < n;) {
    // With drawn {1,1,0,1} and flags {0,0,0,1}, the unselected pass draws the run (0,2) and the
    // selected pass the run (3,1).
    auto take = [&](int v) { return drawn[size_t(v)] && Flag(vertexFlags, v) == selected; };
    if (!take(i)) {
      ++i;
      continue;
    }
    // Vertex i has already passed the test, so j ends at least one past it and the outer loop
    // moves on.
    int j = i;
    while (j < n && take(j)) ++j;
    DrawPointRuns(i, j - i);
    i = j;
  }
}

}  // namespace

// Each vertex carries a mark while the faces are walked: 0 for untouched, 1 for to be drawn, 255
// for met only on hidden back faces. The marks become the drawn flags at the end.
void EditMeshVisibility(PerspMeshEntry* e, const double eye[3], const std::vector<int>& vertexFlags,
                        const std::vector<int>& faceFlags, int showVertices, std::vector<uint8_t>* faceVisible,
                        std::vector<uint8_t>* vertexDrawn) {
  const int nv = e->VertexCount(), nf = e->FaceCount();
  std::vector<uint8_t> mark(size_t(nv > 0 ? nv : 0), 0);
  faceVisible->assign(size_t(nf > 0 ? nf : 0), 0);
  // Selected vertices start at 1, which a hidden face cannot lower, so they are drawn even when
  // all their faces turn away.
  for (int v = 0; v < nv; ++v)
    if (Flag(vertexFlags, v)) mark[size_t(v)] = 1;
  // IsFrontFace below answers from these marks, so they must be made for this eye first.
  e->MarkFrontFaces(eye);
  if (e->src.backFace != 0) {
    for (int f = 0; f < nf; ++f) (*faceVisible)[size_t(f)] = !e->IsBadFace(f);
    std::fill(mark.begin(), mark.end(), 1);
  } else {
    for (int f = 0; f < nf; ++f) {
      // A bad face holds the placeholder corners 0, 0, 0; without this skip it would mark vertex
      // 0.
      if (e->IsBadFace(f)) continue;
      const Face& face = e->FaceAt(f);
      // A selected face counts as visible even when it is turned away from the eye.
      if (Flag(faceFlags, f) || e->IsFrontFace(f)) {
        (*faceVisible)[size_t(f)] = 1;
        for (int k = 0; k < 3; ++k) mark[size_t(face.v[k])] = 1;
      } else {
        // Only an untouched vertex becomes 255, while a visible face writes 1 over anything, so
        // the order of the faces does not change the result.
        for (int k = 0; k < 3; ++k)
          if (mark[size_t(face.v[k])] == 0) mark[size_t(face.v[k])] = 255;
      }
    }
  }
  // 0 (on no face) -> 1, 1 -> 2, 255 (only on hidden back faces) -> 0.
  vertexDrawn->resize(mark.size());
  // The cast back to 8 bits makes 255 + 1 wrap to 0. A nonzero showVertices draws every vertex
  // whatever its mark.
  for (size_t v = 0; v < mark.size(); ++v) (*vertexDrawn)[v] = showVertices || uint8_t(mark[v] + 1) != 0;
}

// Faces go first, unselected then selected, then the optional outline, then the vertices in the
// same two passes. GL state set on the way is put back at the end, so a new early return must come
// before the first GL call.
void DrawEditMesh(Perspect* view, int frame, int mesh) {
  MeshLook look;
  if (!look.Load(view, mesh, frame)) return;
  QilI* s = view->scene;
  PerspMeshEntry& e = look.entry;
  DiscardMeshTexture(view, mesh);
  MeshTexture* record = new MeshTexture;
  record->selectionState = 2;  // no other draw reuses it
  MeshTextureSlot(view, mesh) = record;
  int mode = view->showSolid ? TextureMode(view, mesh) : 0;
  if (view->showSolid) glEnable(GL_LIGHTING);
  if (mode) mode = BuildTexture(view, mesh, frame, mode, record), glBindTexture(GL_TEXTURE_2D, 0);
  glPushMatrix();
  glMultMatrixf(look.matrix);
  const bool textureBlend = mode == 3 || record->alpha;
  // Texture blending leaves depth writes on; only untextured-alpha translucency turns them off,
  // and the same flag turns them on again at the end.
  const bool translucent = !textureBlend && look.opacity < 1;
  if (textureBlend || translucent) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (translucent) glDepthMask(GL_FALSE);
  const std::vector<int> vertexFlags = IntList(s, mesh, MeshF::VertexFlags);
  const std::vector<int> faceFlags = IntList(s, mesh, MeshF::FaceFlags);
  e.Bind(kPMBindVertices);
  std::vector<uint8_t> faceVisible, vertexDrawn;
  EditMeshVisibility(&e, look.eye, vertexFlags, faceFlags, e.src.showVertices, &faceVisible, &vertexDrawn);
  if (mode) {
    const int env = look.opacity < 1 ? GL_MODULATE : look.plain ? GL_REPLACE : GL_BLEND;
    EnableTexture(&e, record, mode, env, GL_LINEAR);
  }
  const bool cull = e.src.backFace == 0;
  if (cull) glEnable(GL_CULL_FACE), glCullFace(e.src.invertNormal ? GL_FRONT : GL_BACK);
  const float white[3] = {1, 1, 1};
  // Modulating by white keeps the texture's own colours and lets only the opacity through.
  SetColour(look.opacity < 1 && look.plain ? white : look.colour, look.opacity);
  // The colour array supplies three components, for which GL takes alpha as 1, so binding it on a
  // translucent mesh would lose the opacity.
  if (look.opacity >= 1 && e.HasColors()) e.Bind(kPMBindColors);
  const unsigned primitive = view->showSolid ? GL_TRIANGLES : GL_LINE_LOOP;
  std::vector<int> unselected, selected;
  for (int f = 0; f < e.FaceCount(); ++f)
    if (faceVisible[size_t(f)]) (Flag(faceFlags, f) ? selected : unselected).push_back(f);
  e.UpdateFaceNormals();
  // The normal changes with each face, so each face is its own draw call; in wire display the line
  // loop also closes the triangle.
  auto perFace = [&](const std::vector<int>& faces) {
    for (int f : faces) {
      glNormal3fv(e.FaceNormal(f));
      const GLuint idx[3] = {GLuint(e.FaceAt(f).v[0]), GLuint(e.FaceAt(f).v[1]), GLuint(e.FaceAt(f).v[2])};
      glDrawElements(primitive, 3, GL_UNSIGNED_INT, idx);
    }
  };
  perFace(unselected);
  // While the colour array is enabled it overrides the current colour, and the selection colour
  // would not show.
  e.Unbind(kPMBindColors);
  // Equal depths must pass from here on, so that a selected face's outline shows over an edge it
  // shares with an unselected face already drawn.
  glDepthFunc(GL_LEQUAL);
  // GL_REPLACE ignores the current colour, so the selected faces need a mode that takes it in.
  if (mode && look.plain) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
  SetColour(look.selColour, look.opacity);
  perFace(selected);
  if (view->showSolid) glDisable(GL_LIGHTING);
  if (cull) glDisable(GL_CULL_FACE), glCullFace(GL_BACK);
  if (mode) DisableTexture(&e, mode), glEnable(GL_COLOR_MATERIAL);
  if (view->showSolid && view->outlineSolid) {
    SetColour(look.colour, look.opacity);
    glLineWidth(2 * view->pixelScaleF);
    DrawMeshEdges(view, &e, cull, look.eye);
    glLineWidth(view->pixelScaleF);
  }
  // Smoothed points need blending for their soft rims; it is turned on here only if the faces have
  // not already done so.
  const bool blendHere = !textureBlend && !translucent;
  if (blendHere) glEnable(GL_BLEND), glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const double size = s->GetSafeType(A_SCENE, ScnF::PerspMeshVertexSize) == DT_DBL
                          ? s->GetDouble(A_SCENE, ScnF::PerspMeshVertexSize)
                          : 0;
  // A missing, zero or negative size falls back to 5, so at a pixel scale of 2 the points are 10
  // pixels wide.
  glPointSize(float((size > 0 ? size : 5) * view->pixelScale));
  glEnable(GL_POINT_SMOOTH);
  if (e.HasColors()) e.Bind(kPMBindColors);
  else SetColour(look.colour, look.opacity);
  DrawVertexRuns(vertexDrawn, vertexFlags, false);
  e.Unbind(kPMBindColors);
  SetColour(look.selColour, look.opacity);
  DrawVertexRuns(vertexDrawn, vertexFlags, true);
  glDisable(GL_POINT_SMOOTH);
  if (blendHere || textureBlend || translucent) glDisable(GL_BLEND);
  if (translucent) glDepthMask(GL_TRUE);
  e.Unbind(-1);
  glPopMatrix();
  glDepthFunc(GL_LESS);
  glLineWidth(view->pixelScaleF);
  DiscardMeshTexture(view, mesh);
}
