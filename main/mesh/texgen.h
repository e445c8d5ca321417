// Textures from footage: per frame, every mesh is projected into the shot
// (MTGMesh::Build), blocking meshes are drawn into per-pixel surface lists
// (MTGMesh::Accumulate), and every texel of a participating mesh is
// projected into the frame, tested against the blocking surfaces and
// sampled into its MTGTextureBuffer record (MTGMesh::AccumulateTexture).
//
// The work of a frame is split into 64-column blocks of image or texture
// rows, so that no two threads write one pixel's list or one texel's
// record; results do not depend on the thread count.
//
// The camera looks along -z; u, v run -1 .. 1 across the image, v down.
// A perspective camera's lens distorts every projected vertex and texel and
// undistorts every pixel's ray; 360-degree shots take no lens.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ParallelPool;
struct MTGSpanSetup;
struct SolverLensEng;
struct MTGTexelRun;

struct MTGVertex {
  float x, y, z;          // camera space
  float imageX, imageY;   // shot pixels, pixel centres at integers
  float texX, texY;       // texels
  int32_t visible;        // 0: behind the camera; image and texture positions unset
};

struct MTGFacet {
  int32_t i0, i1, i2;
  float nx, ny, nz;  // unit camera-space normal, all 0 for a degenerate face
  float tilt;        // |cos| between normal and line of sight to the centroid
  float weight;      // weight of every sample taken through this facet
};

struct MTGSurface {
  int32_t job;
  int32_t facet;
  float distance;  // along the pixel's ray
};

// Blocking surfaces of one frame, one list per pixel, each in ascending
// distance (equal distances keep their insertion order).
struct MTGImageBuffer {
  int width = 0, height = 0, count = 0;
  int blocking = 0;  // blocking meshes that covered at least one pixel this frame
  std::vector<std::vector<MTGSurface>> lists;
  // Empties every list (keeping storage) for a frame of the given size.
  void Reset(int w, int h);
};

// A frame image: 3 floats (R, G, B) per pixel row by row, top row first;
// alpha, when not null, one byte a pixel.
struct MTGFrameImage {
  int width = 0, height = 0;
  const float* rgb = nullptr;
  const uint8_t* alpha = nullptr;
};

// The camera of a frame: a pose (camera to world, rotation columns then
// translation: x' = R x + t, stored row-major 3 x 4), the horizontal FOV,
// the image aspect (width / height) and the anamorphic distance.
struct MTGCamera {
  double camToWorld[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  double fovRad = 1.0;
  double aspect = 1.0;
  double anamorphic = 0.0;
  int valid = 1;     // 0: no solved pose at this frame
  int spherical = 0; // 1: a 360-degree shot
  // The camera's lens at the frame (not owned; it outlives the frame's
  // work); null or an identity engine project as a pinhole.
  const SolverLensEng* lens = nullptr;
};

// The geometry of a mesh at a frame.
struct MTGMeshInput {
  const double* verts = nullptr;      // 3 per vertex, mesh space
  int nverts = 0;
  const int* faces = nullptr;         // 3 per face
  int nfaces = 0;
  const float* texCoords = nullptr;   // 2 per vertex (s, t in 0 .. 1), or null
  double scale[3] = {1, 1, 1};
  double meshToWorld[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  int enabled = 1;
};

// The accumulating texture of one mesh: 8 doubles a texel. Mode 0 "Average
// pixel", 1 "Average w/alpha" (spread as alpha), 2 "Best pixel".
class MTGTextureBuffer {
public:
  // 64 bytes a texel while accumulating.
  static constexpr int64_t kBytesPerTexel = 64;
  // Checks a texture size against 1 .. 32768 a side and `budgetBytes`;
  // false with a message for the user when it does not fit.
  static bool SizeOk(int width, int height, int64_t budgetBytes, std::string* error);
  // Sizes and zeroes the records; the size must have passed SizeOk.
  void Create(int width, int height, int mode, int useAlpha);

  void AddRGB(int x, int y, const float colour[3], int alpha, float weight);
  // The texel's R, G, B, A.
  void Net(int x, int y, float rgba[4]) const;
  // Fills every empty texel next to a covered one (one ring).
  void Expand();

  int width = 0, height = 0, count = 0;
  int useAlpha = 0, mode = 0;
  std::vector<double> rec;  // a0 .. a7 per texel
};

// Resampling filters of the extraction.
enum MTGFilter { kMTGBilinear = 0, kMTGLanczos2 = 1, kMTGLanczos3 = 2, kMTGMitchell = 3 };

// Samples `image` at (px, py) (pixel centres at integers) by `filter`; false
// when the position lies beyond the filter's reach outside the image. The
// wider kernels read the start-up resampling tables.
bool MTGSample(const MTGFrameImage& image, int filter, int useAlpha, double px, double py,
               float colour[3], int* alpha);

struct alignas(64) MTGRowLock {
  std::atomic<int> held{0};
  void Lock();
  void Unlock() { held.store(0, std::memory_order_release); }
};

// Spans of one row: start column bits 0-15, end (exclusive) 16-31, facet
// 32-63, each within one 64-column block; and the first entry of each block.
struct MTGRowSpans {
  std::vector<uint64_t> spans;
  std::vector<int32_t> blocks;
};

// Moves each edge of a triangle outward by half a unit.
void ExpandTriangle(float x[3], float y[3]);
// Appends [start, end) cut at 64-column block boundaries.
void AddRowSpan(MTGRowSpans* row, int start, int end, int facet);

// A candidate occluder of one texel: a blocking facet and its distance at
// each of the four pixels around the texel's image position (-1: none).
struct MTGOccluder {
  int32_t job, facet;
  float corner[4];
};

class MTGMesh {
public:
  // Job settings.
  int texWidth = 0, texHeight = 0;
  int filter = kMTGBilinear;
  float falloff = 0;          // weight exp(-falloff sin^2) of the viewing angle
  int distanceWeighting = 0;  // multiply weights by 3 worldSize / depth
  double worldSize = 0;
  float tiltCos = 0;          // facets seen more obliquely give nothing
  MTGTextureBuffer* accum = nullptr;  // null: blocks only
  // Garbage outlines of the frame, each closed (its first point repeated
  // last) in (u x aspect, v); with ignoreGarbage, texels seen inside one
  // take nothing from the frame.
  int ignoreGarbage = 0;
  const std::vector<std::vector<double>>* garbage = nullptr;

