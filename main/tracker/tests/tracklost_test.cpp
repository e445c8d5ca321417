// Lost frames over a real scene: a grid of Pattern Match trackers keyed at
// frame 0 of a moving natural-ish texture, tracked forward through an
// occluding patch, a gain ramp (sharp, or with noise and blur), noise and
// blur alone, and flat frames; and over a longer shot that rolls and zooms,
// clean, through a gain ramp or past the occluder. A frame
// where the feature cannot be seen must be flagged lost (no valid bit); a
// frame where it can must keep its valid flag; a valid position is never
// far from the feature.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "scene/master.h"
#include "scene/qili.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "tracker/finestage.h"
#include "tracker/tests/searchsetup.h"
#include "tracker/tests/synthshot.h"
#include "tracker/trackframe.h"

namespace {

using synth8::NormToPixel;
using synth8::PixelToNorm;

constexpr int kW = 320, kH = 240, kFrames = 16;
constexpr double kStep[2] = {0.83, -0.47};

uint32_t Hash(uint32_t v) {
  v ^= v >> 15;
  v *= 0x2c1b3c6du;
  v ^= v >> 12;
  v *= 0x297a2d39u;
  v ^= v >> 15;
  return v;
}

// Value noise in octaves (amplitude falling with frequency), scaled to grey
// levels around 120: a picture with structure at every scale, as footage
// has, on a lattice sampled bilinearly at any sub-pixel place. `blur`
// passes of a 3 x 3 binomial filter soften it; `sharp` gives the finest
// octaves as much amplitude as the coarse ones, as a detailed photograph has.
struct Texture {
  int w = 0, h = 0;
  std::vector<float> v;
  Texture(uint32_t seed, int width, int height, int blur = 0, bool sharp = false)
      : w(width), h(height), v(size_t(w) * h) {
    for (int octave = 0; octave < 5; ++octave) {
      const int cell = 32 >> octave;
      const double amp = sharp ? 0.6 : 1.0 / (1 + octave);
      const int cw = w / cell + 2;
      auto lattice = [&](int i, int j) {
        return (Hash(seed * 7919u + octave * 104729u + uint32_t(j * cw + i)) >> 8) / 16777216.0 -
               0.5;
      };
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int i = x / cell, j = y / cell;
          double fx = double(x % cell) / cell, fy = double(y % cell) / cell;
          fx = fx * fx * (3 - 2 * fx);
          fy = fy * fy * (3 - 2 * fy);
          const double a = lattice(i, j) + fx * (lattice(i + 1, j) - lattice(i, j));
          const double b = lattice(i, j + 1) + fx * (lattice(i + 1, j + 1) - lattice(i, j + 1));
          v[size_t(y) * w + x] += float(amp * (a + fy * (b - a)));
        }
    }
    for (float& p : v) p = float(120 + 140 * p);
    for (int pass = 0; pass < blur; ++pass) {
      std::vector<float> o(v);
      for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
          double s = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              s += (2 - std::abs(dx)) * (2 - std::abs(dy)) * v[size_t(y + dy) * w + x + dx];
          o[size_t(y) * w + x] = float(s / 16);
        }
      v.swap(o);
    }
  }
  double At(double x, double y) const {
    x = std::clamp(x, 0.0, w - 1.001);
    y = std::clamp(y, 0.0, h - 1.001);
    const int i = int(x), j = int(y);
    const double fx = x - i, fy = y - j;
    const float* p = &v[size_t(j) * w + i];
    return (1 - fy) * ((1 - fx) * p[0] + fx * p[1]) + fy * ((1 - fx) * p[w] + fx * p[w + 1]);
  }
};

// Where the picture is at frame f of pixel (x, y): the texture's place.
double TexX(int f, double x) { return x - f * kStep[0] + 20; }
double TexY(int f, double y) { return y - f * kStep[1] + 20; }

double Noise(int f, int x, int y, double sigma) {
  // The sum of four uniforms: near-Gaussian, sigma as given.
  double s = 0;
  for (int k = 0; k < 4; ++k)
    s += (Hash(uint32_t(f * 1000003 + y * 4099 + x * 7 + k)) >> 8) / 16777216.0 - 0.5;
  return s * sigma * std::sqrt(3.0);
}

