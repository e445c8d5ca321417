// A roto spline's outline at one frame: a closed curve through its outline
// vertices (cubic pieces between corners, or one closed cubic when no vertex
// is a corner), sampled adaptively into a polyline whose winding number
// decides inside. The array constructor gives the same outline for any
// closed polygon (planar masks, garbage mattes, scripts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class QilI;

namespace scene {

// Answers one question for an image point (u, v) at one frame: inside?
// Immutable after construction; Contains is called from many threads.
class IRotoLayer {
 public:
  virtual ~IRotoLayer() = default;
  virtual bool Contains(double u, double v) const = 0;
};

struct UV {
  double u, v;
};

class Spline : public IRotoLayer {
 public:
  // The outline of spline row `spline` of the scene at `frame`.
  Spline(QilI* scene, int spline, int frame, double tolerance);
  // The outline through n points (u, v pairs) with their corner flags; a
  // point's vertex number is its index.
  Spline(int n, const double* uv, const unsigned char* corners, double tolerance);

  bool Contains(double u, double v) const override;
  // x's integer part names a vertex, its fraction runs along the chord to
  // the next outline point; (0, 0) for an unknown vertex or a non-finite x.
  UV Evaluate(double x) const;
  // The parameter of Evaluate at chord length s from the first point.
  double ParamFromArcLength(double s) const;
  // The parameter of sample j (as Evaluate takes it): the closing sample is
  // the last vertex's number plus 1, so parameters rise along the samples.
  double SampleParam(size_t j) const;
  // The vertex whose outline segment holds sampled segment p (samples p and
  // p + 1), or -1.
  int VertexOfDenseSegment(int p) const;
  // For each of the H rows of a W x H image of aspect A: the x crossings of
  // the sampled outline, ascending (pixel centres at whole numbers). Fill
  // between consecutive pairs.
  std::vector<std::vector<double>> ScanlineCrossings(int W, int H, double A) const;
  // Along the line v: the u ranges [from, to) that Contains answers true
  // for, in increasing order; an unbounded end is +-1e30. Row-wise filling
  // of the mattes, without a test per pixel. With `edges`, only those
  // sampled edges (i from sample i to i + 1) are tested: the caller knows
  // the others do not reach the line.
  void RowSpans(double v, std::vector<std::pair<double, double>>* out, const int32_t* edges = nullptr,
                int edgeCount = 0) const;
  // The factor applied to a query's v before it is compared with samples.
  double ScaleV() const { return scaleV; }

  double Total() const { return total; }
  const std::vector<UV>& Samples() const { return samples; }
  const std::vector<UV>& Points() const { return points; }

 private:
  // The array constructor's steps on points already gathered.
  void AddPoint(UV p, bool corner, int vertex);
  void Close();
  void ComputeArcLengths();
  void SampleSegment(double t0, double t1);
  void SampleHalves(double t0, double t1, UV a, UV b, int depth);
  UV EvalAt(double t) const;

  double tolerance;
  bool invert = false;
  double scaleU = 1, scaleV = 1;
  std::vector<UV> points;
  std::vector<double> ctldis;
  std::vector<unsigned char> corners;
  std::vector<int32_t> vertexNumbers;
  int cornerCount = 0;
  double total = 0;
  bool periodic = false;
  std::vector<double> knots, knotU, knotV, u2, v2;
  std::vector<double> cum;
  std::vector<UV> samples;
  double minU = 0, minV = 0, maxU = 0, maxV = 0;
};

}  // namespace scene
