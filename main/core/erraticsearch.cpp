// The erratic-tracker search: frames on a grid are paired, small random
// sets of trackers (kernels) each fit a fundamental matrix to a pair, and a
// kernel that fits its own trackers judges the trackers under test. A
// tracker rejected by enough kernels on any pair is bad.
//
// Determinism: only the caller's thread draws kernels, and nothing it reads
// depends on an evaluation, so the result is the same for any thread count
// and batch size; the workers only raise counters atomically.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/erratic.h"
#include "core/base/localefree.h"
#include "core/matrix.h"
#include "core/parallel.h"

// One tracker of the object.
struct ErraticTracker {
  int row;      // trackers table
  int index;    // in the object's tracker list
  // Farthest grid frame the tracker has been paired with so far. ScanBaseFrame only moves it
  // forward, and ProjectFace resets it for each view.
  int partner;  // grid index, -1 none
  // The base frame whose scan last moved partner; together the two name the pair on which the
  // tracker is to be tested.
  int base;     // grid index, -1 none
  int bad;      // pairs on which it was bad
};

// One tracker tested on one pair of grid frames.
struct ErraticTally {
  int tracker, base, partner;
  // Atomic because the kernels sharing this tally may be evaluated by several workers at once.
  std::atomic<int> count{0};  // rejecting kernels
};

// One kernel; the jobs of one MakeKernels share their tallies.
struct ErraticKernelJob {
  int base = 0, partner = 0;
  // Indices into the tracker list, not rows of the trackers table.
  std::vector<int> kernel;
  // Not owned: the tallies belong to cumulus and go back to spareTallies after the batch.
  std::vector<ErraticTally*> tests;
};

namespace {

constexpr int kValidBit = 4;
// EvalKernel divides by ksize - 8, so 9 is the smallest size that works.
constexpr int kMinKernel = 9, kMaxKernel = 64;
constexpr int kMaxKernelCount = 1000;
constexpr double kDegree = 0.017453292519943295;
constexpr double kPi = 3.14159265358979323846;

// Rounds a positive or negative double to the nearest integer, halves away
// from zero.
int RoundInt(double x) { return static_cast<int>(std::lround(x)); }

}  // namespace

// Hands a worker a stretch of joblist. The list must not change while the workers read it; RunJobs
// empties it only afterwards.
class ErraticTask : public ParallelTask {
public:
  explicit ErraticTask(ErraticDetector* d) : d(d) {}
  void Run(int first, int count, int) override {
    double scratch[81 + 9];
    for (int i = first; i < first + count; ++i) d->EvalKernel(d->joblist[i], scratch);
  }
  ErraticDetector* d;
};

// Uses C(n, j) = C(n, n - j) to multiply the fewer factors. After step i the product is itself a
// binomial, C(n - q + i, i), so each division comes out whole while doubles hold the values
// exactly. C(14, 12) takes q = 2 and gives 13, then 13 * 14 / 2 = 91.
double ErraticDetector::Binomial(int n, int j) {
  if (n < j || j < 0) return 0;
  const int q = n / 2 < j ? n - j : j;
  double c = 1;
  for (int i = 1; i <= q; ++i) c = c * (n - q + i) / i;
  return std::nearbyint(c);
}

