// Reading, writing and loading bundle-adjuster problem files.
#include "solver/tests/bundlefile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "solver/crank.h"
#include "solver/tests/crankfixture.h"

namespace {

// Moves a camera, point and marker problem between a binary file, a BundleProblem and a solver
// fixture. Reading pulls four-byte words through a bounds-checked cursor that swaps bytes when the
// file's order differs from the host's; writing uses the host's order and records it in the first
// byte. Loading converts pixel units to the solver's width-relative focal and -1 to 1 image
// coordinates, then adds the camera, poses, trackers and observations in that order. The two
// closing helpers work on a loaded scene: one fixes its gauge from the end cameras, the other
// turns the lens back into pixel terms.
bool HostLittle() {
  const uint16_t one = 1;
  uint8_t b;
  std::memcpy(&b, &one, 1);
  return b == 1;
}

// Cursor over the caller's buffer, which it does not own and which must outlive it. Reading starts
// at offset 2, past the two header bytes, so the buffer must hold at least those two. A read that
// finds fewer than four bytes left returns false and leaves both the position and the output
// alone.
class Bytes {
 public:
  Bytes(const uint8_t* d, size_t n, bool swap) : d_(d), n_(n), swap_(swap) {}
  size_t Left() const { return n_ - at_; }
  bool Word(uint8_t* out) {
    if (Left() < 4) return false;
    for (int i = 0; i < 4; ++i) out[i] = d_[at_ + (swap_ ? 3 - i : i)];
    at_ += 4;
    return true;
  }
  bool Float(double* v) {
    uint8_t b[4];
    if (!Word(b)) return false;
    float f;
    std::memcpy(&f, b, 4);
    *v = f;
    return true;
  }
  bool Int(int* v) {
    uint8_t b[4];
    if (!Word(b)) return false;
    int32_t i;
    std::memcpy(&i, b, 4);
    *v = i;
    return true;
  }
  // A list count that the rest of the file can hold at `bytes` per record.
  bool Count(int* n, size_t bytes) { return Int(n) && *n >= 0 && size_t(*n) <= Left() / bytes; }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t at_ = 2;
  bool swap_;
};

void PutWord(std::string* out, const void* v) {
  const uint8_t* b = static_cast<const uint8_t*>(v);
  out->append(reinterpret_cast<const char*>(b), 4);
}
// Narrows to 32 bits, so a value that is written and read back keeps only float precision.
void PutFloat(std::string* out, double v) {
  const float f = static_cast<float>(v);
  PutWord(out, &f);
}
void PutInt(std::string* out, int v) {
  const int32_t i = v;
  PutWord(out, &i);
}

}  // namespace

// `*out` is assigned only once everything has parsed, so a failure leaves the caller's problem as
// it was and sets `*error`. Bytes after the last marker are ignored.
bool ParseBundleProblem(const uint8_t* data, size_t size, BundleProblem* out, std::string* error) {
  if (size < 2 || (data[0] != 'v' && data[0] != 'V')) {
    *error = "not a bundle problem: the first byte must give the byte order ('v' or 'V')";
    return false;
  }
  if (data[1] != 'P') {
    *error = "the problem is not in pixel units ('P'), the only units read";
    return false;
  }
  Bytes in(data, size, (data[0] == 'v') != HostLittle());
  BundleProblem p;
  double* head[8] = {&p.focal, &p.ppx, &p.ppy, &p.k1, &p.k2, &p.k3, &p.p1, &p.p2};
  for (double* v : head)
    if (!in.Float(v)) {
      *error = "the file ends inside the camera intrinsics";
      return false;
    }
  int n;
  // A camera is 13 words: image, nine rotation entries and three of translation. With 100 bytes
  // left at most one 52-byte record fits, so a count of 2 is refused before the resize. This check
  // is also why the reads in the loop ignore their results; the point and marker lists work the
  // same way.
  if (!in.Count(&n, 4 * 13)) {
    *error = "the camera count is negative or larger than the file holds";
    return false;
  }
  p.cameras.resize(n);
  for (BundleProblem::Camera& c : p.cameras) {
    in.Int(&c.image);
    // The file stores the rotation column by column while R is row-major, so the second float read
    // lands in R[3].
    for (int col = 0; col < 3; ++col)
      for (int row = 0; row < 3; ++row) in.Float(&c.R[row * 3 + col]);
    for (double& v : c.t) in.Float(&v);
  }
  if (!in.Count(&n, 4 * 4)) {
    *error = "the point count is negative or larger than the file holds";
    return false;
  }
  p.points.resize(n);
  for (BundleProblem::Point& q : p.points) {
    in.Int(&q.track);
    for (double& v : q.X) in.Float(&v);
  }
  if (!in.Count(&n, 4 * 4)) {
    *error = "the marker count is negative or larger than the file holds";
    return false;
  }
  p.markers.resize(n);
  for (BundleProblem::Marker& m : p.markers) {
    in.Int(&m.image);
    in.Int(&m.track);
    in.Float(&m.x);
    in.Float(&m.y);
  }
  *out = std::move(p);
  return true;
}

