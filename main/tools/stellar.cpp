/*
 * Fits rotations between pairs of frames, chains them along the shot, scores the chains and writes
 * the resulting camera path and far points. The constructor copies the 2-D positions, so the
 * fitting works on those copies and not on the scene. Setup chooses the frame pairs once; RMSErr
 * refits their rotations with the current lens each time it is called. SavePath uses the rotations
 * left by the last RMSErr, and SaveTrk needs the frame transforms SavePath leaves in frameXforms
 * and oriented, so the order is Setup, RMSErr, SavePath, SaveTrk.
 */
#include "tools/stellar.h"

#include <algorithm>
#include <cmath>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "core/svd.h"
#include "lens/lensmodel.h"
#include "lens/rollingshutter.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/objaxs.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

// The cosine of 90 degrees in double precision: the fixed axis turn keeps it.
constexpr double kCos90 = 6.123233995736766e-17;
constexpr double kInvTwoPi = 0.15915494309189535;

void Identity3(double* m) {
  for (int i = 0; i < 9; ++i) m[i] = i % 4 == 0 ? 1.0 : 0.0;
}

// out = a x b (3 x 3, row-major); out may be b.
void Mul3(double* out, const double* a, const double* b) {
  // The product is built in r because the callers accumulate with M as both input and output.
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  std::copy(r, r + 9, out);
}

Transform IdentityXform() {
  Transform t;
  for (int i = 0; i < 12; ++i) t.m[i] = i < 9 && i % 4 == 0 ? 1.0 : 0.0;
  return t;
}

// A hop is listed once in Stellar::hops, so one thread writes it; the thread index picks the
// scratch area, so there must be at least as many works as threads.
class StellarHopTask : public ParallelTask {
public:
  explicit StellarHopTask(Stellar* s) : s(s) {}
  void Run(int first, int count, int thread) override {
    for (int i = first; i < first + count; ++i) {
      StellarHop& h = *s->hops[i];
      h.error = s->HopMatch(*s->works[thread], h.from, h.to, h.rotation, 0, &h.count);
    }
  }

private:
  Stellar* s;
};

class StellarJourneyTask : public ParallelTask {
public:
  explicit StellarJourneyTask(Stellar* s) : s(s) {}
  void Run(int first, int count, int thread) override {
    for (int i = first; i < first + count; ++i) s->JourneyError(*s->journeys[i], thread);
  }

private:
  Stellar* s;
};

}  // namespace

StellarJourney::~StellarJourney() {
  for (StellarHop* h : hops) delete h;
}

