// The probes of a GeoH node: positions from world points, projection into
// the shot, the matte exclusions, the target and image errors and the pool
// tasks of the reference patterns and image errors.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/base/alloc.h"
#include "core/base/globals.h"
#include "geoh/access/geoh_pvt.h"
#include "geoh/jeofom.h"
#include "geoh/jeonode.h"
#include "geoh/jeoproject_pvt.h"
#include "image/imgbuffer.h"
#include "scene/lens/lenseng.h"

using namespace jeoproject_pvt;

namespace jeoproject_pvt {

// Carries a node's probes from world points to error terms: node coordinates, then pixels with a
// validity mask, then one term per probe or target in the error record. Positions must be
// projected before the mattes clear mask entries and before targets or queued patterns read them,
// since projecting again rewrites the mask. Image errors go through JeoComputeFOMTask, which lays
// its queued jobs end to end in one index range and runs chunks of it on the pool. A job holds
// pointers into its node, or into arrays handed over to the task. UseAvx picks the vector form of
// the projection.
bool UseAvx = __builtin_cpu_supports("avx");

// Divides even when the depth fails the near limit, so u and v of an invalid probe mean nothing
// and readers must check the mask. For a general lens it stops at the undistorted plane position,
// without pixel scaling or bounds test; ProjectProbes finishes those.
void ProjectBlockPlain(const Params& p, const double* x, const double* y, const double* z, int n, double* u,
                       double* v, uint64_t* valid) {
  const double* m = p.m;
  for (int i = 0; i < n; ++i) {
    double a = ((x[i] * m[0] + y[i] * m[3]) + z[i] * m[6]) + m[9];
    double b = ((x[i] * m[1] + y[i] * m[4]) + z[i] * m[7]) + m[10];
    const double d = ((x[i] * m[2] + y[i] * m[5]) + z[i] * m[8]) + m[11];
    bool ok = d > p.nearLimit;
    a = a / d;
    b = b / d;
    if (p.lens == kLensQuadratic) {
      const double ax = a * p.aspect;
      // The radius is measured with x widened by the aspect. With k -0.1, aspect 1.5 and the point
      // (1, 0.5), the squared radius is 2.5, f is 0.75 and the point moves to (0.75, 0.375).
      const double f = 1.0 + p.k * (ax * ax + b * b);
      a = f * a;
      b = f * b;
      // For negative k the mapped radius r(1 + k r²) grows until k r² reaches -1/3, where f is
      // 2/3. Beyond that it folds back, and far points would land inside the image again.
      if (p.k < 0) ok = ok && f >= 2.0 / 3.0;
    }
    if (p.lens != kLensGeneral) {
      a = a * p.scale[0] + p.offset[0];
      b = b * p.scale[1] + p.offset[1];
      ok = ok && a >= p.lo[0] && a <= p.hi[0] && b >= p.lo[1] && b <= p.hi[1];
    }
    u[i] = a;
    v[i] = b;
    valid[i] = ok ? ~uint64_t(0) : 0;
  }
}

}  // namespace jeoproject_pvt

namespace {

constexpr int kBlock = 64;

void FreeAligned(double*& p) {
  std::free(p);
  p = nullptr;
}

template <typename T>
T* AllocAligned(int n) {
  // aligned_alloc wants a size that is a multiple of the alignment: 10 doubles are 80 bytes and
  // become 128.
  const size_t bytes = ((size_t)n * sizeof(T) + 63) & ~size_t(63);
  for (;;) {
    if (void* p = std::aligned_alloc(64, bytes)) return static_cast<T*>(p);
    // A non-zero answer from OutOfMemory means try again; zero gives up with null.
    if (!OutOfMemory()) return nullptr;
  }
}

// The lens path of a node's engine.
int LensMode(const SolverLensEng* eng, double* k) {
  *k = 0;
  // k stays 0 on this path and for the general lens, so it matters to the quadratic path alone. A
  // centred lens whose coefficient is 0 also counts as no lens.
  if (!eng || eng->identity) return kLensNone;
  if (eng->simpleCentered) {
    *k = eng->lens.quadratic;
    return *k != 0 ? kLensQuadratic : kLensNone;
  }
  return kLensGeneral;
}

}  // namespace