// With the defaults of 12 trackers and 20 kernels, C(13, 12) = 13 is too few and C(14, 12) = 91 is
// enough, so minCommon is 14 and requiredCommon 15. randomCommon becomes 18: C(17, 12) = 6188
// still repeats with a chance of about 3 %, C(18, 12) = 18564 with about 1 %, below the 2 %
// allowed.
void ErraticDetector::ComputeSizes(int poolThreads) {
  const int k = ksize, K = kcount;
  minCommon = k + 1;
  while (Binomial(minCommon, k) < K) ++minCommon;
  // The one extra tracker guarantees that ScanBaseFrame can hold back at least one tracker for
  // testing and still have minCommon left to draw from.
  requiredCommon = minCommon + 1;

  // The smallest pool from which K direct draws repeat a kernel with a
  // chance below repeatChance, capped at k + 10.
  int p = k;
  while (Binomial(p, k) < K) ++p;
  while (p < k + 10) {
    const double e = Binomial(p, k);
    double z = 1;
    // The chance that all K draws differ: draw i must miss the i kernels already taken out of e.
    for (int i = 0; i < K; ++i) z *= (e - i) / e;
    if (repeatChance > 1 - z) break;
    ++p;
  }
  randomCommon = p;

  // Without a pool this is 0, so the jobs are evaluated after each base frame; 8 workers at 24
  // jobs each gather 192.
  batchSize = RoundInt(std::max(0, poolThreads) * jobsPerThread);
  vrTanHalfAngle = std::tan(vrViewAngle * 0.5 * kDegree);
  badThreshold = RoundInt(K * badkernels);
  // A threshold of 0 would make every tested tracker bad, even one that no kernel rejected.
  if (badThreshold < 2) badThreshold = 1;
}

bool ErraticDetector::ApplyOptions(const char* text, Str* error) {
  // Parse into a copy so a refused text leaves the settings alone.
  int vi[6] = {firstFrame, lastFrame, step, deadzone, ksize, kcount};
  double vd[8] = {badkernels, accur, badhpix, reservedX, repeatChance, vrViewAngle, jobsPerThread, 0};
  int details = showSelections;
  Str watch;
  watch.AppendStr(watchName);
  std::string value;
  const char* p = text ? text : "";
  while (*p) {
    // A value stays in force until the next one, so "$10;sd" sets both the step and the dead zone
    // to 10.
    if (*p == '$') {
      const char* end = std::strchr(p + 1, ';');
      if (!end) break;  // an open value is not applied
      value.assign(p + 1, end);
      p = end + 1;
      continue;
    }
    const int iv = std::atoi(value.c_str());
    const double dv = CAtof(value.c_str());
    switch (*p) {
      case '0': vi[0] = iv; break;
      case '1': vi[1] = iv; break;
      case 's': vi[2] = iv; break;
      case 'd': vi[3] = iv; break;
      case 'k': vi[4] = iv; break;
      case 'K': vi[5] = iv; break;
      case 'b': vd[0] = dv * 0.01; break;
      case 'r': vd[1] = dv; break;
      case 'h': vd[2] = dv; break;
      case 'x': vd[3] = dv; break;
      case 'o': vd[4] = dv; break;
      case 'v': vd[5] = dv; break;
      case 'S': vd[6] = dv; break;
      case 'D': details = iv; break;
      case 'M':
        watch.Empty();
        watch.Append(value.c_str());
        break;
      default: break;
    }
    ++p;
  }
  // A first frame after the last one is not refused here; ReadGrid then makes an empty grid and
  // the run finds nothing.
  if (vi[0] < shotStart || vi[1] > shotStop) {
    error->Printf("The frames examined must lie within the shot's frames %d to %d (got %d to %d).",
                  shotStart, shotStop, vi[0], vi[1]);
    return false;
  }
  if (vi[2] < 1) {
    error->Printf("The frame step must be at least 1 (got %d).", vi[2]);
    return false;
  }
  if (vi[4] < kMinKernel || vi[4] > kMaxKernel) {
    error->Printf("The kernel size must be from %d to %d trackers (got %d).", kMinKernel,
                  kMaxKernel, vi[4]);
    return false;
  }
  if (vi[5] < 1 || vi[5] > kMaxKernelCount) {
    error->Printf("The kernel count must be from 1 to %d (got %d).", kMaxKernelCount, vi[5]);
    return false;
  }
  firstFrame = vi[0];
  lastFrame = vi[1];
  step = vi[2];
  deadzone = vi[3];
  ksize = vi[4];
  kcount = vi[5];
  badkernels = vd[0];
  accur = vd[1];
  badhpix = vd[2];
  reservedX = vd[3];
  repeatChance = vd[4];
  vrViewAngle = vd[5];
  jobsPerThread = vd[6];
  showSelections = details;
  watchName.Empty();
  watchName.AppendStr(watch);
  return true;
}

