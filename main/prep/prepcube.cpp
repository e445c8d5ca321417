// Cube LUT writers of the colour settings.
#include "prep/prepcube.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/base/localefree.h"
#include "core/base/replacing.h"
#include "image/fetchspec.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"

namespace {

constexpr double kDegree = 0.017453292519943295;

bool On(int32_t mask, int k) { return (mask >> k) & 1; }

// Step 3 of the chain: R, G and B curves when `colour`, then S and Y.
void CurvesStep(const PrepCubeParams& p, bool colour, double* c) {
  // The R, G and B curves each see a single channel and run before luma is taken, so S and Y work
  // on their results.
  if (colour)
    for (int k = kZazideR; k <= kZazideB; ++k)
      if (On(p.curveMask, k)) c[k - 1] = p.curves[k].Value(c[k - 1]);
  const double wr = 0.2126f, wg = 0.7152f, wb = 0.0722f;
  double luma = wr * c[0] + wg * c[1] + wb * c[2];
  bool y = On(p.curveMask, kZazideY);
  // S looks up a chroma factor by luma: 1 keeps the colour, 0 leaves all three channels equal to
  // luma.
  if (On(p.curveMask, kZazideS)) {
    double s = p.curves[kZazideS].Value(luma);
    double cb = s * (-0.1146f * c[0] - 0.3854f * c[1] + 0.5f * c[2]);
    double cr = s * (0.5f * c[0] - 0.4542f * c[1] - 0.0458f * c[2]);
    // Luma and chroma take the same factor, so Y changes brightness and keeps the ratios between
    // channels: luma 0.5 with a curve value of 0.6 multiplies everything by 1.2. Luma 0 is skipped
    // because it is the divisor.
    if (y && luma != 0) {
      double k = p.curves[kZazideY].Value(luma) / luma;
      luma *= k, cb *= k, cr *= k;
    }
    c[0] = luma + 1.5748f * cr;
    c[1] = luma - 0.1873f * cb - 0.4681f * cr;
    c[2] = luma + 1.8556f * cb;
  } else if (y && luma != 0) {
    double k = p.curves[kZazideY].Value(luma) / luma;
    for (int i = 0; i < 3; ++i) c[i] *= k;
  }
  // This clamp runs even with S and Y off, and holds to the curves' output limits, not to 0 and 1.
  for (int i = 0; i < 3; ++i) c[i] = std::clamp(c[i], p.range[1], p.range[3]);
}

double Level(const PrepCubeParams& p, double v) {
  double c = (v - p.low) * p.scale;
  c = c <= 0 ? 0 : (p.gamma == 1 ? c : std::pow(c, p.gamma));
  c *= p.gain;
  return p.clampLevels && c > 1 ? 1 : c;
}

// Splits the pixel into luma and two colour differences, turns that pair by the hue angle, scales
// it by saturation and rebuilds R, G and B. Luma stays out of the turn, so a grey, whose
// differences are 0, changes only by the final clamp.
void HueSat(const PrepCubeParams& p, double* c) {
  double l = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
  double cb = (c[2] - l) * 0.564, cr = (c[0] - l) * 0.713;
  double cb2 = p.saturation * (p.cosHue * cb - p.sinHue * cr);
  double cr2 = p.saturation * (p.sinHue * cb + p.cosHue * cr);
  double m = cb2 * cb2 + cr2 * cr2;
  if (m > 0.5) {
    m = std::sqrt(m);
    cb2 /= m, cr2 /= m;
  }
  cb2 = std::clamp(cb2, -0.5, 0.5);
  cr2 = std::clamp(cr2, -0.5, 0.5);
  c[0] = std::clamp(l + 1.403 * cr2, 0.0, 1.0);
  c[1] = std::clamp(l - 0.344 * cb2 - 0.714 * cr2, 0.0, 1.0);
  c[2] = std::clamp(l + 1.773 * cb2, 0.0, 1.0);
}

// A file written beside the target and renamed over it only when every
// write and the close succeeded, so a full disk never leaves a truncated
// table (which loads as black cells) in the target's place.
class CubeFile {
 public:
  explicit CubeFile(const char* path) {
    file = OpenReplacing(path);
    ok = file != nullptr;
  }
  // Reached with the file still open only when Finish was not called; passing false keeps an early
  // return from replacing the target.
  ~CubeFile() {
    if (file) CloseReplacing(file, false);
  }
  // A failure sticks: once ok is false nothing more is written and Finish reports it, so callers
  // need not test each line.
  void Line(const char* format, double a, double b, double c) {
    if (ok && CPrint(file, format, a, b, c) < 0) ok = false;
  }
  void Header(const char* format, int n) {
    if (ok && std::fprintf(file, format, n) < 0) ok = false;
  }
  void Range(const char* format, double a, double b) {
    if (ok && CPrint(file, format, a, b) < 0) ok = false;
  }
  bool Finish() {
    // The member is cleared first so that the destructor does not close the file a second time.
    FILE* f = file;
    file = nullptr;
    if (!f) return false;
    ok = CloseReplacing(f, ok);
    return ok;
  }
  bool Opened() const { return file != nullptr; }