ProbeArrays::~ProbeArrays() {
  FreeAligned(x);
  FreeAligned(y);
  FreeAligned(z);
  std::free(valid);
}

// Pointers taken from x, y or valid before the swap still reach the same data, now owned by the
// other object. AddJob relies on this when a job's arrays are handed over.
void ProbeArrays::Swap(ProbeArrays& o) {
  std::swap(x, o.x);
  std::swap(y, o.y);
  std::swap(z, o.z);
  std::swap(valid, o.valid);
  std::swap(count, o.count);
  std::swap(capacity, o.capacity);
}

// Growing frees the old arrays before allocating, so the contents are lost and pointers into them
// dangle. Shrinking changes the count and keeps the memory.
void ProbeArrays::Resize(int n) {
  if (n < 0) n = 0;
  if (capacity < n) {
    FreeAligned(x);
    FreeAligned(y);
    FreeAligned(z);
    std::free(valid);
    x = AllocAligned<double>(n);
    y = AllocAligned<double>(n);
    z = AllocAligned<double>(n);
    valid = AllocAligned<uint64_t>(n);
    capacity = n;
  }
  count = n;
}

void JeoNode::SetProbesFromWorld(const double* xyz, int n) {
  probes.Resize(n);
  probeCount = n;
  // The pose must be current here: the points are fixed in node coordinates from now on and follow
  // the pose in later projections.
  const Transform inv = geoh::Inverse(pose);
  const double* m = inv.m;
  for (int i = 0; i < n; ++i) {
    const double* p = xyz + 3 * i;
    probes.x[i] = p[0] * m[0] + p[1] * m[3] + p[2] * m[6] + m[9];
    probes.y[i] = p[0] * m[1] + p[1] * m[4] + p[2] * m[7] + m[10];
    probes.z[i] = p[0] * m[2] + p[1] * m[5] + p[2] * m[8] + m[11];
  }
}

void JeoNode::ProjectionParams(Params* p) const {
  // Node to world, world to camera, then projection, folded into one matrix so that a probe costs
  // a single transform.
  const Transform t = geoh::Mul(geoh::Mul(pose, worldToCamera), projection);
  for (int i = 0; i < 12; ++i) p->m[i] = t.m[i];
  p->nearLimit = nearLimit;
  p->lens = LensMode(lensEngine.get(), &p->k);
  p->aspect = imageAspect;
  for (int a = 0; a < 2; ++a) {
    p->scale[a] = pixelScale[a];
    p->offset[a] = pixelOffset[a];
    p->lo[a] = probeMargin;
  }
  // The margin keeps a border free on all sides: a width of 1920 with margin 12 accepts x from 12
  // to 1907.
  p->hi[0] = imageWidth - probeMargin - 1;
  p->hi[1] = imageHeight - probeMargin - 1;
}

void JeoNode::ProjectProbes() {
  projected.Resize(probeCount);
  Params p;
  ProjectionParams(&p);
  double* u = projected.x;
  double* v = projected.y;
  uint64_t* ok = projected.valid;
  // Whole blocks take the vector form and the tail the plain one: of 150 probes the first 128 go
  // through AVX and the last 22 do not.
  const int vectorEnd = UseAvx ? probeCount / kBlock * kBlock : 0;
  for (int i = 0; i < probeCount; i += kBlock) {
    const int n = probeCount - i < kBlock ? probeCount - i : kBlock;
    if (i < vectorEnd)
      ProjectBlockAvx(p, probes.x + i, probes.y + i, probes.z + i, n, u + i, v + i, ok + i);
    else
      ProjectBlockPlain(p, probes.x + i, probes.y + i, probes.z + i, n, u + i, v + i, ok + i);
  }
  for (int i = 0; i < probeCount; ++i) {
    if (!ok[i]) continue;
    if (p.lens == kLensGeneral) {
      // Distort can clear this flag to reject a point. The pixel scaling and bounds test follow
      // here because the block forms leave them out for a general lens, and the negated test drops
      // NaN positions as well.
      int mapped = 1;
      double out[2] = {u[i], v[i]};
      lensEngine->Distort(&mapped, u[i], v[i], lensFocal, out);
      u[i] = out[0] * p.scale[0] + p.offset[0];
      v[i] = out[1] * p.scale[1] + p.offset[1];
      if (!mapped || !(u[i] >= p.lo[0] && u[i] <= p.hi[0] && v[i] >= p.lo[1] && v[i] <= p.hi[1])) {
        ok[i] = 0;
        continue;
      }
    }
    if (u[i] < projBox[0]) projBox[0] = u[i];
    if (v[i] < projBox[1]) projBox[1] = v[i];
    if (u[i] > projBox[2]) projBox[2] = u[i];
    if (v[i] > projBox[3]) projBox[3] = v[i];
  }
}

