/*
 * Draws GeoH meshes and bones in the perspective view with fixed-function GL, after
 * InstallGeoHDrawing has put both passes in ThePerspMeshServices. The mesh pass refreshes a
 * GMCache for the frame, hands its front-face marks to GeoHMeshStates, and draws faces, outlines
 * and points from client arrays. The bone pass puts world-space lines in the view's shared scratch
 * buffer, hit-tests or draws them, and clears the buffer after. The mesh pass leaves blending,
 * culling and depth test at fixed values, not at those it found.
 */
#include "geoh/geohdrawgl.h"

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geoh/access/geoh_pvt.h"
#include "geoh/geohdraw.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "persp/perdraw.h"
#include "persp/perspect.h"
#include "persp/pickhit.h"
#include "prefs/wfprefs.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"

using namespace geoh;

namespace {

// A field of another stored type counts as unset and gives the default.
int SceneInt(QilI* s, int field, int def) {
  return s->GetSafeType(A_SCENE, field) == DT_INT ? s->GetInt(A_SCENE, field) : def;
}
double SceneDouble(QilI* s, int field, double def) {
  return s->GetSafeType(A_SCENE, field) == DT_DBL ? s->GetDouble(A_SCENE, field) : def;
}

constexpr int kColourSelectedObject = 17;  // "3DOd Selected Cam/Obj"
constexpr int kColourSelectedMeshPref = 21;  // "Selected Mesh"
constexpr int kPickKindObject = 7;

void GlColorWord(uint32_t w) { glColor3f((w & 0xff) / 255.0f, (w >> 8 & 0xff) / 255.0f, (w >> 16 & 0xff) / 255.0f); }

// The visible vertices with the given selected state, as runs of
// consecutive numbers.
void DrawPointRuns(const GeoHMeshState& st, uint8_t selected) {
  // Visible unselected vertices 0, 1, 2 and 5 make two calls, (0, 3) and (5, 1).
  const int n = static_cast<int>(st.vertexVisible.size());
  for (int v = 0; v < n;) {
    if (!st.vertexVisible[v] || st.vertexSelected[v] != selected) {
      ++v;
      continue;
    }
    int end = v + 1;
    while (end < n && st.vertexVisible[end] && st.vertexSelected[end] == selected) ++end;
    glDrawArrays(GL_POINTS, v, end - v);
    v = end;
  }
}

}  // namespace

