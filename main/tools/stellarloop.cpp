// The loop of a 360-degree shot: the frame whose blips look most like the
// first frame's, and the links between the trackers seen there and those of
// the first frame.
#include <algorithm>
#include <cmath>

#include "core/base/assert.h"
#include "core/base/globals.h"
#include "core/matrix.h"
#include "core/parallel.h"
#include "scene/blipread.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tools/stellar.h"
#include "tracker/blipaxs.h"

namespace {

// The blips of one frame, read on the calling thread so the loop search's
// threads touch only memory.
struct FrameBlips {
  // Points into the scene's own storage and is not owned, so the blips must stay in place while a
  // search uses it.
  const Blip* blips = nullptr;
  int count = 0;
};

// Takes the address of element 0 and indexes on from there, so a frame's blips must lie
// contiguously. A null pointer forces the count to 0, which keeps Spread from reading through it.
FrameBlips ReadFrameBlips(QilI* s, int shot, int frame) {
  FrameBlips b;
  b.count = BlipCount(s, shot, frame);
  if (b.count > 0) b.blips = static_cast<const Blip*>(s->GetElemPtr(DT_BLIP, sizeof(Blip), A_BLIP, shot, frame, 0));
  if (!b.blips) b.count = 0;
  return b;
}

// Cell and fraction of a map coordinate on n cells: the last cell pair
// takes everything from n - 1 on.
void Cell(double x, int n, int* t, float* f) {
  // With n = 256, x = 3.25 gives cell 3 and fraction 0.25, and x = 255 gives cell 254 and fraction
  // 1. The cell is at most n - 2, so the caller may write to t + 1.
  if (x < 0) {
    *t = 0, *f = 0;
  } else if (x < n - 1) {
    *t = static_cast<int>(std::floor(x));
    *f = static_cast<float>(x - *t);
  } else {
    *t = n - 2, *f = 1;
  }
}

// Clears the grid first because the loop search reuses one map for many frames. A blip adds a
// total weight of 1.
void Spread(StellarBlipMap& map, const FrameBlips& b) {
  std::fill(map.grid.Data(), map.grid.Data() + map.grid.Count(), 0.0f);
  for (int i = 0; i < b.count; ++i) {
    const Blip& p = b.blips[i];
    // An empty element holds no blip; a position that is not a number has
    // no cell.
    if ((p.type & kBlipEmpty) || !std::isfinite(p.u) || !std::isfinite(p.v)) continue;
    int t = 0, l = 0;
    float fx = 0, fy = 0;
    // Positions from -1 to 1 cover the grid: u = 0 on 256 columns gives 127.5, half in column 127
    // and half in 128. Positions beyond that range pile up on the border cells.
    Cell((p.u * 0.5 + 0.5) * (map.nx - 1), map.nx, &t, &fx);
    Cell((p.v * 0.5 + 0.5) * (map.ny - 1), map.ny, &l, &fy);
    float* row = &map.grid[static_cast<size_t>(l) * map.stride];
    float* next = row + map.stride;
    row[t] += (1 - fx) * (1 - fy);
    row[t + 1] += fx * (1 - fy);
    next[t] += (1 - fx) * fy;
    next[t + 1] += fx * fy;
  }
}

// Sum of absolute differences: per column in double, then the columns.
double Score(StellarBlipMap& map, const StellarBlipMap& ref) {
  // The column sums are scratch inside map, so threads need a map each while sharing ref. Both
  // maps must have the same size; the padding beyond nx is not compared.
  double* sums = map.sums.Data();
  std::fill(sums, sums + map.nx, 0.0);
  for (int r = 0; r < map.ny; ++r) {
    const float* a = &map.grid[static_cast<size_t>(r) * map.stride];
    const float* b = &ref.grid[static_cast<size_t>(r) * ref.stride];
    for (int c = 0; c < map.nx; ++c) sums[c] += std::fabs(a[c] - b[c]);
  }
  double total = 0;
  for (int c = 0; c < map.nx; ++c) total += sums[c];
  return total;
}

// Run receives frame numbers of the shot, while frames starts at the first one searched, hence the
// subtraction of first.
class StellarLoopTask : public ParallelTask {
public:
  StellarLoopTask(const StellarBlipMap& ref, std::vector<StellarLoopRecord>& records, const std::vector<FrameBlips>& frames, int first)
      : ref(ref), records(records), frames(frames), first(first) {}
  void Run(int from, int count, int thread) override {
    StellarLoopRecord& r = records[thread];
    for (int f = from; f < from + count; ++f) {
      Spread(r.map, frames[f - first]);
      r.Offer(f, Score(r.map, ref));
    }
  }

private:
  const StellarBlipMap& ref;
  std::vector<StellarLoopRecord>& records;
  const std::vector<FrameBlips>& frames;
  int first;
};

}  // namespace