void JeoNode::ExcludeByAlpha(ImgBuffer* frame, int polarity) {
  if ((polarity != 1 && polarity != 2) || !frame || frame->GetAlphaFormat() != 1 || refPatterns.empty()) return;
  const int w = frame->Wid(), h = frame->Hei();
  for (int i = 0; i < probeCount && i < (int)refPatterns.size(); ++i) {
    if (!projected.valid[i] || !refPatterns[i]) continue;
    const long x = std::lrint(projected.x[i]), y = std::lrint(projected.y[i]);
    // A probe that rounds to a pixel outside the frame has no alpha to read and keeps its mask.
    if (x < 0 || y < 0 || x >= w || y >= h) continue;
    uint8_t a = 0;
    frame->GetAlphaRow((int)x, (int)y, 1, &a);
    // An alpha of 127 fails polarity 1 and passes polarity 2; 128 does the opposite.
    if (polarity == 1 ? a < 128 : a >= 128) projected.valid[i] = 0;
  }
}

void JeoNode::ExcludeByGarbage(const JeoSpanTable* tables, int count) {
  if (refPatterns.empty() || count <= 0) return;
  for (int i = 0; i < probeCount && i < (int)refPatterns.size(); ++i) {
    if (!projected.valid[i] || !refPatterns[i]) continue;
    const double u = projected.x[i];
    // The row is rounded to pick the span list, while u is compared unrounded with the span ends.
    const long row = std::lrint(projected.y[i]);
    for (int t = 0; t < count && projected.valid[i]; ++t) {
      if (row < 0 || row >= (long)tables[t].rows.size()) continue;
      for (const JeoGarbageSpan& s : tables[t].rows[row])
        if (s.x0 <= u && u <= s.x1) {
          projected.valid[i] = 0;
          break;
        }
    }
  }
}

void JeoNode::ComputeTargetFOM(JeoFOM* fom) {
  const double* m = pose.m;
  const int n = probeCount < fom->probeCount ? probeCount : fom->probeCount;
  // Probe i belongs to target i, so both lists must be in the same order. The 2-D terms read the
  // projection, which must be up to date with the pose; the 3-D terms use the pose directly.
  for (int i = 0; i < n && i < targets.Count(); ++i) {
    const JeoTarget& t = targets[i];
    double error;
    if (t.is3D) {
      const double x = probes.x[i], y = probes.y[i], z = probes.z[i];
      const double dx = x * m[0] + y * m[3] + z * m[6] + m[9] - t.x;
      const double dy = x * m[1] + y * m[4] + z * m[7] + m[10] - t.y;
      const double dz = x * m[2] + y * m[5] + z * m[8] + m[11] - t.z;
      // Dividing by the squared world size makes the 3-D error free of scene units, so it can be
      // added to 2-D errors, which are scaled by invWidthSq.
      error = t.weight * (dx * dx + dy * dy + dz * dz) / (worldSize * worldSize);
    } else {
      const double du = projected.x[i] - t.u, dv = (projected.y[i] - t.v) / imageAspect;
      error = (du * du + dv * dv) * t.weight * invWidthSq;
    }
    fom->terms[i] = JeoFOMTerm{error, t.weight};
  }
  fom->summed = 0;
  // A count of -1 marks the number of valid terms as not known.
  fom->validCount = -1;
}

