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
// trackers, path and meshes one at a time. And the GL floor of each style
// and of the busy scene: bare calls of exactly the primitives the style
// sent for the view, taken from its own kept buffers, timed beside the
// style itself, with the style's ratio to its floor as a counter.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "mesh/data/meshrow.h"
#include "persp/perdraw.h"
#include "persp/permeshbuf.h"
#include "persp/permeshentry.h"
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

// The view set for a style (numbered as below), its frame cleared.
void SetUpStyle(Grid& g, int style) {
  Perspect* v = g.view.get();
  ShowOneGrid(g, style == 0 || style == 5);
  v->showSolid = style <= 1 || style == 5, v->toonView = style == 4, v->aaLineWidth = style == 3 ? 1.5f : 0;
  v->outlineSolid = style != 5;
  v->SetupView(0, nullptr, nullptr);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_COLOR_MATERIAL);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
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
  SetUpStyle(g, style);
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

// The floor of one style: what the style sent to GL for the view, drawn
// with bare calls from the buffers the style kept. The state the style
// sets around each part (lighting, culling, line width, smoothing) is set
// the same way, so only our own work is left out.
struct StyleFloor {
  const PerspMeshBuffers* gl = nullptr;
  float matrix[16];
  float colour[3];
  bool smooth = false, lines = false, litLines = false, toon = false, aa = false, cull = true;
  float triangleLine = 1, wireLine = 1;
  int triangleIndices = 0;  // smooth: the mesh's triangles; flat: the kept front corners
  unsigned indexType = GL_UNSIGNED_INT;
  int64_t lineCount = 0;  // line primitives
};

// A colour word (0x00BBGGRR) as GL floats.
void WordColour(int word, float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = float((word >> (8 * k)) & 0xFF) / 255.0f;
}

const void* At(int64_t offset) { return reinterpret_cast<const void*>(static_cast<intptr_t>(offset)); }

void DrawLineRuns(int count, bool arrays) {
  constexpr int kRun = 4096;  // the cheapest runs found for dense lines on the software renderer
  for (int first = 0; first < count; first += kRun) {
    const int n = std::min(kRun, count - first);
    if (arrays) glDrawArrays(GL_LINES, first, n);
    else glDrawElements(GL_LINES, n, GL_UNSIGNED_INT, At(int64_t(first) * 4));
  }
}

void DrawStyleFloor(const StyleFloor& f, Perspect* v) {
  const PerspMeshBuffers* gl = f.gl;
  glPushMatrix();
  if (f.toon) glLoadIdentity();
  else glMultMatrixf(f.matrix);
  glEnableClientState(GL_VERTEX_ARRAY);
  glColor3fv(f.colour);
  if (f.triangleIndices > 0) {
    glEnable(GL_LIGHTING);
    if (f.cull) glEnable(GL_CULL_FACE);
    glEnableClientState(GL_NORMAL_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, f.smooth ? gl->array : gl->flat);
    glVertexPointer(3, f.smooth && gl->doubles ? GL_DOUBLE : GL_FLOAT, 0, At(0));
    glNormalPointer(GL_FLOAT, 0, At(f.smooth ? gl->normalOffset : gl->flatNormalOffset));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, f.smooth ? gl->triangles : gl->frontCorners.buffer);
    glDrawElements(GL_TRIANGLES, f.triangleIndices, f.indexType, nullptr);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
  }
  if (f.lines) {
    glLineWidth(f.triangleIndices > 0 ? 2 * v->pixelScaleF : f.wireLine);
    if (f.triangleIndices > 0) glDepthFunc(GL_LEQUAL);
    if (f.aa) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glEnable(GL_LINE_SMOOTH);
    }
    if (f.toon) {
      glBindBuffer(GL_ARRAY_BUFFER, gl->toon.vertices);
      glVertexPointer(3, GL_FLOAT, 0, At(0));
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl->toon.pairs);
      glDrawElements(GL_LINES, gl->toon.count, GL_UNSIGNED_INT, nullptr);
    } else if (f.litLines) {
      glEnable(GL_LIGHTING);
      glEnableClientState(GL_NORMAL_ARRAY);
      glBindBuffer(GL_ARRAY_BUFFER, gl->litEdges.buffer);
      glVertexPointer(3, gl->doubles ? GL_DOUBLE : GL_FLOAT, 0, At(0));
      glNormalPointer(GL_FLOAT, 0, At(int64_t(gl->litEdges.count) * (gl->doubles ? 24 : 12)));
      DrawLineRuns(gl->litEdges.count, true);
      glDisableClientState(GL_NORMAL_ARRAY);
      glDisable(GL_LIGHTING);
    } else {
      glBindBuffer(GL_ARRAY_BUFFER, gl->array);
      glVertexPointer(3, gl->doubles ? GL_DOUBLE : GL_FLOAT, 0, At(0));
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl->outline.buffer);
      DrawLineRuns(gl->outline.count, false);
    }
    if (f.aa) glDisable(GL_BLEND), glDisable(GL_LINE_SMOOTH);
    glDepthFunc(GL_LESS);
    glLineWidth(v->pixelScaleF);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopMatrix();
}