  // Per frame.
  MTGCamera camera;
  double focal = 1;
  double meshToCam[12] = {};
  MTGFrameImage image;
  std::vector<MTGVertex> verts;
  std::vector<MTGFacet> facets;

  // 1 when the facet list was built, 0 when the mesh is not seen at this
  // frame (always leaves the facet list empty then). Widths over 65535 px
  // give 0: span columns are 16 bits.
  int Build(const MTGMeshInput& mesh, const MTGCamera& cam, const MTGFrameImage& frame);
  // Draws the visible facets into the surface lists as job `job`.
  void Accumulate(int job, MTGImageBuffer* surfaces, ParallelPool* pool);
  // Adds the frame to `accum`; `jobs` are the run's jobs (blocking facets
  // are looked up there by job number). A texel on an edge facets share,
  // or in the half-texel margin of several, is sampled through one of them.
  void AccumulateTexture(int job, const MTGImageBuffer& surfaces, const MTGMesh* const* jobs,
                         ParallelPool* pool);

  // The parts of the passes, public for the tests.
  void ScanImageFacet(int facet);
  void ScanTextureFacet(int facet);
  void IndexRow(MTGRowSpans* row);
  void RunImageBlock(int row, int block, int job, MTGImageBuffer* surfaces);
  void RunTextureBlock(int row, int block, int job, const MTGImageBuffer& surfaces,
                       const MTGMesh* const* jobs, std::vector<MTGOccluder>* candidates);
  // The unit camera-space ray through the centre of pixel (x, y).
  void PixelRay(int x, int y, double d[3]) const;
  // u, v of a camera-space point, through the lens; false when it is
  // behind the camera or the lens refuses it.
  bool Project(const double p[3], double* u, double* v) const;
  // The lens's image of the pinhole texels of a run: refused ones are not
  // seen; positions in the frame follow.
  void DistortTexelRun(int n, MTGTexelRun* run) const;
  void SphericalTexelRun(const MTGSpanSetup& s, int x0, int n, MTGTexelRun* run) const;

  std::vector<MTGRowSpans> rowSpans;
  std::vector<MTGRowLock> rowLocks;
  std::vector<uint64_t> work;  // row low 32 bits, block high 32 bits

private:
  // (u, v) through the lens in place; false when the lens refuses it.
  bool Distorts(double* u, double* v) const;
  void ResetRows(int rows);
  void AddImageSpan(int start, int end, int row, int facet);
  void BuildWork(int rows);
};

// One mesh of a run: its geometry per frame is given by the caller.
struct MTGJobSpec {
  MTGMeshInput mesh;
  int blocking = 0;     // drawn into the surface lists
  int participate = 0;  // gets a texture
};

// A run over frames. Jobs keep their settings in `jobs[i]` (texture size,
// filter, falloff, ...); `Begin` makes the accumulators of the
// participating ones.
class MulTexGen {
public:
  // Sizes the jobs; false with a message when a texture does not fit
  // 1 .. 32768 a side or `budgetBytes`.
  bool Begin(int njobs, const int* participate, int mode, int useAlpha, int64_t budgetBytes, std::string* error);
  // Adds one frame; specs[i] is job i's geometry at the frame. A frame
  // without a camera pose adds nothing.
  void Frame(const MTGJobSpec* specs, const MTGCamera& cam, const MTGFrameImage& image, ParallelPool* pool);
  // Fills the one ring and writes job i's RGBA texels (4 floats each, row
  // by row) into `out`, which must hold width x height x 4 floats.
  void Finish(int job, float* out);

  std::vector<MTGMesh> jobs;
  std::vector<MTGTextureBuffer> buffers;
  MTGImageBuffer surfaces;
};

// What one frame of a run shows: each job's geometry, the camera, the image.
// Returns false when the frame cannot be had (it is then skipped).
using MTGFrameSource = std::function<bool(int frame, std::vector<MTGJobSpec>* specs, MTGCamera* cam,
                                          MTGFrameImage* image)>;

// Adds frames 0 .. nframes - 1 and, unless `stop` (read before every
// frame) became nonzero, writes every participating job's texels into
// (*outs)[job] and returns 1. A stopped run returns 0 and leaves `outs`
// as it was.
int MTGExtract(MulTexGen* run, int nframes, const MTGFrameSource& source, const std::atomic<int>* stop,
               ParallelPool* pool, std::vector<std::vector<float>>* outs);