 private:
  FILE* file = nullptr;
  bool ok = false;
};

// n³ lines, red fastest, of `map` at the grid values index · top / (n − 1).
template <class F>
void WriteGrid(CubeFile* f, int n, double top, F map) {
  // Both callers turn away n below 2, so n - 1 is never zero. With n = 3 and top 1 the values are
  // 0, 0.5 and 1, and the second line is for (0.5, 0, 0).
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        double c[3] = {r * top / (n - 1), g * top / (n - 1), b * top / (n - 1)};
        map(c);
        f->Line("%.5f %.5f %.5f\n", c[0], c[1], c[2]);
      }
}

void ParamsAt(QilI* scene, int shot, int frame, PrepCubeParams* p) {
  FetchSpec spec;
  FetchSpec::Build(&spec, scene, shot, frame, FULL_STAGE);
  p->Setup(spec);
}

}  // namespace

// Derives once what Map needs for every sample. It expects low < mid < high, because scale divides
// by high - low and gamma takes the logarithm of mid's place between them.
void PrepCubeParams::Setup(const FetchSpec& spec) {
  low = spec.levels[0], mid = spec.levels[1], high = spec.levels[2];
  saturation = spec.color;
  hue = spec.hue * kDegree;
  exposure = spec.exposure;
  curveMask = spec.curveMask;
  for (int i = 0; i < 4; ++i) range[i] = spec.curveParams[i];
  if (!curveMask) range[0] = range[1] = 0, range[2] = range[3] = 1;
  for (int k = 0; k < kZazideChannels; ++k) {
    if (On(curveMask, k))
      curves[k].Build(spec.curveX[k].Items(), spec.curveY[k].Items(), spec.curveX[k].Count());
    else
      curves[k].Build(nullptr, nullptr, 0);
  }
  // Exposure counts in half stops: 2 doubles the value, 1 multiplies it by about 1.414.
  gain = static_cast<float>(std::pow(2.0, exposure / 2));
  scale = 1 / (high - low);
  double u = (mid - low) / (high - low);
  // Solves u^gamma = 0.5, so that mid lands on one half: low 0, mid 0.25 and high 1 give u = 0.25
  // and gamma 0.5.
  gamma = -std::log(2.0) / std::log(u);
  cosHue = std::cos(hue), sinHue = std::sin(hue);
  clampLevels = low != 0 || mid != 0.5 || high != 1;
  hueSat = saturation != 1 || hue != 0;
}

// The order matters, as each stage works on the last one's result. HueSat also clamps to 0 to 1;
// when it is skipped, larger values go on: exposure 2 with default levels sends 0.8 to 1.6.
void PrepCubeParams::Map(const double in[3], double out[3]) const {
  for (int i = 0; i < 3; ++i) out[i] = Level(*this, in[i]);
  if (hueSat) HueSat(*this, out);
  if (curveMask) CurvesStep(*this, true, out);
}

