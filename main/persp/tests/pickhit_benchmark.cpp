// Picking on a selected 1,000,000-vertex mesh under the mouse (faces, then
// vertices, as for the mesh under edit) with HitTestMesh on 1 and 15
// threads with the AVX and the plain projection, beside an ID-colour pick
// of the same mesh: every face drawn in a colour of its own number through
// OpenGL (an offscreen EGL view of the same size), one pixel read back. The
// cursor message picks twice per move, so a pick should stay below 10 ms.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "core/cpufeatures.h"
#include "core/parallel.h"
#include "mesh/data/meshrow.h"
#include "persp/perspect.h"
#include "persp/pickhit.h"
#include "platform/glview.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

constexpr int kSide = 1000;  // kSide x kSide vertices
constexpr int kW = 960, kH = 540;

struct Bench {
  QilI scene{1};
  std::unique_ptr<Perspect> view;
  int mesh = 0;
  std::vector<Vector> verts;
  std::vector<Face> faces;
};

// A bumpy grid filling the view of a camera at the origin looking along -z.
Bench& TheBench() {
  static Bench* b = [] {
    if (!TheWFPrefs) WFPStore::Create();
    auto* bench = new Bench;
    QilI& s = bench->scene;
    NewScene(&s);
    s.mondoDepth++;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> bump(-0.05, 0.05);
    for (int j = 0; j < kSide; j++)
      for (int i = 0; i < kSide; i++)
        bench->verts.push_back({-9 + 18.0 * i / (kSide - 1), -5 + 10.0 * j / (kSide - 1), -6 + bump(rng)});
    for (int j = 0; j + 1 < kSide; j++)
      for (int i = 0; i + 1 < kSide; i++) {
        const int v = j * kSide + i;
        bench->faces.push_back({7, {v, v + 1, v + kSide}});
        bench->faces.push_back({7, {v + 1, v + kSide + 1, v + kSide}});
      }
    const int m = s.GetCount(A_MESH);
    s.NewNodeTab(A_MESH, m);
    s.SetString("grid", A_MESH, m, MeshF::Name);
    s.SetInt(-1, A_MESH, m, MeshF::Parent);
    s.SetInt(1, A_MESH, m, MeshF::Show);
    s.SetInt(0, A_MESH, m, MeshF::BackFace);
    s.SetInt(0, A_MESH, m, MeshF::InvertNormals);
    s.SetInt(0xFF, A_MESH, m, MeshF::Color);
    const Vector one{1, 1, 1}, zero{0, 0, 0};
    s.Set(DT_VECTOR, &one, sizeof one, A_MESH, m, MeshF::Scale);
    const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    s.Set(DT_TRANSFORM, &identity, sizeof identity, A_MESH, m, MeshF::Xform);
    s.NewList(DT_VECTOR, &zero, sizeof zero, A_MESH, m, MeshF::Vertices);
    for (size_t i = 0; i < bench->verts.size(); i++)
      s.Set(DT_VECTOR, &bench->verts[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, int(i));
    const Face none{0, {0, 0, 0}};
    s.NewList(DT_FACE, &none, sizeof none, A_MESH, m, MeshF::Faces);
    for (size_t i = 0; i < bench->faces.size(); i++)
      s.Set(DT_FACE, &bench->faces[i], sizeof(Face), A_MESH, m, MeshF::Faces, int(i));
    const Vector lo{-9, -5, -6.05}, hi{9, 5, -5.95};
    s.Set(DT_VECTOR, &lo, sizeof lo, A_MESH, m, MeshF::BoxLow);
    s.Set(DT_VECTOR, &hi, sizeof hi, A_MESH, m, MeshF::BoxHigh);
    int selected = m;
    s.NewList(DT_INT, &selected, sizeof selected, A_SCENE, ScnF::MultiSelection);
    s.SetInt(m, A_SCENE, ScnF::EditMesh);
    bench->mesh = m;
    bench->view = std::make_unique<Perspect>(nullptr, &s, 13, nullptr);
    Perspect* v = bench->view.get();
    const double camera[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::copy(camera, camera + 12, v->viewLocation);
    v->fov = 2 * std::atan(1.0);
    v->lockObject = -1;
    v->clientWidth = kW, v->clientHeight = kH;
    v->nearClip = 0.1;
    s.mondoDepth--;  // settled, as between the user's steps
    return bench;
  }();
  return *b;
}

ParallelPool* Pool(int threads) {
  static ParallelPool* pool15 = [] {
    auto* p = new ParallelPool;
    ParallelPool::Init(p, 15);
    return p;
  }();
  static ParallelPool* pool1 = [] {
    auto* p = new ParallelPool;
    ParallelPool::Init(p, 1);
    return p;
  }();
  return threads > 1 ? pool15 : pool1;
}

// Args: threads, AVX (1) or plain (0).
void BM_HitTestMesh(benchmark::State& state) {
  DetectProcessorFeatures();
  Bench& b = TheBench();
  const uint16_t saved = ProcessorFeatures();
  if (!state.range(1)) ProcessorFeatures() = uint16_t(saved & ~PF_AVX);
  int hits = 0, k = 0;
  for (auto _ : state) {
    PickScratch s;
    s.view = b.view.get(), s.pool = Pool(int(state.range(0)));
    PickRecord r;
    hits += HitTestMesh(&s, b.mesh, 0, 0, 1, kW / 2 + (k++ % 7), kH / 2, &r);
    PickScratch::Release(&s);
  }
  ProcessorFeatures() = saved;
  if (hits != int(state.iterations())) state.SkipWithError("the mesh was not hit");
}
BENCHMARK(BM_HitTestMesh)->Args({1, 1})->Args({15, 1})->Args({1, 0})->Args({15, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProc(hwnd, msg, wParam, lParam); }

// The peer: faces in their number's colour into a depth-tested offscreen
// view, one pixel read back (which waits for the drawing). The face
// corners and colours are laid out once, outside the timing.
void BM_IdColourPick(benchmark::State& state) {
  Bench& b = TheBench();
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  InitApplication(0);
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "QmPickBench";
  RegisterClass(&wc);
  HWND hwnd = CreateWindowEx(0, "QmPickBench", "gl", WS_POPUP, 0, 0, kW, kH, nullptr, nullptr, nullptr, nullptr);
  static const NSOpenGLPixelFormatAttribute kFormat[] = {NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADepthSize, 24, 0};
  MyGLView* gl = hwnd ? GLViewCreate(kFormat, hwnd) : nullptr;
  if (!gl) {
    state.SkipWithError("no offscreen OpenGL view");
    return;
  }
  GLViewMakeCurrent(gl);
  std::vector<float> corners;
  std::vector<uint8_t> colours;
  corners.reserve(9 * b.faces.size()), colours.reserve(12 * b.faces.size());
  for (size_t f = 0; f < b.faces.size(); f++)
    for (int k = 0; k < 3; k++) {
      const Vector& v = b.verts[size_t(b.faces[f].v[k])];
      corners.insert(corners.end(), {float(v.x), float(v.y), float(v.z)});
      const uint32_t id = uint32_t(f + 1);
      colours.insert(colours.end(), {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), 255});
    }
  glViewport(0, 0, kW, kH);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double n = 0.1, t = n * double(kH) / kW;
  glFrustum(-n, n, -t, t, n, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DITHER), glDisable(GL_LIGHTING), glEnable(GL_DEPTH_TEST);
  glShadeModel(GL_FLAT);
  glEnableClientState(GL_VERTEX_ARRAY), glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, corners.data());
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data());
  uint32_t found = 0;
  int k = 0;
  for (auto _ : state) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(corners.size() / 3));
    uint8_t px[4] = {};
    glReadPixels(kW / 2 + (k++ % 7), kH / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    found = uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16;
    benchmark::DoNotOptimize(found);
  }
  glDisableClientState(GL_VERTEX_ARRAY), glDisableClientState(GL_COLOR_ARRAY);
  GLViewDestroy(gl);
  DestroyWindow(hwnd);
  if (found == 0) state.SkipWithError("the mesh was not drawn");
}
BENCHMARK(BM_IdColourPick)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