const Texture& Scene0() {
  static Texture t(1, kW + 60, kH + 60);
  return t;
}
const Texture& Scene0Blurred() {
  static Texture t(1, kW + 60, kH + 60, 3);
  return t;
}
const Texture& Detailed() {
  static Texture t(3, kW + 60, kH + 60, 0, true);
  return t;
}
const Texture& DetailedBlurred() {
  static Texture t(3, kW + 60, kH + 60, 3, true);
  return t;
}
const Texture& Occluder() {
  static Texture t(2, 120, 120);
  return t;
}

// The trackers' grid: 6 x 4 features, keyed at frame 0.
double KeyX(int i, int j) { return 40 + 48 * i + 0.3 * j; }
double KeyY(int i, int j) { return 40 + 52 * j + 0.2 * i; }

// How much of [a, b] the pixel at x covers.
double Cover(double a, double b, double x) {
  return std::max(0.0, std::min(b, x + 0.5) - std::max(a, x - 0.5));
}

// Hard-edged markers instead of texture: on a quiet ramp, at each grid
// place a 13-pixel bright square crossed by 3-pixel dark bars, rendered by
// the share of each pixel it covers.
double Markers(int f, double x, double y) {
  const double sx = x - f * kStep[0], sy = y - f * kStep[1];
  const int i = std::clamp(int(std::lround((sx - 40) / 48)), 0, 5);
  const int j = std::clamp(int(std::lround((sy - 40) / 52)), 0, 3);
  const double dx = sx - KeyX(i, j), dy = sy - KeyY(i, j);
  auto area = [&](double hw, double hh) { return Cover(-hw, hw, dx) * Cover(-hh, hh, dy); };
  const double bars = area(1.5, 6.5) + area(6.5, 1.5) - area(1.5, 1.5);
  const double ground = 40 + 40 * x / kW;
  return ground + (220 - ground) * area(6.5, 6.5) + (30 - 220) * bars;
}

// What happens to the picture. The last three turn: the camera rolls by
// up to 3 degrees and zooms by up to 10 % either way about the frame's
// centre, swaying a few pixels, over kTurnFrames frames.
enum Event {
  kClean, kOcclude, kGainRamp, kFlat, kMarkers, kSharpGain, kSoft,
  kTurn, kTurnRamp, kTurnOcclude
};
bool Turns(Event e) { return e >= kTurn; }

constexpr int kTurnFrames = 40;
constexpr double kPi = 3.14159265358979323846;

// Frame f's pose: its roll (radians), zoom and sway, frame 0 the key's.
struct Pose {
  double roll, zoom, sway[2];
};
Pose TurnPose(int f) {
  const double a = 2 * kPi * f / kTurnFrames;
  return {3 * kPi / 180 * std::sin(a), 1 - 0.1 * std::sin(a),
          {5 * std::sin(2 * kPi * f / 20), 3 * std::sin(2 * kPi * f / 16)}};
}
constexpr double kCentre[2] = {(kW - 1) / 2.0, (kH - 1) / 2.0};

// Where the point at (x, y) of frame 0 is at frame f.
void Place(Event e, int f, double x, double y, double* fx, double* fy) {
  if (!Turns(e)) {
    *fx = x + f * kStep[0], *fy = y + f * kStep[1];
    return;
  }
  const Pose p = TurnPose(f);
  const double c = std::cos(p.roll), s = std::sin(p.roll);
  const double dx = x - kCentre[0], dy = y - kCentre[1];
  *fx = kCentre[0] + p.zoom * (c * dx - s * dy) + p.sway[0];
  *fy = kCentre[1] + p.zoom * (s * dx + c * dy) + p.sway[1];
}

