// Mesh drawing of the perspective view per style (smooth, flat, wire, wire
// smoothed, cartoon, and smooth without its outline) at 10k, 100k and 1M
// triangles, beside one bare
// glDrawElements of the same mesh from prepared arrays; each frame is
// cleared, drawn and finished (glFinish) in an offscreen 960 x 540 view.
// Goal: every style within 1.2x of the bare draw. Two more rows beside
// the bare draw: the 1M-triangle mesh in a whole scene paint with 5,000
// solved trackers and the camera's 1000-frame solved path shown, and the
// shadow pass of a 100k-triangle caster over a ground receiver. And the
// outlined 1M-triangle mesh where the view keeps no buffers from paint to
// paint: drawn from client arrays, or moved a little before every paint,
// or with the outline made anew every paint. And the busy scene's
// trackers, path and meshes one at a time.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "mesh/data/meshrow.h"
#include "persp/perdraw.h"
#include "persp/permeshbuf.h"
#include "persp/perspect.h"
#include "persp/perspshadow.h"
#include "platform/glview.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/prefids.h"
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

std::vector<unsigned char> ReadBack() {
  std::vector<unsigned char> px(size_t(kW) * kH * 4);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

// How many pixels two read-backs differ in: shows that a row's extra
// drawing reached the frame.
int ChangedPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); i += 4) n += std::memcmp(&a[i], &b[i], 3) != 0;
  return n;
}

// A bumpy grid of about `triangles` faces in front of a camera at the
// origin; mesh 0 without normals, mesh 1 the same with vertex normals.
// The busy scene adds the trackers and the path; the shadow scene makes
// mesh 0 a caster at level 0.5 over a ground receiver behind it.
enum class Extras { kNone, kTrackersAndPath, kShadow };
constexpr int kTrackers = 5000, kPathFrames = 1000;
constexpr unsigned kTrackerFlags = 1u << 2 | 1u << 5;  // solved points, trackers

struct Grid {
  QilI scene{1};
  std::unique_ptr<Perspect> view;
  std::vector<float> xyz;
  std::vector<uint32_t> indices;
};

void AddTrackersAndPath(QilI& s, ObjRef cam) {
  // Solved points scattered just in front of the mesh, in the view.
  for (int t = 0; t < kTrackers; ++t) {
    const int row = s.CreateTracker(cam.row);
    const Vector at{-8 + 16.0 * ((t * 37) % kTrackers) / kTrackers, -4.5 + 9.0 * t / kTrackers, -5.5};
    s.SetInt(1, A_TRACKER, row, TrkF::SolveState);
    s.SetInt(1, A_TRACKER, row, TrkF::Show);
    s.Set(DT_VECTOR, &at, sizeof at, A_TRACKER, row, TrkF::SolvedPos);
  }
  s.viewFlags |= kTrackerFlags;
  s.SetDouble(0.05, A_SCENE, ScnF::PerspTrackerSize);
  // The camera's solved path winds across the view between the points and the eye.
  const int shot = s.GetInt(A_OBJ, cam.row, ObjF::Shot);
  s.SetInt(0, A_SHOT, shot, ShotF::Start);
  s.SetInt(kPathFrames - 1, A_SHOT, shot, ShotF::Stop);
  for (int f = 0; f < kPathFrames; ++f) {
    const double a = f * 0.05;
    OldTransformKey key{};
    key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 6 * std::cos(a) * f / kPathFrames, 3 * std::sin(a) * f / kPathFrames, -4}};
    key.state = 1;
    s.SetObjPose(cam, f, &key, kPathSolved);
  }
  s.showPathsFor = 1;
}

