// Wireframes and face-id depth of 10k to 1M triangles (a UV sphere filling
// a 1920 x 1080 picture) through the fragment renderer on 1 and 15 threads,
// beside OpenGL on Mesa's llvmpipe with 15 threads (LP_NUM_THREADS), whose
// runs include glFinish and reading the picture back. Items per second
// count triangles. Each size keeps its mesh; renderer and GL buffers are set
// up outside the timed loop.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "camview/fragrender.h"
#include "camview/tests/glmeshes.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "platform/glview.h"
#include "platform/message.h"
#include "platform/window.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// The pool is built on the first call, even for n = 1, so its start-up falls outside the timed
// loop, and it is kept until exit. The value of n only chooses between no pool and this one: every
// n above 1 gets the same 15-thread pool.
void UseThreads(int n) {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 15);
    return p;
  }();
  ThePool = n > 1 ? pool : nullptr;
}

// The cache is keyed by the requested face count. A std::map never moves its elements on
// insertion, so a reference handed out earlier stays valid when another size is added.
const PixelMesh& Sphere(int faces) {
  static std::map<int, PixelMesh> meshes;
  auto it = meshes.find(faces);
  if (it == meshes.end()) it = meshes.emplace(faces, PixelSphere(kW, kH, faces)).first;
  return it->second;
}

// Borrows the renderer and the mesh, so both must outlive the run.
class EmitTask : public ParallelTask {
 public:
  EmitTask(FragRenderer* r, const PixelMesh* m, bool wires) : r(r), m(m), wires(wires) {}
  // Handles the faces in [first, first + count) and passes the thread index on to the renderer
  // with each primitive.
  void Run(int first, int count, int thread) override {
    for (int i = first; i < first + count; ++i) {
      const auto& f = m->faces[i];
      if (wires) {
        for (int e = 0; e < 3; ++e) {
          const FragVertex& a = m->vertices[f[e]];
          // The modulo closes the triangle: e = 2 joins corner 2 back to corner 0. An edge shared
          // by two faces is emitted twice, as in the GL index list.
          const FragVertex& b = m->vertices[f[(e + 1) % 3]];
          r->EmitFlatLine(FragFlatVertex{a.x, a.y}, FragFlatVertex{b.x, b.y}, 0xFF00FF00u, FRAG_NO_DEPTH,
                          thread);
        }
      } else {
        const FragVertex v[3] = {m->vertices[f[0]], m->vertices[f[1]], m->vertices[f[2]]};
        r->EmitTriangle(v, static_cast<uint32_t>(i), FRAG_DEPTH_ONLY, thread);
      }
    }
  }
  FragRenderer* r;
  const PixelMesh* m;
  bool wires;
};

void RunFrag(benchmark::State& state, bool wires) {
  const int faces = static_cast<int>(state.range(0));
  UseThreads(static_cast<int>(state.range(1)));
  const PixelMesh& mesh = Sphere(faces);
  std::vector<uint32_t> colour(static_cast<size_t>(kW) * kH);
  FragRenderer r;
  // The face-depth run has no colour target and passes null; its result is read from the depth
  // buffer.
  if (!r.Init(wires ? colour.data() : nullptr, kW, kH, kW)) {
    state.SkipWithError("no renderer");
    return;
  }
  EmitTask task(&r, &mesh, wires);
  const int n = static_cast<int>(mesh.faces.size());
  // Aims at about four chunks per thread but never fewer than 1024 faces in one. With 15 threads,
  // 1,000,000 faces give 1000000 / 60 = 16666, while 10,000 give 166 and are raised to 1024.
  const int quantum = std::max(1024, n / (4 * std::max(1, ThePool ? ThePool->threads : 1)));
  for (auto _ : state) {
    r.Clear();
    ParallelPool::Run(ThePool, &task, 0, n, quantum);
    r.RenderAll();
    benchmark::DoNotOptimize(r.DepthBuffer());
  }
  state.SetItemsProcessed(state.iterations() * n);
  // Clears the global so that the pool does not stay selected after this run.
  ThePool = nullptr;
}