// The texture's place shown at pixel (x, y) of frame f.
void Source(Event e, int f, double x, double y, double* tx, double* ty) {
  if (!Turns(e)) {
    *tx = TexX(f, x), *ty = TexY(f, y);
    return;
  }
  const Pose p = TurnPose(f);
  const double c = std::cos(p.roll), s = std::sin(p.roll);
  const double dx = (x - kCentre[0] - p.sway[0]) / p.zoom, dy = (y - kCentre[1] - p.sway[1]) / p.zoom;
  *tx = TexX(0, kCentre[0] + c * dx + s * dy);
  *ty = TexY(0, kCentre[1] - s * dx + c * dy);
}

struct Case {
  const char* name;
  Event event;
  int factor, li;
  double maxValidPx;    // no valid position further off the feature
  double minSeenValid;  // share of the frames showing the feature that stay valid
  bool backward = false;  // keyed at the last frame and tracked back to the first
};
int FramesOf(Event e) { return Turns(e) ? kTurnFrames : kFrames; }

// Frames 5 to 9 hold the event (occluder, flat grey); the gain ramp runs
// over the whole shot.
bool InEvent(int f) { return f >= 5 && f <= 9; }
constexpr int kPatch[4] = {100, 60, 220, 180};  // the occluder, image pixels
bool InPatch(double x, double y) {
  return x >= kPatch[0] && x < kPatch[2] && y >= kPatch[1] && y < kPatch[3];
}

// The turning shot's light: a gain from 0.6 to 1.4 over the shot, noise,
// and every tenth frame blurred.
double TurnRamp(int f, double x, double y) {
  double tx, ty;
  Source(kTurnRamp, f, x, y, &tx, &ty);
  const Texture& t = f % 10 == 0 && f > 0 ? DetailedBlurred() : Detailed();
  const double gain = 0.6 + 0.8 * f / (kTurnFrames - 1);
  return gain * t.At(tx, ty) + Noise(f, int(x), int(y), 3);
}

double Grey(Event e, int f, double x, double y) {
  if (Turns(e)) {
    if (e == kTurnRamp) return TurnRamp(f, x, y);
    if (e == kTurnOcclude && InEvent(f) && InPatch(x, y))
      return Occluder().At(x - kPatch[0], y - kPatch[1]);
    double tx, ty;
    Source(e, f, x, y, &tx, &ty);
    return Detailed().At(tx, ty);
  }
  switch (e) {
    case kClean:
      return Scene0().At(TexX(f, x), TexY(f, y));
    case kOcclude:
      if (InEvent(f) && x >= kPatch[0] && x < kPatch[2] && y >= kPatch[1] && y < kPatch[3])
        return Occluder().At(x - kPatch[0], y - kPatch[1]);
      return Scene0().At(TexX(f, x), TexY(f, y));
    case kGainRamp: {
      const Texture& t = f == 0 ? Scene0() : Scene0Blurred();
      return (1 + 0.05 * f) * t.At(TexX(f, x), TexY(f, y)) + Noise(f, int(x), int(y), 3);
    }
    case kFlat:
      if (InEvent(f)) return 128 + Noise(f, int(x), int(y), 3);
      return Scene0().At(TexX(f, x), TexY(f, y));
    case kMarkers:
      return Markers(f, x, y);
    case kSharpGain:
      return (1 + 0.05 * f) * Scene0().At(TexX(f, x), TexY(f, y));
    case kSoft: {
      const Texture& t = f == 0 ? Scene0() : Scene0Blurred();
      return t.At(TexX(f, x), TexY(f, y)) + Noise(f, int(x), int(y), 3);
    }
    default:
      break;
  }
  return 0;
}

// Is the feature at (x, y) hidden at frame f (at least half its pattern
// covered), or in full view (none of its 21-pixel pattern covered)? A
// feature on the occluder's edge is neither.
bool Hidden(Event e, int f, double x, double y) {
  if (!InEvent(f)) return false;
  if (e == kFlat) return true;
  return (e == kOcclude || e == kTurnOcclude) && InPatch(x, y);
}
bool InView(Event e, int f, double x, double y) {
  if (!InEvent(f) || e == kMarkers) return true;
  if (e != kOcclude && e != kTurnOcclude) return e != kFlat;
  return x + 11 < kPatch[0] || x - 11 >= kPatch[2] || y + 11 < kPatch[1] || y - 11 >= kPatch[3];
}