// S mixes chroma as much as saturation does, so it needs the grid too.
bool PrepCubeParams::NeedsGrid() const {
  return hueSat || On(curveMask, kZazideY) || On(curveMask, kZazideS);
}

bool WritePrepCubeFile(const PrepCubeParams& p, int n, const char* path) {
  if (n < 2) return false;
  CubeFile f(path);
  if (!f.Opened()) return false;
  if (p.NeedsGrid()) {
    f.Header("LUT_3D_SIZE %d\n", n);
    WriteGrid(&f, n, 1.0, [&p](double* c) {
      double in[3] = {c[0], c[1], c[2]};
      p.Map(in, c);
    });
  } else {
    // Eight entries for each grid side, so n = 64 gives 512. Grey inputs are enough, because here
    // no channel's result depends on another channel.
    int m = 8 * n;
    f.Header("LUT_1D_SIZE %d\n", m);
    for (int e = 0; e < m; ++e) {
      double v = static_cast<double>(e) / (m - 1), in[3] = {v, v, v}, out[3];
      p.Map(in, out);
      f.Line("%.5f %.5f %.5f\n", out[0], out[1], out[2]);
    }
  }
  return f.Finish();
}

bool WriteCurveCubeFile(const PrepCubeParams& p, int n, const char* path) {
  if (n < 2) return false;
  CubeFile f(path);
  if (!f.Opened()) return false;
  const double minIn = p.range[0], maxIn = p.range[2];
  // Bits 1 to 3 are the R, G and B curves, which a 1-D table can hold.
  if (p.curveMask & 0xE) {
    int m = 16 * n;
    f.Header("LUT_1D_SIZE %d\n", m);
    f.Range("LUT_1D_INPUT_RANGE %lf %lg\n", minIn, maxIn);
    for (int e = 0; e < m; ++e) {
      // The declared range starts at the minimum input, and so do the samples.
      double v = minIn + e * (maxIn - minIn) / (m - 1), c[3];
      for (int k = kZazideR; k <= kZazideB; ++k) c[k - 1] = On(p.curveMask, k) ? p.curves[k].Value(v) : v;
      f.Line("%.5lf %.5lf %.5lf\n", c[0], c[1], c[2]);
    }
  }
  // Bits 0 and 4 are the curves that mix channels. CurvesStep gets false for colour because the
  // 1-D table written before this one already applies R, G and B.
  if (p.curveMask & 0x11) {
    // The grid's input is the 1-D table's output, so it reaches to the highest channel end: the
    // last y of an active curve, or maxIn for a channel passed through. Ends of 0.7, 0.9 and 0.8
    // give 0.9.
    double top = -HUGE_VAL;
    for (int k = kZazideR; k <= kZazideB; ++k)
      top = std::max(top, On(p.curveMask, k) && p.curves[k].Count() ? p.curves[k].y.back() : maxIn);
    f.Header("LUT_3D_SIZE %d\n", n);
    f.Range("LUT_3D_INPUT_RANGE %lg %lg\n", 0.0, top);
    WriteGrid(&f, n, top, [&p](double* c) { CurvesStep(p, false, c); });
  }
  return f.Finish();
}

bool WritePrepCube(QilI* scene, int shot, int frame, int n, const char* path) {
  PrepCubeParams p;
  ParamsAt(scene, shot, frame, &p);
  return WritePrepCubeFile(p, n, path);
}

bool WriteZazideCurveCube(QilI* scene, int shot, int frame, int n, const char* path) {
  PrepCubeParams p;
  ParamsAt(scene, shot, frame, &p);
  return WriteCurveCubeFile(p, n, path);
}

int ColorMapSides() {
  constexpr int kLeast = 8, kMost = 256, kFactory = 64;
  // Without a preferences object the size is 64; a stored 4 becomes 8 and 1000 becomes 256.
  const int sides = TheWFPrefs ? TheWFPrefs->GetInt(kPrefColorMapSides) : kFactory;
  return std::clamp(sides, kLeast, kMost);
}