void BM_FragWires(benchmark::State& state) { RunFrag(state, true); }
void BM_FragFaceDepth(benchmark::State& state) { RunFrag(state, false); }

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// One offscreen 1920 x 1080 view with depth, made current once.
bool GLReady() {
  // Runs once and keeps its answer, so after a failure each GL benchmark is skipped without
  // another try. The environment is set first because the driver reads it when it starts.
  static bool ready = [] {
    setenv("LP_NUM_THREADS", "15", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    InitApplication(0);
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "QmFragBench";
    RegisterClass(&wc);
    static const NSOpenGLPixelFormatAttribute kFormat[] = {NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADepthSize, 24,
                                                           NSOpenGLPFADoubleBuffer, 0};
    HWND hwnd = CreateWindowEx(0, "QmFragBench", "gl", WS_POPUP, 0, 0, kW, kH, nullptr, nullptr, nullptr, nullptr);
    MyGLView* gl = hwnd ? GLViewCreate(kFormat, hwnd) : nullptr;
    if (!gl) return false;
    GLViewMakeCurrent(gl);
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Puts y downwards as in the mesh and maps depth 0 to 16 onto window depth 0 to 1. Vertices
    // carry -depth because the eye looks along -z: depth 8 becomes z = -8 and lands at 0.5.
    glOrtho(0, kW, kH, 0, 0, 16);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return true;
  }();
  return ready;
}

void RunGL(benchmark::State& state, bool wires) {
  if (!GLReady()) {
    state.SkipWithError("no OpenGL view");
    return;
  }
  const PixelMesh& mesh = Sphere(static_cast<int>(state.range(0)));
  // The half pixel moves the mesh's whole-number coordinates onto GL's pixel centres.
  std::vector<float> xyz;
  for (const FragVertex& v : mesh.vertices)
    xyz.insert(xyz.end(), {static_cast<float>(v.x) + 0.5f, static_cast<float>(v.y) + 0.5f, -v.depth});
  std::vector<GLuint> indices;
  for (const auto& f : mesh.faces) {
    if (wires) {
      for (int e = 0; e < 3; ++e) indices.insert(indices.end(), {static_cast<GLuint>(f[e]), static_cast<GLuint>(f[(e + 1) % 3])});
    } else {
      indices.insert(indices.end(), {static_cast<GLuint>(f[0]), static_cast<GLuint>(f[1]), static_cast<GLuint>(f[2])});
    }
  }
  std::vector<unsigned char> rgba(static_cast<size_t>(kW) * kH * 4);
  std::vector<float> depth(static_cast<size_t>(kW) * kH);
  glEnableClientState(GL_VERTEX_ARRAY);
  // GL keeps only the address, so xyz must not be resized or destroyed while the array is enabled.
  glVertexPointer(3, GL_FLOAT, 0, xyz.data());
  if (wires) glDisable(GL_DEPTH_TEST);
  else {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
  }
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawElements(wires ? GL_LINES : GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT,
                   indices.data());
    glFinish();
    // Only the buffer this mode produces is copied, into storage allocated before timing starts.
    if (wires) glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    else glReadPixels(0, 0, kW, kH, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    benchmark::DoNotOptimize(rgba.data());
    benchmark::DoNotOptimize(depth.data());
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_DEPTH_TEST);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mesh.faces.size()));
}

void BM_LlvmpipeWires(benchmark::State& state) { RunGL(state, true); }
void BM_LlvmpipeFaceDepth(benchmark::State& state) { RunGL(state, false); }

// Range 0 is the face count and range 1 the thread count, which makes six runs.
void FragArgs(benchmark::internal::Benchmark* b) {
  for (int faces : {10000, 100000, 1000000})
    for (int threads : {1, 15}) b->Args({faces, threads});
}

}  // namespace

// Wall time is needed because the default CPU time covers the calling thread alone and would miss
// the workers' share.
BENCHMARK(BM_FragWires)->Apply(FragArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FragFaceDepth)->Apply(FragArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
// Only the face count is an argument here, as the driver's thread count is fixed once in GLReady.
BENCHMARK(BM_LlvmpipeWires)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LlvmpipeFaceDepth)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
