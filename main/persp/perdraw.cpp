// Meshes of the scene in a perspective view: see the header.
#include "persp/perdraw.h"

// Must come before the GL headers: glext.h declares functions such as glBindBuffer only when this
// macro is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/base/assert.h"
#include "persp/perdraw_pvt.h"
#include "persp/permeshbuf.h"
#include "persp/pertexture.h"
#include "persp/pertoon.h"
#include "persp/perspect.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"

// While set, DrawLitFaceEdges and DrawKeptFrontFlatFaces also stop keeping anything for the eye.
// The outline and the cartoon lines don't look at it and are still kept.
bool ThePerspFlatFacePerCall = false;
bool ThePerspKeepViewLines = true;
PerspMeshServices ThePerspMeshServices;

namespace {

constexpr int kPointChunk = 500000;
// An edge batch is sent once it holds more than 4089 indices. Indices come in pairs, so at most
// 4088 remain when the next face starts, and its 6 bring the buffer to 4094 of 4096.
constexpr int kEdgeBatch = 4096, kEdgeFlush = 4089;

// A field that is absent or holds another type gives `def`, so callers need no check of their own.
// Most pass -1 for "none", which can't match a real index.
int IntOr(QilI* s, int table, int row, int field, int def) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : def;
}

// The lowest byte is the first component and the factor is about 1/255: the word 0x0080FF gives
// roughly 1.0, 0.502 and 0. Bits above the third byte are ignored.
void WordToFloats(int word, float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = float((word >> (8 * k)) & 0xFF) * 0.003921569f;
}

// A size that is missing, zero or negative counts as 1, so the points stay visible; the result is
// scaled to the view's pixels.
float VertexPointSize(Perspect* view) {
  const double size = view->scene->GetSafeType(A_SCENE, ScnF::PerspSmallVertexSize) == DT_DBL
                          ? view->scene->GetDouble(A_SCENE, ScnF::PerspSmallVertexSize)
                          : 0;
  return float((size > 0 ? size : 1) * view->pixelScale);
}

bool GeoHOpen(Perspect* view) {
  return ThePerspMeshServices.geohPanelOpen && ThePerspMeshServices.geohPanelOpen(view->scene);
}

int EditMesh(QilI* s) { return IntOr(s, A_SCENE, ScnF::EditMesh, -1, -1); }

// An empty texture field doesn't count as an image. TextureMode and SceneMeshDrawList both ask
// here, so the style a mesh is drawn in and the pass it goes to agree.
bool HasStoredImage(QilI* s, int mesh) {
  for (int field : {int(MeshF::TexImage), int(MeshF::TexCompact)})
    if (s->GetSafeType(A_MESH, mesh, field) == DT_TEXTURE && s->GetLen(A_MESH, mesh, field) > 0) return true;
  return false;
}

// The vertices of one mesh as points (step 13 of the solid style).
void DrawVertices(Perspect* view, perdraw::MeshLook& look, bool blendHere) {
  PerspMeshEntry& e = look.entry;
  // While a colour array is enabled, GL takes each vertex's colour from it and ignores glColor. A
  // selected mesh leaves the array unbound so that its points get the colour set below.
  if (!look.selected) e.Bind(kPMBindColors);
  // `blendHere` is false when the caller already has blending on. Switching it off here would then
  // end the caller's blending too early.
  if (blendHere) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glPointSize(VertexPointSize(view));
  glEnable(GL_POINT_SMOOTH);
  perdraw::SetColour(look.Draw(), look.opacity);
  perdraw::DrawPointRuns(0, e.VertexCount());
  glDisable(GL_POINT_SMOOTH);
  if (blendHere) glDisable(GL_BLEND);
  e.Unbind(kPMBindColors);
}

// One face's visible edges as index pairs; returns how many indices.
int FaceEdgePairs(const Face& face, GLuint out[6]) {
  int count = 0;
  for (int k = 0; k < 3; ++k)
    if (face.flags >> k & 1) out[count++] = GLuint(face.v[k]), out[count++] = GLuint(face.v[(k + 1) % 3]);
  return count;
}

// The kept lit wire edges: positions (as the entry holds them) from 0,
// normals after, drawn in runs of 4096 ends.
void DrawKeptLitEdges(const PerspEyeLines& kept, bool doubles) {
  // The run length must stay even, or a line's two ends would fall into different draw calls.
  constexpr int kRun = 4096;
  // With a buffer bound, GL reads the pointer argument as a byte offset into it. For 100 ends held
  // as doubles the normals start at 100 * 24 = 2400.
  const auto at = [](int64_t offset) { return reinterpret_cast<const void*>(static_cast<intptr_t>(offset)); };
  glBindBuffer(GL_ARRAY_BUFFER, kept.buffer);
  glVertexPointer(3, doubles ? GL_DOUBLE : GL_FLOAT, 0, at(0));
  glNormalPointer(GL_FLOAT, 0, at(int64_t(kept.count) * (doubles ? 24 : 12)));
  // The pointer calls have already recorded the buffer, so the draws below still read from it.
  // Leaving it bound would turn later client memory pointers into offsets.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  for (int first = 0; first < kept.count; first += kRun) glDrawArrays(GL_LINES, first, std::min(kRun, kept.count - first));
}

