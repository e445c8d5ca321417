// Mesh drawing of the perspective view per style (smooth, flat, wire, wire
// smoothed, cartoon) at 10k, 100k and 1M triangles, beside one bare
// glDrawElements of the same mesh from prepared arrays; each frame is
// cleared, drawn and finished (glFinish) in an offscreen 960 x 540 view.
// Goal: every style within 1.2x of the bare draw.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "mesh/data/meshrow.h"
#include "persp/perdraw.h"
#include "persp/permeshbuf.h"
#include "persp/perspect.h"
#include "platform/glview.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

constexpr int kW = 960, kH = 540;

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProc(hwnd, msg, wParam, lParam); }

MyGLView* Context() {
  static MyGLView* gl = [] {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    InitApplication(0);
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "QmDrawBench";
    RegisterClass(&wc);
    HWND hwnd = CreateWindowEx(0, "QmDrawBench", "gl", WS_POPUP, 0, 0, kW, kH, nullptr, nullptr, nullptr, nullptr);
    static const NSOpenGLPixelFormatAttribute kFormat[] = {NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADepthSize, 32, 0};
    return hwnd ? GLViewCreate(kFormat, hwnd) : nullptr;
  }();
  if (gl) GLViewMakeCurrent(gl);
  return gl;
}

// A bumpy grid of about `triangles` faces in front of a camera at the
// origin; mesh 0 without normals, mesh 1 the same with vertex normals.
struct Grid {
  QilI scene{1};
  std::unique_ptr<Perspect> view;
  std::vector<float> xyz;
  std::vector<uint32_t> indices;
};

Grid& TheGrid(int triangles) {
  static std::map<int, std::unique_ptr<Grid>> grids;
  auto& g = grids[triangles];
  if (g) return *g;
  if (!TheWFPrefs) WFPStore::Create();
  g = std::make_unique<Grid>();
  QilI& s = g->scene;
  NewScene(&s);
  s.mondoDepth++;
  const int side = int(std::lround(std::sqrt(triangles / 2.0))) + 1;
  std::vector<Vector> verts;
  std::vector<Face> faces;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i)
      verts.push_back({-9 + 18.0 * i / (side - 1), -5 + 10.0 * j / (side - 1), -6 + 0.05 * std::sin(i * 0.7 + j * 1.3)});
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) {
      const int v = j * side + i;
      faces.push_back({7, {v, v + 1, v + side}});
      faces.push_back({7, {v + 1, v + side + 1, v + side}});
    }
  for (int copy = 0; copy < 2; ++copy) {
    const int m = CreateMesh(&s);
    const Vector zero{0, 0, 0};
    s.NewList(DT_VECTOR, &zero, sizeof zero, A_MESH, m, MeshF::Vertices);
    for (size_t i = 0; i < verts.size(); ++i) s.Set(DT_VECTOR, &verts[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, int(i));
    const Face none{0, {0, 0, 0}};
    s.NewList(DT_FACE, &none, sizeof none, A_MESH, m, MeshF::Faces);
    for (size_t i = 0; i < faces.size(); ++i) s.Set(DT_FACE, &faces[i], sizeof(Face), A_MESH, m, MeshF::Faces, int(i));
    const Vector lo{-9, -5, -6.05}, hi{9, 5, -5.95};
    s.Set(DT_VECTOR, &lo, sizeof lo, A_MESH, m, MeshF::BoxLow);
    s.Set(DT_VECTOR, &hi, sizeof hi, A_MESH, m, MeshF::BoxHigh);
    s.SetInt(0x8080FF, A_MESH, m, MeshF::Color);
    if (copy == 1) {
      const Vector up{0, 0, 1};
      s.NewList(DT_VECTOR, &up, sizeof up, A_MESH, m, MeshF::Normals);
      for (size_t i = 0; i < verts.size(); ++i) s.Set(DT_VECTOR, &up, sizeof up, A_MESH, m, MeshF::Normals, int(i));
    }
  }
  for (const Vector& v : verts) g->xyz.insert(g->xyz.end(), {float(v.x), float(v.y), float(v.z)});
  for (const Face& f : faces) g->indices.insert(g->indices.end(), {uint32_t(f.v[0]), uint32_t(f.v[1]), uint32_t(f.v[2])});
  s.mondoDepth--;  // settled, as between a user's edits: the view may keep its buffers
  g->view = std::make_unique<Perspect>(nullptr, &s, 13, nullptr);
  Perspect* v = g->view.get();
  const double camera[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::copy(camera, camera + 12, v->viewLocation);
  v->fov = 2 * std::atan(1.0);
  v->lockObject = -1;
  v->clientWidth = kW, v->clientHeight = kH;
  v->nearClip = 0.1;
  return *g;
}

// Args: triangles, style (0 smooth, 1 flat, 2 wire, 3 wire smoothed, 4 cartoon).
void BM_DrawSceneMeshes(benchmark::State& state) {
  if (!Context()) return state.SkipWithError("no offscreen OpenGL view");
  Grid& g = TheGrid(int(state.range(0)));
  Perspect* v = g.view.get();
  const int style = int(state.range(1));
  g.scene.mondoDepth++;
  g.scene.SetInt(style == 0 ? 0 : 1, A_MESH, 0, MeshF::Show);
  g.scene.SetInt(style == 0 ? 1 : 0, A_MESH, 1, MeshF::Show);
  g.scene.mondoDepth--;
  v->showSolid = style <= 1, v->toonView = style == 4, v->aaLineWidth = style == 3 ? 1.5f : 0;
  v->SetupView(0, nullptr, nullptr);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_COLOR_MATERIAL);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawSceneMeshes(v, 0);  // the first paint builds the buffers
  glFinish();
  const int64_t builds = ThePerspMeshBufferBuilds;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawSceneMeshes(v, 0);
    glFinish();
  }
  state.counters["triangles"] = double(g.indices.size() / 3);
  state.counters["rebuilds"] = double(ThePerspMeshBufferBuilds - builds);
}
BENCHMARK(BM_DrawSceneMeshes)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same triangles from prepared float arrays in one call.
void BM_BareDrawElements(benchmark::State& state) {
  if (!Context()) return state.SkipWithError("no offscreen OpenGL view");
  Grid& g = TheGrid(int(state.range(0)));
  g.view->SetupView(0, nullptr, nullptr);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glColor3f(1, 0.5f, 0.5f);
  glVertexPointer(3, GL_FLOAT, 0, g.xyz.data());
  glEnableClientState(GL_VERTEX_ARRAY);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, GLsizei(g.indices.size()), GL_UNSIGNED_INT, g.indices.data());
    glFinish();
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}
BENCHMARK(BM_BareDrawElements)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
