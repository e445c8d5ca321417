// The coverage of a 1M-face scene (a 500 x 1000 sphere grid in front of the
// camera) at divisors 4 and 12 with pools of 1 and 15 threads, beside
// llvmpipe drawing the same faces, already projected to pixels, with
// GL_TRIANGLES under a depth test and reading the colours back.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "geoh/jeocoverage.h"
#include "mesh/data/meshrow.h"
#include "platform/glview.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

constexpr int kRows = 500, kCols = 1000;  // 2 x 500 x 1000 faces

// Both pools are started on the first call and then reused, so starting threads is not part of a
// timed loop. A count other than 1 gets the pool of 15.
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

// Keeps its own copy of the vertices and faces beside the scene's mesh, so the OpenGL benchmark
// can project exactly the geometry that the coverage renders.
struct World {
  QilI scene{1};
  ObjRef cam;
  std::vector<Vector> v;
  std::vector<Face> f;
  World() {
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    cam = NewScene(&scene);
    scene.Begin(QM_BEGIN_TAG);
    scene.ResyncShots();
    scene.SetDouble(16.0 / 9, A_SHOT, 0, ShotF::ImageAspect);
    scene.SetObjFOV(cam, 0, 1, 1.0);
    OldTransformKey key{};
    key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    key.state = 2;
    scene.SetObjPose(cam, 0, &key, kPathSolved);
    // Both loops run one past the face counts, giving 501 x 1001 vertices. The seam column is
    // stored twice, so the face indices below never have to wrap round.
    for (int i = 0; i <= kRows; ++i)
      for (int j = 0; j <= kCols; ++j) {
        const double t = M_PI * i / kRows, p = 2 * M_PI * j / kCols;
        // Radius 4 about z = -12 puts the sphere at depths 8 to 16, wholly in front of a camera at
        // the origin looking down -z.
        v.push_back({4 * std::sin(t) * std::cos(p), 4 * std::cos(t), 4 * std::sin(t) * std::sin(p) - 12});
      }
    for (int i = 0; i < kRows; ++i)
      for (int j = 0; j < kCols; ++j) {
        // Corners of one grid cell, with 1001 vertices to a row: i = 1, j = 0 gives a = 1001, b =
        // 1002, c = 2002, d = 2003. The two faces share the diagonal a-d.
        const int a = i * (kCols + 1) + j, b = a + 1, c = a + kCols + 1, d = c + 1;
        f.push_back({7, {a, b, d}});
        f.push_back({7, {a, d, c}});
      }
    const int m = CreateMesh(&scene);
    for (size_t i = 0; i < v.size(); ++i) scene.Set(DT_VECTOR, &v[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, (int)i);
    for (size_t i = 0; i < f.size(); ++i) scene.Set(DT_FACE, &f[i], sizeof(Face), A_MESH, m, MeshF::Faces, (int)i);
    scene.SetInt(1, A_MESH, m, MeshF::Show);
  }
};

World& Shared() {
  static World w;
  return w;
}

void BM_JeoCoverage(benchmark::State& state) {
  World& w = Shared();
  ParallelPool* saved = ThePool;
  // The coverage takes its threads from this global, so it is swapped for the run and restored
  // after the loop, before another benchmark can see it.
  ThePool = Pool((int)state.range(1));
  JeoCoverage cov;
  for (auto _ : state) {
    JeoCoverage::Build(&cov, &w.scene, (int)state.range(0), w.cam.row, 0);
    benchmark::DoNotOptimize(cov.frags->pixels);
  }
  ThePool = saved;
  state.SetItemsProcessed(state.iterations() * (int64_t)w.f.size());
}
BENCHMARK(BM_JeoCoverage)->ArgsProduct({{4, 12}, {1, 15}})->ArgNames({"divisor", "threads"})->Unit(benchmark::kMillisecond);

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

void BM_LlvmpipeTriangles(benchmark::State& state) {
  World& w = Shared();
  const int divisor = (int)state.range(0), W = 1920 / divisor, H = 1080 / divisor;
  // Clearing both variables must come before InitApplication, so that no desktop display is picked
  // up and the view is surfaceless.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  static bool started = false;
  // The benchmark function is entered repeatedly, for each divisor and while the library settles
  // the iteration count, but the window class may be registered only once.
  if (!started) {
    InitApplication(0);
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "QmCoverageBench";
    RegisterClass(&wc);
    started = true;
  }
  static const NSOpenGLPixelFormatAttribute kFormat[] = {NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADepthSize, 24,
                                                         NSOpenGLPFADoubleBuffer, 0};
  HWND hwnd = CreateWindowEx(0, "QmCoverageBench", "gl", WS_POPUP, 0, 0, W, H, nullptr, nullptr, nullptr, nullptr);
  MyGLView* gl = GLViewCreate(kFormat, hwnd);
  if (!gl) {
    state.SkipWithError("no OpenGL view");
    return;
  }
  GLViewMakeCurrent(gl);
  glViewport(0, 0, W, H);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, W, H, 0, 0, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // 0.5 is half the field of view of 1.0 radian given to the scene's camera, so both benchmarks
  // see the sphere at the same size.
  const double focal = 1 / std::tan(0.5), aspect = 16.0 / 9;
  std::vector<float> xyz;
  std::vector<uint8_t> rgb;
  // Projection happens once, outside the timed loop, and writes three separate vertices a face. At
  // W = 480 a point with x = 1 at depth 8 lands near 1.83 / 8 * 240 + 240 = 295.
  for (const Face& face : w.f)
    for (int k = 0; k < 3; ++k) {
      const Vector& p = w.v[face.v[k]];
      const double d = -p.z;
      xyz.push_back((float)(focal * p.x / d * W / 2 + W / 2.0));
      xyz.push_back((float)(-focal * aspect * p.y / d * H / 2 + H / 2.0));
      xyz.push_back((float)-d);
      rgb.push_back(7), rgb.push_back(255), rgb.push_back(0);
    }
  std::vector<uint8_t> back((size_t)W * H * 4);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // OpenGL keeps these addresses and reads them at each draw, so neither vector may grow or go
  // away until the loop is done.
  glVertexPointer(3, GL_FLOAT, 0, xyz.data());
  glColorPointer(3, GL_UNSIGNED_BYTE, 0, rgb.data());
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(xyz.size() / 3));
    // Reading the pixels back makes the renderer finish, so the drawing itself is timed and not
    // just the queuing of commands.
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    benchmark::DoNotOptimize(back.data());
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  GLViewMakeCurrent(nullptr);
  GLViewDestroy(gl);
  DestroyWindow(hwnd);
  state.SetItemsProcessed(state.iterations() * (int64_t)w.f.size());
}
BENCHMARK(BM_LlvmpipeTriangles)->Arg(4)->Arg(12)->ArgName("divisor")->Unit(benchmark::kMillisecond);

}  // namespace