// Between batches a job is either in joblist or in spareJobs, and a tally either in cumulus or in
// spareTallies, so each is deleted once. The tally pointers inside the jobs are only references.
ErraticDetector::~ErraticDetector() {
  for (ErraticTracker* t : trackers) delete t;
  for (ErraticKernelJob* j : spareJobs) delete j;
  for (ErraticKernelJob* j : joblist) delete j;
  for (ErraticTally* t : spareTallies) delete t;
  for (ErraticTally* t : cumulus) delete t;
  delete[] valid;
  delete[] coords;
  delete[] validCopy;
  delete[] dirs;
}

// Fills the grid arrays, one row of ntrk entries per examined frame. An entry that is not valid
// keeps its zeros. A normal shot gets image coordinates at once; a 360VR shot gets directions,
// from which ProjectFace later makes the coordinates of each view.
void ErraticDetector::ReadGrid(ErraticTracks* tracks) {
  Tab<int> rows;
  tracks->ObjectTrackers(object, &rows);
  ntrk = rows.Count();
  const int64_t span = static_cast<int64_t>(lastFrame) - firstFrame;
  // Frames 0 to 100 with step 5 give 100 / 5 + 1 = 21 grid frames. The 64-bit span keeps the
  // subtraction from overflowing.
  ngrid = span < 0 ? 0 : static_cast<int>(span / step + 1);
  const size_t entries = static_cast<size_t>(ngrid) * ntrk;
  valid = new unsigned char[entries]();
  coords = new double[2 * entries]();
  if (isVR) dirs = new double[3 * entries]();
  partnerCounts.SetCount(ngrid);

  std::vector<int> frames;  // valid frames of the range, ascending
  for (int t = 0; t < ntrk; ++t) {
    trackers.Add(new ErraticTracker{rows[t], t, -1, -1, 0});
    frames.clear();
    double u, v;
    // Every frame of the range is read, not just the grid's, because the dead zone counts valid
    // frames and not grid steps.
    for (int f = firstFrame; f <= lastFrame; ++f)
      if (tracks->GetPos2D(rows[t], f, &u, &v) & kValidBit) frames.push_back(f);
    const int nvalid = static_cast<int>(frames.size());
    // At least one frame must remain between the two dead zones: with a dead zone of 3, seven
    // valid frames leave just the fourth. A tracker with fewer keeps its record but is valid
    // nowhere.
    if (nvalid < 2 * deadzone + 1 || nvalid == 0) continue;
    const int f1 = frames[deadzone], f2 = frames[nvalid - 1 - deadzone];
    // The first grid frame at or after f1.
    int g = f1 <= firstFrame ? 0 : (f1 - firstFrame + step - 1) / step;
    for (; g < ngrid && firstFrame + static_cast<int64_t>(g) * step <= f2; ++g) {
      const int f = firstFrame + g * step;
      // The track may have gaps between f1 and f2, so validity is asked again; the call also loads
      // u and v for this frame.
      if (!(tracks->GetPos2D(rows[t], f, &u, &v) & kValidBit)) continue;
      const size_t at = static_cast<size_t>(g) * ntrk + t;
      valid[at] = 1;
      if (isVR) {
        // Apart from rounding, lon is u * pi and lat is v * pi / 2. The image centre (0, 0)
        // becomes the direction (0, 0, -1), and u = 0.5 points along +x.
        const double lon = (1 + u) * kPi - kPi, lat = (1 + v) * kPi / 2 - kPi / 2;
        double* d = dirs + 3 * at;
        d[0] = std::cos(lat) * std::sin(lon);
        d[1] = -std::sin(lat);
        d[2] = -std::cos(lat) * std::cos(lon);
      } else {
        coords[2 * at] = u;
        coords[2 * at + 1] = v * invAspect;
      }
    }
  }
}

