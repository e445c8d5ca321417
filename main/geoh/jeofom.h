// The match error of GeoH tracking: per-node records of (error, weight)
// terms, one per probe, their summation and the matching of the valid
// probes of two evaluations; the probe window; the pool tasks that take the
// reference patterns and the image errors; and the span tables of the
// garbage mattes that probes are tested against.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/parallel.h"
#include "geoh/jeoproject_pvt.h"
#include "geoh/jeosample.h"

class JeoNode;
struct ProbeArrays;

// The probe window: w(x, y) = cos(pi/2 * r / (7.5 * sqrt 2)), r the distance
// from the patch centre, in a one-channel probe built before main; the norm
// is 1 / the sum of its 256 weights.
const JeoProbePattern* ProbeWindow();
double ProbeWindowNorm();
// Builds both; the static initialiser calls it, later calls change nothing.
void MakeProbeWindow();

struct JeoFOMTerm {
  double error;
  double weight;
};

// One node's terms for one evaluation. Summation and the valid-bit set are
// caches: whoever changes the terms clears `summed` and sets validCount -1.
struct JeoFOM {
  int32_t probeCount = 0;
  JeoFOMTerm* terms = nullptr;  // 64-byte aligned
  double prior = 0;             // penalty the solver sets, 0 none
  int32_t validCount = -1;      // -1 while not counted
  int32_t validWords = 0;       // ceil(probeCount / 64)
  uint64_t* validBits = nullptr;
  double sum = 0, weightSum = 0;
  int32_t summed = 0;
  int32_t capacity = 0;  // terms the allocation holds (probeCount or more)

  // Terms (0, 0); retries allocation while memory can be freed. A record
  // deleted on this thread is handed out again, reset as a new one: a
  // minimisation builds 5 + 2n sets of records and a frame several.
  static JeoFOM* New(int probeCount);
  static void Delete(JeoFOM* fom);
  // out = (sum of errors, sum of weights) with the prior, by pairwise
  // halving in the scratch buffer (probeCount terms; the caller's).
  void Sum(double out[2], JeoFOMTerm* scratch);
  // Drops from each side the probes the other lacks: 0 when both use the
  // same probes, else 1 (a changed), 2 (b changed) or 3.
  static int MatchValidProbes(JeoFOM* a, JeoFOM* b);
  // Drops from a the probes b lacks, b unchanged but its valid bits
  // counted: 0 when a keeps its probes, else 1.
  static int DropMissingProbes(JeoFOM* a, JeoFOM* b);
  // Terms, prior, valid count and bits and the sums of a record of the
  // same probe count.
  void CopyFrom(const JeoFOM& other);

 private:
  static int Match(JeoFOM* a, JeoFOM* b, bool bothSides);
};

// The records of one parameter set, one per solved node in order, with the
// solver's cached total.
struct JeoFOMSet {
  std::vector<JeoFOM*> records;
  double total = 0;
  int32_t summed = 0;

  JeoFOMSet() = default;
  ~JeoFOMSet() { Free(this); }
  JeoFOMSet(const JeoFOMSet&) = delete;
  JeoFOMSet& operator=(const JeoFOMSet&) = delete;

  // Appends one fresh record per node, sized to its probe count.
  static void Make(JeoFOMSet* set, const std::vector<JeoNode*>& nodes);
  static void Free(JeoFOMSet* set);
  // Records, total and flag of a set made for the same nodes.
  void CopyFrom(const JeoFOMSet& other);
  // Exchanges records, total and flag with a set made for the same nodes:
  // a copy for a source that is not read again.
  void Swap(JeoFOMSet& other);
};

// Per image row of the shot, the garbage spans (x0, x1) in shot pixels.
struct JeoGarbageSpan {
  double x0, x1;
};
struct JeoSpanTable {
  std::vector<std::vector<JeoGarbageSpan>> rows;
};

// Reference patterns of a node's valid probes from the reference frame's
// crop, axis-aligned; an entry stays null where the patch leaves the crop.
// The array (one entry per probe) must be null where Run writes. With a
// block (of at least the node's probe count, the crop's channels) probe i
// is sampled into its i-th pattern, else into a new one.
class JeoRefPatTask : public ParallelTask {
 public:
  JeoRefPatTask(JeoNode* node, const ZImage* crop, JeoProbePattern** patterns, JeoProbeBlock* block = nullptr)
      : node(node), crop(crop), patterns(patterns), block(block) {}
  void Run(int first, int count, int threadIndex) override;

  JeoNode* node;
  const ZImage* crop;
  JeoProbePattern** patterns;
  JeoProbeBlock* block;
};

