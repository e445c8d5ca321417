// CaliMap: a lens calibration map, which takes points between the ideal
// image of a shot and the distorted image the camera recorded. Points are
// normalised image coordinates (x from -1 at the left edge to +1 at the
// right, y from -1 at the edge of the first row to +1 at the edge of the
// last); `a` is the image aspect (width / height, pixel aspect included).
// Radii are r = sqrt((a x)^2 + y^2), in half image heights. A radial map is
// its factor f(r): the ideal point at radius r is recorded at r f(r).
// "Distort" goes from ideal to distorted, "undistort" back.
//
// Maps are counted: a new map has no reference; holders AddRef and Release,
// and the Release that reaches 0 deletes the map. A map is read-only once
// shared (its tables are built before), so any number of threads may map
// points through it at once.
//
// This file holds the base and the radial maps; the image map is in
// imagemapcali.h, the advanced-lens map in lensengcali.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "scene/lens/quinticinv.h"

constexpr double kCaliMapDefaultRadius = 3.16228;  // sqrt(10)

class CaliMap {
 public:
  CaliMap() = default;
  CaliMap(const CaliMap&) = delete;
  CaliMap& operator=(const CaliMap&) = delete;
  virtual ~CaliMap() = default;

  // Both answer the new count.
  virtual int AddRef();
  virtual int Release();
  virtual bool IsValid() { return true; }
  virtual bool IsIdentity() { return false; }
  virtual bool IsImageMap() { return false; }
  // ok, when given, receives 1 on success and 0 on failure; outputs are
  // (*ox, *oy). The base scales by RadialFactor / InverseRadialFactor.
  virtual void DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy);
  virtual void UndistortPoint(int* ok, double x, double y, double a, double* ox, double* oy);
  // DistortPoint on the n points (xy[2i], xy[2i + 1]) in place, bit for bit;
  // a point with a NaN stays NaN. The radial maps run their point form
  // without a call per point, four points at a time on AVX2, which a warp's
  // rows of millions of points feel.
  virtual void DistortRow(double a, int n, double* xy);
  // The table spline rout(r) / r; 0 for r <= 0.
  virtual double RadialFactor(double r);
  // ideal radius / distorted radius through the inverse table; false
  // beyond the table (the end factor) and for rd < 0 (factor 1).
  virtual bool InverseRadialFactor(double* factor, double rd);
  virtual bool NeedsFullMap() { return false; }
  virtual void SetImageAspect(double) {}

  // Fills dist / ideal / ideal2 from RadialFactor up to the distorted
  // radius maxRadius (or the curve's peak); call with maxRadius set, before
  // the map is shared.
  void BuildInverseTable();
  // Whether the spline and inverse tables hold only finite numbers and the
  // inverse table's index has a finite scale: a curve whose samples are
  // each finite can still overflow between them.
  bool TablesFinite() const;
  int RefCount() const { return refCount.load(std::memory_order_relaxed); }

  std::atomic<int> refCount{0};
  Str name;            // the cache's key: a preset title or a file path
  Str path;            // the file read; empty for factory maps
  uint64_t stamp = 0;  // file time in 100-ns ticks since 1601; 0: reload at the next refresh
  int mm = 0;          // sample radii are millimetres on the sensor (the warp converts)
  double nominalFov = 0;
  double nominalBackPlate = 0;
  double maxRadius = kCaliMapDefaultRadius;
  double endFactor = 1;
  Tab<double> rin, rout, rout2;      // table maps: samples and spline derivatives
  Tab<double> dist, ideal, ideal2;   // the inverse table
  // The inverse table's interval at each of distIndex.Count() equal steps
  // of the distorted radius (distIndexScale steps per unit), so a lookup
  // starts next to its interval instead of bisecting the table.
  Tab<int> distIndex;
  double distIndexScale = 0;
};

// The identity: every point unchanged, ok 1.
class NullLensCali : public CaliMap {
 public:
  bool IsIdentity() override { return true; }
  void DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) override;
  void DistortRow(double a, int n, double* xy) override;
  void UndistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) override;
  double RadialFactor(double) override { return 1; }
  bool InverseRadialFactor(double* factor, double) override;
};