// Rebuilds valid and coords for one virtual view from validCopy and dirs, which stay untouched, so
// the views can follow one another. Four views turn about the vertical axis in steps of 90 degrees
// and two tilt to the poles. No queued job may remain from the previous view, as it would read the
// new coordinates.
void ErraticDetector::ProjectFace(int face) {
  static const double kAngles[6][3] = {{0, 0, 0},          {0, kPi / 2, 0},  {0, kPi, 0},
                                       {0, 3 * kPi / 2, 0}, {kPi / 2, 0, 0}, {-kPi / 2, 0, 0}};
  const size_t entries = static_cast<size_t>(ngrid) * ntrk;
  std::memset(valid, 0, entries);
  std::memset(coords, 0, 2 * entries * sizeof(double));
  // Pairings from the previous view would otherwise make ScanBaseFrame skip trackers that have not
  // been tested in this one.
  for (ErraticTracker* t : trackers) t->partner = t->base = -1;

  const double x = kAngles[face][0], y = kAngles[face][1], z = kAngles[face][2];
  const double Rx[9] = {1, 0, 0, 0, std::cos(x), -std::sin(x), 0, std::sin(x), std::cos(x)};
  const double Ry[9] = {std::cos(y), 0, std::sin(y), 0, 1, 0, -std::sin(y), 0, std::cos(y)};
  const double Rz[9] = {std::cos(z), -std::sin(z), 0, std::sin(z), std::cos(z), 0, 0, 0, 1};
  double Ryx[9], R[9];
  auto mul = [](const double* a, const double* b, double* c) {
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col)
        c[3 * r + col] = a[3 * r] * b[col] + a[3 * r + 1] * b[3 + col] + a[3 * r + 2] * b[6 + col];
  };
  mul(Ry, Rx, Ryx);
  mul(Rz, Ryx, R);
  for (size_t at = 0; at < entries; ++at) {
    if (!validCopy[at]) continue;
    const double* d = dirs + 3 * at;
    double w[3];
    for (int r = 0; r < 3; ++r) w[r] = R[3 * r] * d[0] + R[3 * r + 1] * d[1] + R[3 * r + 2] * d[2];
    // The view looks along -z. The limit drops directions behind it or nearly sideways, where the
    // division below would blow up.
    if (!(w[2] < -0.1)) continue;
    const double p = -w[0] / w[2], q = -w[1] / w[2];
    // At 100 degrees the limit is tan 50, about 1.19, while views 90 degrees apart meet at 1.
    // Neighbouring views therefore overlap, and a direction near an edge can be tested in both.
    if (std::fabs(p) > vrTanHalfAngle || std::fabs(q) > vrTanHalfAngle) continue;
    valid[at] = 1;
    coords[2 * at] = p;
    coords[2 * at + 1] = q;
  }
}

// Lists the trackers valid on both grid frames in ascending index. It replaces the contents of
// out, so a caller reusing the same scratch list loses the previous result.
int ErraticDetector::Common(int g, int i, Tab<int>* out) const {
  out->Clear();
  const unsigned char* a = valid + static_cast<size_t>(g) * ntrk;
  const unsigned char* b = valid + static_cast<size_t>(i) * ntrk;
  for (int t = 0; t < ntrk; ++t)
    if (a[t] && b[t]) out->Add(t);
  return out->Count();
}

