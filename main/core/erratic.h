// The erratic-tracker detector: finds the trackers of one camera or moving
// object whose 2-D paths disagree with the rest. It examines pairs of frames,
// fits many small random sets of trackers (kernels) to each pair and counts,
// per tracker, on how many usable kernels its error is too large.
//
// The scripts' "FindErratic" operation keeps one ErraticDetector and drives
// it in this order: construction, ApplyOptions with the script's option
// text, Run, destruction. A detector serves one run. This file holds the
// record and its set-up (erratic.cpp); the search is erraticsearch.cpp.
#pragma once

#include <atomic>

#include "core/random.h"
#include "core/base/str.h"
#include "core/base/tab.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"

// One shot's images as the detector sees them.
class ErraticShotImages {
 public:
  virtual ~ErraticShotImages() = default;
  // Width and height in pixels of the shot's images; a frame may be read to
  // learn them (1920 by 1080 for a shot without an image source).
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
};

// What the set-up reads of the scene object: database values by path (table
// a0, then a1, a2, a3; -1 ends the path) and the shots' image sets.
// The tables, fields and data types are the scene's own (scene/types/fields.h,
// scene/nodetab.h; header-only, the database lies above this library).
class ErraticSceneView {
 public:
  virtual ~ErraticSceneView() = default;
  // The DT_INT stored at the path.
  virtual int GetInt(int a0, int a1, int a2, int a3) = 0;
  // Copies len bytes of the value of the given type at the path into dst.
  virtual void Get(int type, void* dst, int len, int a0, int a1, int a2, int a3) = 0;
  // One entry per shot row, in row order. The view keeps ownership.
  virtual Tab<ErraticShotImages*>& ShotAccess() = 0;
};

// The object's trackers and their 2-D tracks, as the search reads them.
class ErraticTracks {
 public:
  virtual ~ErraticTracks() = default;
  // Appends the trackers-table rows of the object's tracker list, in order.
  virtual void ObjectTrackers(int object, Tab<int>* rows) = 0;
  // The tracker's position at the frame with its animated offset; returns
  // the frame's flag word (bit value 4: a valid position).
  virtual int GetPos2D(int tracker, int frame, double* u, double* v) = 0;
};

class ParallelPool;

// Owned by the run; opaque here.
struct ErraticTracker;
struct ErraticKernelJob;
struct ErraticTally;

class ErraticDetector {
 public:
  // Ties the detector to the scene and to the object whose row of the
  // objects table *object holds, reads the shot's image size, 360VR flag,
  // aspect and frame range, seeds `random` with the program-wide generator's
  // start state and stores the default settings. Allocates nothing.
  //
  // The object's shot must have an entry in scene->ShotAccess(); otherwise
  // the table index asserts "(unsigned int)idx < (unsigned int)cnt". The
  // object row and the shot's fields are taken as the scene holds them. An
  // exception from the scene passes on to the caller.
  ErraticDetector(ErraticSceneView* scene, const int* object);
  ErraticDetector(const ErraticDetector&) = delete;
  ErraticDetector& operator=(const ErraticDetector&) = delete;
  ~ErraticDetector();

  // Sets options from a script's option text: "$value;" followed by the
  // letters that take the value ("$10;s$30;b": step 10, bad kernels 30 %).
  // Refuses, with a message in *error and the settings as they were, a step
  // below 1, a kernel size outside 9..64 and a kernel count outside
  // 1..1000, and frames outside the shot's: the option text may come from a
  // script run over the network, and these would divide by zero or size
  // the run's arrays without bound.
  bool ApplyOptions(const char* text, Str* error);
  // The search. Appends the trackers-table rows of the bad trackers to
  // *bad in the order of the object's tracker list, replaces *out with the
  // report (also kept in `report`) and returns the number of bad trackers.
  // Kernels are judged on `pool` (null: on the calling thread); the result
  // does not depend on its thread count.
  int Run(ErraticTracks* tracks, ParallelPool* pool, Tab<int>* bad, Str* out);

  // Derived sizes, as Run computes them from the settings (exposed for the
  // report's users and the tests). C(n, j) in the double product form.
  static double Binomial(int n, int j);
  void ComputeSizes(int poolThreads);

  ErraticSceneView* scene = nullptr;
  int object = -1;         // row of the camera or moving object in the objects table
  Str report;              // the report text the run writes
  int shot = -1;           // row of the object's shot in the shots table
  int width = 0;           // pixels; normalised errors become pixels times width / 2
  int height = 0;          // pixels; no detection step reads it
  int isVR = 0;            // 1: trackers are directions on the sphere, six virtual views
  double aspect = 1.0;     // image aspect (1 on a 360VR shot); no detection step reads it
  double invAspect = 1.0;  // multiplies every tracker's vertical image coordinate

