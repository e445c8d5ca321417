/*
 * Turns the hand keys of a tracker into positions for the frames of its switched-on spans.
 * InterpolateKeys picks the frames, and DeriveSpan asks FindHandSpan for the span around one,
 * gathers usable keys and anchors in frame order, fits a curve through them and writes the result
 * back. Nothing is kept between calls: words and keys are read from the scene again for each span,
 * so a later span can anchor on positions an earlier one has just written.
 */
#include "tracker/handanim.h"

#include <vector>

#include "core/spline.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

struct Word {
  int frame;
  bool on;
};

std::vector<Word> Words(QilI* s, int t) {
  std::vector<Word> out;
  int n = s->GetSafeCount(A_TRACKER, t, TrkF::HandAnimated);
  for (int i = 0; i < n; ++i) {
    uint32_t w = 0;
    s->Get(DT_ENABLE, &w, 4, A_TRACKER, t, TrkF::HandAnimated, i);
    // The top bit is masked off so it cannot disturb the frame number: 0x80000064 gives frame 100.
    out.push_back({static_cast<int>(w & 0x7FFFFFFFu), EnableState(w)});
  }
  return out;
}

struct Key {
  int frame;
  double u, v;
};

// Hand keys at enabled frames, in frame order, as stored (raw).
std::vector<Key> UsableKeys(QilI* s, int t) {
  std::vector<Key> keys;
  int n = s->KeyCount(t);
  for (int i = 0; i < n; ++i) {
    Key k;
    s->GetKey(t, i, &k.u, &k.v, true, &k.frame);
    // A key on a disabled frame is dropped here, so it neither shapes the curve, nor serves as an
    // anchor, nor ends an open span.
    if (s->IsEnabled(t, k.frame)) keys.push_back(k);
  }
  return keys;
}

// The result points into keys, so the vector must outlive it unchanged.
const Key* KeyAt(const std::vector<Key>& keys, int f) {
  for (const Key& k : keys)
    if (k.frame == f) return &k;
  return nullptr;
}

// The first frame walking from `from` by `step` to `end` (inclusive) with a
// usable key (as stored) or a valid position (offset included).
bool Anchor(QilI* s, int t, const std::vector<Key>& keys, int from, int step, int end, Key* out) {
  // The sign of step picks the comparison; when from already lies past end the loop does not run
  // and the answer is false.
  for (int g = from; step < 0 ? g >= end : g <= end; g += step) {
    if (const Key* k = KeyAt(keys, g)) {
      *out = *k;
      return true;
    }
    double u, v;
    if (s->GetPos2D(t, g, &u, &v) & kTrkValid) {
      *out = {g, u, v};
      return true;
    }
  }
  return false;
}

void ShotRange(QilI* s, int t, int* first, int* last) {
  int obj = s->GetInt(A_TRACKER, t, TrkF::Owner);
  int shot = s->GetInt(A_OBJ, obj, ObjF::Shot);
  *first = s->GetInt(A_SHOT, shot, ShotF::Start);
  *last = s->GetInt(A_SHOT, shot, ShotF::Stop);
}

