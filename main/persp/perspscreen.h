// The projection screen of the perspective view: a camera's shot image hung
// as a grid of textured triangles at the camera's screen distance, bent by
// the lens so that, seen through the camera, the imagery lines up with the
// undistorted scene; a sphere about the camera for a 360-degree shot. The
// grid is built afresh for each drawing (Perspect::DrawProjectionScreen).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class Perspect;
struct SolverLensEng;

// Grid counts from files and scripts are kept to this many cells a side.
constexpr int kMaxScreenGrid = 512;
int ClampScreenGrid(int64_t count);

// A buffer of n elements aligned to 64 bytes; empty when n is 0.
template <typename T>
struct AlignedArray {
  std::unique_ptr<T, decltype(&std::free)> data{nullptr, &std::free};
  int64_t count = 0;
  bool Allocate(int64_t n) {
    count = 0;
    data.reset();
    if (n <= 0) return true;
    const size_t bytes = (size_t(n) * sizeof(T) + 63) / 64 * 64;
    data.reset(static_cast<T*>(std::aligned_alloc(64, bytes)));
    if (!data) return false;
    count = n;
    return true;
  }
  T* get() const { return data.get(); }
};

// Nodes (three floats each, in the camera's frame), texture points (two
// floats each) and triangles (three indices each).
struct ScreenGrid {
  AlignedArray<float> positions, texCoords;
  AlignedArray<uint32_t> indices;
  int64_t NodeCount() const { return positions.count / 3; }
};

// The flat screen of c x r cells at distance R for a shot of aspect a and
// horizontal field of view fov (radians), through the lens when given
// (null: straight). Counts are clamped; a count of 0 gives no nodes.
bool BuildFlatScreen(int c, int r, double aspect, double fov, double R, const SolverLensEng* lens, ScreenGrid* out);
// The sphere of 6 hGrid x 4 vGrid cells of radius R.
bool BuildSphereScreen(int hGrid, int vGrid, double R, ScreenGrid* out);

// What a screen call decides before anything is made: -1 draw (camera,
// shape, lens state filled), else the call's result (0 nothing, 2 wait for
// the transparent pass).
struct ScreenPlan {
  int camera = -1, shot = -1;
  bool sphere = false, distorting = false;
};
int PlanProjectionScreen(Perspect* view, int frame, int objectRow, int pass, ScreenPlan* plan);

// The object rows a redraw calls in each pass, in order: the other cameras
// whose screen mode is 3, then the view's own camera (-1 when the view is
// not locked to one).
std::vector<int> ProjectionScreenCalls(Perspect* view);
// Both passes' calls; the result of the opaque pass's own-camera call (0:
// the view shows its ordinary background).
int DrawProjectionScreens(Perspect* view, int frame, int pass);