// A scene over a shot of `frames` frames tracked at hi-res `factor`, with
// lighting invariance `li`; its mondoDepth is raised (the caller lowers it).
ObjRef NewLostScene(QilI* scene, int frames, int factor, int li) {
  ObjRef cam = NewScene(scene);
  scene->mondoDepth++;
  scene->SetInt(frames, A_SHOT, 0, ShotF::FrameCount);
  scene->SetInt(0, A_SHOT, 0, ShotF::Start);
  scene->SetInt(frames - 1, A_SHOT, 0, ShotF::Stop);
  scene->SetInt(0, A_SHOT, 0, ShotF::HandHeld);
  scene->SetInt(factor, A_SHOT, 0, ShotF::HiRezFactor);
  scene->SetInt(li, A_SHOT, 0, ShotF::LiTracking);
  return cam;
}

// A Pattern Match tracker (21-pixel pattern, +-16-pixel search in a w x h
// shot) keyed at (x, y) of the key frame.
int NewLostTracker(QilI* scene, ObjRef cam, int w, int h, double x, double y, int keyFrame,
                   bool backward) {
  int t = scene->CreateTracker(cam.row);
  scene->SyncCache();
  scene->SetType(t, kKindPattern);
  if (backward) scene->SetInt(1, A_TRACKER, t, TrkF::Direction);
  scene->SetEnable(t, keyFrame, true);
  scene->SetSizeWHKey(t, 0, 20.0 / w, 20.0 / h);
  scene->SetSearchSize(t, 0, 32.0 / w, 32.0 / h);
  scene->SetKey(t, keyFrame, PixelToNorm(x, w), PixelToNorm(y, h), true);
  scene->SetPos2D(t, keyFrame, 15, PixelToNorm(x, w), PixelToNorm(y, h), true, 0);
  return t;
}

// One case's shot and scene: a 6 x 4 grid of trackers, 21-pixel pattern,
// +-16-pixel search, keyed at frame 0 on the feature.
struct LostRun {
  QilI scene{1};
  ObjRef cam;
  SynthShot shot;
  TrackImages images;
  std::vector<int> trackers;
  std::vector<double> keyX, keyY;

  explicit LostRun(const Case& c) {
    const int frames = FramesOf(c.event);
    cam = NewLostScene(&scene, frames, c.factor, c.li);
    shot.width = kW;
    shot.height = kH;
    shot.grey = [e = c.event](int f, double x, double y) {
      return std::clamp(Grey(e, f, x, y), 0.0, 255.0);
    };
    images = shot.Images();
    const int keyFrame = c.backward ? frames - 1 : 0;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 6; ++i) {
        keyX.push_back(KeyX(i, j));
        keyY.push_back(KeyY(i, j));
        double x, y;
        Place(c.event, keyFrame, keyX.back(), keyY.back(), &x, &y);
        trackers.push_back(NewLostTracker(&scene, cam, kW, kH, x, y, keyFrame, c.backward));
      }
  }
  ~LostRun() { scene.mondoDepth--; }
};

class TrackLostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpTrackerSearch(); }
};