// With onlyFrame the curve is still fitted over the whole span, but just frame f is written.
void DeriveSpan(QilI* s, int t, int f, bool onlyFrame) {
  HandSpan span;
  if (!FindHandSpan(s, t, f, &span)) {
    if (onlyFrame) return;
    int first, last;
    ShotRange(s, t, &first, &last);
    // A change at f re-derives the spans that use f as an anchor.
    if (f > first && s->IsHandAnimated(t, f - 1)) DeriveSpan(s, t, f - 1, false);
    // The recursion relies on IsHandAnimated agreeing with FindHandSpan, so that the nested call
    // finds a span and stops there.
    if (f < last && s->IsHandAnimated(t, f + 1)) DeriveSpan(s, t, f + 1, false);
    return;
  }
  int first, last;
  ShotRange(s, t, &first, &last);
  std::vector<Key> keys = UsableKeys(s, t);
  // Filled as start anchor, inner keys, end anchor, which keeps the frames rising for the spline.
  // An open side gets no anchor, as it already ends at a key or at the asked frame.
  std::vector<Key> points;
  Key a;
  if (!span.openStart && span.first > first && Anchor(s, t, keys, span.first - 1, -1, first, &a))
    points.push_back(a);
  for (const Key& k : keys)
    if (k.frame >= span.first && k.frame <= span.last) points.push_back(k);
  if (!span.openEnd && span.last < last && Anchor(s, t, keys, span.last + 1, +1, last, &a))
    points.push_back(a);

  const int n = static_cast<int>(points.size());
  std::vector<double> x(n), u(n), v(n), u2(n), v2(n);
  for (int i = 0; i < n; ++i) {
    x[i] = points[i].frame;
    u[i] = points[i].u;
    v[i] = points[i].v;
  }
  SplineSetup(x.data(), u.data(), n, u2.data());
  SplineSetup(x.data(), v.data(), n, v2.data());

  int from = onlyFrame ? f : span.first, to = onlyFrame ? f : span.last;
  for (int j = from; j <= to; ++j) {
    // A disabled frame is marked visited but not valid, so Anchor will not pick it up.
    if (!s->IsEnabled(t, j)) {
      s->SetPos2D(t, j, kTrkVisited, 0, 0, true, 0);
    } else if (const Key* k = KeyAt(keys, j)) {
      s->SetPos2D(t, j, kTrkVisited | kTrkEnabled | kTrkValid | kTrkKey, k->u, k->v, true, 0);
    } else {
      // n is 0 when neither key nor anchor was found; there is no curve to evaluate then, and 0, 0
      // is written.
      double pu = n ? SplineEval(x.data(), u.data(), u2.data(), n, j) : 0;
      double pv = n ? SplineEval(x.data(), v.data(), v2.data(), n, j) : 0;
      s->SetPos2D(t, j, kTrkVisited | kTrkEnabled | kTrkValid, pu, pv, true, 0);
    }
  }
}

}  // namespace

// An empty track returns false before *span is touched; the other false returns leave it at its
// defaults.
bool FindHandSpan(QilI* s, int t, int f, HandSpan* span) {
  std::vector<Word> w = Words(s, t);
  const int n = static_cast<int>(w.size());
  if (n == 0) return false;
  std::vector<Key> keys;
  bool loaded = false;
  // Keys are loaded on first use, since just an open side needs them.
  auto usable = [&]() -> const std::vector<Key>& {
    if (!loaded) keys = UsableKeys(s, t);
    loaded = true;
    return keys;
  };
  *span = HandSpan();
  // Forward, the last word at or before f rules. With on at 10, on at 15 and off at 20, frame 17
  // gives the span 10 to 19, as neighbouring on-words merge.
  if (!s->IsBackward(t)) {
    int i = n - 1;
    while (i >= 0 && w[i].frame > f) --i;
    if (i < 0 || !w[i].on) return false;
    int a = i;
    while (a > 0 && w[a - 1].on) --a;
    span->first = w[a].frame;
    int b = i + 1;
    while (b < n && w[b].on) ++b;
    if (b < n) {
      span->last = w[b].frame - 1;
    } else {
      // No off-word follows, so the end depends on f: on at 10 with keys at 12 and 30 gives 10 to
      // 30 for frame 20, but 10 to 35 for frame 35.
      span->openEnd = true;
      span->last = f;
      for (const Key& k : usable())
        if (k.frame > f) {
          span->last = k.frame;
          break;
        }
    }
  } else {
    // Backward, the first word at or after f rules. With off at 10 and on at 20, frame 15 gives
    // the span 11 to 20.
    int i = 0;
    while (i < n && w[i].frame < f) ++i;
    if (i >= n || !w[i].on) return false;
    int b = i;
    while (b + 1 < n && w[b + 1].on) ++b;
    span->last = w[b].frame;
    int a = i - 1;
    while (a >= 0 && w[a].on) --a;
    if (a >= 0) {
      span->first = w[a].frame + 1;
    } else {
      span->openStart = true;
      span->first = f;
      const std::vector<Key>& k = usable();
      // Keys are in frame order, so scanning from the back finds the nearest one before f.
      for (int j = static_cast<int>(k.size()) - 1; j >= 0; --j)
        if (k[j].frame < f) {
          span->first = k[j].frame;
          break;
        }
    }
  }
  return true;
}

void InterpolateKeys(QilI* s, int t, int f, int mode) {
  if (s->GetSafeCount(A_TRACKER, t, TrkF::HandAnimated) <= 0) return;
  if (mode == kInterpolateAllSpans) {
    // A span made of several on-words is derived once per word.
    for (const Word& w : Words(s, t))
      if (w.on) DeriveSpan(s, t, w.frame, false);
    return;
  }
  DeriveSpan(s, t, f, mode == kInterpolateFrame);
}
