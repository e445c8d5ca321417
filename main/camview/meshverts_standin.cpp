/*
 * Draws a dot at each selected vertex of the scene's edit mesh, through either OpenGL or a GDI
 * device context. Both entry points first call SelectedVertexPixels, which scales the vertices,
 * carries them into world space at the frame and keeps the pixels that the map can project. An
 * empty list ends the call before a colour is looked up or any drawing state is touched, so the
 * two differ only in how they paint.
 */
#include "camview/meshverts_standin.h"

#include <GL/gl.h>

#include <vector>

#include "camview/map3d.h"
#include "core/transform.h"
#include "platform/gdi.h"
#include "platform/draw.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"

namespace {

constexpr int kSelectedMeshColour = 21;

// The projected selected vertices of the edit mesh; none without one.
std::vector<POINT> SelectedVertexPixels(QilI* s, int frame, Map3D* map) {
  std::vector<POINT> out;
  const int mesh = s->GetInt(A_SCENE, ScnF::EditMesh);
  if (mesh < 0 || mesh >= s->GetCount(A_MESH)) return out;
  const int selected = s->GetSafeCount(A_MESH, mesh, MeshF::SelVertices);
  const int vertices = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  if (selected <= 0 || vertices <= 0) return out;
  // Stays the identity when no Thing can be made for the mesh; its vertices are then only scaled.
  Transform world{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  if (Thing* item = MakeCheckedThing(s, KIND_MESH, mesh)) {
    item->GetWorldTransform(frame, world);
    delete item;
  }
  Vector scale{1, 1, 1};
  if (s->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR)
    s->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, mesh, MeshF::Scale);
  for (int i = 0; i < selected; ++i) {
    const int v = s->GetInt(A_MESH, mesh, MeshF::SelVertices, i);
    if (v < 0 || v >= vertices) continue;  // a stale number from an older edit
    Vector p{};
    s->Get(DT_VECTOR, &p, sizeof p, A_MESH, mesh, MeshF::Vertices, v);
    const double local[3] = {p.x * scale.x, p.y * scale.y, p.z * scale.z};
    double w[3];
    XformApplyRot(w, local, &world);
    // Elements 9 to 11 hold the translation, added here after the rotation.
    for (int k = 0; k < 3; ++k) w[k] += world.m[9 + k];
    Map3DPixel px;
    if (map->ProjectPoint(w, &px, nullptr)) out.push_back(POINT{px.x, px.y});
  }
  return out;
}

}  // namespace

void DrawSelectedMeshVerticesGL(QilI* s, int frame, Map3D* map, float pointScale) {
  const std::vector<POINT> px = SelectedVertexPixels(s, frame, map);
  if (px.empty()) return;
  const COLORREF c = static_cast<COLORREF>(PrefColor(kSelectedMeshColour));
  float size = 1;
  glGetFloatv(GL_POINT_SIZE, &size);
  glPointSize(5 * pointScale);
  glColor3ub(GetRValue(c), GetGValue(c), GetBValue(c));
  glBegin(GL_POINTS);
  for (const POINT& p : px) glVertex2i(p.x, p.y);
  glEnd();
  glPointSize(size);
}

void DrawSelectedMeshVertices(QilI* s, int frame, HDC dc, Map3D* map) {
  const std::vector<POINT> px = SelectedVertexPixels(s, frame, map);
  if (px.empty()) return;
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(PrefColor(kSelectedMeshColour)));
  for (const POINT& p : px) {
    // FillRect leaves out the right and bottom edges, so x = 10 fills pixels 8 to 12: five wide,
    // centred on the vertex.
    const RECT r{p.x - 2, p.y - 2, p.x + 3, p.y + 3};
    FillRect(dc, &r, brush);
  }
  DeleteObject(brush);
}