bool ReadBundleFile(const std::string& path, BundleProblem* out, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *error = "cannot open " + path;
    return false;
  }
  // The extra parentheses around the first iterator keep this a variable; without them it would
  // declare a function.
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (!ParseBundleProblem(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out,
                          error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

bool WriteBundleFile(const std::string& path, const BundleProblem& p, std::string* error) {
  std::string b;
  b += HostLittle() ? 'v' : 'V';
  b += 'P';
  for (double v : {p.focal, p.ppx, p.ppy, p.k1, p.k2, p.k3, p.p1, p.p2}) PutFloat(&b, v);
  PutInt(&b, static_cast<int>(p.cameras.size()));
  for (const BundleProblem::Camera& c : p.cameras) {
    PutInt(&b, c.image);
    for (int col = 0; col < 3; ++col)
      for (int row = 0; row < 3; ++row) PutFloat(&b, c.R[row * 3 + col]);
    for (double v : c.t) PutFloat(&b, v);
  }
  PutInt(&b, static_cast<int>(p.points.size()));
  for (const BundleProblem::Point& q : p.points) {
    PutInt(&b, q.track);
    for (double v : q.X) PutFloat(&b, v);
  }
  PutInt(&b, static_cast<int>(p.markers.size()));
  for (const BundleProblem::Marker& m : p.markers) {
    PutInt(&b, m.image);
    PutInt(&b, m.track);
    PutFloat(&b, m.x);
    PutFloat(&b, m.y);
  }
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(b.data(), static_cast<std::streamsize>(b.size()));
  if (!f) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// Every check comes before the first change to the fixture, so a refused problem leaves it
// untouched. A width or height of zero or less is taken as twice the principal point.
bool LoadBundleProblem(const BundleProblem& p, CrankFixture* fx, int width, int height,
                       std::string* error, int* unused) {
  if (p.k3 != 0 || p.p1 != 0 || p.p2 != 0) {
    *error = "the lens has k3 or tangential terms, which the standard lens model cannot hold";
    return false;
  }
  if (p.cameras.empty()) {
    *error = "the problem has no cameras";
    return false;
  }
  // Written as a negation so that a NaN focal length is refused too.
  if (!(p.focal > 0)) {
    *error = "the focal length must be positive";
    return false;
  }
  if (width <= 0) width = static_cast<int>(std::lround(2 * p.ppx));
  if (height <= 0) height = static_cast<int>(std::lround(2 * p.ppy));
  if (width <= 0 || height <= 0) {
    *error = "the image size is unknown (no size given and no principal point)";
    return false;
  }
  int lo = p.cameras[0].image, hi = lo;
  for (const BundleProblem::Camera& c : p.cameras) {
    lo = std::min(lo, c.image);
    hi = std::max(hi, c.image);
  }
  // Widened to 64 bits because the difference of two extreme image numbers can overflow an int;
  // past this check the frame count fits easily.
  if (int64_t(hi) - lo >= 1000000) {
    *error = "the camera images span more than a million frames";
    return false;
  }
  const int nframe = hi - lo + 1;
  // Focal length in half image widths: 960 pixels on a 1920-wide image gives F = 1, a 90 degree
  // field of view.
  const double F = 2 * p.focal / width;
  const int cam = fx->AddCamera(nframe, 2 * std::atan(1 / F) * 180 / M_PI, width, height, lo);
  CrankCamera* lt = fx->crank.lensTracks[fx->crank.lensTracks.Count() - 1];
  // Sets the exact value over whatever the set-up derived from the angle.
  lt->focal = lt->savedFocal = F;
  const double fa = F * lt->aspect;
  // k1 and k2 apply to a radius divided by the focal length, so changing the radius unit divides
  // them by the second and fourth power of fa. BundleLensOf undoes this.
  lt->lens.quad = p.k1 / (fa * fa);
  lt->lens.quartic = p.k2 / (fa * fa * fa * fa);
  lt->lens.centerX = 2 * p.ppx / width - 1;
  lt->lens.centerY = 2 * p.ppy / height - 1;
  lt->lensSaved = lt->lens;
  for (const BundleProblem::Camera& c : p.cameras) {
    // Our camera rotation is diag(1, -1, -1)·R; its world pose the transpose.
    CrankXform w;
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) w.rot[i * 3 + k] = c.R[k * 3 + i] * (k == 0 ? 1 : -1);
    // The camera centre is -Rᵀt. The axis flip needs no sign here, since it would apply to both R
    // and t and cancel.
    for (int i = 0; i < 3; ++i)
      w.pos[i] = -(c.R[i] * c.t[0] + c.R[3 + i] * c.t[1] + c.R[6 + i] * c.t[2]);
    fx->SetWorldPose(cam, c.image - lo, w);
  }
  std::map<int, int> byTrack;
  // If a track number occurs twice, markers go to the tracker added last.
  for (const BundleProblem::Point& q : p.points) byTrack[q.track] = fx->AddTracker(cam, q.X);
  int left = 0;
  for (const BundleProblem::Marker& m : p.markers) {
    auto it = byTrack.find(m.track);
    const int64_t j = int64_t(m.image) - lo;
    // Markers without a point or outside the frame range are counted, not treated as an error.
    if (it == byTrack.end() || j < 0 || j >= nframe) {
      ++left;
      continue;
    }
    fx->Observe(cam, it->second, static_cast<int>(j), 2 * m.x / width - 1,
                2 * m.y / height - 1);
  }
  // The object's set-up keeps its trackers in the order of their observed
  // spans, which makes the reduced system banded on a long shot.
  Tab<CrankTracker*>& trk = fx->crank.objTracks[cam]->trk;
  // Must follow the observations: it compares their spans, and it moves trackers away from the
  // indices held in byTrack.
  std::stable_sort(trk.begin(), trk.end(), [](const CrankTracker* a, const CrankTracker* b) {
    return CompareTrackerSpan(a, b) < 0;
  });
  if (unused) *unused = left;
  return true;
}

// Reads the current path, so poses must be set first. With no valid frame nothing changes; with a
// single one both ends coincide and the distance is 0.
void GaugeByEnds(CrankObject* ot) {
  int f0 = -1, f1 = -1;
  for (int f = 0; f < ot->nframe; ++f)
    if (ot->camValid[f]) {
      if (f0 < 0) f0 = f;
      f1 = f;
    }
  if (f0 < 0) return;
  double d = 0;
  for (int k = 0; k < 3; ++k) d += std::pow(ot->pos[3 * f1 + k] - ot->pos[3 * f0 + k], 2);
  ot->hw.hwNail = 2 | 4;
  ot->hw.hwFrame = f0;
  ot->hw.hwF1 = f0;
  ot->hw.hwF2 = f1;
  ot->hw.hwDist = std::sqrt(d);
}

void BundleLensOf(const CrankCamera* lt, double* focal, double* k1, double* k2) {
  const double F = lt->focal;
  *focal = F * lt->imgWidth / 2;
  const double fa = F * lt->aspect;
  *k1 = lt->lens.quad * fa * fa;
  *k2 = lt->lens.quartic * fa * fa * fa * fa;
}