// Pairs base frame g with later frames for as long as they share enough trackers, and tests each
// tracker only on the farthest frame it reaches. A tracker that an earlier base already took to
// frame 4 is tested again only if this scan takes it to 5 or beyond. partnerCounts[e] ends as the
// number of trackers to test on the pair (g, e).
void ErraticDetector::ScanBaseFrame(int g) {
  for (int i = 0; i < ngrid; ++i) partnerCounts[i] = 0;
  int i = g + 1;
  for (; i < ngrid; ++i) {
    // The scan ends at the first frame that falls short, even if a later one would share enough
    // trackers again.
    if (Common(g, i, &scratchCommon) < requiredCommon) break;
    for (int c : scratchCommon) {
      ErraticTracker* T = trackers[c];
      if (T->partner >= i) continue;
      // The tracker was counted at a nearer frame earlier in this scan, so its count moves along.
      // Counts from other base frames were cleared at the start.
      if (T->base == g) --partnerCounts[T->partner];
      ++partnerCounts[i];
      T->base = g;
      T->partner = i;
    }
  }
  travelSum += i - g;
  pairCount += 1;

  for (int e = g + 1; e < i; ++e) {
    if (partnerCounts[e] == 0) continue;
    Common(g, e, &scratchCommon);
    scratchEval.Clear();
    scratchOthers.Clear();
    for (int c : scratchCommon) {
      const ErraticTracker* T = trackers[c];
      (T->base == g && T->partner == e ? scratchEval : scratchOthers).Add(c);
    }
    QM_ASSERT(scratchEval.Count() == partnerCounts[e]);
    // The pool leaves out the trackers under test, so no tracker helps to fit a kernel that judges
    // it.
    if (scratchOthers.Count() >= minCommon) {
      MakeKernels(g, e, scratchOthers, scratchEval);
      continue;
    }
    // Too few others: test the trackers in batches, each against the
    // others and the rest of the trackers under test.
    const int n = scratchEval.Count();
    // Batch size that leaves a pool of exactly minCommon. With 10 others, 8 under test and
    // minCommon 14, left is 4: two batches of 4, each judged by kernels from the 10 others and the
    // 4 trackers of the other batch. A shorter last batch has a larger pool.
    const int left = scratchOthers.Count() + n - minCommon;
    QM_ASSERT(left >= 1);
    for (int j = 0; j * left < n; ++j) {
      const int from = j * left, to = std::min((j + 1) * left, n);
      scratchPool.Clear();
      scratchBatch.Clear();
      for (int c : scratchOthers) scratchPool.Add(c);
      for (int k = 0; k < from; ++k) scratchPool.Add(scratchEval[k]);
      for (int k = to; k < n; ++k) scratchPool.Add(scratchEval[k]);
      for (int k = from; k < to; ++k) scratchBatch.Add(scratchEval[k]);
      MakeKernels(g, e, scratchPool, scratchBatch);
    }
  }
}

// Queues a job with an empty kernel for the caller to fill. It copies scratchTests, so MakeKernels
// must have listed the tallies first.
ErraticKernelJob* ErraticDetector::TakeJob(int base, int partner) {
  ErraticKernelJob* job;
  if (spareJobs.Count()) {
    job = spareJobs[spareJobs.Count() - 1];
    spareJobs.SetCount(spareJobs.Count() - 1);
  } else {
    job = new ErraticKernelJob;
  }
  job->base = base;
  job->partner = partner;
  job->kernel.clear();
  job->tests.assign(scratchTests.begin(), scratchTests.end());
  joblist.Add(job);
  return job;
}

// Queues kcount kernels for one pair, all sharing one new tally per tracker under test. A small
// pool gets distinct kernels by rank; a larger one is drawn from directly, where repeats are rare
// enough to accept. The pool must hold at least minCommon trackers, or there would be fewer than
// kcount distinct kernels.
void ErraticDetector::MakeKernels(int g, int e, const Tab<int>& pool, const Tab<int>& tests) {
  scratchTests.Clear();
  for (int t : tests) {
    ErraticTally* r;
    if (spareTallies.Count()) {
      r = spareTallies[spareTallies.Count() - 1];
      spareTallies.SetCount(spareTallies.Count() - 1);
    } else {
      r = new ErraticTally;
    }
    r->tracker = t;
    r->base = g;
    r->partner = e;
    r->count.store(0, std::memory_order_relaxed);
    cumulus.Add(r);
    scratchTests.Add(r);
  }
  const int k = ksize, K = kcount, n = pool.Count();
  if (n < randomCommon) {
    // K distinct ranks of the C(n, k) kernels, ascending.
    const int64_t B = static_cast<int64_t>(Binomial(n, k));
    scratchRanks.Clear();
    for (int i = 0; i < K; ++i) {
      const double u = ShuffledRandomDouble(&random);
      // Picks among the B - i ranks still unused; the minimum guards against the product rounding
      // up to B - i.
      int64_t x = std::min(static_cast<int64_t>(u * static_cast<double>(B - i)), B - i - 1);
      int at = 0;
      // Steps x over each used rank at or below it, which keeps the list sorted and free of
      // duplicates. With 3 and 7 taken, a draw of 6 becomes 7, then 8.
      for (; at < scratchRanks.Count(); ++at) {
        if (scratchRanks[at] > x) break;
        ++x;
      }
      scratchRanks.InsertAt(at, x);
    }
    for (int64_t R : scratchRanks) {
      ErraticKernelJob* job = TakeJob(g, e);
      job->kernel.resize(k);
      int c = n;  // c(i) lies below c(i + 1)
      // Each rank is a unique sum C(c(k), k) + ... + C(c(1), 1) with falling c, and the largest
      // fitting c is taken first. For pairs out of 4, rank 5 takes c = 3, as C(3, 2) = 3, leaving
      // 2, then c = 2: the kernel is positions 2 and 3.
      for (int i = k; i >= 1; --i) {
        --c;
        while (c > 0 && Binomial(c, i) > R) --c;
        R -= static_cast<int64_t>(Binomial(c, i));
        job->kernel[i - 1] = pool[c];
      }
    }
    return;
  }
  for (int j = 0; j < K; ++j) {
    ErraticKernelJob* job = TakeJob(g, e);
    scratchDraw.Clear();
    for (int t : pool) scratchDraw.Add(t);
    for (int i = 0; i < k; ++i) {
      const int len = scratchDraw.Count();
      const int f = std::min(static_cast<int>(ShuffledRandomDouble(&random) * len), len - 1);
      job->kernel.push_back(scratchDraw[f]);
      // Closing the gap keeps the remaining trackers in order; moving the last one into it would
      // change the later picks for the same random numbers.
      for (int m = f + 1; m < len; ++m) scratchDraw[m - 1] = scratchDraw[m];
      scratchDraw.SetCount(len - 1);
    }
  }
}