void JeoNode::PatternTurn(double* cosA, double* sinA) const {
  // The reference camera's x axis in node coordinates, into the current
  // camera's frame.
  const double* r = refCamera.m;
  const double* p = pose.m;
  const double* c = worldToCamera.m;
  const double wx = r[0] * p[0] + r[1] * p[3] + r[2] * p[6];
  const double wy = r[0] * p[1] + r[1] * p[4] + r[2] * p[7];
  const double wz = r[0] * p[2] + r[1] * p[5] + r[2] * p[8];
  // The z part is not needed, since the turn is an angle in the image plane. With cx 0 and cy 1,
  // theta is -90 degrees: cosine 0 and sine -1.
  const double cx = wx * c[0] + wy * c[3] + wz * c[6];
  const double cy = wx * c[1] + wy * c[4] + wz * c[7];
  // Camera y points up, crop rows run down: a turn seen anticlockwise
  // is a negative angle on the crop's grid.
  const double theta = std::atan2(-cy, cx);
  *cosA = std::cos(theta);
  *sinA = std::sin(theta);
}

// The job points at the node's pattern list and, without handOver, at its live projection. Neither
// may be resized or rewritten before RunJobs.
void JeoNode::QueueImageFOM(JeoComputeFOMTask* task, JeoFOM* fom, bool handOver) {
  if (!task || refPatterns.empty()) return;
  JeoComputeFOMTask::Job job{this, fom, projected.x, projected.y, projected.valid, refPatterns.data(), 0, 1, 0,
                             rotatePatterns, 0, probeCount < fom->probeCount ? probeCount : fom->probeCount};
  job.scale = task->crop ? ProbeWindowNorm() / task->crop->white : 0;
  if (rotatePatterns) PatternTurn(&job.cosA, &job.sinA);
  task->AddJob(job, handOver ? &projected : nullptr);
}

// True also covers the case with nothing to queue, so false has one meaning: the caller must
// project here and use QueueImageFOM.
bool JeoNode::QueueProjectedImageFOM(JeoComputeFOMTask* task, JeoFOM* fom) {
  if (!task || refPatterns.empty()) return true;
  JeoComputeFOMTask::Job job{this, fom, nullptr, nullptr, nullptr, refPatterns.data(), 0, 1, 0,
                             rotatePatterns, 0, probeCount < fom->probeCount ? probeCount : fom->probeCount};
  // The parameters are worked out now, so the pose may change before the run. The probe positions
  // are reached by pointer and must stay in place until then.
  ProjectionParams(&job.params);
  if (job.params.lens == kLensGeneral) return false;
  job.project = 1;
  job.px = probes.x;
  job.py = probes.y;
  job.pz = probes.z;
  job.scale = task->crop ? ProbeWindowNorm() / task->crop->white : 0;
  if (rotatePatterns) PatternTurn(&job.cosA, &job.sinA);
  task->AddJob(job, nullptr);
  return true;
}

void JeoNode::ComputeImageFOM(JeoComputeFOMTask* task, JeoFOM* fom) {
  if (!task || refPatterns.empty() || !task->crop) return;
  // Drops whatever was queued on the task before, so this call's job runs alone.
  task->ClearJobs();
  QueueImageFOM(task, fom, false);
  // Copied before RunJobs, which empties the job list.
  if (rotatePatterns && !task->jobs.empty()) task->cosA = task->jobs.back().cosA, task->sinA = task->jobs.back().sinA;
  task->RunJobs();
}

// An index writes its own slot, so chunks need no lock. Invalid probes leave their slot untouched;
// a failed sample stores null, which makes the image error skip that probe.
void JeoRefPatTask::Run(int first, int count, int) {
  for (int i = first; i < first + count; ++i) {
    if (!node->projected.valid[i]) continue;
    JeoProbePattern* p = block ? JeoProbeBlockAt(block, i) : JeoProbeNew(crop->nchan);
    if (p && JeoSampleProbe(crop, p, node->projected.x[i], node->projected.y[i]) != 0) {
      JeoProbeFree(p);
      p = nullptr;
    }
    patterns[i] = p;
  }
}

JeoComputeFOMTask::JeoComputeFOMTask(int channels) : channels(channels) {}

// The task owns its scratch probes and the arrays held for handed-over projections.
JeoComputeFOMTask::~JeoComputeFOMTask() {
  for (JeoProbePattern* p : scratch) JeoProbeFree(p);
  for (ProbeArrays* a : held) delete a;
}

void JeoComputeFOMTask::ClearJobs() {
  jobs.clear();
  queued = 0;
  // The held arrays stay allocated, and the next round hands them out again from the first.
  taken = 0;
}