// The image errors of node probes: one per solve, kept by the solver and
// pointed at the crop. Each node's probes of an evaluation are queued as a
// job (JeoNode::QueueImageFOM; ComputeImageFOM runs a queue of one), and
// several evaluations, or several nodes, run together, so the pool's
// wake-up is paid once for all their probes.
class JeoComputeFOMTask : public ParallelTask {
 public:
  // For patterns of `channels`; a job of turned patterns adds scratch
  // probes up to one per thread of the current pool (at least one).
  explicit JeoComputeFOMTask(int channels);
  ~JeoComputeFOMTask() override;
  JeoComputeFOMTask(const JeoComputeFOMTask&) = delete;
  JeoComputeFOMTask& operator=(const JeoComputeFOMTask&) = delete;
  void Run(int first, int count, int threadIndex) override;

  // One node's probes of one evaluation: positions and valid flags as the
  // node projected them, terms into fom. With `project` the pool projects the node-space probes px, py, pz
  // itself through `params` (x, y and valid unused), so the caller writes
  // no positions for the pool threads to fetch.
  struct Job {
    JeoNode* node;
    JeoFOM* fom;
    const double* x;
    const double* y;
    const uint64_t* valid;
    JeoProbePattern* const* patterns;
    double scale, cosA, sinA;
    int32_t rotate, start, count;
    int32_t project = 0;
    const double *px = nullptr, *py = nullptr, *pz = nullptr;
    jeoproject_pvt::Params params{};
  };
  // Empties the queue (the arrays it took are kept for the next one).
  void ClearJobs();
  // Queues count probes. With `take` the task takes those arrays (the
  // job's positions and flags must be theirs) and leaves spare ones in
  // their place, so the node may move before the run without a copy; the
  // node must then project again before its positions are read.
  void AddJob(const Job& job, ProbeArrays* take);
  // Runs the queue against `crop` and empties it: on the caller when it
  // holds less than kSerialBelow of work (a probe of turned patterns counts
  // kTurnedWork, any other 1) or there is no pool, else on the pool in
  // chunks of at least kMinChunk probes handed out as threads come free,
  // a whole number a thread: four where there are turned patterns, else
  // four on small pools and fewer on larger ones, so a round holds about
  // kMostChunks but never less than one a thread. Leaves each
  // record's valid bits and count set where the job wrote all its terms
  // (else to be counted), and adds the off-crop flag to its node's count.
  // A record the job wrote whole is left summed (JeoFOM::Sum) by the thread
  // that ran its last probe, so the records of a batch are summed side by
  // side on the pool and the caller reads none of their terms to evaluate
  // them; any other record's sum is marked changed. A record is queued at
  // most once.
  void RunJobs();
  // The chunk RunJobs hands out for `queued` probes on `threads` threads,
  // some of them `turned`, or queued itself where they stay on the caller
  // (threads 1 or less).
  static int ChunkFor(int queued, int threads, bool turned = false);
  // A probe costs about 0.1 us: below 16 a chunk's claim and the line
  // transfers of its results cost a good part of it, and a wake-up of the
  // pool does not pay for less than about 6 us of work. Sampling a turned
  // pattern costs about twelve times a plain comparison, so a round of a
  // few dozen of them is worth the pool.
  static constexpr int kMinChunk = 16;
  // About the most chunks a round of plain comparisons is cut into: every
  // claim and record countdown of a chunk is an atomic on a line all the
  // threads share, and on 15 threads four chunks a thread cost more in
  // those than they saved at the end of a round. One a thread was faster
  // still on an idle machine but lost it all when other work shared the
  // cores (a preempted thread then holds up a fifteenth of the round); two
  // a thread held their own either way. A whole number a thread: one more
  // chunk than threads makes one thread run two while the rest wait. A
  // turned pattern costs twelve comparisons: its chunks stay four a thread.
  static constexpr int kMostChunks = 32;
  static constexpr int kSerialBelow = 64;
  static constexpr int kTurnedWork = 12;

  const ZImage* crop = nullptr;
  // The pattern turn of the last single evaluation (ComputeImageFOM).
  double cosA = 1, sinA = 0;
  int32_t channels;
  std::vector<JeoProbePattern*> scratch;
  std::vector<Job> jobs;
  // Arrays taken from nodes, held by the queued jobs (the first `taken`)
  // or spare.
  std::vector<ProbeArrays*> held;
  int32_t taken = 0;
  int32_t queued = 0;  // probes in the queue
  // Set once any patch of the solve left the crop; never cleared.
  std::atomic<int32_t> offCrop{0};

 private:
  // Per queued job, its probes not yet run; per pool thread, the scratch
  // of a record's sum, a line of padding apart.
  std::unique_ptr<std::atomic<int32_t>[]> left;
  size_t leftSize = 0;
  std::vector<JeoFOMTerm> sumScratch;
  size_t sumStride = 0;
};
