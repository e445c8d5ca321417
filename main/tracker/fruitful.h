// "Add many more trackers": the linked blip trails of a solved camera or
// moving object that no tracker claimed are triangulated from the solved
// path (in parallel on the pool), measured against their blips, filtered by
// the user's requirements and made into solved trackers, zero-weighted
// unless asked otherwise. With a parent window the settings come from the
// "Add many trackers" dialog (fruitdlg.h); without one the remembered
// settings are used straight away.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/random.h"
#include "core/base/win32.h"
#include "scene/lens/lenseng.h"

class QilI;

constexpr int IDM_TRACK_MANYMORE = 40220;
// bliptype_id values: the ids of the dialog's kind radio buttons.
constexpr int kHarvestEitherKind = 2106, kHarvestSpots = 2107, kHarvestCorners = 2108;
constexpr int kSpreadBins = 144;         // 12 x 12 cells over the lasso's bounds
constexpr int kManyTrackersSnapshot = 20;  // from this many, one whole-scene snapshot

struct HarvestSettings {
  int interestStart = 0;     // first frame of the region of interest
  int interestStop = 0;      // last frame of the region of interest
  double wmult = 3.0;        // "Max Lostness": cloud reach = wmult x the solved trackers' extent
  int minlen = 10;           // minimum frames of a trail
  double maxavgerr = 2.0;    // maximum rms reprojection error, horizontal pixels
  double maxpeakerr = 10.0;  // maximum peak reprojection error, horizontal pixels
  int minampl = 1000;        // minimum mean amplitude, 0..65535
  int minoverlap = 10;       // minimum frames shared with the region of interest
  int bliptype_id = kHarvestEitherKind;
  int use_lasso = 0;         // only trails inside the last lasso, spread over it
  int npnt = 1000;           // desired number of new trackers
  int set_color = 0;         // give the new trackers `color`
  int color = 0;             // 0x00BBGGRR
  int select_new = 1;        // select the new trackers
  int make_regular = 0;      // normal trackers instead of zero-weighted ones
};
// The defaults, with the interest range = the scene's play range and the
// colour from colour preference 114.
HarvestSettings DefaultHarvestSettings(QilI* scene);

struct TrailPoint {
  double x, y;  // normalised image position
  int32_t frame;
};

struct BlipTrail {
  std::vector<TrailPoint> points;
  int32_t head = -1;       // index of the head blip in the first frame's list
  int32_t amplitude = 0;   // mean of the blips' amplitudes, truncated
  int32_t kind = 0;        // the last blip's type word, sign-extended
};

struct HarvestResult {
  int32_t head;
  int32_t firstFrame, lastFrame;
  int32_t length;
  int32_t overlap;
  int32_t amplitude;
  int32_t kind;
  int32_t inside;
  double lassoPos[2];
  int32_t bin;
  double point[3];
  float rms, peak;  // normalised units
  int32_t index;
};


class Harvester {
public:
  // Gathers the object's camera, shot, frame range, image size and the
  // per-frame projections; the lasso polygon (normalised coordinates, may
  // be empty) is closed here.
  void Init(QilI* scene, int object, int lassoFrame, const std::vector<double>& lassoXY);

  void MeasureSolvedCloud();
  // The results must be empty before (Harvest frees them first).
  void Harvest();
  // The number of results that satisfy the settings; fills `chosen`.
  int Select();
  // Inside the caller's undo hold.
  void CreateTrackers();

  // One trail each, appending at most one result.
  void TriangulatePerspective(const BlipTrail& trail, std::vector<HarvestResult>* out) const;
  void Triangulate360(const BlipTrail& trail, std::vector<HarvestResult>* out) const;
  // Every trail into `results` (reserved to the trail count first), on the
  // pool in quanta of a quarter of each thread's share.
  void TriangulateTrails();
  // The triangulation of trails [first, first + count) into `out`.
  void TriangulateRange(int first, int count, std::vector<HarvestResult>* out) const;

  QilI* scene = nullptr;
  int object = -1, camera = -1, shot = -1;
  int first = 0, last = -1;
  // Per frame first..last: rows P0, P1, P2 then translations t0 t1 t2 (a
  // perspective shot, K included), or the 3x3 camera-to-object rotation by
  // rows and the camera position (a 360-degree shot); zero when the frame
  // has no valid pose.
  std::vector<double> projections;
  std::vector<double> focal, anamorphic;
  std::vector<char> posed;
  // The camera's lens per frame first..last: an index into `lenses`, one
  // engine for each run of frames whose lens is the same (a single one
  // unless the advanced lens is animated); -1 where the lens moves no point.
  // Built on the main thread, only read by the triangulation's threads.
  std::vector<SolverLensEng> lenses;
  std::vector<int> lensOfFrame;
  double aspect = 1, invAspect = 1;
  int width = 1920, height = 1080;
  bool spherical = false;
  double worldSize = 1, tolerance = 1e-8;
  double cloudCentre[3] = {0, 0, 0};
  double cloudReach = 0;
  std::vector<double> lasso;  // x y pairs, closed
  double lassoBounds[4] = {1e30, 1e30, -1e30, -1e30};
  int lassoFrame = 0;
  std::vector<BlipTrail> trails;
  std::vector<HarvestResult> results;
  std::vector<int> chosen;
  HarvestSettings settings;
  int fetchPending = 0;
  HWND tooltips = nullptr;

  const double* Projection(int frame) const { return &projections[12 * (frame - first)]; }
  // Null where the frame's lens is the identity.
  const SolverLensEng* LensAt(int frame) const {
    const int k = lensOfFrame.empty() ? -1 : lensOfFrame[frame - first];
    return k < 0 ? nullptr : &lenses[k];
  }

private:
  void PrepareLenses();
  // Ideal to image through the frame's lens.
  void Distort(int frame, double* x, double* y) const;
  void Lasso(const double X[3], HarvestResult* r) const;
  int BinOf(const double pos[2]) const;
};

// The winding number of the closed polygon (x y pairs, last = first)
// around (x, y).
int LassoWinding(const std::vector<double>& polygon, double x, double y);

// The command: refuses tripod and unsolved objects (message boxes only with
// a parent), runs the dialog with a parent (fruitdlg.h installs it) or
// harvests straight away, and creates the chosen trackers as one undo step
// "Add many more trackers" (a whole-scene snapshot from 20 trackers on).
void AddManyMoreTrackers(QilI* scene, int object, int lassoFrame, const std::vector<double>& lassoXY,
                         HWND parent);
// The dialog, installed by the dialog's floor; returns 1 for "Add".
extern int (*RunAddManyDialog)(HWND parent, Harvester* harvester);
// The settings of the last completed command, or null before the first.
const HarvestSettings* RememberedHarvestSettings();
void ForgetHarvestSettings();  // tests
// The tool's own generator (seeded 98493238 at start, never reseeded).
ShuffledRandomState& HarvestRandom();