void JeoComputeFOMTask::AddJob(const Job& job, ProbeArrays* take) {
  // An empty job would own no index, and the search for a job by index counts on at least one.
  if (job.count <= 0) return;
  Job j = job;
  // Jobs share one run of indices: counts of 100 and 50 start at 0 and 100 and leave queued at
  // 150.
  j.start = queued;
  // Only turned patterns are sampled apart from their comparison: most
  // solves never need the scratch probes. A later pool may have more
  // threads than the one they were made for: threads past the last would
  // share its probe.
  if (j.rotate) {
    const int threads = ThePool && ThePool->threads > 1 ? ThePool->threads : 1;
    while ((int)scratch.size() < threads) scratch.push_back(JeoProbeNew(channels));
  }
  if (take) {
    if (taken == (int)held.size()) held.push_back(new ProbeArrays);
    // The node receives the spare arrays in exchange, while the job's pointers still reach the
    // projection it was queued with.
    take->Swap(*held[taken++]);
  }
  jobs.push_back(j);
  queued += j.count;
}

// Rounds the share up so that no remainder makes an extra chunk. For 1000 turned probes on 8
// threads, 4 chunks each give (1000 + 31) / 32 = 32 probes, raised to kMinChunk if that is larger.
int JeoComputeFOMTask::ChunkFor(int n, int threads, bool turned) {
  if (threads <= 1) return n;
  const int perThread = turned ? 4 : std::clamp(kMostChunks / threads, 1, 4);
  const int share = (n + perThread * threads - 1) / (perThread * threads);
  return share > kMinChunk ? share : kMinChunk;
}

void JeoComputeFOMTask::RunJobs() {
  if (leftSize < jobs.size()) {
    // Atomics cannot be moved, so a larger array replaces the old one; doubling keeps this rare.
    // The counters are set afresh for each job below.
    leftSize = std::max(jobs.size(), 2 * leftSize);
    left.reset(new std::atomic<int32_t>[leftSize]);
  }
  int32_t largest = 0;
  int64_t work = 0;
  for (size_t k = 0; k < jobs.size(); ++k) {
    const Job& j = jobs[k];
    // Run only ORs bits in, so those of an earlier evaluation must go first.
    if (j.fom->validWords > 0) std::memset(j.fom->validBits, 0, sizeof(uint64_t) * j.fom->validWords);
    j.fom->summed = 0;
    left[k].store(j.count, std::memory_order_relaxed);
    largest = std::max(largest, j.fom->probeCount);
    work += int64_t(j.count) * (j.rotate ? kTurnedWork : 1);
  }
  if (crop && queued > 0) {
    // Small rounds get 0 threads, which makes ChunkFor return the whole range as one chunk.
    const int threads = ThePool && work >= kSerialBelow ? ThePool->threads : 0;
    // Four terms a line: one line of padding between threads' scratch.
    // The stride never shrinks, so the scratch must hold it for every
    // thread of this pool, which may have more than an earlier round's.
    sumStride = std::max(sumStride, (size_t(largest) + 7) & ~size_t(3));
    const size_t need = sumStride * std::max(threads, 1);
    if (sumScratch.size() < need) sumScratch.assign(need, JeoFOMTerm{0, 0});
    // Work exceeds the queued count just when a turned job weighs more than one per probe, which
    // tells ChunkFor that some are turned.
    ParallelPool::Run(ThePool, this, 0, queued, ChunkFor(queued, threads, work > queued));
  }
  for (const Job& j : jobs) {
    // The bits cover every term when the job wrote them all.
    j.fom->validCount = -1;
    // A job shorter than its record leaves terms it did not write, so the count stays at -1.
    if (crop && j.count == j.fom->probeCount) {
      int n = 0;
      for (int w = 0; w < j.fom->validWords; ++w) n += __builtin_popcountll(j.fom->validBits[w]);
      j.fom->validCount = n;
    }
    if (crop) j.node->offCropCount += offCrop.load(std::memory_order_relaxed);
  }
  ClearJobs();
}

