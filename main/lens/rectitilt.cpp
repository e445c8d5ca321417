// Tilt correction: the chart's tilt, pan and roll towards the camera from the
// symmetry of mirrored grid pairs about the image centre, then every grid
// point re-projected as if the chart faced the camera squarely.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/varmet.h"
#include "lens/pointbelongs.h"
#include "lens/rectifygrid.h"

namespace {

constexpr double kMaxAngle = 0.3490658503988659;  // 20 degrees
// 0.0005 degrees, in radians.
constexpr double kDiffStepRad = 8.726646259971648e-6;

// Image positions of two grid cells that mirror each other about the centre. A horizontal pair
// shares a grid row, a vertical pair a grid column.
struct TiltPair {
  double xa, ya, xb, yb;
  int kind;  // 0 horizontal, 1 vertical
};

// Fills r from three angles in radians. All zero gives the identity, which is the chart facing the
// camera squarely.
void Rotation(double T, double P, double R, double r[3][3]) {
  const double sT = std::sin(T), cT = std::cos(T), sP = std::sin(P), cP = std::cos(P), sR = std::sin(R),
               cR = std::cos(R);
  r[0][0] = cP * cR, r[0][1] = cP * sR, r[0][2] = -sP;
  r[1][0] = sT * sP * cR - cT * sR, r[1][1] = sT * sP * sR + cT * cR, r[1][2] = sT * cP;
  r[2][0] = cT * sP * cR + sT * sR, r[2][1] = cT * sP * sR - sT * cR, r[2][2] = cT * cP;
}

// Searches for the three angles with the VarMet minimiser. In flags, bits 0 to 2 choose the
// derivative mode of each angle, 256 and 512 switch on the horizontal and vertical pairs, and 4096
// adds a test that the pairs are also centred.
class RectiTiltFinder : public VarMet {
public:
  RectiTiltFinder(RectifyGrid* g, std::vector<TiltPair> pairs, double S, double D, double xMinus, double xPlus,
                  int flags)
      : g(g), pairs(std::move(pairs)), S(S), D(D), xMinus(xMinus), xPlus(xPlus), flags(flags) {}
  double ParamLow(int) override { return -kMaxAngle; }
  double ParamHigh(int) override { return kMaxAngle; }
  int DerivMode(int i) override { return (flags >> i) & 1 ? 2 : 0; }
  int MaxIterations() override { return 100; }
  // The base's step is in normalised units of the half-range.
  double DerivStep() override { return kDiffStepRad / kMaxAngle; }
  // The root mean square of the pairs' asymmetry after turning them by the trial angles; 0 means
  // perfectly mirrored.
  double Evaluate() override {
    double r[3][3];
    Rotation(params[0], params[1], params[2], r);
    const double I = (xPlus - xMinus) * S * 0.5, J = I / D, a = g->aspect;
    auto project = [&](double x, double y, double* u, double* v) {
      const double E = x * I / a, F = -y * I / a;
      // The chart turns about its centre at distance D. At zero angles Z is -D, so u is -x / a and
      // v is y / a: the pattern is only scaled and flipped, and its symmetry is kept.
      const double Z = r[2][0] * E + r[2][1] * F - D;
      *u = (r[0][0] * E + r[0][1] * F) / Z / J;
      *v = (r[1][0] * E + r[1][1] * F) / Z / J;
    };
    double sum = 0;
    int count = 0;
    for (const TiltPair& p : pairs) {
      double ua, va, ub, vb;
      project(p.xa, p.ya, &ua, &va);
      project(p.xb, p.yb, &ub, &vb);
      if (p.kind == 0 && (flags & 256)) {
        // The two ends of a horizontal pair should be at equal height, those of a vertical pair at
        // equal x. The factor a brings the difference back to image units.
        sum += (a * (va - vb)) * (a * (va - vb)), ++count;
        if (flags & 4096) sum += (a * (ua + ub)) * (a * (ua + ub)), ++count;
      } else if (p.kind == 1 && (flags & 512)) {
        sum += (a * (ub - ua)) * (a * (ub - ua)), ++count;
        if (flags & 4096) sum += (a * (va + vb)) * (a * (va + vb)), ++count;
      }
    }
    return count ? std::sqrt(sum / count) : 0;
  }

private:
  RectifyGrid* g;
  std::vector<TiltPair> pairs;
  double S, D, xMinus, xPlus;
  int flags;
};

}  // namespace

