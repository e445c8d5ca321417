// Mesh visibility of a sphere of 100k and 1M vertices filling a 960 x 540
// view, with pools of 1 and 15 threads, beside llvmpipe drawing the same
// mesh depth-only (glDrawElements under a depth test, colour writes off)
// and reading the depth image back.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "mesh/data/meshrow.h"
#include "persp/meshvis.h"
#include "persp/perspect.h"
#include "platform/glview.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

// Times the depth image of one sphere made in two ways, by MeshVisibility on a scene mesh and by
// OpenGL on flat arrays. Sphere fills both forms from the same loops, and Shared keeps one Sphere
// per vertex count for all runs. The view and the OpenGL matrices are both derived from kFov, kEye
// and the frame size, so they have to change together.
constexpr int kW = 960, kH = 540;
constexpr double kFov = 1.0;   // radians across
// The sphere's outline is asin(1 / 2.2), about 0.47 radians, off the axis, just inside the half
// width of 0.5. The half height is only about 0.3, so the top and bottom are cut off.
constexpr double kEye = 2.2;   // the eye on +z looking at the unit sphere

// Any count other than 1 gets the pool of fifteen.
ParallelPool* Pool(int threads) {
  static ParallelPool one, fifteen;
  static bool started = false;
  if (!started) {
    ParallelPool::Init(&one, 1);
    ParallelPool::Init(&fifteen, 15);
    started = true;
  }
  return threads == 1 ? &one : &fifteen;
}

// A unit sphere of (rows + 1) x (cols + 1) vertices.
struct Sphere {
  QilI scene{1};
  int mesh = -1;
  std::vector<float> xyz;
  std::vector<uint32_t> indices;
  Perspect* view = nullptr;
  Sphere(int rows, int cols) {
    // A second Sphere finds the preferences already there.
    if (!TheWFPrefs) WFPStore::Create();
    InitApplication(0);
    NewScene(&scene);
    scene.Begin(QM_BEGIN_TAG);
    mesh = CreateMesh(&scene);
    const Vector zero{0, 0, 0};
    auto* v = new ListHdr(DT_VECTOR, &zero, sizeof zero);
    v->ReserveElems((rows + 1) * (cols + 1));
    // Both loops include their end: the last column repeats the first at a full turn, and each
    // pole is a whole row of equal points.
    for (int i = 0; i <= rows; ++i)
      for (int j = 0; j <= cols; ++j) {
        const double t = M_PI * i / rows, p = 2 * M_PI * j / cols;
        const Vector q{std::sin(t) * std::cos(p), std::cos(t), std::sin(t) * std::sin(p)};
        v->PadToCount(v->Count() + 1);
        *reinterpret_cast<Vector*>(v->Elem(v->Count() - 1)) = q;
        xyz.push_back(float(q.x)), xyz.push_back(float(q.y)), xyz.push_back(float(q.z));
      }
    const Face none{0, {-1, -1, -1}};
    auto* f = new ListHdr(DT_FACE, &none, sizeof none);
    f->ReserveElems(2 * rows * cols);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) {
        // The corners of one grid cell: with 399 columns, cell 0 has a = 0, b = 1, c = 400 and d =
        // 401.
        const int a = i * (cols + 1) + j, b = a + 1, c = a + cols + 1, d = c + 1;
        for (const Face& face : {Face{7, {a, d, b}}, Face{7, {a, c, d}}}) {
          f->PadToCount(f->Count() + 1);
          *reinterpret_cast<Face*>(f->Elem(f->Count() - 1)) = face;
          // OpenGL gets the same triangles with the same corner order as the scene mesh.
          for (int k : face.v) indices.push_back(uint32_t(k));
        }
      }
    scene.PutNode(v, A_MESH, mesh, MeshF::Vertices);
    scene.PutNode(f, A_MESH, mesh, MeshF::Faces);
    scene.SetInt(1, A_MESH, mesh, MeshF::Show);
    scene.Accept("sphere");
    view = new Perspect(nullptr, &scene, 13, nullptr);
    // Nine numbers of identity rotation, then the eye's position.
    const double at[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, kEye};
    std::copy(at, at + 12, view->viewLocation);
    view->fov = kFov;
    view->clientWidth = kW, view->clientHeight = kH;
    view->lockObject = -1;
    view->nearClip = 0.1;
  }
};