// Fits a matrix to the job's kernel and, if the fit is good enough, lets it judge the trackers
// under test. It may run on several threads at once, so it only reads the detector's arrays and
// writes nothing shared but the atomic counters.
void ErraticDetector::EvalKernel(ErraticKernelJob* job, double* scratch) {
  const double* p1s = coords + 2 * static_cast<size_t>(job->base) * ntrk;
  const double* p2s = coords + 2 * static_cast<size_t>(job->partner) * ntrk;
  Matrix M(9, 9), F(9, 1);
  for (int t : job->kernel) {
    const double x1 = p1s[2 * t], y1 = p1s[2 * t + 1], x2 = p2s[2 * t], y2 = p2s[2 * t + 1];
    // The products stand in the order 3 * a + b that residual uses for F, so a row times F is that
    // tracker's residual. The two orders must change together.
    const double row[9] = {x1 * x2, x1 * y2, x1, y1 * x2, y1 * y2, y1, x2, y2, 1};
    for (int a = 0; a < 9; ++a)
      for (int b = 0; b < 9; ++b) M.data[9 * a + b] += row[a] * row[b];
  }
  (void)scratch;
  auto residual = [&](int t) {
    const double p1[3] = {p1s[2 * t], p1s[2 * t + 1], 1}, p2[3] = {p2s[2 * t], p2s[2 * t + 1], 1};
    double rho = 0;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) rho += F.data[3 * a + b] * p1[a] * p2[b];
    return rho;
  };
  bool bad = Matrix::SolveNull(M, F) < 0;
  if (!bad) {
    double s = 0;
    for (int t : job->kernel) s += residual(t) * residual(t);
    // Eight is the number of unknowns of the matrix up to scale, so 12 trackers leave 4 to average
    // over. With s = 4e-6 and a width of 1920 the error is 0.5 * 0.001 * 1920 = 0.96 pixels, just
    // usable at the default limit of 1.
    bad = 0.5 * std::sqrt(s / (ksize - 8)) * width >= accur;
  }
  // An unusable kernel rejects nobody, yet badThreshold is still a share of all kcount kernels. If
  // 12 of 20 kernels are unusable, the other 8 cannot reach a threshold of 10.
  if (bad) {
    batchBad.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  for (ErraticTally* r : job->tests)
    if (0.5 * std::fabs(residual(r->tracker)) * width >= badhpix)
      r->count.fetch_add(1, std::memory_order_relaxed);
}

