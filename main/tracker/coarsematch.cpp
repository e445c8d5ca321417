/*
 * Fits a simple motion model between two frames and applies it to a position. Trackers valid in
 * both frames are tried first and give a shift or a rotation about their centroid. Without them,
 * each frame's blips are sorted by strength into a BlipSet with grids and neighbour lists; pairs
 * of blips whose neighbourhoods agree propose shifts, and each shift is scored by the blips that
 * find each other under it in both directions. The shift with the lowest mean squared distance
 * becomes the model.
 */
#include "tracker/coarsematch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "prep/config/configtab.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/blipaxs.h"
#include "tracker/blipgrid.h"

namespace {

constexpr int kMaxAdjacent = 32;

struct Params {
  int minMatches, tier1, tier2, kept, adjacent;
  double adjRadius, tolerance, maxMotion, centre;
  bool enabled;
};

Params ReadParams(QilI* scene, int object) {
  const uint32_t c = static_cast<uint32_t>(scene->GetInt(A_OBJ, object, ObjF::AutoTrackConfig));
  auto num = [&](const char* key) { return ConfigTable::GetNumber(c, ConfigCode(key)); };
  auto count = [&](const char* key) { return std::max(0, static_cast<int>(std::nearbyint(num(key)))); };
  Params p;
  p.minMatches = count("m1st");
  p.tier1 = count("n1st");
  p.tier2 = count("n2nd");
  p.kept = count("mmat");
  // The neighbour lists hold at most 32 entries; a larger setting is clamped.
  p.adjacent = std::min(count("mxad"), kMaxAdjacent);
  p.adjRadius = num("adjd");
  p.tolerance = num("cdis");
  p.maxMotion = num("mpan");
  p.centre = num("rctr");
  p.enabled = num("enac") != 0;
  return p;
}

// Only the first neighbourCount entries of neighbours are set. They index the blips of the same
// BlipSet, which must not be reordered once they are filled.
struct SetBlip {
  Blip b;
  int neighbours[kMaxAdjacent];
  int neighbourCount = 0;
};

// The blips of one frame for the search: the object's, of the leading run
// of one pass (big or small), strongest first, in two tiers and a grid.
struct BlipSet {
  std::vector<SetBlip> blips;
  int tier1 = 0, tier2 = 0;
  BlipGrid grid;   // over tier 2
  BlipGrid grid1;  // over tier 1 (neighbours of the later frame)
};

// Turns a wanted count into the end of a tier in the strength-sorted list. Ties can make the tier
// larger than asked: strengths 9, 7, 7, 5 with want 2 give 3. A want of 0 gives an empty tier.
int TierEnd(const std::vector<SetBlip>& blips, int want) {
  int n = std::min<int>(want, static_cast<int>(blips.size()));
  // Equal strengths stay together.
  while (n > 0 && n < static_cast<int>(blips.size()) && blips[n].b.amplitude == blips[n - 1].b.amplitude) ++n;
  return n;
}

void BuildSet(QilI* scene, int shot, int frame, int object, const Params& p, bool later, int w, int h,
              double aspect, BlipSet* set) {
  const int n = BlipCount(scene, shot, frame);
  const Blip first = ReadBlip(scene, shot, frame, 0);
  for (int i = 0; i < n; ++i) {
    const Blip b = ReadBlip(scene, shot, frame, i);
    if ((b.type & kBlipBig) != (first.type & kBlipBig)) break;
    if (b.obj != object) continue;
    SetBlip s;
    s.b = b;
    set->blips.push_back(s);
  }
  std::stable_sort(set->blips.begin(), set->blips.end(),
                   [](const SetBlip& x, const SetBlip& y) { return x.b.amplitude > y.b.amplitude; });
  set->tier1 = TierEnd(set->blips, p.tier1);
  // Tier 2 contains tier 1, and its setting counts the blips beyond it: settings of 10 and 20 give
  // ends 10 and 30 when there are enough blips and no ties.
  set->tier2 = std::max(set->tier1, TierEnd(set->blips, set->tier1 + p.tier2));
  set->grid.Init(set->tier2, w, h, nullptr, aspect);
  set->grid1.Init(set->tier1, w, h, nullptr, aspect);
  // Blips are added in list order from 0, because the item numbers the grids return are used
  // directly as indices into blips.
  for (int i = 0; i < set->tier2; ++i) {
    set->grid.Add(set->blips[i].b.type, 0, set->blips[i].b.u, set->blips[i].b.v);
    if (i < set->tier1) set->grid1.Add(set->blips[i].b.type, 0, set->blips[i].b.u, set->blips[i].b.v);
  }
  // Each neighbour of a later blip must find a counterpart in the earlier frame, so the later set
  // lists only strong tier 1 neighbours while the earlier one offers all of tier 2.
  BlipGrid& search = later ? set->grid1 : set->grid;
  for (int i = 0; i < set->tier2; ++i) {
    SetBlip& s = set->blips[i];
    int found[kMaxAdjacent + 1];
    float dist[kMaxAdjacent + 1];
    // One extra item is requested because a blip in the searched grid finds itself. A tier 2 blip
    // searching grid1 is not in it, so the loop below still has to stop at p.adjacent.
    const int k = search.FindNearest(-1, 0, s.b.u, s.b.v, found, dist, static_cast<float>(p.adjRadius),
                                     p.adjacent + 1);
    for (int j = 0; j < k && s.neighbourCount < p.adjacent; ++j)
      if (found[j] != i) s.neighbours[s.neighbourCount++] = found[j];
  }
}

// The nearest compatible item within r of (u, v); -1 when none or when the
// two nearest are closer together (in squared distance) than t.
int Unambiguous(BlipGrid& grid, uint16_t kind, float u, float v, float r, double t, float* d2) {
  int found[2];
  float dist[2];
  const int k = grid.FindNearest(kind, 0, u, v, found, dist, r, 2);
  if (k == 0) return -1;
  // Distances 3 and 4 have squares 7 apart, so a t of 10 rejects the match and a t of 5 accepts
  // the nearer item. *d2 is written only on success.
  if (k == 2 && double(dist[1]) * dist[1] - double(dist[0]) * dist[0] < t) return -1;
  *d2 = dist[0] * dist[0];
  return found[0];
}

struct Candidate {
  float du, dv;
  int support;
  double average;
};

// Offsets from the centre blip are compared, so the shift between the frames drops out. Every
// neighbour of b needs a neighbour of a of matching kind less than tol away. Extra neighbours of a
// do no harm, one of them may serve several of b's, and a b without neighbours fits anything.
bool ConstellationFits(const BlipSet& setB, const SetBlip& b, const BlipSet& setA, const SetBlip& a, double tol) {
  for (int i = 0; i < b.neighbourCount; ++i) {
    const Blip& nb = setB.blips[b.neighbours[i]].b;
    const double bu = nb.u - b.b.u, bv = nb.v - b.b.v;
    bool found = false;
    for (int j = 0; j < a.neighbourCount && !found; ++j) {
      const Blip& na = setA.blips[a.neighbours[j]].b;
      if (!BlipKindMatches(nb.type, na.type)) continue;
      const double du = bu - (na.u - a.b.u), dv = bv - (na.v - a.b.v);
      found = std::sqrt(du * du + dv * dv) < tol;
    }
    if (!found) return false;
  }
  return true;
}

int TrackerEvidence(QilI* scene, int object, int frameA, int frameB, CoarseCoef* out) {
  Scene* db = scene;
  struct Pair {
    double ua, va, ub, vb;
  };
  std::vector<Pair> pairs;
  if (db->GetSafeType(A_OBJ, object, ObjF::Trackers) == DT_LIS) {
    const int trackers = scene->TrackerCount();
    for (int i = 0, n = db->GetCount(A_OBJ, object, ObjF::Trackers); i < n; ++i) {
      int t = -1;
      db->Get(DT_INT, &t, 4, A_OBJ, object, ObjF::Trackers, i);
      if (t < 0 || t >= trackers || !db->GetInt(A_TRACKER, t, TrkF::Show)) continue;
      Pair q;
      if (!(scene->GetPos2D(t, frameA, &q.ua, &q.va) & 4) || !(scene->GetPos2D(t, frameB, &q.ub, &q.vb) & 4)) continue;
      if (!scene->IsEnabled(t, frameA) || !scene->IsEnabled(t, frameB)) continue;
      pairs.push_back(q);
    }
  }
  if (pairs.empty()) return 0;
  double mAu = 0, mAv = 0, mBu = 0, mBv = 0;
  for (const Pair& q : pairs) mAu += q.ua, mAv += q.va, mBu += q.ub, mBv += q.vb;
  const double n = static_cast<double>(pairs.size());
  mAu /= n, mAv /= n, mBu /= n, mBv /= n;
  if (pairs.size() == 1) {
    out->head = kCoarseTranslation;
    out->coef[0] = mBu - mAu;
    out->coef[6] = mBv - mAv;
    return 1;
  }
  // The rotation: the circular mean of the pairs' angle differences, so
  // that one outlying pair does not decide it alone.
  double s = 0, c = 0;
  int used = 0;
  for (const Pair& q : pairs) {
    const double au = q.ua - mAu, av = q.va - mAv, bu = q.ub - mBu, bv = q.vb - mBv;
    if ((au == 0 && av == 0) || (bu == 0 && bv == 0)) continue;
    double d = std::atan2(bv, bu) - std::atan2(av, au);
    // Wraps the difference into -pi to pi: directions 3.1 and -3.1 differ by 6.2, which becomes
    // about -0.083.
    d -= 2 * M_PI * std::nearbyint(d / (2 * M_PI));
    s += std::sin(d);
    c += std::cos(d);
    ++used;
  }
  const double theta = used ? std::atan2(s, c) : 0;
  const double ct = std::cos(theta), st = std::sin(theta);
  out->head = kCoarseLinear;
  // This is centroid B + R (p - centroid A) multiplied out, so centroid A lands on centroid B. The
  // model turns and shifts but never scales.
  out->coef[0] = mBu - ct * mAu + st * mAv;
  out->coef[1] = ct;
  out->coef[2] = -st;
  out->coef[6] = mBv - st * mAu - ct * mAv;
  out->coef[7] = st;
  out->coef[8] = ct;
  return 1;
}


}  // namespace

