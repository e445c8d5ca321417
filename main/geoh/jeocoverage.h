// The coverage of one camera at one frame for GeoH tracking: every shown
// mesh rendered at the shot's size / the effort divisor into an
// owner-and-depth buffer, less the shot's GeoH garbage splines and, when
// the shot asks for it, one side of the frame's alpha. The solver asks it
// for world points on an object's visible, unmatted, not too steep surface
// and whether an image point lies well inside an object's area.
#pragma once

#include <cstdint>
#include <vector>

#include "core/parallel.h"
#include "core/transform.h"
#include "geoh/jeofrag.h"

class QilI;
class ImgBuffer;

// Render sizes stay within the spans' 16-bit columns and rows.
constexpr int kJeoMaxRenderSize = 32767;

// World points {x, y, z}.
struct JeoPointList {
  std::vector<double> xyz;
  int32_t count = 0;
  int32_t capacity = 0;
  void Clear() { count = 0; }
  void Append(const double p[3]);
};

// For each of the H rows of a W x H render of image aspect A: the sorted x
// crossings (render pixels) of spline row `spline`'s outline at the frame,
// evaluated to `tolerance`. Installed at start-up by the floor that
// evaluates roto splines; without it garbage splines remove nothing.
typedef std::vector<std::vector<double>> (*JeoCrossingsMaker)(QilI* scene, int spline, int frame, double tolerance,
                                                              int W, int H, double A);
void JeoSetCrossingsMaker(JeoCrossingsMaker maker);
JeoCrossingsMaker JeoGetCrossingsMaker();

// Whether spline row `spline` acts as a GeoH garbage matte for the shot at
// the frame: a garbage spline (no object) of the shot, not ignored, not an
// image layer, enabled at the frame.
bool IsGeoHGarbageSpline(QilI* scene, int spline, int shot, int frame);

struct JeoCoverage {
  QilI* scene = nullptr;
  JeoFragBuffer* frags = nullptr;
  int32_t width = 0, height = 0;
  int32_t border = 1;
  double slope = 0;
  int32_t meshCount = 0;
  int32_t objectCount = 0;
  int32_t camera = -1;
  int32_t shot = -1;
  int32_t frame = 0;
  int32_t imageWidth = 0, imageHeight = 0;
  double aspect = 1;
  double nearLimit = 0;
  double anamorphicDistance = 0;
  double fov = 0;
  double focal = 0;
  Transform cameraPose{};
  Transform worldToCamera{};
  double projection[3] = {};
  std::vector<int32_t> geohParent;
  std::vector<int32_t> work;
  std::vector<int32_t> objectMesh;
  float pixelScale[4] = {};

  JeoCoverage() = default;
  ~JeoCoverage() { Release(); }
  JeoCoverage(const JeoCoverage&) = delete;
  JeoCoverage& operator=(const JeoCoverage&) = delete;

  // Sets every field and renders. A divisor below 1 counts as 1; sizes past
  // kJeoMaxRenderSize are cut to it.
  static void Build(JeoCoverage* cov, QilI* scene, int divisor, int camera, int frame);
  // The world points of the owner's interior, smooth pixels (points
  // emptied first).
  static void CollectSurfacePoints(JeoCoverage* cov, int owner, JeoPointList* points);
  // The world point seen at the centre of render pixel (column, row).
  static void PixelToWorld(const JeoCoverage* cov, int column, int row, double out[3]);
  // Whether shot pixel (x, y) falls on a render pixel that belongs to the
  // owner with all eight neighbours.
  static bool IsInterior(const JeoCoverage* cov, int owner, double x, double y);

  // One mesh into the buffer's span bins (Build calls it for shown meshes).
  void RasteriseMesh(int mesh, int frame);
  // Frees the fragment buffer and the lists.
  void Release();
};

// Clears the owners of one garbage spline's inside, row by row.
class JeoGarbageTask : public ParallelTask {
 public:
  JeoGarbageTask(const std::vector<std::vector<double>>* crossings, JeoFragBuffer* frags, int width)
      : crossings(crossings), frags(frags), width(width) {}
  void Run(int first, int count, int threadIndex) override;

  const std::vector<std::vector<double>>* crossings;
  JeoFragBuffer* frags;
  int width;
};

// Clears the owners on the excluded side of the frame's alpha.
class JeoAlphaTask : public ParallelTask {
 public:
  JeoAlphaTask(const JeoCoverage* cov, ImgBuffer* image, int polarity, JeoFragBuffer* frags, int width)
      : cov(cov), image(image), polarity(polarity), frags(frags), width(width) {}
  void Run(int first, int count, int threadIndex) override;

  const JeoCoverage* cov;
  ImgBuffer* image;
  int polarity;
  JeoFragBuffer* frags;
  int width;
};
