// Bundle-adjuster problem files: a development tool that carries synthetic
// or outside match-move problems into a CrankFixture and solved lenses
// back out.
//
// The file (the libmv problem format as published): one byte for the byte
// order of every later field ('v' little-endian, 'V' big), one
// for the units ('P', pixels; the only units read), eight 32-bit floats
// (focal, principal point x and y, k1, k2, k3, p1, p2), then three lists,
// each a 32-bit count and its records: cameras (image number, a 3 x 3
// rotation stored by columns, a translation), points (track number,
// position), markers (image number, track number, x, y). A point X
// projects through camera (R, t) as x = R·X + t, seen when x.z > 0;
// (a, b) = (x.x / x.z, x.y / x.z) is scaled by 1 + k1·r² + k2·r⁴ (r² =
// a² + b²) and the pixel is focal × that + the principal point (y down).
//
// In a CrankFixture the camera looks along −z with y up (y and z flipped),
// its centre is −Rᵀ·t, image positions run from −1 to 1 across the width
// and height, the focal factor is 2·focal / width and the radial terms
// become the standard lens model's quadratic and quartic coefficients.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CrankFixture;
struct CrankCamera;
struct CrankObject;

struct BundleProblem {
  double focal = 0, ppx = 0, ppy = 0;  // pixels
  double k1 = 0, k2 = 0, k3 = 0, p1 = 0, p2 = 0;
  struct Camera {
    int image;
    double R[9];  // row by row (stored by columns in the file)
    double t[3];
  };
  struct Point {
    int track;
    double X[3];
  };
  struct Marker {
    int image, track;
    double x, y;  // pixels
  };
  std::vector<Camera> cameras;
  std::vector<Point> points;
  std::vector<Marker> markers;
};

// False with the reason in *error for a file that is not a complete problem
// of pixel units (nothing is kept then).
bool ReadBundleFile(const std::string& path, BundleProblem* out, std::string* error);
bool WriteBundleFile(const std::string& path, const BundleProblem& p, std::string* error);
// The same on bytes in memory.
bool ParseBundleProblem(const uint8_t* data, size_t size, BundleProblem* out, std::string* error);

// The problem as one camera in `fx` over the images from the lowest to the
// highest camera image (images without a camera are not valid), one
// tracker per point, observed by the markers. The image is width x height
// pixels; 0 takes twice the principal point. False with a reason for a lens
// the standard model cannot hold (k3, p1, p2 not 0). Markers of tracks
// without a point, or of images outside the cameras, are counted in
// *unused (when given) and left out. The object's trackers end in the
// order of their observed spans, as the object set-up leaves them.
bool LoadBundleProblem(const BundleProblem& p, CrankFixture* fx, int width, int height,
                       std::string* error, int* unused = nullptr);

// The gauge of a loaded problem: the first valid frame's rotation and
// position anchored, and the distance between the first and last valid
// camera positions held.
void GaugeByEnds(CrankObject* ot);

// A camera's focal (pixels) and radial k1, k2 in the file's terms.
void BundleLensOf(const CrankCamera* lt, double* focal, double* k1, double* k2);