void DrawGeoHMesh(Perspect* view, int frame, int mesh, int root) {
  QilI* s = view->scene;
  if (mesh < 0 || mesh >= s->GetSafeCount(A_MESH)) return;
  GeoHMeshLook look;
  look.selected = SelectedGeoHObject(s, mesh);
  look.isolateLayer = view->isolateLayer != 0;
  look.isolateRgb = view->isolateRGB != 0;
  look.backFace = IntOr(s, 0, A_MESH, mesh, MeshF::BackFace) != 0;
  look.showVertices = IntOr(s, 0, A_MESH, mesh, MeshF::ShowVertices) != 0;
  look.selectedColor = static_cast<uint32_t>(PrefColor(kColourSelectedMeshPref));
  auto cache = std::make_unique<GMCache>(s, mesh, frame);
  cache->UpdateVertices(0);
  cache->UpdateFaceNormals();
  float matrix[16];
  double eye[3];
  // This fills both the matrix and the eye position that the front-face test needs, so it must run
  // before MarkFrontFaces.
  MeshGLMatrix(view, mesh, frame, matrix, eye);
  cache->MarkFrontFaces(eye);
  const int nv = cache->vertexCount, nf = cache->faceCount;
  std::vector<uint8_t> front(nf);
  for (int f = 0; f < nf; ++f) front[f] = cache->IsFrontFace(f);
  GeoHMeshState st;
  GeoHMeshStates(s, mesh, root, look, front, &st);
  // The colour and position arrays are indexed together and must have equal length. This exit
  // comes before any GL state is changed.
  if (static_cast<int>(st.vertexVisible.size()) != nv) return;  // the cache saw another vertex count
  const double opacity = DoubleOr(s, 1, A_MESH, mesh, MeshF::Opacity);
  std::vector<uint8_t> rgba;
  PackGeoHColors(st, opacity, &rgba);
  // GL reads client arrays at each draw call, so xyz and rgba must live until the last one.
  std::vector<float> xyz(3 * static_cast<size_t>(nv));
  for (int v = 0; v < nv; ++v) {
    double p[3];
    cache->GetVertex(v, p);
    for (int k = 0; k < 3; ++k) xyz[3 * v + k] = static_cast<float>(p[k]);
  }
  glPushMatrix();
  glMultMatrixf(matrix);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, xyz.data());
  glEnableClientState(GL_COLOR_ARRAY);
  const bool translucent = opacity < 1;
  // An opaque mesh reads three components and steps over the fourth byte, which PackGeoHColors
  // leaves at 0; read as alpha, it would make the points vanish once blending is on.
  glColorPointer(translucent ? 4 : 3, GL_UNSIGNED_BYTE, translucent ? 0 : 4, rgba.data());
  if (translucent) glEnable(GL_BLEND), glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (!look.backFace) glEnable(GL_CULL_FACE);
  if (view->showSolid) glEnable(GL_LIGHTING);
  for (int f = 0; f < nf; ++f) {
    if (!st.faceDrawn[f]) continue;
    Face face;
    s->Get(DT_FACE, &face, sizeof face, A_MESH, mesh, MeshF::Faces, f);
    if (cache->faceNormals) glNormal3fv(cache->faceNormals + 3 * f);
    if (view->showSolid) {
      const GLuint idx[3] = {GLuint(face.v[0]), GLuint(face.v[1]), GLuint(face.v[2])};
      glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, idx);
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      // Bit k of flags shows the edge from corner k to the next: flags 5 draws edges 0-1 and 2-0.
      if (!(face.flags >> k & 1)) continue;
      const GLuint idx[2] = {GLuint(face.v[k]), GLuint(face.v[(k + 1) % 3])};
      glDrawElements(GL_LINES, 2, GL_UNSIGNED_INT, idx);
    }
  }
  if (view->showSolid) glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  // With the colour array still on, the single outline colour set below would be ignored.
  glDisableClientState(GL_COLOR_ARRAY);
  if (view->showSolid && view->outlineSolid) {
    GlColorWord(static_cast<uint32_t>(GetMeshDisplayColor(s, mesh, frame)));
    glLineWidth(2 * view->pixelScaleF);
    // Outline lines can land at the same depth as the faces just drawn, where a LESS test would
    // reject them.
    glDepthFunc(GL_LEQUAL);
    for (int f = 0; f < nf; ++f) {
      // This pass goes by the front marks, not by faceDrawn, so it has to check the corner numbers
      // itself below.
      if (!look.backFace && !front[f]) continue;
      Face face;
      s->Get(DT_FACE, &face, sizeof face, A_MESH, mesh, MeshF::Faces, f);
      for (int k = 0; k < 3; ++k) {
        if (!(face.flags >> k & 1) || face.v[k] < 0 || face.v[k] >= nv || face.v[(k + 1) % 3] < 0 ||
            face.v[(k + 1) % 3] >= nv)
          continue;
        const GLuint idx[2] = {GLuint(face.v[k]), GLuint(face.v[(k + 1) % 3])};
        glDrawElements(GL_LINES, 2, GL_UNSIGNED_INT, idx);
      }
    }
    glLineWidth(view->pixelScaleF);
  }
  glEnableClientState(GL_COLOR_ARRAY);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const int size = SceneInt(s, ScnF::PerspMeshVertexSize, 0);
  glPointSize(static_cast<float>((size ? size : 5) * view->pixelScale));
  glEnable(GL_POINT_SMOOTH);
  glDepthFunc(GL_LEQUAL);
  // Selected points go last, so that at equal depth they are drawn over the others.
  DrawPointRuns(st, 0);
  DrawPointRuns(st, 1);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopMatrix();
  glDisable(GL_BLEND);
  glDepthFunc(GL_LESS);
  glPointSize(view->pixelScaleF);
  glDisable(GL_POINT_SMOOTH);
}