// What the style just painted sent to GL, from the view's kept buffers of
// the shown mesh; false when they were not kept.
bool CaptureStyleFloor(Grid& g, int style, StyleFloor* f) {
  Perspect* v = g.view.get();
  const int mesh = style == 0 || style == 5 ? 1 : 0;
  if (size_t(mesh) >= v->meshBuffers.size() || !v->meshBuffers[size_t(mesh)]) return false;
  const PerspMeshBuffers* gl = v->meshBuffers[size_t(mesh)];
  f->gl = gl;
  double eye[3];
  MeshGLMatrix(v, mesh, 0, f->matrix, eye);
  const int word = g.scene.GetInt(A_MESH, mesh, MeshF::Color);
  WordColour(word, f->colour);
  f->cull = g.scene.GetInt(A_MESH, mesh, MeshF::BackFace) == 0;
  f->smooth = mesh == 1;
  const int faces = int(g.indices.size() / 3);
  if (style == 0 || style == 5) {
    f->triangleIndices = 3 * faces;
    f->indexType = gl->wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
  } else if (style == 1) {
    f->triangleIndices = gl->frontCorners.count;
  }
  f->lines = style != 5;
  f->toon = style == 4;
  f->litLines = (style == 2 || style == 3) && gl->litEdges.count >= 0;
  f->aa = style == 3;
  f->wireLine = (style == 4 ? v->wireLineWidth : v->occludeWire ? v->wireLineWidth + 1 : v->wireLineWidth) * v->pixelScaleF;
  if (f->toon) f->lineCount = gl->toon.count / 2;
  else if (f->litLines) f->lineCount = gl->litEdges.count / 2;
  else if (f->lines) f->lineCount = gl->outline.count / 2;
  if (f->triangleIndices < 0 || (f->lines && f->lineCount < 0)) return false;
  return true;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Each iteration paints the whole with paint and then with floor, each on a
// cleared view and waited for; the row's time is the floor's, counter
// `wholeMs` the paint's and `ratio` the paint over the floor.
template <class Paint, class Floor>
void TimeAgainstFloor(benchmark::State& state, const char* wholeMs, Paint paint, Floor floor) {
  double wholeSeconds = 0, floorSeconds = 0;
  for (auto _ : state) {
    Clock::time_point t = Clock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    paint();
    glFinish();
    wholeSeconds += Seconds(t);
    t = Clock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    floor();
    glFinish();
    const double f = Seconds(t);
    floorSeconds += f;
    state.SetIterationTime(f);
  }
  state.counters[wholeMs] = 1e3 * wholeSeconds / double(state.iterations());
  state.counters["ratio"] = floorSeconds > 0 ? wholeSeconds / floorSeconds : 0;
}

// Args: triangles, style as BM_DrawSceneMeshes. Each iteration paints the
// style and then its floor; the row's time is the floor's, `style_ms` the
// style's and `ratio` the style over its floor. `differing_pixels` shows
// how far the floor's picture is from the style's (0: the same).
void BM_StyleFloor(benchmark::State& state) {
  if (!Context()) return state.SkipWithError("no offscreen OpenGL view");
  Grid& g = TheGrid(int(state.range(0)));
  Perspect* v = g.view.get();
  const int style = int(state.range(1));
  SetUpStyle(g, style);
  DrawSceneMeshes(v, 0);  // the first paint keeps what the floor draws
  const std::vector<unsigned char> painted = ReadBack();
  StyleFloor f;
  if (!CaptureStyleFloor(g, style, &f)) return state.SkipWithError("the style kept no buffers");
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawStyleFloor(f, v);
  const int differing = ChangedPixels(painted, ReadBack());
  TimeAgainstFloor(state, "style_ms", [&] { DrawSceneMeshes(v, 0); }, [&] { DrawStyleFloor(f, v); });
  state.counters["triangles_sent"] = double(f.triangleIndices / 3);
  state.counters["lines_sent"] = double(f.lineCount);
  state.counters["differing_pixels"] = double(differing);
}
BENCHMARK(BM_StyleFloor)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)->UseManualTime();