// f = 1 + k2 r^2, inverted by Newton steps. For k2 < 0 points at or beyond
// 0.99 of the peak's distorted radius undistort to the turning radius.
class QuadLensCali : public CaliMap {
 public:
  QuadLensCali(double maxRadius, double k2);
  void DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) override;
  void DistortRow(double a, int n, double* xy) override;
  double RadialFactor(double r) override { return 1 + k2 * r * r; }
  bool InverseRadialFactor(double* factor, double rd) override;

  double k2;
  double turnRadius = 0, turnRadius2 = 0;
  double limit = 0;  // 0.99 x the peak's distorted radius
};

// f = 1 + k2 r^2 + k3 r^3.
class CubeLensCali : public CaliMap {
 public:
  CubeLensCali(double k2, double k3) : k2(k2), k3(k3) {}
  void DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) override;
  void DistortRow(double a, int n, double* xy) override;
  double RadialFactor(double r) override { return 1 + k2 * r * r + k3 * r * r * r; }
  double k2, k3;
};

// f = 1 + r^2 (k2 + k3 r + k4 r^2).
class QuartLensCali : public CaliMap {
 public:
  QuartLensCali(double k2, double k3, double k4) : k2(k2), k3(k3), k4(k4) {}
  void DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) override;
  void DistortRow(double a, int n, double* xy) override;
  double RadialFactor(double r) override { return 1 + r * r * (k2 + k3 * r + k4 * r * r); }
  double k2, k3, k4;
};

// f = 1 + r^2 (k2 + k4 r^2).
class QuartOnlyLensCali : public CaliMap {
 public:
  QuartOnlyLensCali(double k2, double k4) : k2(k2), k4(k4) {}
  void DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) override;
  void DistortRow(double a, int n, double* xy) override;
  double RadialFactor(double r) override { return 1 + r * r * (k2 + k4 * r * r); }
  double k2, k4;
};

// A vertical scale only: distort (x, y / vs), undistort (x, y vs).
class VScaleLensCali : public CaliMap {
 public:
  explicit VScaleLensCali(double vs) : vs(vs), invVs(1 / vs) {}
  void DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) override;
  void DistortRow(double a, int n, double* xy) override;
  void UndistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) override;
  double RadialFactor(double) override { return 1; }
  bool InverseRadialFactor(double* factor, double) override;
  double vs, invVs;
};

// Radial terms with a vertical scale vs and an eccentricity term e >= 0:
// the squared radius is a^2 x^2 + e y^2.
class FullLensCali : public CaliMap {
 public:
  FullLensCali(double k2, double k3, double k4, double vs, double e)
      : k2(k2), k3(k3), k4(k4), vs(vs), invVs(1 / vs), e(e) {}
  void DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) override;
  void DistortRow(double a, int n, double* xy) override;
  void UndistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) override;
  double RadialFactor(double r) override { return 1 + r * r * (k2 + k3 * r + k4 * r * r); }
  double k2, k3, k4, vs, invVs, e;
};

// A negative eccentricity term e: the signed squared radius a^2 x^2 + e y^2
// is inverted by one quintic inverter for each sign. Set maxRadius before
// Prepare.
class NegEccLensCali : public CaliMap {
 public:
  NegEccLensCali(double vs, double e, double k2, double k4);
  // Builds both inverters' fine tables from maxRadius and sqrt(-e).
  void Prepare();
  void DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) override;
  void DistortRow(double a, int n, double* xy) override;
  void UndistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) override;
  double vs, invVs, e;
  QuinticInverse pos, neg;  // coefficients (k2, 0, k4) and (-k2, 0, k4)
};

// A sampled radial curve (lens files): the base tables do all.
class TabLensCali : public CaliMap {};

// The factory's inputs: the lens part of a fetch specification.
class FetchSpec;
class CaliMapCache;
// The map for a frame description: the spec's own map when it carries one,
// an advanced-lens map for types other than 1, else the radial map of the
// spec's coefficients or the cache's null map. fovRad is the image's
// horizontal field of view, maxRadius sqrt(a^2 + max(e, 0)). The result
// carries no reference of its own; the caller AddRefs it. An advanced-lens
// map needs SetImageAspect before use.
CaliMap* MakeCaliMap(CaliMapCache* cache, const FetchSpec* spec, double fovRad, double maxRadius);