void DrawGeoHBones(Perspect* view, int frame, int object) {
  QilI* s = view->scene;
  if (object < 0 || object >= s->GetSafeCount(A_OBJ)) return;
  const bool editPivots = s->ui.editPivots != 0;
  std::unique_ptr<Thing> item(GetSelectionThing(s));
  const bool selectedObject = item && item->GetObject().row == object;
  if (view->showBones) {
    const double objectSize = SceneDouble(s, ScnF::PerspObjectSize, 0);
    // A scene size of 0 means unset; the preference then applies, multiplied by the object's own
    // world size.
    const double size = objectSize != 0 ? objectSize : PrefDouble(PrefId::RelObjsiz) * DoubleOr(s, 1, A_OBJ, object, ObjF::WorldSize);
    std::vector<double> seg;
    GeoHObjectBones(s, object, frame, editPivots, size, &seg);
    if (!seg.empty()) {
      view->ClearScratch();
      for (size_t i = 0; i < seg.size(); i += 3) view->AddTaggedVertex(&seg[i], object);
      const int n = static_cast<int>(seg.size() / 3);
      // When picking, the same lines are tested for a hit and nothing is drawn.
      if (view->picking) {
        view->HitTestScratch(kBatchSegments, 0, n, kPickKindObject, object, 1, 0);
      } else {
        GlColorWord(static_cast<uint32_t>(selectedObject ? PrefColor(kColourSelectedObject)
                                                         : IntOr(s, 0, A_OBJ, object, ObjF::Color)));
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, view->scratchVertices.data());
        glDrawArrays(GL_LINES, 0, n);
        glDisableClientState(GL_VERTEX_ARRAY);
      }
      view->ClearScratch();
    }
  }
  // The handle appears only when the selected thing refers to this object but is itself of another
  // kind. item cannot be null past the first test, because selectedObject requires it.
  if (!selectedObject || item->GetKind() == KIND_OBJECT) return;
  const Transform f = GeoHDrawFrame(s, object, frame, editPivots);
  const double* e = view->viewLocation + 9;
  const double dist = std::sqrt((e[0] - f.m[9]) * (e[0] - f.m[9]) + (e[1] - f.m[10]) * (e[1] - f.m[10]) +
                                (e[2] - f.m[11]) * (e[2] - f.m[11]));
  const double fl = 1 / std::tan(view->ViewFov(frame) / 2);
  // Growing with distance and shrinking with fl and zoom keeps the handle's size on screen steady.
  // With a 90 degree field of view fl is 1, so at distance 100 and no zoom the size is 5.
  const double size = 0.05 * dist / (fl * (view->zoom2D != 0 ? view->zoom2D : 1));
  std::vector<double> seg;
  GeoHHandleSegments(SceneInt(s, ScnF::AxisMode, 0), size, &seg);
  // Into world coordinates through the object's frame.
  std::vector<double> world(seg.size());
  for (size_t i = 0; i < seg.size(); i += 3) {
    XformApplyRot(&world[i], &seg[i], &f);
    for (int k = 0; k < 3; ++k) world[i + k] += f.m[9 + k];
  }
  view->ClearScratch();
  for (size_t i = 0; i < world.size(); i += 3) view->AddTaggedVertex(&world[i], object);
  if (view->picking) {
    // Only the first 6 points, the three axis lines, can be picked; the arrowheads cannot. An
    // unknown axis mode gives no points, and min then keeps the count at 0.
    view->HitTestScratch(kBatchSegments, 0, std::min<int>(6, static_cast<int>(world.size() / 3)), kPickKindObject, object, 1, 0);
  } else if (!world.empty()) {
    const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0.2f, 0.2f, 1}};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, view->scratchVertices.data());
    glLineWidth(2 * view->pixelScaleF);
    for (int a = 0; a < 3; ++a) glColor3fv(colours[a]), glDrawArrays(GL_LINES, 2 * a, 2);
    glLineWidth(view->pixelScaleF);
    // Arrowheads start after the 6 axis points and take 8 points an axis, so the second axis
    // begins at 14.
    for (int a = 0; a < 3; ++a) glColor3fv(colours[a]), glDrawArrays(GL_LINES, 6 + 8 * a, 8);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  view->ClearScratch();
}

void InstallGeoHDrawing() {
  ThePerspMeshServices.drawGeoHMesh = DrawGeoHMesh;
  ThePerspMeshServices.drawGeoHBones = DrawGeoHBones;
}