// Lit wireframe of a mesh without vertex normals: each face's edges lit by
// its face normal (negated on a back face when two-sided lighting is on).
// The edges go out in batches of lines whose ends carry their face's
// normal, in face order, which gives the picture of one call per face. A
// settled mesh keeps them, for the eye, in a buffer object.
void DrawLitFaceEdges(PerspMeshEntry* e, bool cull, const double eye[3]) {
  const bool twoSided = PrefInt(kPrefEnableTwoSided) != 0;
  PerspMeshBuffers* gl = e->Buffers();
  const bool keep = gl && gl->trusted && ThePerspKeepViewLines && !ThePerspFlatFacePerCall;
  // The eye alone doesn't decide the kept lines: culling changes which edges are in them and
  // two-sided lighting changes their normals. Both therefore go into the key, as a number from 0
  // to 3; two-sided without culling is 2.
  const int variant = (twoSided ? 2 : 0) | (cull ? 1 : 0);
  bool doubles = false;
  const void* positions = e->PositionArray(&doubles);
  const GLboolean hadNormal = glIsEnabled(GL_NORMAL_ARRAY);
  // Tested before the face normals and front marks are made, so a repeated paint skips that work.
  // The entry's arrays must be bound again after it, since the vertex pointer now refers to the
  // kept buffer.
  if (keep && gl->litEdges.Matches(eye, variant)) {
    glEnableClientState(GL_NORMAL_ARRAY);
    DrawKeptLitEdges(gl->litEdges, doubles);
    if (!hadNormal) glDisableClientState(GL_NORMAL_ARRAY);
    e->Rebind();
    return;
  }
  e->UpdateFaceNormals();
  const bool marked = cull || twoSided;
  if (marked) e->MarkFrontFaces(eye);
  auto normalOf = [&](int f, bool front, float out[3]) {
    const float* n = e->FaceNormal(f);
    // Only a back face under two-sided lighting is flipped. With neither culling nor two-sided
    // lighting no marks are made and `front` is false for every face, but the sign stays +1.
    const float sign = twoSided && !front ? -1.0f : 1.0f;
    for (int a = 0; a < 3; ++a) out[a] = sign * n[a];
  };
  // Here the face normal is set as GL's current normal and the indices read the vertex array the
  // caller bound. This works only with the normal array disabled, because an enabled array
  // overrides glNormal. No pointer changes, so no Rebind is needed.
  if (ThePerspFlatFacePerCall) {
    for (int f = 0; f < e->FaceCount(); ++f) {
      const bool front = marked && e->IsFrontFace(f);
      if ((cull && !front) || e->IsBadFace(f)) continue;
      float n[3];
      normalOf(f, front, n);
      glNormal3fv(n);
      GLuint idx[6];
      if (const int count = FaceEdgePairs(e->FaceAt(f), idx)) glDrawElements(GL_LINES, count, GL_UNSIGNED_INT, idx);
    }
    return;
  }
  // The ends are copied from the positions the entry's arrays hold (floats
  // or doubles), so they are the very vertices an indexed draw would read.
  // Kept, they are gathered whole and drawn from the buffer after.
  const float* pf = static_cast<const float*>(positions);
  const double* pd = static_cast<const double*>(positions);
  // A batch is sent when it holds more than 4090 ends. With exactly 4090 the next face can still
  // add its 6 and fill the 4096 places.
  constexpr int kEnds = 4096, kEndsFlush = kEnds - 6;
  std::vector<double> posD(doubles ? 3 * size_t(kEnds) : 0);
  std::vector<float> posF(doubles ? 0 : 3 * size_t(kEnds)), nrm(3 * size_t(kEnds));
  auto draw = [&](int ends) {
    glVertexPointer(3, doubles ? GL_DOUBLE : GL_FLOAT, 0, doubles ? static_cast<const void*>(posD.data()) : posF.data());
    glNormalPointer(GL_FLOAT, 0, nrm.data());
    glDrawArrays(GL_LINES, 0, ends);
  };
  glEnableClientState(GL_NORMAL_ARRAY);
  int n = 0;
  for (int f = 0; f < e->FaceCount(); ++f) {
    const bool front = marked && e->IsFrontFace(f);
    if ((cull && !front) || e->IsBadFace(f)) continue;
    GLuint idx[6];
    const int count = FaceEdgePairs(e->FaceAt(f), idx);
    if (!count) continue;
    float fn[3];
    normalOf(f, front, fn);
    // When the edges are to be kept nothing is flushed, so the arrays grow instead. One doubling
    // is enough, since a face adds at most 18 values and the arrays start at 12288; resize keeps
    // what is already gathered.
    if (keep && 3 * size_t(n + count) > nrm.size()) {
      const size_t grown = 2 * nrm.size();
      nrm.resize(grown);
      if (doubles) posD.resize(grown);
      else posF.resize(grown);
    }
    for (int i = 0; i < count; ++i, ++n)
      for (int a = 0; a < 3; ++a) {
        const size_t at = 3 * size_t(n) + size_t(a), from = 3 * size_t(idx[i]) + size_t(a);
        if (doubles) posD[at] = pd[from];
        else posF[at] = pf[from];
        nrm[at] = fn[a];
      }
    if (!keep && n > kEndsFlush) draw(n), n = 0;
  }
  // Nothing was flushed on this path, so the arrays hold every edge. If the buffer can't be kept,
  // they are drawn directly in one call and the picture is the same.
  if (keep) {
    // One block: the positions, then the normals.
    const int64_t posBytes = int64_t(n) * (doubles ? 24 : 12), nrmBytes = int64_t(n) * 12;
    std::vector<uint8_t> block(size_t(posBytes + nrmBytes));
    if (n > 0) {
      std::memcpy(block.data(), doubles ? static_cast<const void*>(posD.data()) : posF.data(), size_t(posBytes));
      std::memcpy(block.data() + posBytes, nrm.data(), size_t(nrmBytes));
    }
    if (gl->litEdges.Keep(GL_ARRAY_BUFFER, block.data(), posBytes + nrmBytes, n, eye, variant))
      DrawKeptLitEdges(gl->litEdges, doubles);
    else if (n > 0)
      draw(n);
  } else if (n > 0) {
    draw(n);
  }
  if (!hadNormal) glDisableClientState(GL_NORMAL_ARRAY);
  // The GL pointers may still refer to the local vectors, which end with this function. Without
  // the Rebind the next draw through the entry would read freed memory.
  e->Rebind();
}

