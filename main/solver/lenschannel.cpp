// LensChannel: one advanced-lens parameter of a camera (or its anamorphic
// distance, or the driver of driven parameters) with its keys, its per-frame
// table and the routines that carry values and derivatives through it.
#include "core/matrix.h"
#include "core/spline.h"
#include "phase/interface/phase.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"

namespace {

// The channel's source in the phase: a parameter, or the anamorphic
// distance. The driver has none: what drives driven parameters is not
// decided, and the pre-solve checks refuse driven parameters until it is,
// so the driver reads as one neutral value 0.
struct ChannelSource {
  Phase* phase;
  ObjRef obj;
  int param;
  double ValueAt(int frame) const {
    if (param >= 0) return phase->GetAdvLensParamAt(param, &obj, frame);
    if (param == kParamAnamorphic) return phase->GetAnamorphicDistanceAt(&obj, frame);
    return 0;
  }
  int KeyCount() const {
    if (param >= 0) return phase->AdvLensParamKeyCount(param, &obj);
    if (param == kParamAnamorphic) return phase->AnamorphicDistanceKeyCount(&obj);
    return 0;
  }
  // Reached for indexes below KeyCount, which is 0 for the driver, so the fall-through here is the
  // anamorphic distance.
  int KeyFrame(int k) const {
    if (param >= 0) return phase->GetAdvLensParamKeyFrame(param, &obj, k);
    return phase->GetAnamorphicDistanceKeyFrame(&obj, k);
  }
};

}  // namespace

// Fills the tables that the mode needs and returns the requested mode, even where kind ends up
// different: a keyed channel with no key or one key becomes ALPMODE_ONE.
int LensChannel::Init(Phase* phase, CrankCamera* cam, int p, int requested) {
  crank = cam->crank;
  camera = cam;
  objRow = cam->objRow;
  shotRow = cam->shotRow;
  frameCount = cam->nframe;
  param = p;
  kind = requested;
  keyCount = 0;
  pfCol = -1;
  lastSet = -1;
  if (kind == ALPMODE_UNUSED) return requested;

  const ChannelSource src{phase, ObjRef{objRow}, p};
  const double v0 = src.ValueAt(0);
  const int n = src.KeyCount();
  // A column of -1 means the key has no place among the solver's unknowns; AddKeyDerivs skips such
  // keys.
  auto setKeys = [&](int count) {
    keyCount = count;
    keys = CrankAlloc<LensKey>(count);
    for (int k = 0; k < count; ++k) keys[k].col = -1;
  };
  if (kind == ALPMODE_ONE || ((kind == ALPMODE_KNOWN || kind == ALPMODE_KEYS) && n == 0)) {
    setKeys(1);
    keys[0].value = keys[0].saved = v0;
  } else if (kind == ALPMODE_PERFRAME) {
    // The table is indexed by position in the camera's solve frames, while the source is asked by
    // the frame number stored at that position.
    perFrame = CrankAlloc<LensFrameVal>(frameCount);
    for (int j = 0; j < frameCount; ++j)
      perFrame[j].value = perFrame[j].saved = src.ValueAt(cam->frames[j]);
  } else if (kind == ALPMODE_DRIVEN) {
    splineCount = n;
    splineX = CrankAlloc<double>(n);
    splineY = CrankAlloc<double>(n);
    splineY2 = CrankAlloc<double>(n);
    for (int i = 0; i < n; ++i) {
      const int f = src.KeyFrame(i);
      splineX[i] = f;
      splineY[i] = src.ValueAt(f);
    }
    if (n > 1) {
      // The key frames become spline abscissas from 0 to 1, the range the driver's value is looked
      // up in. Keys at 10, 20 and 50 become 0, 0.25 and 1. A single key has no span to divide by
      // and keeps its frame.
      const double x0 = splineX[0], span = splineX[n - 1] - x0;
      for (int i = 0; i < n; ++i) splineX[i] = (splineX[i] - x0) / span;
    }
    SplineSetup(splineX, splineY, n, splineY2);
  } else {  // known or keyed, with keys
    setKeys(n);
    for (int k = 0; k < n; ++k) {
      keys[k].frame = src.KeyFrame(k);
      keys[k].value = keys[k].saved = src.ValueAt(keys[k].frame);
    }
  }
  if (kind == ALPMODE_KEYS && keyCount == 1) kind = ALPMODE_ONE;

  if ((kind == ALPMODE_KNOWN || kind == ALPMODE_KEYS) && keyCount >= 2) {
    // Each solve frame gets its left key and its fraction towards the next. With keys at 10 and
    // 20, frame 15 gives {0, 0.5}, frame 5 gives {0, 0} and frame 25 gives {1, 0}. The last key
    // always has fraction 0, so a positive fraction means key + 1 exists. The index k just moves
    // forward, so keys and solve frames must both ascend.
    frameTab = CrankAlloc<LensFrameRef>(frameCount);
    int k = 0;
    for (int j = 0; j < frameCount; ++j) {
      const int f = cam->frames[j];
      while (k + 1 < keyCount && keys[k + 1].frame <= f) ++k;
      if (f < keys[0].frame || k == keyCount - 1) {
        frameTab[j] = {f < keys[0].frame ? 0 : k, 0.0f};
      } else {
        const double f1 = keys[k].frame, f2 = keys[k + 1].frame;
        frameTab[j] = {k, static_cast<float>((f - f1) / (f2 - f1))};
      }
    }
  }
  return requested;
}

