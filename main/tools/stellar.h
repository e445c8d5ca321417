// Stellar: the rotation of a camera that only turns, solved from its 2-D
// trackers alone, and with it a lens calibration from pure rotation. Rays of
// the trackers two frames share give the rotation between those frames (a
// hop); hops chain along the shot into journeys (the main one and
// alternates with shifted inner frames). A shot that turns a full circle
// closes each journey at the loop frame, where the view has come back to the
// first frame and loop links pair the trackers that see the same features.
// The misfit of all hops and closures is the error the base's lens fits
// minimise; "SavePath" then writes the camera's path and "SaveTrk" places the
// trackers as far points.
//
// Frames are 0-based from the shot's start. Rays are camera-space unit
// vectors from the lens model. RMSErr spreads hops and journeys over the
// pool; everything else runs on the calling script's thread.
#pragma once
#include <vector>

#include "core/alignedarray.h"
#include "core/base/str.h"
#include "core/transform.h"
#include "lens/lenssolver.h"

class QilI;
class Stellar;

struct StellarTrack {
  Stellar* owner = nullptr;
  int row = -1;                       // tracker row
  std::vector<unsigned char> valid;   // per frame
  std::vector<double> pos;            // per frame u, v
  int partner = -1;                   // the tracker's partner row (tracker field 24), -1 none
  // Index of the linked track, -1 none, -2 valid at both frames of the last
  // link match; the candidate is the working copy of the loop matching.
  int link = -1;
  int candidate = -1;
  int hasDirection = 0;
  double direction[3] = {0, 0, 0};  // mean ray in the first frame's axes
  bool ValidAt(int f) const { return f >= 0 && f < static_cast<int>(valid.size()) && valid[f]; }
  double U(int f) const { return pos[2 * f]; }
  double V(int f) const { return pos[2 * f + 1]; }
};

// Written by the pool thread that fits it: a cache line of its own.
struct alignas(64) StellarHop {
  int from = 0, to = 0;
  double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // rays at from onto rays at to, row-major
  double error = 0.0;
  double count = 0.0;  // matched points, 0 until a match succeeds
};

// Its sums are written by the pool thread that scores it.
struct alignas(64) StellarJourney {
  ~StellarJourney();
  std::vector<StellarHop*> hops;  // owned, in frame order
  double closing[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double errorSum = 0.0, countSum = 0.0;
};

// Hop-fitting scratch of one pool thread: grown to the track count, never
// shrunk. Every part sits on cache lines of its own, so threads never share
// one.
struct alignas(64) StellarWork {
  AlignedArray<double> rays;     // n x 3: the rays at the first frame
  AlignedArray<double> targets;  // n x 3: the rays at the second frame
  AlignedArray<double> u;        // n x 3: the decomposition's left vectors
  double v[9] = {0}, w[3] = {0}, scratch[3] = {0};
};

// The blip density of one frame on a grid of nx by ny cells: each blip is
// spread bilinearly over the four cells around it.
struct StellarBlipMap {
  // nx, ny at least 2.
  void Size(int nx, int ny);
  int nx = 0, ny = 0;
  int stride = 0;             // nx rounded up to a multiple of 16
  AlignedArray<float> grid;   // ny rows of `stride` floats
  AlignedArray<double> sums;  // per column
};

// The best frame one thread of the loop search has seen.
struct StellarLoopRecord {
  int bestFrame = -1;
  double bestScore = 1e10;
  StellarBlipMap map;
  // Takes f when strictly better, or as good at an earlier frame: the
  // outcome must not depend on which thread met which frame.
  void Offer(int f, double score);
};

// One entry of a frame's sorted points.
struct StellarPoint {
  double u = 0, v = 0;
  int track = -1;
};

struct StellarFramePoints {
  std::vector<StellarPoint> points;  // sorted by v ascending
  int frame = 0;
  int lo = 0, hi = 0;  // cursors of the window matching
  double window = 0;   // v window
};

class Stellar : public QmLensSolver {
public:
  // Reads the object's shot, its trackers at every frame and their partner
  // links; one work area per pool thread at this moment.
  Stellar(QilI* scene, int object);
  ~Stellar() override;

  void GetTrackers(std::vector<int>* rows) override;
  // The RMS misfit of the hops (and, with goes360, the loop closures) in
  // pixels of the shot's width (angles times width / 2 pi); normalised in
  // half widths. 0 with nothing built or without a lens model.
  void RMSErr(double* pixels, double* normalised) override;

  // Builds the journeys and the hop list afresh; returns the message text.
  // targetframe must be -1 or a frame of the shot.
  const Str& Setup();
  // The rotation (row-major) from rays at frame a onto rays at frame b of
  // the tracks valid at both (with `partner`, a track at a and its linked
  // track at b) and its squared misfit; 4 with fewer than three points or a
  // failed decomposition (rotation and count unchanged then).
  double HopMatch(StellarWork& work, int a, int b, double rotation[9], int partner, double* count);
  // The closure of a journey at the loop frame into its sums.
  void JourneyError(StellarJourney& journey, int thread);
  void RemoveRolling(double fraction);
  void SavePath();
  void SaveTrk();

  // The loop and its links (stellarloop.cpp).
  // The frame of the second half whose blips look most like frame 0's, the
  // lowest on ties; -1 without blips at frame 0.
  int FindLoop();
  void BuildBlipMap(StellarBlipMap& map, int frame);
  // Links the tracks seen at `frame` to those at `reference` and writes new
  // partners into the scene; the number of tracks the closure can use at
  // the pair (linked, or valid at both). Both frames of the shot.
  int Match(int frame, int reference);
  // Six coefficients: u' = a0 u + a1 v + a2, v' = a3 u + a4 v + a5.
  void FitAffine(int frame, const StellarFramePoints& reference, double a[6]);
  void SortFramePoints(StellarFramePoints& list, int frame, const double* affine, double window);
  // The frame's own sorted list; *made receives the links it made.
  void MatchFrames(StellarFramePoints& list, int frame, StellarFramePoints& reference, const double* affine, int* made);

  // The ray of track t at frame f through the lens (centre, tilt, model).
  void Ray(const StellarTrack& t, int f, double ray[3]) const;
  int TrackCount() const { return static_cast<int>(tracks.size()); }
  int ValidCount(int f) const;

  int nf = 0;
  std::vector<StellarTrack*> tracks;
  double rolloff = 0.8;
  int goes360 = 0;
  double weight360 = 1.0;
  int maxalternate = 15;
  int mapgx = 256, mapgy = 128;
  double umatchrng = 0.02, vmatchrng = 0.02;
  double umatchrngfin = 0.007, vmatchrngfin = 0.007;
  int targetframe = -1;
  std::vector<StellarJourney*> journeys;
  std::vector<StellarHop*> hops;  // not owning
  std::vector<StellarWork*> works;
  std::vector<unsigned char> oriented;  // per frame
  std::vector<Transform> frameXforms;   // per frame
  Transform fixedAxes;
  Str message;

private:
  void BuildJourneys();
  void FreeJourneys();
};