// Before matches were judged, none of the hidden frames here was flagged:
// the occluded ones stayed valid up to 80 px off, and after the flat
// frames and along the plain gain ramp tracks stayed valid over 250 px off.
TEST_F(TrackLostTest, LostFramesAreFlaggedAndGoodFramesAreNot) {
  const Case cases[] = {
      {"clean", kClean, 1, 0, 1, 1},
      {"clean li", kClean, 1, 1, 1, 1},
      {"clean x4", kClean, 4, 0, 1, 1},
      {"occlude", kOcclude, 1, 0, 1, 1},
      // A feature partly behind the occluder's edge is found 1.7 px off; the
      // last look, which the edge crosses too, keeps it.
      {"occlude li", kOcclude, 1, 1, 2, 1},
      {"occlude x4", kOcclude, 4, 0, 1, 1},
      {"flat", kFlat, 1, 0, 1, 1},
      {"flat li", kFlat, 1, 1, 1, 1},
      // Sub-pixel steps of hard edges: no whole-pixel place matches them.
      {"markers", kMarkers, 1, 0, 1, 1},
      {"markers li", kMarkers, 1, 1, 1, 1},
      {"markers x4", kMarkers, 4, 0, 1, 1},
      // Noise and a 1.2-pixel blur take the correlation of correct matches
      // below what the border of a search asks (one frame in eleven once);
      // inside its area a match that stands out is kept.
      {"soft", kSoft, 1, 0, 1, 1},
      {"soft li", kSoft, 1, 1, 1, 1},
      // The fit forgives the gain, not all of the blur nor the highlights
      // frames 13 to 15 clip: one match drifts along them 2.2 px off (14
      // samples of 360 were lost there by the key's pattern alone, 49 once).
      {"gain li", kGainRamp, 1, 1, 2.5, 0.99},
      // Along the clipped highlights the fit drifts by up to 1.8 px, a
      // fraction of a pixel a frame, which the last look follows (12 of
      // these were lost by the key's pattern alone).
      {"sharp gain li", kSharpGain, 1, 1, 2, 1},
      // Sums of absolute differences do not forgive a gain of 1.05 a frame:
      // most of their matches are lost, and those that creep off over the
      // texture's smooth parts are lost once the fit's own best lies more
      // than 3 px away (they stayed valid up to 8.5 px off).
      {"gain", kGainRamp, 1, 0, 3, 0},
      {"gain x4", kGainRamp, 4, 0, 3, 0},
      {"sharp gain", kSharpGain, 1, 0, 2.5, 0},
      // Rolling and zooming, the key's pattern explains less and less of
      // correct matches (80 of 936 were lost by it alone); the last look
      // keeps them all.
      {"turn", kTurn, 1, 0, 1, 1},
      {"turn li", kTurn, 1, 1, 1, 1},
      {"turn x4", kTurn, 4, 0, 1, 1},
      // Most sums matches are pulled off their feature along the ramp and
      // lost; every one of the fit's is kept.
      {"turn ramp", kTurnRamp, 1, 0, 3, 0.2},
      {"turn ramp x4", kTurnRamp, 4, 0, 3, 0.2},
      {"turn ramp li", kTurnRamp, 1, 1, 1, 1},
      // A few features the occluder's edge crossed lost their last look.
      {"turn occlude", kTurnOcclude, 1, 0, 1, 0.98},
      {"turn occlude li", kTurnOcclude, 1, 1, 1, 0.98},
      // The last look is the frame after, tracking back.
      {"turn back", kTurn, 1, 0, 1, 1, true},
      {"turn back li", kTurn, 1, 1, 1, 1, true},
      {"turn occlude back", kTurnOcclude, 1, 0, 1, 0.98, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LostRun r(c);
    int seen = 0, seenValid = 0, hidden = 0, hiddenLost = 0;
    double worst = 0;
    const int frames = FramesOf(c.event);
    for (int i = 1; i < frames; ++i)
      for (size_t k = 0; k < r.trackers.size(); ++k) {
        const int f = c.backward ? frames - 1 - i : i;
        TrackFrameArgs a;
        a.images = &r.images;
        const int flags = TrackFrame(&r.scene, r.trackers[k], f, a);
        double ex, ey;
        Place(c.event, f, r.keyX[k], r.keyY[k], &ex, &ey);
        SCOPED_TRACE(testing::Message() << "frame " << f << " tracker " << k);
        if (Hidden(c.event, f, ex, ey)) {
          EXPECT_EQ(flags, 3);
          ++hidden, hiddenLost += flags == 3;
          continue;
        }
        const bool valid = (flags & 4) != 0;
        if (InView(c.event, f, ex, ey)) ++seen, seenValid += valid;
        if (!valid) continue;
        double u, v;
        r.scene.GetPos2D(r.trackers[k], f, &u, &v, nullptr, true);
        const double err = std::hypot(NormToPixel(u, kW) - ex, NormToPixel(v, kH) - ey);
        worst = std::max(worst, err);
        EXPECT_LE(err, c.maxValidPx);
      }
    std::printf("%-16s %4d of %4d frames showing the feature valid, %3d of %3d hidden lost, "
                "worst valid %.2f px\n",
                c.name, seenValid, seen, hiddenLost, hidden, worst);
    EXPECT_GE(seenValid, c.minSeenValid * seen) << seenValid << " of " << seen;
  }
}

// A dark spot moving a pixel a frame on a noisy grey ground, with a
// look-alike (an oval spot) 12 px beside it; from frame 5 the spot is
// gone. The key's pattern then fits the look-alike best, poorly, and
// neither look explains it well while it stands out of the ground about
// it: it lies off the track, and every frame after the spot went is lost.
// (Kept, it was valid 12.6 px off the spot for every frame after, each
// frame's look keeping the next.)
TEST_F(TrackLostTest, AMatchThatJumpsOffTheTrackIsLost) {
  constexpr int w = 160, h = 120, frames = 12, gone = 5;
  auto spotX = [](int f) { return 60.0 + f; };
  constexpr double spotY = 60, twin[2] = {12, 4};
  SynthShot shot;
  shot.width = w;
  shot.height = h;
  shot.grey = [&](int f, double x, double y) {
    const double dx = x - spotX(f), dy = y - spotY;
    const double tx = dx - twin[0], ty = dy - twin[1];
    const double spot = f < gone ? -70 * std::exp(-(dx * dx + dy * dy) / (2 * 2.5 * 2.5)) : 0;
    const double oval = -60 * std::exp(-(tx * tx / (2 * 3.4 * 3.4) + ty * ty / (2 * 2.2 * 2.2)));
    return std::clamp(110 + spot + oval + Noise(f, int(x), int(y), 3), 0.0, 255.0);
  };
  for (const int li : {0, 1}) {
    SCOPED_TRACE(li ? "lighting-invariant" : "sums");
    QilI scene(1);
    ObjRef cam = NewLostScene(&scene, frames, 1, li);
    TrackImages images = shot.Images();
    const int t = NewLostTracker(&scene, cam, w, h, spotX(0), spotY, 0, false);
    for (int f = 1; f < frames; ++f) {
      TrackFrameArgs a;
      a.images = &images;
      const int flags = TrackFrame(&scene, t, f, a);
      double u, v;
      scene.GetPos2D(t, f, &u, &v, nullptr, true);
      const double err = std::hypot(NormToPixel(u, w) - spotX(f), NormToPixel(v, h) - spotY);
      if (f < gone) {
        EXPECT_EQ(flags, 7) << "frame " << f;
        EXPECT_LE(err, 1) << "frame " << f;
      } else {
        EXPECT_EQ(flags, 3) << "frame " << f << ", " << err << " px off";
      }
    }
    scene.mondoDepth--;
  }
}

// The forms of the search the small fixtures below are tracked with.
struct Mode {
  const char* name;
  int factor, li;
};
constexpr Mode kModes[] = {{"sums", 1, 0}, {"sums x4", 4, 0}, {"lighting-invariant", 1, 1}};

// One tracker keyed at frame 0 on a feature of the shot at (featureX(f), y)
// and tracked over `frames` frames in form `m`: how many frames it keeps
// valid, each expected within 1 px of the feature.
int ValidOnFeature(SynthShot& shot, int frames, const Mode& m,
                   const std::function<double(int f)>& featureX, double y) {
  QilI scene(1);
  ObjRef cam = NewLostScene(&scene, frames, m.factor, m.li);
  TrackImages images = shot.Images();
  const int t = NewLostTracker(&scene, cam, shot.width, shot.height, featureX(0), y, 0, false);
  int valid = 0;
  for (int f = 1; f < frames; ++f) {
    TrackFrameArgs a;
    a.images = &images;
    const int flags = TrackFrame(&scene, t, f, a);
    if (!(flags & 4)) continue;
    ++valid;
    double u, v;
    scene.GetPos2D(t, f, &u, &v, nullptr, true);
    EXPECT_NEAR(NormToPixel(u, shot.width), featureX(f), 1) << "frame " << f;
    EXPECT_NEAR(NormToPixel(v, shot.height), y, 1) << "frame " << f;
  }
  scene.mondoDepth--;
  return valid;
}

// Where the match surface is level along a line or two places fit alike,
// the search must not hop: a straight edge (dark left of it, light right,
// nothing along it) and a row of like windows 14 px apart, both moving
// across by a sub-pixel step a frame, the windows clean and with grain.
// Along the edge every place fits, and each window fits as well as its
// neighbours (within the grain's noise); the place nearest where the track
// predicts it is the feature itself, and is kept. (Kept by the first place
// scanned, or the one the grain favoured, the match lay up to 16 px up the
// edge and on the window 14 px to the left, valid, from the first frame
// on; the lighting-invariant form, settling only equal fits so, went a
// window further left each frame under the grain, 84 px off by the third.)
TEST_F(TrackLostTest, AMatchAlongAnEdgeOrOnALookAlikeIsNeverKeptOffItsFeature) {
  constexpr int w = 200, h = 120, frames = 10;
  constexpr double step = 0.7, keyX = 100.3, keyY = 60;
  constexpr int period = 14;  // of the windows
  // How much of the dark side, or of a window, the pixel at x, y covers:
  // the windows are 8 x 10 px, their left edges every `period` px.
  auto edge = [](double x) { return Cover(-100, 0, x); };
  auto windows = [](double x, double y) {
    const double left = std::floor((x + 0.5 + 4) / period) * period - 4;
    return (Cover(left, left + 8, x) + Cover(left + period, left + period + 8, x)) *
           Cover(-5, 5, y);
  };
  struct Fixture {
    const char* name;
    bool windows;
    double grain;
  };
  const Fixture fixtures[] = {
      {"edge", false, 0}, {"windows", true, 0}, {"windows, grain", true, 2}};
  for (const Fixture& fx : fixtures)
    for (const Mode& m : kModes) {
      SCOPED_TRACE(testing::Message() << fx.name << ", " << m.name);
      SynthShot shot;
      shot.width = w;
      shot.height = h;
      shot.grey = [&](int f, double x, double y) {
        const double sx = x - keyX - f * step, sy = y - keyY;
        const double dark = fx.windows ? windows(sx, sy) : edge(sx);
        return std::clamp(190 - 130 * dark + Noise(f, int(x), int(y), fx.grain), 0.0, 255.0);
      };
      // Nearest the prediction is the feature itself here: it is kept.
      EXPECT_EQ(ValidOnFeature(
                    shot, frames, m, [&](int f) { return keyX + f * step; }, keyY),
                frames - 1);
    }
}

// A row of windows 12 px apart, each a little wider and darker than the
// one to its left, three in turn, moving across by 1.3 px a frame; at frame
// 6 the camera shakes the row 20 px left, so that the feature lies past
// the search area about the prediction while the window right of it lies
// inside. That window fits the key's pattern well, but its look belongs to
// the next window of the key: the tracker's own feature lies that hop
// back. (Kept, the match lay on the next window, 12 px off, valid, at the
// shake's frame.)
TEST_F(TrackLostTest, AMatchOnTheNextWindowAfterAShakeIsTakenBackToItsFeature) {
  constexpr int w = 240, h = 120, frames = 12, shakeFrame = 6;
  constexpr int period = 12;
  constexpr double step = 1.3, shakePx = -20, keyX = 110.4, keyY = 60;
  auto featureX = [&](int f) { return keyX + f * step + (f >= shakeFrame ? shakePx : 0); };
  auto windows = [](double x, double y) {
    const int k = static_cast<int>(std::floor((x + 4) / period));
    const int kind = ((k % 8) + 8) % 8;
    const double left = k * period - 4;
    return (0.8 + 0.02 * kind) * Cover(left, left + 5 + 0.15 * kind, x) * Cover(-5, 5, y);
  };
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.name);
    SynthShot shot;
    shot.width = w;
    shot.height = h;
    shot.grey = [&](int f, double x, double y) {
      return std::clamp(190 - 130 * windows(x - featureX(f), y - keyY), 0.0, 255.0);
    };
    // Every frame shows the feature, and the hop back finds it.
    EXPECT_EQ(ValidOnFeature(shot, frames, m, featureX, keyY), frames - 1);
  }
}

}  // namespace