void JeoComputeFOMTask::Run(int first, int count, int threadIndex) {
  JeoProbePattern* sample =
      scratch.empty() ? nullptr : scratch[threadIndex < (int)scratch.size() ? threadIndex : 0];
  // The job holding `first`: jobs are in index order.
  size_t k = 0;
  while (k + 1 < jobs.size() && jobs[k + 1].start <= first) ++k;
  // Positions of a job the pool projects, a block of up to kBlock probes
  // at a time (the block forms give the same bits at any start and length).
  double u[kBlock], v[kBlock];
  uint64_t ok[kBlock];
  int blockJob = -1, blockStart = 0, blockEnd = 0;
  // The valid bits of the chunk, gathered a word at a time and added to
  // the record's with one atomic or (chunks may share a word).
  uint64_t bits = 0;
  uint64_t* bitWord = nullptr;
  // Bits are non-zero only after a term was stored, when bitWord is set, so the first call with a
  // null word does nothing.
  auto flushBits = [&] {
    if (bits) __atomic_fetch_or(bitWord, bits, __ATOMIC_RELAXED);
    bits = 0;
  };
  // The probes of job k this chunk ran; whoever runs a job's last probe
  // sums its record.
  int ran = 0;
  auto endJob = [&] {
    // fetch_sub returns the count before the subtraction, so equality means no probe is left. In a
    // job of 100 split 64 and 36, the later chunk sees its own count and sums. The acquire and
    // release order lets it see the other threads' terms, and flushBits must come first so that
    // the bits are in place too.
    if (ran && left[k].fetch_sub(ran, std::memory_order_acq_rel) == ran && jobs[k].count == jobs[k].fom->probeCount) {
      double out[2];
      jobs[k].fom->Sum(out, sumScratch.data() + sumStride * threadIndex);
    }
    ran = 0;
  };
  for (int g = first; g < first + count; ++g) {
    // A chunk may run across several jobs; the finished one is flushed and counted off before k
    // moves on.
    if (g >= jobs[k].start + jobs[k].count) {
      flushBits();
      endJob();
      while (g >= jobs[k].start + jobs[k].count) ++k;
    }
    ++ran;
    const Job& job = jobs[k];
    const int i = g - job.start;
    // Comparing addresses rather than word indices also notices a change of job, whose bits live
    // in another record.
    if (job.fom->validBits + (i >> 6) != bitWord) {
      flushBits();
      bitWord = job.fom->validBits + (i >> 6);
    }
    const JeoProbePattern* ref = job.patterns[i];
    // Zero error and zero weight stand for a skipped probe, so the exits below need no clean-up.
    job.fom->terms[i] = JeoFOMTerm{0, 0};
    double x, y;
    uint64_t valid;
    if (job.project) {
      if (blockJob != (int)k || i >= blockEnd) {
        const int end = first + count - job.start;
        // The block ends at the job's or the chunk's end, whichever comes first. For a chunk of
        // 100 to 299 and a job of 500 starting at 50, i is 50, end is 250 and n is 64.
        const int n = std::min({kBlock, job.count - i, end - i});
        // An AVX register holds four doubles, so shorter blocks take the plain form.
        if (UseAvx && n >= 4)
          ProjectBlockAvx(job.params, job.px + i, job.py + i, job.pz + i, n, u, v, ok);
        else
          ProjectBlockPlain(job.params, job.px + i, job.py + i, job.pz + i, n, u, v, ok);
        blockJob = (int)k, blockStart = i, blockEnd = i + n;
      }
      x = u[i - blockStart], y = v[i - blockStart], valid = ok[i - blockStart];
    } else {
      x = job.x[i], y = job.y[i], valid = job.valid[i];
    }
    if (!valid || !ref || ref->nchan != channels) continue;
    double error = 0;
    int off;
    if (job.rotate) {
      if (!sample) continue;
      off = JeoSampleProbeRotated(crop, sample, x, y, job.cosA, job.sinA);
      if (!off) error = JeoCompareProbes(ref, sample, ProbeWindow());
    } else {
      // Without a turn, sampling and comparing are one step and need no scratch probe.
      off = JeoSampleCompareProbe(crop, ref, ProbeWindow(), x, y, &error);
    }
    if (off) {
      // Relaxed order is enough for a flag that carries no other data; the term stays zero.
      offCrop.store(1, std::memory_order_relaxed);
      continue;
    }
    job.fom->terms[i] = JeoFOMTerm{error * job.scale, 1};
    bits |= uint64_t(1) << (i & 63);
  }
  // Closes the last job the loop touched, which the test inside the loop does not reach.
  flushBits();
  endJob();
}