// Walks from start along dir to the edge of the usable area: steps of one cell while they succeed,
// then halved after each failure down to about 1e-6. With the edge at 3.3 it accepts 1, 2 and 3,
// rejects 4 and 3.5, then accepts 3.25. The result is the last accepted position, or start if no
// step succeeded.
void RectifyGrid::ReachAlong(const double start[2], const double dir[2], double out[2]) {
  CrossCurves cc;
  double at[2] = {start[0], start[1]}, a = 1;
  // The walk ends even without an object edge, because GridToImage fails once the position is
  // beyond the mesh's margin.
  for (;;) {
    const double c[2] = {at[0] + a * dir[0], at[1] + a * dir[1]};
    double d[6];
    if (GridToImage(&cc, nullptr, d, nullptr, c[0], c[1]) &&
        PointBelongsToObject(scene, cameraRow, frame, d[0] * inverseAspect, d[1])) {
      at[0] = c[0], at[1] = c[1];
      continue;
    }
    if (a * 0.5 < 1e-6) break;
    a *= 0.5;
  }
  out[0] = at[0], out[1] = at[1];
}

// Finds the tilt, then replaces the image position of each grid point by the one it would have on
// a squarely facing chart. A return of 0 leaves points and mesh untouched. After a 1 the mesh is
// new and some points may be gone.
int RectifyGrid::CorrectTilt() {
  const double S = opt.spacing, D = opt.distance;
  Add("Physical grid spacing: %g distance: %g\n", S, D);
  // The objective and the re-projection divide by both.
  if (!(S > 0) || !(D > 0) || !std::isfinite(S) || !std::isfinite(D)) {
    Add("Couldn't correct tilt.\n");
    return 0;
  }
  const size_t n = gridPoints.size() / 2;
  int nearest = -1;
  double best = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = imagePoints[2 * i] * imagePoints[2 * i] + imagePoints[2 * i + 1] * imagePoints[2 * i + 1];
    if (nearest < 0 || d < best) nearest = static_cast<int>(i), best = d;
  }
  if (nearest < 0) {
    Add("Couldn't find tracker closest to the center?Couldn't correct tilt.\n");
    return 0;
  }
  CrossCurves cc;
  const double ng[2] = {gridPoints[2 * nearest], gridPoints[2 * nearest + 1]};
  // The tracked point nearest the image centre seeds the inversion, so gc starts close to its
  // solution.
  double gc[2] = {ng[0], ng[1]};
  if (!InvertMesh(&cc, 0, 0, gc, nullptr)) {
    Add("Couldn't convert distorted image center to grid coords?\nCouldn't correct tilt.");
    return 0;
  }
  double reach[2];
  // The usable stretch of the grid through the image centre, in cells along grid x. The finder
  // takes its width as the visible chart width.
  const double plus[2] = {1, 0}, minus[2] = {-1, 0};
  ReachAlong(gc, plus, reach);
  const double xPlus = reach[0];
  ReachAlong(gc, minus, reach);
  const double xMinus = reach[0];
  // Without a valid area across the centre the objective has no scale.
  if (!(xPlus - xMinus > 0)) {
    Add("Couldn't correct tilt.\n");
    return 0;
  }
  const int cx = static_cast<int>(std::rint(ng[0])), cy = static_cast<int>(std::rint(ng[1]));
  // The offset from the nearest tracked point to the true image centre. Adding it to each sampled
  // cell makes the pairs mirror about the centre and not about that point.
  const double dl[2] = {gc[0] - ng[0], gc[1] - ng[1]};
  const int t = std::max(cy - bitMinY, bitMaxY - cy), c = std::max(cx - bitMinX, bitMaxX - cx);
  if (t < 1 || c < 1) return 0;
  std::vector<TiltPair> pairs;
  for (int u = 1; u <= t; ++u)
    for (int k = 1; k <= c; ++k) {
      // A cell and its mirrors across column cx, across row cy and across both. With cx = 1 and cy
      // = 0, cell (3, 2) goes with (-1, 2), (3, -2) and (-1, -2).
      const int cells[4][2] = {{k, u}, {2 * cx - k, u}, {k, 2 * cy - u}, {2 * cx - k, 2 * cy - u}};
      double pos[4][2];
      bool have[4];
      int present = 0;
      bool failed = false;
      for (int q = 0; q < 4; ++q) {
        const int i = CellIndex(cells[q][0], cells[q][1]);
        have[q] = i >= 0;
        if (!have[q]) continue;
        ++present;
        double d[6];
        if (!GridToImage(&cc, nullptr, d, nullptr, gridPoints[2 * i] + dl[0], gridPoints[2 * i + 1] + dl[1]))
          failed = true;
        pos[q][0] = d[0], pos[q][1] = d[1];
      }
      // One failed mesh lookup drops the whole group, including pairs that were complete.
      if (failed || present < 2) continue;
      // Two indices into cells, then the kind: 0 and 1 share a row, as do 2 and 3, while 0 and 2
      // share a column, as do 1 and 3.
      const int order[4][3] = {{0, 1, 0}, {2, 3, 0}, {0, 2, 1}, {1, 3, 1}};
      for (const auto& o : order)
        if (have[o[0]] && have[o[1]])
          pairs.push_back({pos[o[0]][0], pos[o[0]][1], pos[o[1]][0], pos[o[1]][1], o[2]});
    }
  if (pairs.empty()) return 0;
  // 775 is 512 + 256 + 7: both kinds of pair and derivative mode 2 for all three angles, without
  // the centring test.
  RectiTiltFinder finder(this, std::move(pairs), S, D, xMinus, xPlus, 775);
  finder.Setup(3);
  double u0[3] = {0, 0, 0};
  finder.Minimize(u0);
  // The minimiser does not keep its parameters inside their bounds: the
  // angles are confined here.
  const double T = std::clamp(finder.params[0], -kMaxAngle, kMaxAngle);
  const double P = std::clamp(finder.params[1], -kMaxAngle, kMaxAngle);
  const double R = std::clamp(finder.params[2], -kMaxAngle, kMaxAngle);
  Add("Grid T/P/R angles: %.3lf, %.3lf, %.3lf deg\n", T * 57.29577951308232, P * 57.29577951308232,
      R * 57.29577951308232);
  double r[3][3];
  Rotation(T, P, R, r);
  // The camera distance in grid cells, so the projection below works directly in grid units.
  const double K = D / S;
  // The results are collected apart because GridToImage still needs the old mesh for the remaining
  // points.
  std::vector<float> keptGrid, keptImage;
  for (size_t i = 0; i < n; ++i) {
    const double gx = gridPoints[2 * i], gy = gridPoints[2 * i + 1];
    const double X = r[0][0] * gx - r[0][1] * gy, Y = r[1][0] * gx - r[1][1] * gy, Z = r[2][0] * gx - r[2][1] * gy;
    // Where the turned point appears on the grid as tracked. At zero angles X = gx, Y = -gy and Z
    // = 0, so with K = 50 the point (3, 2) returns as (3, 2).
    const double g2[2] = {-K * X / (Z - K), K * Y / (Z - K)};
    double d[6];
    if (!std::isfinite(g2[0]) || !std::isfinite(g2[1]) || !GridToImage(&cc, nullptr, d, nullptr, g2[0], g2[1]))
      continue;
    // The grid coordinates stay the same; only the image position is new. Points whose projection
    // is not finite or misses the mesh were skipped above.
    keptGrid.push_back(static_cast<float>(gx)), keptGrid.push_back(static_cast<float>(gy));
    keptImage.push_back(static_cast<float>(d[0])), keptImage.push_back(static_cast<float>(d[1]));
  }
  // ClearPoints empties both arrays, so the kept points are moved in after it, and BuildMesh then
  // renews the splines, tables and ranges.
  ClearPoints();
  gridPoints = std::move(keptGrid);
  imagePoints = std::move(keptImage);
  BuildMesh();
  return 1;
}