// Evaluates the queued jobs, then adds up the tallies on the calling thread, so the histogram and
// the tracker records need no atomics.
void ErraticDetector::RunJobs(ParallelPool* pool) {
  batchBad.store(0);
  if (pool && pool->threads > 0) {
    ErraticTask task(this);
    ParallelPool::Run(pool, &task, 0, joblist.Count(), 1);
  } else {
    double scratch[81 + 9];
    for (ErraticKernelJob* job : joblist) EvalKernel(job, scratch);
  }
  const int runBad = batchBad.load();
  usableKernels += joblist.Count() - runBad;
  badKernels += runBad;
  for (ErraticTally* r : cumulus) {
    // At most kcount, since that many jobs share the tally and each raises it at most once; the
    // histogram therefore has a bin for it.
    const int c = r->count.load();
    if (c != 0) ++histogram[c];
    if (c >= badThreshold) ++trackers[r->tracker]->bad;
    spareTallies.Add(r);
  }
  // Recycled jobs still hold old tally pointers until TakeJob replaces them.
  for (ErraticKernelJob* job : joblist) spareJobs.Add(job);
  joblist.Clear();
  cumulus.Clear();
}

void ErraticDetector::Report() {
  int nbad = 0;
  for (const ErraticTracker* t : trackers) nbad += t->bad != 0;
  report.Empty();
  report.AppendPrintf("%d bad trackers out of %d:  %.1lf%%\n", nbad, ntrk,
                      ntrk ? 100.0 * nbad / ntrk : 0.0);
  // Travel is summed in grid steps and reported in frames: a sum of 30 over 10 base frames at step
  // 5 gives 15.
  report.AppendPrintf("Required %d trackers in common between frames.\nAverage travel %.1lf frames.\n",
                      requiredCommon,
                      static_cast<double>(step) * travelSum / (pairCount ? pairCount : 1));
  if (showSelections)
    report.AppendPrintf("Random selections over %d trackers in common\n", randomCommon);
  const int all = usableKernels + badKernels;
  report.AppendPrintf("%d/%d bad kernels: %.1lf%% (to adjust 'Accuracy')\n", badKernels, all,
                      all ? 100.0 * badKernels / all : 0.0);
  report.AppendPrintf("Histogram for adjusting 'Bad kernels %%' (%.0f%% => %d):\n",
                      100 * badkernels, badThreshold);
  // Bins at or above the threshold get a star: these tallies made their tracker bad on a pair.
  for (int c = 0; c <= kcount; ++c)
    if (histogram[c])
      report.AppendPrintf("Bad Histogram[%d%s]: %d\n", c, c >= badThreshold ? "*" : "",
                          histogram[c]);
}

// The sizes must come first, as the scan relies on them, and the report last, when all batches
// have been counted.
int ErraticDetector::Run(ErraticTracks* tracks, ParallelPool* pool, Tab<int>* bad, Str* out) {
  ComputeSizes(pool ? pool->threads : 0);
  histogram.SetCount(kcount + 1);
  for (int& h : histogram) h = 0;
  ReadGrid(tracks);

  auto scan = [&] {
    for (int g = 0; g < ngrid; ++g) {
      ScanBaseFrame(g);
      // Checked only between base frames, so a batch may grow beyond batchSize.
      if (joblist.Count() >= batchSize) RunJobs(pool);
    }
    // Evaluates what is left, even a small batch, before the next view overwrites the coordinates
    // these jobs read.
    RunJobs(pool);
  };
  if (isVR) {
    const size_t entries = static_cast<size_t>(ngrid) * ntrk;
    validCopy = new unsigned char[entries];
    std::memcpy(validCopy, valid, entries);
    // The bad counts add up over the views, so rejection on one pair in a single view is enough to
    // make a tracker bad.
    for (int face = 0; face < 6; ++face) {
      ProjectFace(face);
      scan();
    }
  } else {
    scan();
  }

  int nbad = 0;
  for (const ErraticTracker* t : trackers)
    if (t->bad) {
      bad->Add(t->row);
      ++nbad;
    }
  Report();
  out->Empty();
  out->AppendStr(report);
  return nbad;
}