void AddShadowReceiver(QilI& s) {
  s.SetInt(kMeshCastsShadows, A_MESH, 0, MeshF::Shadow);
  s.SetDouble(0.5, A_MESH, 0, MeshF::ShadowLevel);
  // Two-sided: the built-in light's frame is mirrored, so a culled open
  // grid would leave its map empty.
  s.SetInt(1, A_MESH, 0, MeshF::BackFace);
  const int m = CreateMesh(&s);
  const Vector corners[4] = {{-60, -40, -20}, {60, -40, -20}, {60, 40, -20}, {-60, 40, -20}};
  for (int i = 0; i < 4; ++i) s.Set(DT_VECTOR, &corners[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, i);
  const Face a{7, {0, 1, 2}}, b{7, {0, 2, 3}};
  s.Set(DT_FACE, &a, sizeof a, A_MESH, m, MeshF::Faces, 0);
  s.Set(DT_FACE, &b, sizeof b, A_MESH, m, MeshF::Faces, 1);
  s.Set(DT_VECTOR, &corners[0], sizeof(Vector), A_MESH, m, MeshF::BoxLow);
  s.Set(DT_VECTOR, &corners[2], sizeof(Vector), A_MESH, m, MeshF::BoxHigh);
  s.SetInt(0xFFFFFF, A_MESH, m, MeshF::Color);
  s.SetInt(kMeshReceivesShadows, A_MESH, m, MeshF::Shadow);
  s.SetDouble(0.1, A_SCENE, ScnF::PerspNear);
  s.SetDouble(1000, A_SCENE, ScnF::PerspFar);
}

Grid& TheGrid(int triangles, Extras extras = Extras::kNone) {
  static std::map<std::pair<int, Extras>, std::unique_ptr<Grid>> grids;
  auto& g = grids[{triangles, extras}];
  if (g) return *g;
  if (!TheWFPrefs) WFPStore::Create();
  g = std::make_unique<Grid>();
  QilI& s = g->scene;
  const ObjRef cam = NewScene(&s);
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
  if (extras == Extras::kTrackersAndPath) AddTrackersAndPath(s, cam);
  if (extras == Extras::kShadow) AddShadowReceiver(s);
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

// Shows the grid with vertex normals or the one without, in a settled scene.
void ShowOneGrid(Grid& g, bool smooth) {
  g.scene.mondoDepth++;
  g.scene.SetInt(smooth ? 0 : 1, A_MESH, 0, MeshF::Show);
  g.scene.SetInt(smooth ? 1 : 0, A_MESH, 1, MeshF::Show);
  g.scene.mondoDepth--;
}

// Args: triangles, style (0 smooth, 1 flat, 2 wire, 3 wire smoothed, 4 cartoon,
// 5 smooth without the outline). A new scene's meshes are outlined solid, so
// styles 0 and 1 draw every visible edge over the faces; style 5 shows what
// the faces alone cost beside the bare draw.
void BM_DrawSceneMeshes(benchmark::State& state) {
  if (!Context()) return state.SkipWithError("no offscreen OpenGL view");
  Grid& g = TheGrid(int(state.range(0)));
  Perspect* v = g.view.get();
  const int style = int(state.range(1));
  ShowOneGrid(g, style == 0 || style == 5);
  v->showSolid = style <= 1 || style == 5, v->toonView = style == 4, v->aaLineWidth = style == 3 ? 1.5f : 0;
  v->outlineSolid = style != 5;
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
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// Args: triangles, case (0 client arrays, "Enable Vertex Buffer Objects"
// off; 1 a vertex moved before each paint in an open step, so the buffers
// are rebuilt; 2 buffers kept but the outline made anew every paint and
// drawn as it is made; 3 the eye moved a little before every paint, so the
// kept outline is made and stored anew each time, as while the view moves).
// Smooth and outlined, as a new scene's meshes are.
void BM_DrawMeshWithoutKeptBuffers(benchmark::State& state) {
  if (!Context()) return state.SkipWithError("no offscreen OpenGL view");
  Grid& g = TheGrid(int(state.range(0)));
  Perspect* v = g.view.get();
  const bool moved = state.range(1) == 1;
  ThePerspKeepViewLines = state.range(1) != 2;
  ShowOneGrid(g, true);
  v->showSolid = 1, v->toonView = 0, v->aaLineWidth = 0, v->outlineSolid = 1;
  auto vbo = [](int on) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(on, kPrefEnableVBO);
    TheWFPStore->Accept("Mesh drawing benchmark preference");
  };
  if (state.range(1) == 0) vbo(0);
  v->SetupView(0, nullptr, nullptr);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_COLOR_MATERIAL);
  Vector corner{g.xyz[0], g.xyz[1], g.xyz[2]};
  const int64_t builds = ThePerspMeshBufferBuilds;
  const double eyeZ = v->viewLocation[11];
  for (auto _ : state) {
    if (state.range(1) == 3) v->viewLocation[11] += 1e-6;
    // Painted with the step still open, as while a vertex is dragged.
    if (moved) {
      corner.z += 1e-6;
      g.scene.mondoDepth++;
      g.scene.Set(DT_VECTOR, &corner, sizeof corner, A_MESH, 1, MeshF::Vertices, 0);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawSceneMeshes(v, 0);
    glFinish();
    if (moved) g.scene.mondoDepth--;
  }
  if (state.range(1) == 0) vbo(1);
  ThePerspKeepViewLines = true;
  v->viewLocation[11] = eyeZ;
  state.counters["triangles"] = double(g.indices.size() / 3);
  state.counters["rebuilds"] = double(ThePerspMeshBufferBuilds - builds);
}
BENCHMARK(BM_DrawMeshWithoutKeptBuffers)
    ->ArgsProduct({{1000000}, {0, 1, 2, 3}})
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

// The whole scene paint of the 1M-triangle smooth mesh with the trackers
// and the path shown, at the path's middle frame.
void BM_DrawSceneWithTrackersAndPath(benchmark::State& state) {
  if (!Context()) return state.SkipWithError("no offscreen OpenGL view");
  Grid& g = TheGrid(int(state.range(0)), Extras::kTrackersAndPath);
  Perspect* v = g.view.get();
  ShowOneGrid(g, true);
  v->showSolid = 1, v->showGrid = 0;
  v->SetupView(0, nullptr, nullptr);
  constexpr int kFrame = kPathFrames / 2;
  g.scene.viewFlags &= ~kTrackerFlags, g.scene.showPathsFor = 0;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  v->DrawScene(kFrame, 0);
  const std::vector<unsigned char> bare = ReadBack();
  g.scene.viewFlags |= kTrackerFlags, g.scene.showPathsFor = 1;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  v->DrawScene(kFrame, 0);
  const int marked = ChangedPixels(bare, ReadBack());
  const int64_t builds = ThePerspMeshBufferBuilds;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    v->DrawScene(kFrame, 0);
    glFinish();
  }
  state.counters["triangles"] = double(g.indices.size() / 3);
  state.counters["trackers"] = double(g.scene.GetSafeCount(A_TRACKER));
  state.counters["marked_pixels"] = double(marked);
  state.counters["rebuilds"] = double(ThePerspMeshBufferBuilds - builds);
}
BENCHMARK(BM_DrawSceneWithTrackersAndPath)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The busy scene's parts one at a time (0 trackers, 1 the path, 2 the
// meshes), at the same frame and view as the whole paint above.
void BM_DrawScenePart(benchmark::State& state) {
  if (!Context()) return state.SkipWithError("no offscreen OpenGL view");
  Grid& g = TheGrid(1000000, Extras::kTrackersAndPath);
  Perspect* v = g.view.get();
  ShowOneGrid(g, true);
  v->showSolid = 1, v->showGrid = 0;
  v->SetupView(0, nullptr, nullptr);
  constexpr int kFrame = kPathFrames / 2;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  v->DrawScene(kFrame, 0);
  const int part = int(state.range(0));
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (part == 0) v->DrawTrackers(kFrame);
    else if (part == 1) v->DrawObjectPaths(-1);
    else DrawSceneMeshes(v, kFrame);
    glFinish();
  }
}
BENCHMARK(BM_DrawScenePart)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shadow pass alone (the meshes drawn once before the loop): the
// built-in light's map of the caster over the receiver, laid over it; the
// receiver lies 14 units behind the caster, so the shadow shows beside it.
void BM_DrawShadows(benchmark::State& state) {
  if (!Context()) return state.SkipWithError("no offscreen OpenGL view");
  Grid& g = TheGrid(int(state.range(0)), Extras::kShadow);
  Perspect* v = g.view.get();
  ShowOneGrid(g, false);
  v->showSolid = 1;
  // Stepped back so that the receiver shows around the caster and its shadow.
  v->viewLocation[11] = 20;
  v->SetupView(0, nullptr, nullptr);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_COLOR_MATERIAL);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawSceneMeshes(v, 0);
  const std::vector<unsigned char> lit = ReadBack();
  DrawShadows(v, 0);
  const int shadowed = ChangedPixels(lit, ReadBack());
  if (v->shadowFbo == 0) return state.SkipWithError("no shadow frame buffer");
  const int64_t builds = ThePerspMeshBufferBuilds;
  for (auto _ : state) {
    DrawShadows(v, 0);
    glFinish();
  }
  EndShadowOGL(v);  // the view may not outlive its frame buffer
  state.counters["shadowed_pixels"] = double(shadowed);
  state.counters["rebuilds"] = double(ThePerspMeshBufferBuilds - builds);
  state.counters["caster_triangles"] = double(g.indices.size() / 3);
  state.counters["map_size"] = double(v->shadowMapSize);
}
BENCHMARK(BM_DrawShadows)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