// Releases the tables built by Init. The driver is another channel and is not released here.
void LensChannel::Free() {
  CrankFree(keys);
  CrankFree(frameTab);
  CrankFree(perFrame);
  CrankFree(splineX);
  CrankFree(splineY);
  CrankFree(splineY2);
  keyCount = splineCount = 0;
}

// Takes a position in the solve frames. A driven channel first asks its driver for the value
// there, then uses it as the spline abscissa. An unused channel has no tables and reads 0.
double LensChannel::ValueAt(int j) const {
  if (perFrame) return perFrame[j].value;
  if (driver) return SplineEval(splineX, splineY, splineY2, splineCount, driver->ValueAt(j));
  if (frameTab) {
    const LensFrameRef& r = frameTab[j];
    if (r.t > 0) return (1 - r.t) * keys[r.key].value + r.t * keys[r.key + 1].value;
    return keys[r.key].value;
  }
  return keyCount > 0 ? keys[0].value : 0;
}

// Brings into use the unknowns that solve frame j depends on. Known, driven and unused channels
// have none of their own.
void LensChannel::Activate(int j) {
  if (kind == ALPMODE_KNOWN || kind == ALPMODE_DRIVEN || kind == ALPMODE_UNUSED) return;
  if (perFrame) {
    // The new frame starts from the value of the frame activated before it, not from the one Init
    // read.
    if (lastSet >= 0) perFrame[j].value = perFrame[lastSet].value;
    perFrame[j].inUse = 1;
    lastSet = j;
    return;
  }
  if (!frameTab) {
    if (keyCount > 0) keys[0].inUse = 1;
    return;
  }
  // The fraction is stored as a float: compare it with float thresholds, so
  // a frame at exactly 0.55 of the way is not past it.
  const int k = frameTab[j].key;
  const float t = frameTab[j].t;
  if (t == 0) {
    keys[k].inUse = 1;
    return;
  }
  LensKey& a = keys[k];
  LensKey& b = keys[k + 1];
  if (a.inUse && b.inUse) return;
  // Counts activations between these two keys while they are not both in use. Fractions 0.1, 0.2,
  // 0.3 and 0.4 in turn enable the left key first; the right one joins on the fourth call,
  // although none passed 0.55.
  const int seen = a.between++;
  if (a.inUse) {
    if (t > 0.55f || seen >= 3) b.inUse = 1;
  } else if (b.inUse) {
    if (t < 0.45f || seen >= 3) a.inUse = 1;
  } else {
    (t > 0.5f ? b : a).inUse = 1;
  }
}

// The chain-rule factor from the driver's value to this channel's: 1 without a driver, the
// spline's slope inside its range, and 0 outside it.
double LensChannel::DriverScale(int j) const {
  if (!driver) return 1;
  double slope = 0;
  const int code =
      SplineEvalSlope(splineX, splineY, splineY2, splineCount, nullptr, &slope, driver->ValueAt(j));
  return code == kSplineInside ? slope : 0;
}

// Adds column q of D, the derivative by this channel's value, to the columns of the keys behind
// it. At fraction 0.25 the left key receives 0.75 of it and the right key 0.25. A driven channel
// feeds its driver's keys, scaled by the slope. The factor is returned in all cases, also when J
// is left alone.
double LensChannel::AddKeyDerivs(int j, const Matrix& D, int q, Matrix& J) const {
  const double s = DriverScale(j);
  const LensChannel* src = driver ? driver : this;
  int k = 0;
  double t = 0;
  if (src->kind == ALPMODE_KEYS && src->frameTab) {
    k = src->frameTab[j].key;
    t = src->frameTab[j].t;
  } else if (src->kind != ALPMODE_ONE || src->keyCount == 0) {
    return s;
  }
  const int c = src->keys[k].col;
  if (c >= 0)
    for (int r = 0; r < 2; ++r) J.At(r, c) += s * (1 - t) * D.At(r, q);
  if (t > 0) {
    const int c2 = src->keys[k + 1].col;
    if (c2 >= 0)
      for (int r = 0; r < 2; ++r) J.At(r, c2) += s * t * D.At(r, q);
  }
  return s;
}

// Per-frame counterpart of AddKeyDerivs. P is cleared first and then summed into; column i of D
// belongs to channel i of advChans, so the two orders must agree.
void CrankCamera::AddPerFrameLensDerivs(int j, const Matrix& D, Matrix& P) const {
  std::memset(P.data, 0, sizeof(double) * P.m * P.n);
  for (int i = 0; i < advChans.Count(); ++i) {
    const LensChannel* c = advChans[i];
    if (c->pfCol < 0) continue;
    const double s = c->DriverScale(j);
    for (int r = 0; r < 2; ++r) P.At(r, c->pfCol) += s * D.At(r, i);
  }
}