// The busy scene's floor: the smooth outlined mesh's floor as above, the
// trackers' symbols in one bare call of their vertices and the path in one
// more, beside the whole scene paint.
void BM_BusySceneFloor(benchmark::State& state) {
  if (!Context()) return state.SkipWithError("no offscreen OpenGL view");
  Grid& g = TheGrid(1000000, Extras::kTrackersAndPath);
  Perspect* v = g.view.get();
  ShowOneGrid(g, true);
  v->showSolid = 1, v->showGrid = 0, v->toonView = 0, v->outlineSolid = 1;
  v->SetupView(0, nullptr, nullptr);
  constexpr int kFrame = kPathFrames / 2;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  v->DrawScene(kFrame, 0);
  const std::vector<unsigned char> painted = ReadBack();
  StyleFloor mesh;
  if (!CaptureStyleFloor(g, 0, &mesh)) return state.SkipWithError("the mesh kept no buffers");
  // The symbols as the trackers' pass leaves them (without the link and
  // planar passes after it, which draw nothing here), then the path.
  g.scene.viewFlags &= ~(1u << 5);
  v->DrawTrackers(kFrame);
  const std::vector<float> symbols = v->scratchVertices;
  const std::vector<int> symbolColours = v->pickTags;  // 0x00BBGGRR words, one a vertex
  g.scene.viewFlags |= 1u << 5;
  v->DrawObjectPaths(-1);
  const std::vector<float> path = v->scratchVertices;
  float pathColour[3];
  WordColour(PrefColor(7), pathColour);  // "Paths"
  auto floor = [&] {
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, symbols.data());
    glColorPointer(3, GL_UNSIGNED_BYTE, 4, symbolColours.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(symbols.size() / 3));
    glDisableClientState(GL_COLOR_ARRAY);
    v->AntiAlias(true);
    glColor3fv(pathColour);
    glVertexPointer(3, GL_FLOAT, 0, path.data());
    glDrawArrays(GL_LINE_STRIP, 0, GLsizei(path.size() / 3));
    v->AntiAlias(false);
    glDisableClientState(GL_VERTEX_ARRAY);
    DrawStyleFloor(mesh, v);
  };
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  floor();
  const int differing = ChangedPixels(painted, ReadBack());
  TimeAgainstFloor(state, "scene_ms", [&] { v->DrawScene(kFrame, 0); }, floor);
  state.counters["symbol_vertices"] = double(symbols.size() / 3);
  state.counters["path_vertices"] = double(path.size() / 3);
  state.counters["differing_pixels"] = double(differing);
}
BENCHMARK(BM_BusySceneFloor)->Unit(benchmark::kMillisecond)->UseManualTime();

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