Stellar::Stellar(QilI* s, int obj) : QmLensSolver(s, obj) {
  fixedAxes = IdentityXform();
  // Applied to row vectors, this takes (0, 1, 0) to about (0, 0, 1) and (0, 0, 1) to about (0, -1,
  // 0). SaveTrk writes the same product out by hand, so the two must change together.
  const double fixed[9] = {1, 0, 0, 0, kCos90, 1, 0, -1, kCos90};
  std::copy(fixed, fixed + 9, fixedAxes.m);
  if (s && shot >= 0) {
    // Stop is inclusive: a shot from 10 to 19 has ten frames. A reversed range gives none.
    nf = std::max(0, s->GetInt(A_SHOT, shot, ShotF::Stop) - s->GetInt(A_SHOT, shot, ShotF::Start) + 1);
    const int n = s->GetSafeType(A_OBJ, object, ObjF::Trackers) == DT_LIS ? s->GetSafeCount(A_OBJ, object, ObjF::Trackers) : 0;
    for (int k = 0; k < n; ++k) {
      auto* t = new StellarTrack;
      t->owner = this;
      t->row = s->GetInt(A_OBJ, object, ObjF::Trackers, k);
      t->valid.assign(nf, 0);
      t->pos.assign(2 * static_cast<size_t>(nf), 0.0);
      for (int f = 0; f < nf; ++f) {
        double u = 0, v = 0;
        if (!(s->GetPos2D(t->row, shotStart + f, &u, &v) & kTrkValid)) continue;
        t->valid[f] = 1;
        t->pos[2 * f] = u;
        t->pos[2 * f + 1] = v;
      }
      t->partner = s->GetInt(A_TRACKER, t->row, TrkF::Opposite);
      tracks.push_back(t);
    }
  }
  bool paired = false;
  // Partners are tracker rows while links are indices into tracks, so the translation waits until
  // the list is complete. One side naming the other is enough: both ends get the link. A partner
  // row outside the list leaves the link at -1.
  for (StellarTrack* k : tracks) {
    if (k->partner < 0) continue;
    for (int l = 0; l < TrackCount(); ++l)
      if (tracks[l]->row == k->partner) {
        tracks[l]->link = static_cast<int>(std::find(tracks.begin(), tracks.end(), k) - tracks.begin());
        k->link = l;
        paired = true;
      }
  }
  for (StellarTrack* t : tracks) t->candidate = t->link;
  if (paired) {
    // The second-half frame where the linked tracks land closest to where
    // their partners were at the first frame.
    double best = 1e10;
    for (int f = nf / 2; f < nf; ++f) {
      double sum = 0;
      int pairs = 0;
      for (const StellarTrack* k : tracks) {
        if (!k->ValidAt(0) || k->link < 0 || !tracks[k->link]->ValidAt(f)) continue;
        const StellarTrack& l = *tracks[k->link];
        sum += std::hypot(k->U(0) - l.U(f), k->V(0) - l.V(f));
        ++pairs;
      }
      // A frame without a usable pair has sum 0 and would win without the pairs test. If no frame
      // qualifies, targetframe stays -1 and Setup searches the blips instead.
      if (pairs > 0 && sum < best) best = sum, targetframe = f;
    }
  }
  const int threads = std::max(1, ThePool ? ThePool->threads : 1);
  for (int i = 0; i < threads; ++i) {
    auto* w = new StellarWork;
    // Room for the case that two frames share every track, so HopMatch can fill the arrays without
    // growing them.
    const size_t cells = 3 * tracks.size();
    w->rays.Resize(cells);
    w->targets.Resize(cells);
    w->u.Resize(cells);
    works.push_back(w);
  }
  oriented.assign(nf, 0);
  frameXforms.assign(nf, IdentityXform());
}

Stellar::~Stellar() {
  FreeJourneys();
  for (StellarWork* w : works) delete w;
  for (StellarTrack* t : tracks) delete t;
}

void Stellar::FreeJourneys() {
  for (StellarJourney* j : journeys) delete j;
  journeys.clear();
  hops.clear();
}

void Stellar::GetTrackers(std::vector<int>* rows) {
  rows->clear();
  for (const StellarTrack* t : tracks) rows->push_back(t->row);
}

int Stellar::ValidCount(int f) const {
  int c = 0;
  for (const StellarTrack* t : tracks) c += t->ValidAt(f);
  return c;
}

void Stellar::Ray(const StellarTrack& t, int f, double ray[3]) const {
  double du = t.U(f) - uvCenter[0], dv = t.V(f) - uvCenter[1];
  if (tiltOn) {
    // The tilt is a perspective divide about the lens centre: with tilt (0.1, 0) and du = 0.5, k
    // is 0.95 and du becomes about 0.526. The centre itself does not move.
    const double k = 1.0 - du * tilt[0] - dv * tilt[1];
    du /= k, dv /= k;
  }
  lensModel->MapForward(du, dv, ray);
}

const Str& Stellar::Setup() {
  // A second Setup starts again: hop tasks must never share a hop.
  FreeJourneys();
  if (goes360) {
    if (targetframe < 0) targetframe = FindLoop();
    // The early returns leave the journey and hop lists empty, so RMSErr reports 0 afterwards.
    if (targetframe < 0) {
      message.Append("Blips are required!");
      return message;
    }
    // Match has to run before any closure is scored, since it sets the links JourneyError pairs
    // by; three is the fewest points HopMatch accepts.
    if (Match(targetframe, 0) < 3) {
      message.Append("Not enough links. ");
      return message;
    }
  } else {
    targetframe = nf - 1;
  }
  if (nf > 0) BuildJourneys();
  return message;
}