Sphere& Shared(int vertices) {
  static std::map<int, std::unique_ptr<Sphere>> spheres;
  auto& s = spheres[vertices];
  // 250 x 400 vertices make 100000, and 1000 x 1000 make a million.
  if (!s) s = vertices <= 100000 ? std::make_unique<Sphere>(249, 399) : std::make_unique<Sphere>(999, 999);
  return *s;
}

void BM_MeshVisibility(benchmark::State& state) {
  Sphere& s = Shared(int(state.range(0)));
  ParallelPool* saved = ThePool;
  // MeshVisibility is given no pool, so the thread count is set through the global one, which is
  // put back after the loop.
  ThePool = Pool(int(state.range(1)));
  for (auto _ : state) {
    // A new object each time, so no iteration starts from the depths of the one before.
    MeshVisibility vis(s.view);
    MeshVisibility::Build(&vis, s.mesh, 0, 0);
    benchmark::DoNotOptimize(vis.Depth());
  }
  ThePool = saved;
  // Three floats per vertex, so the rate is in vertices.
  state.SetItemsProcessed(state.iterations() * int64_t(s.xyz.size() / 3));
}
BENCHMARK(BM_MeshVisibility)
    ->ArgsProduct({{100000, 1000000}, {1, 15}})
    ->ArgNames({"vertices", "threads"})
    ->Unit(benchmark::kMillisecond);

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

void BM_LlvmpipeDepthOnly(benchmark::State& state) {
  Sphere& s = Shared(int(state.range(0)));
  // Must come before the window and its view are made, so that they find no X11 or Wayland display
  // to connect to.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // The library calls this function many times, but a window class can be registered only once.
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "QmMeshVisBench";
    RegisterClass(&wc);
    registered = true;
  }
  static const NSOpenGLPixelFormatAttribute kFormat[] = {NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADepthSize, 24,
                                                         NSOpenGLPFADoubleBuffer, 0};
  HWND hwnd = CreateWindowEx(0, "QmMeshVisBench", "gl", WS_POPUP, 0, 0, kW, kH, nullptr, nullptr, nullptr, nullptr);
  MyGLView* gl = GLViewCreate(kFormat, hwnd);
  if (!gl) {
    state.SkipWithError("no OpenGL view");
    return;
  }
  GLViewMakeCurrent(gl);
  glViewport(0, 0, kW, kH);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // glFrustum takes its extents at the near plane: tan(0.5) * 0.1 is about 0.055 across, and 540 /
  // 960 of that upwards.
  const double n = 0.1, t = std::tan(kFov / 2) * n;
  glFrustum(-t, t, -t * kH / kW, t * kH / kW, n, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslated(0, 0, -kEye);
  std::vector<float> depth(size_t(kW) * kH);
  glEnableClientState(GL_VERTEX_ARRAY);
  // OpenGL reads straight from this vector at each draw, so it must not be resized or freed before
  // the loop ends.
  glVertexPointer(3, GL_FLOAT, 0, s.xyz.data());
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  for (auto _ : state) {
    // Without the clear, GL_LESS would reject the same depths on the next draw.
    glClear(GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, GLsizei(s.indices.size()), GL_UNSIGNED_INT, s.indices.data());
    // Reading back waits for the drawing to finish, which brings all of it into the timed loop.
    glReadPixels(0, 0, kW, kH, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    benchmark::DoNotOptimize(depth.data());
  }
  // Client state can be changed only while the context is current. The view goes before the window
  // it was made on.
  glDisableClientState(GL_VERTEX_ARRAY);
  GLViewMakeCurrent(nullptr);
  GLViewDestroy(gl);
  DestroyWindow(hwnd);
  state.SetItemsProcessed(state.iterations() * int64_t(s.xyz.size() / 3));
}
BENCHMARK(BM_LlvmpipeDepthOnly)->Arg(100000)->Arg(1000000)->ArgName("vertices")->Unit(benchmark::kMillisecond);

}  // namespace