// Points the arrays at the record's expanded face corners (texture
// coordinates and colours only where asked and present).
void BindFlatCorners(const PerspMeshBuffers* gl, bool texCoords, bool colours) {
  const auto at = [](int64_t offset) { return reinterpret_cast<const void*>(static_cast<intptr_t>(offset)); };
  glBindBuffer(GL_ARRAY_BUFFER, gl->flat);
  glVertexPointer(3, GL_FLOAT, 0, at(0));
  glEnableClientState(GL_VERTEX_ARRAY);
  glNormalPointer(GL_FLOAT, 0, at(gl->flatNormalOffset));
  glEnableClientState(GL_NORMAL_ARRAY);
  // A negative offset means the record has no such data. Unlike the vertex and normal arrays,
  // these two are only pointed, not enabled: the caller must have enabled them, and must restore
  // the two enabled here.
  if (texCoords && gl->flatTexOffset >= 0) glTexCoordPointer(2, GL_FLOAT, 0, at(gl->flatTexOffset));
  if (colours && gl->flatColourOffset >= 0) glColorPointer(3, GL_UNSIGNED_BYTE, 0, at(gl->flatColourOffset));
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The culled faces of a settled mesh without vertex normals: the front
// faces' corners for the eye are kept as indices into the record's
// expanded corners, so a later paint from that eye marks no faces and
// hands the driver no index array. False when nothing can be kept; the
// caller then draws the faces as before.
bool DrawKeptFrontFlatFaces(PerspMeshEntry* e, const double eye[3], bool texCoords, bool colours) {
  PerspMeshBuffers* gl = e->Buffers();
  if (!gl || !gl->trusted || !ThePerspKeepViewLines || ThePerspFlatFacePerCall) return false;
  // Each `return false` comes before this function changes any array state, so the caller can fall
  // back to DrawFlatFaces with its bindings as they were.
  if (!PrepareFlatFaces(gl, e)) return false;
  if (!gl->frontCorners.Matches(eye, 0)) {
    e->MarkFrontFaces(eye);  // never marks a bad face
    std::vector<uint32_t> corners;
    // Every face owns three consecutive corners in the expanded arrays, bad faces included, so
    // face 7 is always corners 21, 22 and 23. The numbering must match that of PrepareFlatFaces.
    for (int f = 0; f < e->FaceCount(); ++f)
      if (e->IsFrontFace(f))
        for (int k = 0; k < 3; ++k) corners.push_back(uint32_t(3 * f + k));
    if (!gl->frontCorners.Keep(GL_ELEMENT_ARRAY_BUFFER, corners.data(), int64_t(corners.size()) * 4,
                               int(corners.size()), eye, 0))
      return false;
  }
  const GLboolean hadVertex = glIsEnabled(GL_VERTEX_ARRAY), hadNormal = glIsEnabled(GL_NORMAL_ARRAY);
  BindFlatCorners(gl, texCoords && glIsEnabled(GL_TEXTURE_COORD_ARRAY), colours && glIsEnabled(GL_COLOR_ARRAY));
  // When every face turns away from the eye the count is 0. Nothing is drawn, but the result is
  // still true, as an empty picture is the right one.
  if (gl->frontCorners.count > 0) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl->frontCorners.buffer);
    glDrawElements(GL_TRIANGLES, gl->frontCorners.count, GL_UNSIGNED_INT, nullptr);
    // With an element buffer left bound, the glDrawElements calls that pass indices from client
    // memory would take their addresses as offsets.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  if (!hadNormal) glDisableClientState(GL_NORMAL_ARRAY);
  e->Rebind();
  if (!hadVertex) glDisableClientState(GL_VERTEX_ARRAY);
  return true;
}

}  // namespace