// A head outside the three model kinds, kCoarseNone included, returns the position unchanged.
void ApplyCoarseCoef(const CoarseCoef& m, float u, float v, float* outU, float* outV) {
  const double x = u, y = v;
  const double* a = m.coef;
  const double* b = m.coef + 6;
  double ru = x, rv = y;
  switch (m.head) {
    case kCoarseTranslation: ru = x + a[0], rv = y + b[0]; break;
    case kCoarseLinear:
      ru = a[0] + a[1] * x + a[2] * y;
      rv = b[0] + b[1] * x + b[2] * y;
      break;
    case kCoarseQuadratic:
      ru = a[0] + a[1] * x + a[2] * y + a[3] * x * x + a[4] * x * y + a[5] * y * y;
      rv = b[0] + b[1] * x + b[2] * y + b[3] * x * x + b[4] * x * y + b[5] * y * y;
      break;
    default: break;
  }
  *outU = static_cast<float>(ru);
  *outV = static_cast<float>(rv);
}

int CoarseMatch(QilI* scene, int shot, int object, int frameA, int frameB, CoarseCoef* out) {
  std::memset(out, 0, sizeof *out);
  if (TrackerEvidence(scene, object, frameA, frameB, out)) return 1;
  const Params p = ReadParams(scene, object);
  if (!p.enabled) return 1;

  Scene* db = scene;
  const int w = scene->GetShotWidth(shot), h = scene->GetShotHeight(shot);
  double aspect = db->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  if (!(aspect > 0)) aspect = 1;
  const int bigSize = ShotDetectorInt(db, shot, DetF::BigBlipSize);
  // Normalised positions span 2 across the frame, so this is the big blip size in those units: 16
  // pixels of 1920 give about 0.0167. The configured tolerance is a multiple of it.
  const double scale = w > 0 ? 2.0 * bigSize / w : 0;
  const float r4 = static_cast<float>(ShotDetectorDouble(db, shot, DetF::BigBlipScale));
  const double t6 = ShotDetectorDouble(db, shot, DetF::BigBlipFine);

  BlipSet setB, setA;
  BuildSet(scene, shot, frameB, object, p, true, w, h, aspect, &setB);
  BuildSet(scene, shot, frameA, object, p, false, w, h, aspect, &setA);
  std::vector<Candidate> list;
  for (int bi = 0; bi < setB.tier1; ++bi) {
    const SetBlip& b = setB.blips[bi];
    if (std::fabs(b.b.u) > p.centre || std::fabs(b.b.v) > p.centre) continue;
    for (int ai = 0; ai < setA.tier2; ++ai) {
      const SetBlip& a = setA.blips[ai];
      const float du = b.b.u - a.b.u, dv = b.b.v - a.b.v;
      if (std::fabs(du) > p.maxMotion || std::fabs(dv) > p.maxMotion) continue;
      if (!ConstellationFits(setB, b, setA, a, p.tolerance * scale)) continue;
      int support = 0;
      double sum = 0;
      for (int xi = 0; xi < setB.tier1; ++xi) {
        const Blip& x = setB.blips[xi].b;
        float d1 = 0, d2 = 0;
        // The later blip is moved back by the shift to find its partner, and the partner is moved
        // forward again. Only a pair that picks each other counts, so one earlier blip cannot
        // support several later ones.
        const int y = Unambiguous(setA.grid, x.type, x.u - du, x.v - dv, r4, t6, &d1);
        if (y < 0) continue;
        const Blip& yb = setA.blips[y].b;
        if (Unambiguous(setB.grid, yb.type, yb.u + du, yb.v + dv, r4, t6, &d2) != xi) continue;
        ++support;
        sum += double(d1) + d2;
      }
      if (support == 0 || support < p.minMatches) continue;
      const Candidate cand{du, dv, support, sum / support};
      // The list stays sorted by rising average, with ties behind earlier entries: 3 goes between
      // 2 and 5. With p.kept at 0 nothing enters and no model results.
      auto at = std::upper_bound(list.begin(), list.end(), cand.average,
                                 [](double avg, const Candidate& e) { return avg < e.average; });
      if (static_cast<int>(at - list.begin()) >= p.kept) continue;
      list.insert(at, cand);
      if (static_cast<int>(list.size()) > p.kept) list.resize(p.kept);
    }
  }
  if (!list.empty()) {
    out->head = kCoarseTranslation;
    out->coef[0] = list[0].du;
    out->coef[6] = list[0].dv;
  }
  return 0;
}