// With 70 and 60 both scoring 5, frame 60 wins in either order, within a thread and again when
// FindLoop merges the records.
void StellarLoopRecord::Offer(int f, double score) {
  if (score < bestScore || (score == bestScore && bestFrame >= 0 && f < bestFrame)) bestScore = score, bestFrame = f;
}

void StellarBlipMap::Size(int x, int y) {
  QM_ASSERT(x >= 2 && y >= 2);
  nx = x, ny = y;
  // Rows are padded to whole groups of 16 floats: 250 columns take 256, and 256 stay 256. Rows
  // must therefore be addressed by stride, not nx.
  stride = (nx + 15) / 16 * 16;
  grid.Resize(static_cast<size_t>(stride) * ny);
  sums.Resize(stride);
}

void Stellar::BuildBlipMap(StellarBlipMap& map, int frame) {
  Spread(map, scene ? ReadFrameBlips(scene, shot, shotStart + frame) : FrameBlips());
}

int Stellar::FindLoop() {
  if (!scene || nf == 0 || BlipCount(scene, shot, shotStart) == 0) return -1;
  StellarBlipMap ref;
  ref.Size(mapgx, mapgy);
  BuildBlipMap(ref, 0);
  // A shot of 101 frames is searched from frame 50 on, 51 frames in all. The early frames are left
  // out because they resemble frame 0 without any loop.
  const int first = nf / 2, count = nf - first;
  std::vector<FrameBlips> frames;
  for (int f = first; f < nf; ++f) frames.push_back(ReadFrameBlips(scene, shot, shotStart + f));
  ParallelPool* pool = ThePool && ThePool->threads > 0 ? ThePool : nullptr;
  std::vector<StellarLoopRecord> records(pool ? pool->threads : 1);
  for (StellarLoopRecord& r : records) r.map.Size(mapgx, mapgy);
  StellarLoopTask task(ref, records, frames, first);
  if (pool) ParallelPool::Run(pool, &task, first, count, 1);
  else task.Run(first, count, 0);
  StellarLoopRecord best;
  for (const StellarLoopRecord& r : records)
    if (r.bestFrame >= 0) best.Offer(r.bestFrame, r.bestScore);
  return best.bestFrame;
}

// Fits the map from positions at frame f to positions at the reference frame. With no pair or just
// two, the identity stays.
void Stellar::FitAffine(int f, const StellarFramePoints& R, double a[6]) {
  const double identity[6] = {1, 0, 0, 0, 1, 0};
  std::copy(identity, identity + 6, a);
  std::vector<double> src, dst;
  for (const StellarPoint& e : R.points) {
    const StellarTrack& k = *tracks[e.track];
    // A reference track not seen at f is represented there by its candidate partner, if that one
    // is.
    const StellarTrack* from = k.ValidAt(f) ? &k : k.candidate >= 0 && tracks[k.candidate]->ValidAt(f) ? tracks[k.candidate] : nullptr;
    if (!from) continue;
    src.push_back(from->U(f)), src.push_back(from->V(f));
    dst.push_back(e.u), dst.push_back(e.v);
  }
  const int n = static_cast<int>(src.size() / 2);
  // One pair fixes a shift: (0.1, 0.2) seen at (0.15, 0.1) gives a2 = 0.05 and a5 = -0.1.
  if (n == 1) {
    a[2] = dst[0] - src[0];
    a[5] = dst[1] - src[1];
    return;
  }
  if (n < 3) return;
  Matrix A(2 * n, 6), x(6, 1), b(2 * n, 1);
  for (int i = 0; i < n; ++i) {
    const double row0[6] = {src[2 * i], src[2 * i + 1], 1, 0, 0, 0};
    const double row1[6] = {0, 0, 0, src[2 * i], src[2 * i + 1], 1};
    for (int c = 0; c < 6; ++c) A.At(2 * i, c) = row0[c], A.At(2 * i + 1, c) = row1[c];
    b.At(2 * i, 0) = dst[2 * i];
    b.At(2 * i + 1, 0) = dst[2 * i + 1];
  }
  // A degenerate spread (collinear points) keeps the identity.
  if (Matrix::SolveSVD(A, x, b, nullptr, -1e-6) != 0) return;
  for (int c = 0; c < 6; ++c) a[c] = x.At(c, 0);
}

void Stellar::SortFramePoints(StellarFramePoints& list, int f, const double* A, double window) {
  list.points.clear();
  for (int k = 0; k < TrackCount(); ++k) {
    const StellarTrack& t = *tracks[k];
    if (!t.ValidAt(f)) continue;
    StellarPoint p;
    p.u = t.U(f), p.v = t.V(f), p.track = k;
    if (A) {
      const double u = p.u, v = p.v;
      p.u = A[0] * u + A[1] * v + A[2];
      p.v = A[3] * u + A[4] * v + A[5];
    }
    list.points.push_back(p);
  }
  // Sorting uses v after the affine map, the order the cursors in MatchFrames depend on. Equal v
  // keep track order, so results are repeatable.
  std::stable_sort(list.points.begin(), list.points.end(), [](const StellarPoint& x, const StellarPoint& y) { return x.v < y.v; });
  list.frame = f;
  list.lo = list.hi = 0;
  list.window = window;
}