namespace perdraw {

// On false the look isn't filled and must not be used; the three style functions return at once.
// The eye computed here is in the mesh's own coordinates, as the front-face marks and the kept
// lines expect.
bool MeshLook::Load(Perspect* view, int mesh, int frame) {
  if (!entry.Load(view->scene, mesh, frame)) return false;
  entry.UseBuffers(PrepareMeshBuffers(view, mesh, frame, &entry));
  MeshGLMatrix(view, mesh, frame, matrix, eye);
  WordToFloats(int(entry.src.displayColor), colour);
  WordToFloats(PrefColor(kColourSelectedMesh), selColour);
  plain = (view->scene->viewFlags & kPlainTexture) != 0;
  // The plain texture view suppresses the selection altogether, so the colours, the texture
  // environment and the texture's selection state all treat the mesh as unselected.
  selected = entry.src.selected && !plain;
  opacity = entry.src.opacity;
  return true;
}

int TextureMode(Perspect* view, int mesh) {
  if (HasStoredImage(view->scene, mesh)) return 3;
  return IntOr(view->scene, A_MESH, mesh, MeshF::TexObject, -1) >= 0 ? 1 : 0;
}

// Modes: 0 no texture, 1 a texture object used with the mesh's own coordinates, 2 the same but
// projected, 3 a stored image. TextureMode can't tell 1 from 2; only building the record shows it,
// so the caller must go on with the returned mode.
int BuildTexture(Perspect* view, int mesh, int frame, int mode, MeshTexture* record) {
  if (mode == 3) BuildStoredTexture(view, mesh, record);
  else if (mode == 1) BuildShotTexture(view, mesh, frame, record);
  return mode == 1 && record->projectionFrame >= 0 ? 2 : mode;
}

void EnableTexture(PerspMeshEntry* entry, const MeshTexture* record, int mode, int env, int filter) {
  if (mode == 1 || mode == 3) entry->Bind(kPMBindTexCoords);
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(record->matrix);
  // The matrix mode has to go back to modelview at once: the callers push, multiply and pop the
  // mesh's matrix on that stack.
  glMatrixMode(GL_MODELVIEW);
  glBindTexture(GL_TEXTURE_2D, record->name);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
  // Filters and wrapping belong to the texture object bound at the time, so they must follow
  // glBindTexture.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A projected texture gets its coordinates from GL: each is the dot product of a plane with the
  // vertex in mesh coordinates. `planes` holds four floats each for S, T and Q, at 0, 4 and 8.
  // Dividing by Q gives the perspective.
  if (mode == 2) {
    const GLenum coords[3] = {GL_S, GL_T, GL_Q};
    const GLenum gens[3] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_Q};
    for (int k = 0; k < 3; ++k) {
      glTexGeni(coords[k], GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
      glTexGenfv(coords[k], GL_OBJECT_PLANE, record->planes + 4 * k);
      glEnable(gens[k]);
    }
  }
}

// `mode` must be the one given to EnableTexture, or the coordinate generation of mode 2 would stay
// on for later meshes. The texture matrix goes back to identity for the same reason.
void DisableTexture(PerspMeshEntry* entry, int mode) {
  glDisable(GL_TEXTURE_2D);
  if (mode == 2) glDisable(GL_TEXTURE_GEN_S), glDisable(GL_TEXTURE_GEN_T), glDisable(GL_TEXTURE_GEN_Q);
  entry->Unbind(kPMBindTexCoords);
  glBindTexture(GL_TEXTURE_2D, 0);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

void SetColour(const float* rgb, double opacity) {
  // glColor3f sets alpha to 1, so an opacity of 1 or more is drawn fully opaque.
  if (opacity < 1) glColor4f(rgb[0], rgb[1], rgb[2], float(opacity));
  else glColor3f(rgb[0], rgb[1], rgb[2]);
}

// Sends the points in chunks of 500000: 1200000 points go out as 500000, 500000 and 200000. A
// count of 0 draws nothing.
void DrawPointRuns(int first, int count) {
  for (int done = 0; done < count; done += kPointChunk)
    glDrawArrays(GL_POINTS, first + done, std::min(kPointChunk, count - done));
}

// A null `faces` means every face of the mesh, while an empty list means none. Bad faces are left
// out either way.
void DrawFlatFaces(PerspMeshEntry* e, const std::vector<int>* faces, unsigned primitive, bool texCoords,
                   bool colours) {
  e->UpdateFaceNormals();
  const int n = faces ? int(faces->size()) : e->FaceCount();
  auto faceAt = [&](int i) { return faces ? (*faces)[size_t(i)] : i; };
  // The expanded corners describe triangles only, so any other primitive also goes one face at a
  // time through the bound vertex array.
  if (ThePerspFlatFacePerCall || primitive != GL_TRIANGLES) {
    for (int i = 0; i < n; ++i) {
      const int f = faceAt(i);
      if (e->IsBadFace(f)) continue;
      glNormal3fv(e->FaceNormal(f));
      const GLuint idx[3] = {GLuint(e->FaceAt(f).v[0]), GLuint(e->FaceAt(f).v[1]), GLuint(e->FaceAt(f).v[2])};
      glDrawElements(primitive, 3, GL_UNSIGNED_INT, idx);
    }
    return;
  }
  // Which arrays were on is recorded before any is enabled, so that each path can put them back.
  // Texture coordinates and colours are used only where the caller had already enabled them.
  GLboolean hadVertex = glIsEnabled(GL_VERTEX_ARRAY), hadNormal = glIsEnabled(GL_NORMAL_ARRAY);
  GLboolean hadTex = glIsEnabled(GL_TEXTURE_COORD_ARRAY), hadColour = glIsEnabled(GL_COLOR_ARRAY);
  if (PerspMeshBuffers* gl = e->Buffers(); gl && PrepareFlatFaces(gl, e)) {
    // The view's expanded corners of every face, in face order: the faces
    // drawn are picked by corner indices, so the picture is the one below.
    BindFlatCorners(gl, hadTex && texCoords, hadColour && colours);
    bool anyBad = false;
    for (int f = 0; f < e->FaceCount() && !faces; ++f) anyBad |= e->IsBadFace(f);
    // With no list and no bad face the corners can be drawn straight through without indices.
    // Otherwise indices pick the faces, so the corners of a bad face are skipped without moving
    // the others.
    if (!faces && !anyBad) {
      if (e->FaceCount() > 0) glDrawArrays(GL_TRIANGLES, 0, 3 * e->FaceCount());
    } else {
      std::vector<GLuint> corners;
      corners.reserve(3 * size_t(n));
      for (int i = 0; i < n; ++i)
        if (const int f = faceAt(i); !e->IsBadFace(f))
          for (int k = 0; k < 3; ++k) corners.push_back(GLuint(3 * f + k));
      if (!corners.empty()) glDrawElements(GL_TRIANGLES, GLsizei(corners.size()), GL_UNSIGNED_INT, corners.data());
    }
    if (!hadNormal) glDisableClientState(GL_NORMAL_ARRAY);
    e->Rebind();
    if (!hadVertex) glDisableClientState(GL_VERTEX_ARRAY);
    return;
  }
  // One call: every corner carries its face's normal. The bound arrays are
  // read back from the entry so the expansion sees what a per-face call would.
  FlatCorners c;
  ExpandFlatCorners(e, faces, false, texCoords, colours, &c);
  const auto& [pos, nrm, tex, col] = c;
  const bool tc = !tex.empty(), vc = !col.empty();
  // Nothing to draw; no pointer or array state has been changed yet, so there is nothing to
  // restore.
  if (pos.empty()) return;
  glVertexPointer(3, GL_FLOAT, 0, pos.data());
  glEnableClientState(GL_VERTEX_ARRAY);
  glNormalPointer(GL_FLOAT, 0, nrm.data());
  glEnableClientState(GL_NORMAL_ARRAY);
  if (hadTex && tc) glTexCoordPointer(2, GL_FLOAT, 0, tex.data());
  if (hadColour && vc) glColorPointer(3, GL_UNSIGNED_BYTE, 0, col.data());
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(pos.size() / 3));
  if (!hadNormal) glDisableClientState(GL_NORMAL_ARRAY);
  // Put the entry's own arrays back for the outline and vertices after.
  e->Rebind();
  if (!hadVertex) glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace perdraw

using namespace perdraw;

void MeshGLMatrix(Perspect* view, int mesh, int frame, float out[16], double localEye[3]) {
  Transform world, inverse;
  view->GetSubframeMeshTransform(mesh, frame, &world);
  const double* m = world.m;
  // The transform holds three axes and then the translation, for points multiplied from the left.
  // Writing each triple as a GL column gives the same mapping: m[9] to m[11] land in out[12] to
  // out[14].
  const float g[16] = {float(m[0]), float(m[1]), float(m[2]), 0, float(m[3]),  float(m[4]),  float(m[5]),  0,
                       float(m[6]), float(m[7]), float(m[8]), 0, float(m[9]), float(m[10]), float(m[11]), 1};
  std::copy(g, g + 16, out);
  XformInvert(&inverse, &world);
  const double* e = view->viewLocation + 9;
  const double* n = inverse.m;
  // The inverse takes the eye into mesh coordinates, in doubles from the unrounded transform. For
  // a mesh moved by (10, 0, 0) without rotation, an eye at (10, 0, 5) becomes (0, 0, 5).
  for (int k = 0; k < 3; ++k) localEye[k] = e[0] * n[k] + e[1] * n[3 + k] + e[2] * n[6 + k] + n[9 + k];
}

bool PerspMeshShown(Perspect* view, int mesh) {
  QilI* s = view->scene;
  // A mesh without a Show value counts as shown. One with Show 2 and no parent gives -1 below,
  // which can't equal a lockObject of 0 or more, so any locked view hides it.
  const int show = IntOr(s, A_MESH, mesh, MeshF::Show, 1);
  if (show == 0) return false;
  if (show == 2 && view->lockObject >= 0 && view->lockObject != IntOr(s, A_MESH, mesh, MeshF::Parent, -1))
    return false;
  return true;
}

std::vector<MeshDrawEntry> SceneMeshDrawList(Perspect* view, int frame) {
  QilI* s = view->scene;
  std::vector<MeshDrawEntry> list;
  const int count = s->GetSafeCount(A_MESH);
  const bool geoh = GeoHOpen(view);
  for (int mesh = 0; mesh < count; ++mesh) {
    if (!PerspMeshShown(view, mesh)) continue;
    Vector lo{0, 0, 0}, hi{0, 0, 0}, scale{1, 1, 1};
    if (s->GetSafeType(A_MESH, mesh, MeshF::BoxLow) == DT_VECTOR) s->Get(DT_VECTOR, &lo, sizeof lo, A_MESH, mesh, MeshF::BoxLow);
    if (s->GetSafeType(A_MESH, mesh, MeshF::BoxHigh) == DT_VECTOR) s->Get(DT_VECTOR, &hi, sizeof hi, A_MESH, mesh, MeshF::BoxHigh);
    if (s->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR) s->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, mesh, MeshF::Scale);
    // The box is stored unscaled, so its centre is scaled before the world transform: from 0 to 4
    // with scale 2 gives 4. A mesh without a box is measured from its origin.
    const double c[3] = {(lo.x + hi.x) / 2 * scale.x, (lo.y + hi.y) / 2 * scale.y, (lo.z + hi.z) / 2 * scale.z};
    Transform world;
    view->GetSubframeMeshTransform(mesh, frame, &world);
    const double* m = world.m;
    double d2 = 0;
    for (int k = 0; k < 3; ++k) {
      const double w = c[0] * m[k] + c[1] * m[3 + k] + c[2] * m[6 + k] + m[9 + k];
      d2 += (w - view->viewLocation[9 + k]) * (w - view->viewLocation[9 + k]);
    }
    int flags = 0;
    const double opacity = s->GetSafeType(A_MESH, mesh, MeshF::Opacity) == DT_DBL ? s->GetDouble(A_MESH, mesh, MeshF::Opacity) : 1;
    if (opacity < 1) flags |= 1;
    // DrawMeshSolid blends a stored image even at full opacity, so such a mesh must come after the
    // opaque ones it may cover. This matters only in the solid style, hence the showSolid test.
    if (view->showSolid && s->GetSafeCount(A_MESH, mesh, MeshF::TexCoords) > 0) {
      const int texFrame = IntOr(s, A_MESH, mesh, MeshF::TexFrame, -1);
      if (HasStoredImage(s, mesh) ||
          (IntOr(s, A_MESH, mesh, MeshF::TexObject, -1) >= 0 && texFrame <= -3 && texFrame >= -5))
        flags |= 1;
    }
    // DrawSceneMeshes hands meshes to the GeoH service in its first pass only, so with the panel
    // open a deformed mesh is put there even when it is translucent.
    if (geoh && MeshAccess::IsDeformed(s, mesh)) flags &= ~1;
    list.push_back({std::sqrt(d2), mesh, flags});
  }
  // Far meshes first, so that blended ones are laid over what lies behind them. The stable sort
  // keeps meshes at equal distance in scene order, so the picture doesn't change from one paint to
  // the next.
  std::stable_sort(list.begin(), list.end(),
                   [](const MeshDrawEntry& a, const MeshDrawEntry& b) { return a.distance > b.distance; });
  return list;
}

void DrawSceneMeshes(Perspect* view, int frame) {
  QilI* s = view->scene;
  if (view->picking) AssertFailAt("!select_mode", __FILE__, __LINE__);
  const std::vector<MeshDrawEntry> list = SceneMeshDrawList(view, frame);
  // A preview movie shows the scene as it renders: the mesh under edit is
  // an ordinary mesh there, and no GeoH meshes or handles are drawn.
  const bool preview = view->previewOptions != nullptr;
  const int edit = preview ? -1 : EditMesh(s);
  const bool geoh = !preview && GeoHOpen(view);
  // Lays down the depth of the opaque meshes before any line is drawn, so that their surfaces hide
  // the lines behind them. Translucent meshes and the one under edit hide nothing.
  if (!view->showSolid && view->occludeWire)
    for (const MeshDrawEntry& e : list)
      if (!(e.flags & 1) && e.mesh != edit) DrawMeshSolid(view, frame, e.mesh, 1);
  // The opaque pass must finish first: translucent meshes don't write depth and blend with what is
  // already in the picture. Each pass keeps the far-first order.
  for (int pass = 0; pass < 2; ++pass) {
    for (const MeshDrawEntry& e : list) {
      if ((e.flags & 1) != pass) continue;
      // The mesh under edit is tested first, so it is drawn as such whatever the view's style. In
      // a preview `edit` is -1, which matches no mesh in the list.
      if (e.mesh == edit) DrawEditMesh(view, frame, e.mesh);
      else if (pass == 0 && geoh && MeshAccess::IsGeoHMesh(s, e.mesh) && ThePerspMeshServices.drawGeoHMesh)
        ThePerspMeshServices.drawGeoHMesh(view, frame, e.mesh, IntOr(s, A_MESH, e.mesh, MeshF::Parent, -1));
      else if (view->showSolid) DrawMeshSolid(view, frame, e.mesh, 0);
      else if (view->toonView) DrawMeshToon(view, frame, e.mesh);
      else DrawMeshWire(view, frame, e.mesh);
    }
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_LINE_SMOOTH);
  glLineWidth(2 * view->pixelScaleF);
  if (view->showHandles && !preview) {
    if (s->GetSafeCount(A_SCENE, ScnF::MultiSelection) <= 0) {
      // The item is owned here and freed after its handles are drawn; with no selection it is null
      // and nothing is drawn. With a multiple selection the mesh number is passed instead of an
      // item.
      std::unique_ptr<Thing> item(GetSelectionThing(s));
      if (item) view->DrawHandles(frame, item.get(), -1);
    } else {
      const int count = s->GetSafeCount(A_MESH);
      for (int mesh = 0; mesh < count; ++mesh)
        if (IntOr(s, A_MESH, mesh, MeshF::Show, 1) != 0 && ThePerspMeshSelection.isSelected &&
            ThePerspMeshSelection.isSelected(s, mesh))
          view->DrawHandles(frame, nullptr, mesh);
    }
  }
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  glLineWidth(view->pixelScaleF);
}

void DrawMeshEdges(Perspect* view, PerspMeshEntry* e, int cullBack, const double eye[3]) {
  if (!cullBack) {
    e->DrawEdges();
    return;
  }
  // A settled mesh seen from the same eye has the same outline: the view
  // keeps it in a buffer object and draws it again from there.
  PerspMeshBuffers* gl = e->Buffers();
  const bool keep = gl && gl->trusted && ThePerspKeepViewLines;
  if (keep && gl->outline.Matches(eye, 0)) {
    DrawBufferedLines(gl->outline.buffer, GL_UNSIGNED_INT, gl->outline.count);
    return;
  }
  std::vector<uint32_t> kept;
  e->MarkFrontFaces(eye);
  // The buffer belongs to the view and is shared by all its meshes; it only grows, so the
  // allocation is made once.
  if (view->lineIndexBuffer.size() < size_t(kEdgeBatch)) view->lineIndexBuffer.resize(kEdgeBatch);
  uint32_t* buffer = view->lineIndexBuffer.data();
  // An edge two front faces share is drawn once, as the first of them has
  // it: the second line would only cover the same pixels again, and lines
  // are most of the cost of an outlined dense mesh.
  int shared = 0;
  const int32_t* numbers = e->SharedEdgeNumbers(&shared);
  std::vector<uint32_t>& drawn = e->SharedEdgeMarks();
  // One bit for each shared edge, rounded up to whole words: 70 edges take 3. The bits must be
  // cleared on every call, as they record what was drawn for this eye.
  drawn.assign((size_t(shared) + 31) / 32, 0);
  int n = 0;
  const int faces = e->FaceCount();
  for (int f = 0; f < faces; ++f) {
    if (!e->IsFrontFace(f)) continue;
    const Face& face = e->FaceAt(f);
    for (int k = 0; k < 3; ++k) {
      // The numbers come three to a face, in corner order; a negative one means the edge isn't
      // drawn. Edge 37 is bit 5 of word 1.
      const int32_t id = numbers[3 * size_t(f) + size_t(k)];
      if (id < 0 || (drawn[size_t(id) >> 5] >> (id & 31) & 1)) continue;
      drawn[size_t(id) >> 5] |= 1u << (id & 31);
      buffer[n++] = uint32_t(face.v[k]);
      buffer[n++] = uint32_t(face.v[(k + 1) % 3]);
    }
    // A face adds at most 6 indices, so the buffer never overflows.
    if (n > kEdgeFlush) {
      if (keep) kept.insert(kept.end(), buffer, buffer + n);
      else glDrawElements(GL_LINES, n, GL_UNSIGNED_INT, buffer);
      n = 0;
    }
  }
  if (!keep) {
    if (n > 0) glDrawElements(GL_LINES, n, GL_UNSIGNED_INT, buffer);
    return;
  }
  // When keeping, the full batches went to `kept` and not to GL, so this adds the remainder. If
  // the buffer can't be made, the whole list is drawn from memory.
  kept.insert(kept.end(), buffer, buffer + n);
  if (gl->outline.Keep(GL_ELEMENT_ARRAY_BUFFER, kept.data(), int64_t(kept.size()) * 4, int(kept.size()), eye, 0))
    DrawBufferedLines(gl->outline.buffer, GL_UNSIGNED_INT, gl->outline.count);
  else if (!kept.empty())
    glDrawElements(GL_LINES, GLsizei(kept.size()), GL_UNSIGNED_INT, kept.data());
}

void DrawMeshSolid(Perspect* view, int frame, int mesh, int depthOnly) {
  MeshLook look;
  if (!look.Load(view, mesh, frame)) return;
  PerspMeshEntry& e = look.entry;
  // A reference, so the test below sees what DiscardMeshTexture left in the slot, and a new record
  // stays there for later paints.
  MeshTexture*& slot = MeshTextureSlot(view, mesh);
  // A texture is made for one selection state and, if its image depends on the frame, for one
  // frame; it is dropped when either differs. A projected one is dropped on every call.
  if (slot && (slot->selectionState != int(look.selected) || (slot->imageFrame >= 0 && slot->imageFrame != frame) ||
               slot->projectionFrame >= 0))
    DiscardMeshTexture(view, mesh);
  int mode = TextureMode(view, mesh);
  glEnable(GL_LIGHTING);
  if (mode != 0 && !depthOnly) {
    if (!slot) {
      slot = new MeshTexture;
      slot->selectionState = look.selected;
      mode = BuildTexture(view, mesh, frame, mode, slot);
      glBindTexture(GL_TEXTURE_2D, 0);
    } else if (mode == 1 && slot->projectionFrame >= 0) {
      mode = 2;
    }
  } else {
    mode = 0;
  }
  const MeshTexture* record = mode ? slot : nullptr;
  glPushMatrix();
  glMultMatrixf(look.matrix);
  const float white[3] = {1, 1, 1};
  const bool textureBlend = mode == 3 || (record && record->alpha);
  const bool translucent = !textureBlend && look.opacity < 1;
  if (textureBlend) {
    const float* c = look.selected ? look.Draw() : white;
    glColor4f(c[0], c[1], c[2], float(look.opacity));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else if (translucent) {
    SetColour(look.Draw(), look.opacity);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Without depth writes a translucent surface doesn't hide what is drawn behind it later.
    // Textured blending leaves depth writes on.
    glDepthMask(GL_FALSE);
  } else {
    glColor3fv(look.Draw());
  }
  const bool colours = e.HasColors();
  if (colours) e.Bind(kPMBindColors);
  e.Bind(e.HasNormals() ? kPMBindVertices | kPMBindNormals : kPMBindVertices);
  if (mode) {
    // GL_REPLACE shows the texel without light and, for a texture with alpha, without the colour's
    // opacity. A lit or see-through mesh therefore needs GL_MODULATE, which multiplies the two.
    const int env = look.selected ? GL_BLEND
                    : (look.opacity < 1 || IntOr(view->scene, A_MESH, mesh, MeshF::TexIsLit, 0)) ? GL_MODULATE
                                                                                              : GL_REPLACE;
    EnableTexture(&e, record, mode, env, GL_NEAREST);
    // Must follow the colour calls above: the material keeps the last colour it was given, and the
    // mesh's colour array no longer tints the textured faces.
    glDisable(GL_COLOR_MATERIAL);
  }
  const bool cull = e.src.backFace == 0;
  // invertNormal swaps which winding is dropped. GL's default of culling back faces is set again
  // after the draw.
  if (cull) glEnable(GL_CULL_FACE), glCullFace(e.src.invertNormal ? GL_FRONT : GL_BACK);
  if (depthOnly) glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  if (e.HasNormals()) {
    e.DrawTriangles();
  } else if (!cull || !DrawKeptFrontFlatFaces(&e, look.eye, mode == 1 || mode == 3, colours)) {
    std::vector<int> fronts;
    if (cull) {
      e.MarkFrontFaces(look.eye);
      for (int f = 0; f < e.FaceCount(); ++f)
        if (e.IsFrontFace(f)) fronts.push_back(f);
    }
    // With culling the list is passed even when it is empty: a null pointer would draw all the
    // faces of a mesh that turns away entirely.
    DrawFlatFaces(&e, cull ? &fronts : nullptr, GL_TRIANGLES, mode == 1 || mode == 3, colours);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // After a draw with a colour array GL's current colour is undefined, so it has to be set again.
  if (colours) e.Unbind(kPMBindColors), glColor3fv(look.Draw());
  glDisable(GL_LIGHTING);
  if (cull) glDisable(GL_CULL_FACE), glCullFace(GL_BACK);
  if (mode) DisableTexture(&e, mode), glEnable(GL_COLOR_MATERIAL);
  if (!depthOnly && view->outlineSolid) {
    SetColour(look.colour, look.opacity);
    glLineWidth(2 * view->pixelScaleF);
    // The outline lies at the same depth as the faces just drawn, and GL_LESS would reject it.
    glDepthFunc(GL_LEQUAL);
    DrawMeshEdges(view, &e, cull, look.eye);
    glDepthFunc(GL_LESS);
    glLineWidth(view->pixelScaleF);
  }
  if (!depthOnly && e.src.showVertices) DrawVertices(view, look, !textureBlend && !translucent);
  e.Unbind(-1);
  if (textureBlend) glDisable(GL_BLEND);
  else if (translucent) glDepthMask(GL_TRUE), glDisable(GL_BLEND);
  glPopMatrix();
  glLineWidth(view->pixelScaleF);
}

void DrawMeshWire(Perspect* view, int frame, int mesh) {
  MeshLook look;
  if (!look.Load(view, mesh, frame)) return;
  PerspMeshEntry& e = look.entry;
  glPushMatrix();
  glMultMatrixf(look.matrix);
  const bool translucent = look.opacity < 1, aa = view->aaLineWidth != 0;
  SetColour(look.Draw(), look.opacity);
  if (translucent || aa) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (aa) glEnable(GL_LINE_SMOOTH);
  }
  if (translucent) glDepthMask(GL_FALSE);
  glLineWidth((view->occludeWire ? view->wireLineWidth + 1 : view->wireLineWidth) * view->pixelScaleF);
  // Vertex normals are bound only for lit lines. A lit mesh without them goes through
  // DrawLitFaceEdges, which supplies face normals itself.
  e.Bind(e.HasNormals() && view->lightWire ? kPMBindVertices | kPMBindNormals : kPMBindVertices);
  if (view->lightWire) glEnable(GL_LIGHTING);
  // DrawSceneMeshes has already filled the depth with this mesh's own surface, so its lines must
  // pass at equal depth.
  if (view->occludeWire) glDepthFunc(GL_LEQUAL);
  const bool cull = e.src.backFace == 0;
  if (!e.HasNormals() && view->lightWire) {
    DrawLitFaceEdges(&e, cull, look.eye);
  } else {
    DrawMeshEdges(view, &e, cull, look.eye);
  }
  if (view->lightWire) glDisable(GL_LIGHTING);
  if (view->occludeWire) glDepthFunc(GL_LESS);
  if (e.src.showVertices) DrawVertices(view, look, !translucent && !aa);
  e.Unbind(-1);
  if (translucent) glDepthMask(GL_TRUE), glDisable(GL_BLEND);
  if (aa) glDisable(GL_BLEND), glDisable(GL_LINE_SMOOTH);
  glLineWidth(view->pixelScaleF);
  glPopMatrix();
}

void DrawMeshToon(Perspect* view, int frame, int mesh) {
  MeshLook look;
  if (!look.Load(view, mesh, frame)) return;
  glPushMatrix();
  // ToonLines gives its vertices already in view coordinates, so the modelview matrix must be
  // identity while they are drawn.
  glLoadIdentity();
  Transform camera, viewXform;
  std::copy(view->viewLocation, view->viewLocation + 12, camera.m);
  XformInvert(&viewXform, &camera);
  // A settled mesh keeps its lines for the view's and its own placement.
  PerspMeshBuffers* gl = look.entry.Buffers();
  const bool keep = gl && gl->trusted && ThePerspKeepViewLines;
  // The key is the view's 12 placement values, the mesh's 16 matrix values and the frame at index
  // 28. A change in any of them makes the lines again.
  double placed[PerspPlacedLines::kKeySize];
  std::copy(view->viewLocation, view->viewLocation + 12, placed);
  std::copy(look.matrix, look.matrix + 16, placed + 12);
  placed[28] = frame;
  std::vector<float> vertices;
  std::vector<uint32_t> pairs;
  bool kept = keep && gl->toon.Matches(placed);
  if (!kept) {
    ToonLines(view->scene, viewXform, mesh, frame, &look.entry, look.matrix, &vertices, &pairs);
    kept = keep && gl->toon.Keep(vertices, pairs, placed);
  }
  const bool translucent = look.opacity < 1;
  const float* c = look.Draw();
  glColor4f(c[0], c[1], c[2], float(look.opacity));
  if (translucent) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
  }
  glLineWidth(view->wireLineWidth * view->pixelScaleF);
  // Kept lines with a count of 0 draw nothing, and rightly don't fall to the branch below. `pairs`
  // is filled only when the lines were made in this call.
  if (kept && gl->toon.count > 0) {
    glBindBuffer(GL_ARRAY_BUFFER, gl->toon.vertices);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl->toon.pairs);
    glDrawElements(GL_LINES, gl->toon.count, GL_UNSIGNED_INT, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
  } else if (!kept && !pairs.empty()) {
    glVertexPointer(3, GL_FLOAT, 0, vertices.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawElements(GL_LINES, GLsizei(pairs.size()), GL_UNSIGNED_INT, pairs.data());
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  glLineWidth(view->pixelScaleF);
  if (translucent) glDepthMask(GL_TRUE), glDisable(GL_BLEND);
  glPopMatrix();
  if (look.entry.src.showVertices) {
    // The vertices are in mesh coordinates, unlike the lines, so they need the mesh's matrix on
    // the restored view matrix. Blending is off again by now, so DrawVertices switches it on
    // itself.
    glPushMatrix();
    glMultMatrixf(look.matrix);
    look.entry.Bind(kPMBindVertices);
    DrawVertices(view, look, true);
    look.entry.Unbind(-1);
    glPopMatrix();
  }
}

void DrawSceneGeoHBones(Perspect* view, int frame) {
  if (!ThePerspMeshServices.drawGeoHBones) return;
  for (int o = 0, n = view->scene->GetSafeCount(A_OBJ); o < n; ++o) ThePerspMeshServices.drawGeoHBones(view, frame, o);
}