void Stellar::BuildJourneys() {
  const int t = targetframe;
  auto* main = new StellarJourney;
  for (int i = 0;;) {
    const int c = ValidCount(i);
    // With 10 tracks at frame i and rolloff 0.8 the threshold is 8. If frame 31 is the first to
    // share fewer than 8, the hop ends at 30 and the next one starts there.
    const double threshold = std::rint(c * rolloff);
    int e = i;
    if (i < t) {
      e = t;
      for (int j = i + 1; j <= t; ++j) {
        int shared = 0;
        for (const StellarTrack* k : tracks) shared += k->ValidAt(i) && k->ValidAt(j);
        if (shared < threshold) {
          // When even the next frame falls short, the hop still advances by one frame; otherwise i
          // would stand still and the loop would not end.
          e = j == i + 1 ? i + 1 : j - 1;
          break;
        }
      }
    }
    auto* h = new StellarHop;
    h->from = i, h->to = e;
    main->hops.push_back(h);
    if (e == t) break;
    i = e;
  }
  const int nh = static_cast<int>(main->hops.size());
  if (nh >= 2) {
    StellarHop& p = *main->hops[nh - 2];
    StellarHop& q = *main->hops[nh - 1];
    // The last hop ends at the target however short that makes it, so the last two are evened out:
    // 0 to 40 and 40 to 44 become 0 to 22 and 22 to 44.
    const int m = (p.from + q.to) / 2;
    if (q.to - p.from >= 3 && m < p.to) p.to = q.from = m;
  }
  journeys.push_back(main);
  // A maxalternate of 15 gives shifts from -7 to 7 without 0, at most 14 alternates. The first and
  // last frames stay put, so the alternates still span the main journey, and their inner stops
  // give SavePath more frames with a rotation.
  const int h = maxalternate / 2;
  for (int e = -h; maxalternate >= 0 && e <= h; ++e) {
    if (e == 0) continue;
    // An alternate whose shifted frames would leave the shot is not built.
    bool inside = true;
    for (int k = 0; k < nh && inside; ++k) {
      const int from = main->hops[k]->from + (k > 0 ? e : 0), to = main->hops[k]->to + (k < nh - 1 ? e : 0);
      inside = from >= 0 && from < nf && to >= 0 && to < nf;
    }
    if (!inside) continue;
    auto* alt = new StellarJourney;
    for (int k = 0; k < nh; ++k) {
      auto* hop = new StellarHop;
      hop->from = main->hops[k]->from + (k > 0 ? e : 0);
      hop->to = main->hops[k]->to + (k < nh - 1 ? e : 0);
      alt->hops.push_back(hop);
    }
    journeys.push_back(alt);
  }
  for (StellarJourney* j : journeys)
    for (StellarHop* hop : j->hops) hops.push_back(hop);
}