void Stellar::MatchFrames(StellarFramePoints& P, int f, StellarFramePoints& R, const double* A, int* made) {
  *made = 0;
  SortFramePoints(P, f, A, vmatchrng);
  // The reference list serves two passes in Match, so its cursors go back to the start.
  R.lo = R.hi = 0;
  if (P.points.empty()) return;
  const int r = R.frame, nr = static_cast<int>(R.points.size());
  // This window was stored when the reference list was sorted and may be wider than the present
  // vmatchrng, which the dv test below applies. It must not be narrower, or good partners would be
  // passed over.
  const double d = R.window;
  for (const StellarPoint& p : P.points) {
    StellarTrack& pt = *tracks[p.track];
    if (pt.ValidAt(r)) {
      // A track seen at both frames needs no partner; the mark -2 also keeps later points from
      // choosing it.
      pt.candidate = -2;
      continue;
    }
    while (R.lo < nr && R.points[R.lo].v < p.v - d) ++R.lo;
    while (R.hi < nr && R.points[R.hi].v <= p.v + d) ++R.hi;
    int best = -1;
    double score = 1e10;
    for (int i = R.lo; i < R.hi; ++i) {
      const StellarPoint& c = R.points[i];
      if (tracks[c.track]->candidate == -2) continue;
      const double du = std::fabs(p.u - c.u), dv = std::fabs(p.v - c.v);
      if (du > umatchrng || dv > vmatchrng) continue;
      if (du + dv < score) score = du + dv, best = i;
    }
    if (best < 0) continue;
    const StellarPoint& c = R.points[best];
    StellarTrack& g = *tracks[c.track];
    if (g.candidate < 0) {
      pt.candidate = c.track;
      g.candidate = p.track;
      ++*made;
      continue;
    }
    StellarTrack& h = *tracks[g.candidate];
    if (!h.ValidAt(f)) continue;
    if (score <= std::fabs(c.u - h.U(f)) + std::fabs(c.v - h.V(f))) {
      // The holder h can be pt itself when the pair was linked before. Clearing h first lets the
      // last assignment restore the link; the other order would lose it. The number of pairs does
      // not grow here, so made is unchanged.
      h.candidate = -1;
      g.candidate = p.track;
      pt.candidate = c.track;
    }
  }
}

// Returns 0 for a frame outside the shot, which Setup reports as too few links. Otherwise it
// aligns frame f to r by an affine fit, matches within the narrow ranges and stores the result.
int Stellar::Match(int f, int r) {
  if (f < 0 || f >= nf || r < 0 || r >= nf) return 0;
  StellarFramePoints R;
  SortFramePoints(R, r, nullptr, vmatchrng);
  int n = 0;
  for (const StellarTrack* t : tracks)
    n += t->ValidAt(f) && (t->ValidAt(r) || (t->candidate >= 0 && tracks[t->candidate]->ValidAt(r)));
  double A[6];
  StellarFramePoints P;
  int made = 0;
  if (n > 0) {
    FitAffine(f, R, A);
  } else {
    // No common points yet: a first match makes provisional pairs for the
    // affine fit and is then forgotten.
    MatchFrames(P, f, R, nullptr, &made);
    FitAffine(f, R, A);
    // Resetting to link drops the provisional pairs and the -2 marks alike, so the final pass
    // starts from the known links.
    for (StellarTrack* t : tracks) t->candidate = t->link;
  }
  // The members stay narrowed, so a later Match on this object starts with the narrow ranges.
  umatchrng = umatchrngfin;
  vmatchrng = vmatchrngfin;
  MatchFrames(P, f, R, A, &made);
  for (StellarTrack* t : tracks) {
    // Has to come before candidates are copied to links: the test on the old link limits writing
    // to tracks that had none, so partners already set are not overwritten.
    if (scene && t->candidate >= 0 && t->ValidAt(f) && t->link < 0)
      scene->SetInt(tracks[t->candidate]->row, A_TRACKER, t->row, TrkF::Opposite);
  }
  for (StellarTrack* t : tracks) t->link = t->candidate;
  // The tracks the loop closure can use at this pair of frames.
  int usable = 0;
  for (const StellarTrack* t : tracks) {
    if (!t->ValidAt(f)) continue;
    // Counts by the pairing rule HopMatch uses for closures: the linked track at r, or the track
    // itself when it has no link.
    usable += t->link >= 0 ? tracks[t->link]->ValidAt(r) : t->ValidAt(r);
  }
  return usable;
}