  // Settings, each followed by the option letter that replaces it.
  int shotStart = 0, shotStop = 0;  // the shot's frames; the examined range lies within
  int firstFrame = 0;  // '0': first frame examined (the shot's start)
  int lastFrame = 0;   // '1': last frame examined (the shot's stop)
  int step = 5;        // 's': every step-th frame from firstFrame is examined
  int deadzone = 3;    // 'd': valid frames ignored at both ends of a tracker's validity
  int ksize = 12;      // 'k': trackers in each kernel
  int kcount = 20;     // 'K': kernels tried on each pair of frames
  // 'b' (percent / 100): share of a pair's kernels on which a tracker must be
  // bad to be bad on that pair.
  double badkernels = 0.5;
  double accur = 1.0;      // 'r': pixels; a kernel is usable when its fitting error is below this
  double badhpix = 8.0;    // 'h': pixels; on a usable kernel, a tracker error at least this is bad
  double reservedX = 0.5;  // 'x': accepted and stored, not used
  // 'o': largest accepted chance that a pair's kernels, drawn as free random
  // subsets, repeat a combination.
  double repeatChance = 0.02;
  // 'v': degrees; view angle of each virtual pinhole view of a 360VR shot.
  double vrViewAngle = 100.0;
  Str watchName;                // 'M': name of a tracker to watch; empty for none
  double jobsPerThread = 24.0;  // 'S': kernel jobs gathered per pool worker before a batch runs
  int showSelections = 0;       // 'D': not 0 adds "Random selections over %d trackers in common"

  // Working state of the run, empty or null until it starts.
  int ngrid = 0;                   // examined frames
  unsigned char* valid = nullptr;  // [frame * ntrk + tracker]: 1 where the tracker is valid
  double* coords = nullptr;  // 2 per entry: (u, v * invAspect), or in the current virtual view
  unsigned char* validCopy = nullptr;  // `valid` kept across the six passes of a 360VR shot
  double* dirs = nullptr;              // 3 per entry: unit direction on the sphere (360VR only)
  Tab<int> partnerCounts;              // per examined frame, while frames are paired

  // Figures computed when a run starts.
  int minCommon = 0;
  int requiredCommon = 0;
  int randomCommon = 0;
  int batchSize = 0;          // pool threads (0 without a pool) * jobsPerThread, rounded
  int badThreshold = 0;       // kcount * badkernels rounded to nearest; 1 when below 2
  double vrTanHalfAngle = 0;  // tan(vrViewAngle / 2)
  int ntrk = 0;               // the object's trackers

  Tab<ErraticTracker*> trackers;     // one record per tracker, owned
  ShuffledRandomState random;        // the kernels are drawn from it
  int watchTracker = -1;             // row of the tracker named watchName; -1 for none
  Tab<int> histogram;                // kcount + 1 bins; bin n counts tallies with n bad kernels
  int usableKernels = 0;             // kernels that met accur
  int badKernels = 0;                // kernels that missed it
  int travelSum = 0;                 // sum of examined-frame steps to each frame's partner
  int pairCount = 0;                 // frames so summed
  Tab<ErraticKernelJob*> joblist;    // waiting for the next batch
  Tab<ErraticKernelJob*> spareJobs;  // finished, kept for reuse, owned
  // Kernels of the current batch that missed accur; the workers add to it.
  std::atomic<int> batchBad{0};
  Tab<ErraticTally*> cumulus;       // per-tracker tallies of the current batch
  Tab<ErraticTally*> spareTallies;  // finished, kept for reuse, owned

 private:
  void ReadGrid(ErraticTracks* tracks);
  void ProjectFace(int face);
  void ScanBaseFrame(int base);
  void MakeKernels(int base, int partner, const Tab<int>& pool, const Tab<int>& tests);
  ErraticKernelJob* TakeJob(int base, int partner);
  void RunJobs(ParallelPool* pool);
  void Report();
  int Common(int g, int i, Tab<int>* out) const;

  friend class ErraticTask;
  void EvalKernel(ErraticKernelJob* job, double* scratch);
  Tab<int> scratchCommon, scratchEval, scratchOthers, scratchPool, scratchBatch, scratchDraw;
  Tab<int64_t> scratchRanks;
  Tab<ErraticTally*> scratchTests;
};