double Stellar::HopMatch(StellarWork& w, int a, int b, double rotation[9], int partner, double* count) {
  int n = 0;
  for (const StellarTrack* p : tracks) {
    // With partner set, a track without a link stands for itself if it is valid at both frames.
    const StellarTrack* q = partner && p->link >= 0 ? tracks[p->link] : p;
    if (!p->ValidAt(a) || !q->ValidAt(b)) continue;
    Ray(*p, a, &w.rays[3 * n]);
    Ray(*q, b, &w.targets[3 * n]);
    ++n;
  }
  if (n < 3) return 4.0;
  // One decomposition of the rays serves the three least-squares problems
  // (one per component of the target rays).
  std::copy(w.rays.Data(), w.rays.Data() + 3 * n, w.u.Data());
  // The decomposition overwrites w.u with the left vectors, so the rays are kept apart for the
  // error sum. A return of -1 counts as success here.
  if (SingularValueDecompose(w.u.Data(), w.v, n, 3, w.w, w.scratch) != -1) return 4.0;
  const double wmax = std::max({0.0, w.w[0], w.w[1], w.w[2]}), cut = 1e-6 * wmax;
  // Directions the rays hardly span get a zero inverse instead of a huge one; this also avoids
  // dividing by zero when all singular values are 0.
  double inv[3];
  for (int j = 0; j < 3; ++j) inv[j] = w.w[j] > cut ? 1.0 / w.w[j] : 0.0;
  double M[9];
  for (int c = 0; c < 3; ++c) {
    double t[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < 3; ++j) t[j] += w.u[3 * i + j] * w.targets[3 * i + c];
    for (int r = 0; r < 3; ++r) M[3 * c + r] = w.v[3 * r] * t[0] * inv[0] + w.v[3 * r + 1] * t[1] * inv[1] + w.v[3 * r + 2] * t[2] * inv[2];
  }
  // The nearest rotation: U Vᵀ of M = U D Vᵀ.
  double U[9], V[9], D[3], s3[3];
  std::copy(M, M + 9, U);
  if (SingularValueDecompose(U, V, 3, 3, D, s3) != -1) return 4.0;
  double R[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[3 * i + j] = U[3 * i] * V[3 * j] + U[3 * i + 1] * V[3 * j + 1] + U[3 * i + 2] * V[3 * j + 2];
  std::copy(R, R + 9, rotation);
  // The misfit is taken with the final rotation R, not with the unconstrained M, and sums squared
  // distances between rays, close to squared angles when small.
  double error = 0.0;
  for (int i = 0; i < n; ++i) {
    const double* x = &w.rays[3 * i];
    const double* y = &w.targets[3 * i];
    for (int r = 0; r < 3; ++r) {
      const double d = y[r] - (R[3 * r] * x[0] + R[3 * r + 1] * x[1] + R[3 * r + 2] * x[2]);
      error += d * d;
    }
  }
  *count = n;
  return error;
}

// Each hop is multiplied on the left, so M takes rays at frame 0 to the target frame. The closing
// rotation takes them on to frame 0 through the loop links, so a perfect journey yields the
// identity, and the three angles left in M are its drift, weighted by weight360 and counted as one
// more point.
void Stellar::JourneyError(StellarJourney& j, int thread) {
  double M[9];
  Identity3(M);
  for (const StellarHop* h : j.hops) Mul3(M, h->rotation, M);
  // HopMatch leaves the rotation and count alone when it fails, so both are reset first; old
  // values would otherwise enter the sums.
  Identity3(j.closing);
  j.countSum = 0.0;
  j.errorSum = HopMatch(*works[thread], targetframe, 0, j.closing, 1, &j.countSum);
  Mul3(M, j.closing, M);
  const double a0 = std::atan2(-M[5], M[8]);
  const double a1 = std::atan2(M[2], std::sqrt(M[0] * M[0] + M[1] * M[1]));
  const double a2 = std::atan2(-M[1], M[0]);
  j.errorSum += weight360 * (a0 * a0 + a1 * a1 + a2 * a2);
  j.countSum += 1.0;
}

void Stellar::RMSErr(double* pixels, double* normalised) {
  *pixels = 0.0;
  *normalised = 0.0;
  if (hops.empty() || journeys.empty() || nf == 0 || !lensModel) return;
  // A pool grown since construction would hand out thread indices without a
  // work area: such a pool is not used.
  ParallelPool* pool = ThePool && ThePool->threads > 0 && ThePool->threads <= static_cast<int>(works.size()) ? ThePool : nullptr;
  StellarHopTask hopTask(this);
  if (pool) ParallelPool::Run(pool, &hopTask, 0, static_cast<int>(hops.size()), 1);
  else hopTask.Run(0, static_cast<int>(hops.size()), 0);
  // Closures multiply the hop rotations, so this pass starts after the hop pass has finished.
  if (goes360) {
    StellarJourneyTask journeyTask(this);
    if (pool) ParallelPool::Run(pool, &journeyTask, 0, static_cast<int>(journeys.size()), 1);
    else journeyTask.Run(0, static_cast<int>(journeys.size()), 0);
  } else {
    for (StellarJourney* j : journeys) j->errorSum = j->countSum = 0.0;
  }
  // The sums are gathered on the calling thread. A root mean square of 0.001 at a width of 1920
  // gives about 0.306 pixels, or 0.00032 normalised.
  double error = 0.0, count = 0.0;
  for (StellarJourney* j : journeys) {
    for (const StellarHop* h : j->hops) j->errorSum += h->error, j->countSum += h->count;
    error += j->errorSum;
    count += j->countSum;
  }
  *pixels = std::sqrt(error / count) * imageWidth * kInvTwoPi;
  *normalised = *pixels * 2.0 / imageWidth;
}

void Stellar::RemoveRolling(double fraction) {
  for (StellarTrack* t : tracks) RemoveRollingShutter(t->valid.data(), t->pos.data(), nf, fraction);
}

void Stellar::SavePath() {
  if (!scene || nf == 0) return;
  const auto* out = reinterpret_cast<const Transform*>(outRotation);
  frameXforms[0] = IdentityXform();
  XformMul(&frameXforms[0], out, &frameXforms[0]);
  oriented[0] = 1;
  // The target frame ends every journey, so it keeps the rotation of the last one in the list.
  for (const StellarJourney* j : journeys) {
    double M[9];
    Identity3(M);
    for (const StellarHop* h : j->hops) {
      Mul3(M, h->rotation, M);
      Transform& T = frameXforms[h->to];
      std::copy(M, M + 9, T.m);
      XformMul(&T, out, &T);
      oriented[h->to] = 1;
    }
  }
  const ObjRef o{object};
  scene->ClearObjSolvedPath(o);
  HexKey seed{};
  // The key at the shot's start supplies one position for all keys written below, as the camera
  // only turns.
  scene->GetObjPathKey(o, shotStart, &seed, kPathSeed);
  for (int i = 0; i < nf; ++i) {
    // Frames where no hop ends get no key here and are left to InterpolateObjPath.
    if (!oriented[i]) continue;
    Transform& T = frameXforms[i];
    T.m[9] = seed.x, T.m[10] = seed.y, T.m[11] = seed.z;
    OldTransformKey key;
    XformMul(&key.xform, &T, &fixedAxes);
    key.state = 2;
    key.keyTypes = DefaultPathKeyTypes;
    scene->SetObjPose(o, shotStart + i, &key, kPathSolved);
  }
  scene->InterpolateObjPath(o, 0, 0);
}

// Averages a tracker's rays over the frames that have a rotation. Before SavePath has run,
// oriented is all zero, so no direction is found and nothing is written.
void Stellar::SaveTrk() {
  if (!scene || !lensModel) return;
  for (StellarTrack* t : tracks) {
    double sum[3] = {0, 0, 0};
    int frames = 0;
    for (int f = 0; f < nf; ++f) {
      if (!t->ValidAt(f) || !oriented[f]) continue;
      double d[3], v[3];
      Ray(*t, f, d);
      for (int i = 0; i < 3; ++i) v[i] = outRotation[3 * i] * d[0] + outRotation[3 * i + 1] * d[1] + outRotation[3 * i + 2] * d[2];
      const double* R = frameXforms[f].m;
      // R is applied transposed, which undoes the frame's rotation and brings the ray into the
      // first frame's axes, where rays of different frames can be added.
      for (int i = 0; i < 3; ++i) sum[i] += R[i] * v[0] + R[3 + i] * v[1] + R[6 + i] * v[2];
      ++frames;
    }
    if (frames == 0) continue;
    const double len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    for (int i = 0; i < 3; ++i) t->direction[i] = len > 0.0 ? sum[i] / len : 0.0;
    t->hasDirection = 1;
  }
  const double w = scene->GetDouble(A_OBJ, object, ObjF::WorldSize);
  for (const StellarTrack* t : tracks) {
    if (!t->hasDirection) continue;
    const double* d = t->direction;
    // The point lies half the world size from the origin, turned like fixedAxes: with w = 100,
    // direction (0, 0, -1) lands at about (0, 50, 0).
    const Vector p = {w / 2 * d[0], w / 2 * (kCos90 * d[1] - d[2]), w / 2 * (d[1] + kCos90 * d[2])};
    scene->Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t->row, TrkF::SolvedPos);
    scene->SetInt(1, A_TRACKER, t->row, TrkF::SolveState);
    scene->SetInt(1, A_TRACKER, t->row, TrkF::FarRequest);
    scene->SetInt(1, A_TRACKER, t->row, TrkF::IsFar);
  }
}
