// The Crank: the complete state of one solver run, built from the scene as
// one phase sees it (Crank::Setup), worked on by the staged solve, the
// seeding and estimation routines and bundle adjustment, and released by
// Crank::~Crank. This header is the one definition of the records; the
// solver core and the driver use the same fields under the names here.
//
// Records: CrankObject (one solved camera or moving object; the core's
// object track), CrankCamera (one camera row with its shot, lens and stereo
// state; the core's lens track), CrankTracker (one tracker as seen by one
// object; the core's point), LensChannel (one advanced-lens parameter),
// FrameSpan (a run of solve frames of a stereo hold), HoldSpan (a run of
// held camera frames whose position is one value).
//
// Names: the solver core's object tracks, lens tracks and points are
// Crank::objTracks / lensTracks and their CrankObject, CrankCamera and
// CrankTracker records; its parameter channel is LensChannel (value at a
// frame ValueAt, key partials AddKeyDerivs, per-frame lens partials
// CrankCamera::AddPerFrameLensDerivs); its track-state save and restore are
// CrankCamera::SaveSolution / RestoreSolution; its identical-FOV and stereo
// pair activation are UpdateIdentiFOVActive / UpdateStereoActive; its point
// order is CompareTrackerSpan; its position records are the HoldSpans
// (prepared by HoldSpan::AveragePosition); its stop flag is abortFlag and
// an object's length unit posScale, the world size. Fields the driver and
// the core both read carry one name; where the two used different words
// the core's is kept (mode / solveMode, rotOnly, farPolicy, pegBits /
// lockBits / lockPos on trackers, lockBits / hardBits / seedPos / seedAng
// on objects). The driver's camera search is the core's Ch::SearchCamera
// (solver/camsearch.h) and its rotation partials the core's RotPartials
// (solver/partials.h). On trackers the driver's usable flag is `solved`,
// its rejected flag `disabled` and its first contributing frame `refFrm`.
//
// Conventions kept by every routine that uses these records:
// - Per-frame data are flat arrays indexed by solve-frame position j
//   (0 .. nframe - 1); the frame number of j is frames[j].
// - Rotations act on column vectors (x' = R·x + t), stored row by row.
//   A camera's rot maps a world offset to camera coordinates (x right, y up,
//   z backwards); GetWorldXform gives its world pose. A moving object of
//   kind 1 stores its pose relative to its camera, kind 2 in the world: the
//   solver core sees moving objects in the form Init leaves them (kind 1,
//   or kind 2 once they have path locks or world locks) and reaches the
//   world pose only through GetWorldXform / SetPose.
// - Image positions are normalised: u from -1 to 1 across the width, v from
//   -1 (top) to 1 across the height; focal factors are 1/tan(hfov / 2).
// - A far tracker's pos is its unit direction times the object's posScale.
//
// Ownership: every record and array is allocated with the retrying
// allocator and freed only by Crank::~Crank (the solver core's work blocks
// by Crank::FreeWork). All routines run on the solve's thread, except the
// read-only LensChannel::ValueAt / AddKeyDerivs and
// CrankCamera::AddPerFrameLensDerivs, which parallel tasks call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "core/base/str.h"
#include "core/base/tab.h"

class Phase;
class QilScene;
class Matrix;
struct Crank;
struct CrankCamera;
struct CrankObject;
struct CrankTracker;
// The solver core's bundle-adjustment work blocks: defined, prepared
// (Crank::PrepareWork) and freed (Crank::FreeWork) by the core.
struct CrankWork;
// The lens partials of one evaluation (solver/partialens.h).
class PartiaLens;

// Solver modes (objects-table field 15).
enum CrankSolveMode : int {
  kModeAutomatic = 0,
  kModeRefine = 1,
  kModeTripod = 2,
  kModeRefineTripod = 3,
  kModeSeedPoints = 4,
  kModeFromPath = 5,
  kModeIndirectly = 6,
  kModeDisabled = 7,
  kModeStereo = 8,
  kModeMocap = 9,
  kModeGeoHTrack = 10,
};

// CrankObject::kind.
enum : int { OBJ_IS_CAM = 0, OBJ_ON_CAM = 1, OBJ_IN_WLD = 2 };
// Stereo sides (CrankObject::stereo, CrankCamera::stereo).
enum : int { CRSTEREO_NONE = 0, CRSTEREO_LEFT = 1, CRSTEREO_RIGHT = 2 };
// LensChannel kinds: the phase's lens parameter modes.
enum : int {
  ALPMODE_KNOWN = 0,     // keys used as they are, linear between keys
  ALPMODE_ONE = 1,       // one value for the shot, solved
  ALPMODE_KEYS = 2,      // a solved value at every key, linear between
  ALPMODE_PERFRAME = 3,  // a solved value at every solve frame
  ALPMODE_DRIVEN = 4,    // a spline of the driver channel's value
  ALPMODE_UNUSED = 5,
};
// LensChannel::param of the two channels that are no lens parameter.
enum : int { kParamAnamorphic = -1, kParamDriver = -2 };

// 10^((w - 60) / 20), 0 for exactly 0: the factor of a weight the user gives
// in decibels (60 dB = 1).
double DecibelWeight(double w);

// The scale ladder of world sizes: 1, 2 and 5 times 10^e for e = -10 .. 10
// (63 values, rounded to integers from 1 on).
void BuildStepLadder(double* ladder);

// A fixed lens (modes 1 and 3) gets one field of view again: the mean of its
// lens-valid frames' angles becomes the base focal factor and their
// per-frame values 1.
void CommonFieldOfView(CrankCamera* cam);

// Rigid pose acting on column vectors: x' = rot·x + pos, rot row by row.
struct CrankXform {
  double rot[9];
  double pos[3];
};

// R from (tilt, pan, roll) in radians. Moving object (flag non-zero):
// Rz(pan)·Rx(tilt)·Ry(roll). Camera: (Ry(pan)·Rx(tilt)·Rz(roll))ᵀ·F with F
// rows (1,0,0), (0,0,1), (0,-1,0). The core passes the object's kind as the
// flag. AnglesFromRotation is the inverse of each.
void RotationFromAngles(double* rot, const double* angles, int movingObject);
void AnglesFromRotation(double* angles, const double* rot, int movingObject);

// Samples the one-dimensional animated value at (table, row, field) at each
// of `count` frame numbers; bit 0 of flags converts each sample with
// DecibelWeight.
void SampleKeyChannel(QilScene* scene, double* out, const int* frames, int count, int flags,
                      int table, int row, int field);

// ---------------------------------------------------------------------------

struct LensKey {
  double value;
  double saved;
  int frame;
  int inUse;    // set by Activate; the core gives columns to in-use keys only
  int col;      // column among the solved parameters, -1 until the core assigns one
  int between;  // in-between frames seen by Activate
};

struct LensFrameRef {
  int key;  // the key at or before the frame
  float t;  // fraction of the way to the next key
};

struct LensFrameVal {
  double value;
  double saved;
  int inUse;
};

struct LensChannel {
  Crank* crank = nullptr;
  CrankCamera* camera = nullptr;
  int objRow = -1;
  int shotRow = -1;
  int kind = 0;   // ALPMODE_*
  int param = 0;  // >= 0 parameter number, kParamAnamorphic, kParamDriver
  int keyCount = 0;
  int frameCount = 0;
  int pfCol = -1;    // kind 3: index in the camera's per-frame lens block
  int lastSet = -1;  // kind 3: the solve frame last activated
  LensKey* keys = nullptr;
  LensFrameRef* frameTab = nullptr;  // kinds 0, 2 with two or more keys
  LensFrameVal* perFrame = nullptr;  // kind 3
  LensChannel* driver = nullptr;     // kind 4
  int splineCount = 0;
  int drivenCount = 0;  // on the driver
  double* splineX = nullptr;
  double* splineY = nullptr;
  double* splineY2 = nullptr;
  int solvedIndex = -1;  // order among the camera's solved channels

  // Fills the channel from the phase for `param` of the camera's object;
  // returns the kind as requested (a kind-2 channel with one key becomes
  // kind 1 afterwards).
  int Init(Phase* phase, CrankCamera* cam, int param, int kind);
  void Free();
  double ValueAt(int j) const;
  // Flags what the value at solve frame j depends on as in use.
  void Activate(int j);
  // Adds column q of the two-row D (rows: u and v residuals) into the two-row
  // J at the columns of the keys the value at j comes from. Returns the
  // scale used (1, or the driver slope; 0 outside the driver's range).
  double AddKeyDerivs(int j, const Matrix& D, int q, Matrix& J) const;
  // The scale a driven channel passes at j (1 without driver).
  double DriverScale(int j) const;
};

// A run [first, end) of solve frames of a stereo hold segment.
struct FrameSpan {
  CrankCamera* owner = nullptr;
  int count = 0;  // samples
  int first = 0;
  int end = 0;
  int spare = -1;
  double value = 0;
  double saved = 0;
  int col = -1;  // the core's layout: its D-side column (spans with samples)
};

// A run [first, end) of held frames whose camera position is one value
// (the core's position record, carried on its D side).
struct HoldSpan {
  CrankObject* owner = nullptr;
  int count = 0;  // frames averaged by AveragePosition
  int first = 0;
  int end = 0;
  int spare = -1;
  double pos[3] = {0, 0, 0};
  double saved[3] = {0, 0, 0};
  int inUse = 0;  // the core's layout: carried in this pass
  int col = -1;   // the core's layout: its D-side column

  // Averages the positions of the span's frames at which the object is
  // valid and the lens is valid, and sets them all to the mean; returns how
  // many frames (0 when the object's trackers are not set up).
  int AveragePosition();
};

// ---------------------------------------------------------------------------

struct CrankTracker {
  Phase* phase = nullptr;
  CrankObject* obj = nullptr;
  int objRow = -1;
  int row = -1;  // trackers-table row
  Str name;
  int unsolvable = 0;
  int blipLink = 0;
  int filler = 0;  // a temporary gap-filling copy (CloneRange)
  double pos[3] = {0, 0, 0};
  double saved[3] = {0, 0, 0};
  double lockPos[3] = {0, 0, 0};  // the lock target
  float* obs = nullptr;           // u, v, weight per solve frame; weight 0 = not seen
  int frameCount = 0;
  int validCount = 0;
  int firstObs = -1, lastObs = -1;  // first and last frame with a non-zero weight
  int rangeStart = -1;              // a filler's first copied frame
  int linkObj = -1;                 // the object owning the linked tracker, -1 none
  CrankTracker* link = nullptr;     // the tracker this one's opposite is
  double linkDist = 0;              // distance to keep, same object only
  int linkCount = 0;                // trackers of other objects linking to this one
  uint8_t solved = 0;               // has a 3-D position (the core's `active` once laid out)
  uint8_t isFar = 0;
  uint8_t farAtStart = 0;
  uint8_t pegBits = 0;   // axis locks: 1 x, 2 y, 4 z held exactly (7 all), 8 target is 0
  uint8_t lockBits = 0;  // the axis locks that take part in coordinate constraints
  uint8_t seed = 0;
  int polarity = 0;
  double error = 0;
  int pointIndex = -1;
  // The solver core's fields.
  uint8_t active = 0;
  int disabled = 0;
  int keepNear = 0;
  int refFrm = -1;
  int col = -1;
  double rms = 0, wsum = 0;

  // Fills `out` as a filler copy of `src` observed only on frames first to
  // last (inclusive); the caller lists it on the object.
  static void CloneRange(CrankTracker* out, const CrankTracker* src, int first, int last);
};

// -1, 0 or 1: trackers in the order of the middle of their observed span.
int CompareTrackerSpan(const CrankTracker* a, const CrankTracker* b);

// ---------------------------------------------------------------------------

struct CrankObject {
  Crank* crank = nullptr;
  int row = -1;
  int lockRow = -1;  // the row whose locks apply (the dominant eye of a pair)
  int idx = -1;      // index in Crank::objTracks
  int camNum = -1;
  CrankCamera* lensTrack = nullptr;  // the hosting camera
  Str name;
  int kind = OBJ_IS_CAM;
  int stereo = CRSTEREO_NONE;
  int stereoPartner = -1;  // object row
  int dominantRow = -1;
  int linkTarget = -999;  // cache of Crank::LinkTarget
  int nframe = 0;
  const int* frames = nullptr;  // the camera's solve frames
  int rotOnly = 0;              // tripod: modes 2 and 3
  int mode = 0;                 // solver mode in force
  int solveMode = 0;            // solver mode as set up
  int ignore = 0;               // left out (modes 7, 9, 10)
  int savedIgnore = 0;
  int leftOut = 0;  // disabled by the set-up: no usable trackers
  int noRoll = 0;
  int farPolicy = 0;  // no-far-convert setting
  int transitionFrames = 0;
  CrankXform seedPose{};  // the seed pose at the first solve frame (world)
  int nailCode = 0;       // bit 1 scale, 2 orientation, 4 position free
  int glitchMode = 0;
  int seeded = 0;
  int startSpan = 0;  // the automatic start's pair: S - F + 1 after F, S - F - 1 before
  int independent = 0;
  double posScale = 1;  // world size
  double savedPosScale = 1;
  double objWeight = 1;
  int worldLocked = 0;
  int refining = 0;  // per stage: the camera is being refined
  double err = 0;    // RMS error, set by bundle adjustment
  int offImage = 0;  // markers left out at set-up: further outside the image than its size

  // Growth of the solution (solver/growth.cpp). The frame budget comes from
  // objects-table field 129 ("maxifrm"), the point budget from field 128
  // ("maxipnt", 0 no limit); the fuzz values are fractions (fields 131-134
  // and 136). startSpan is the one-shot frame budget growth takes once.
  int maxFrames = 200;
  int maxPoints = 0;
  double fpathJiggle = 0.01, rpathJiggle = 0, pntpathJiggle = 0, refineJiggle = 0;
  double tripodJiggle = 0.005;
  int refineJiggled = 0;   // the refine fuzz was applied in this solve
  int wholeNail = 0;       // nail code of the whole shot, once per growth
  int stereoActivated = 0; // the pair was rescaled to its stereo distance
  Tab<int> grownFrames;    // solve frames added in the current pass

  // Per solve frame.
  uint8_t* camValid = nullptr;
  int nActFrm = 0;        // frames with camValid
  double* rot = nullptr;  // 9 per frame
  double* pos = nullptr;  // 3 per frame
  double* rotSaved = nullptr;
  double* posSaved = nullptr;
  double* ang = nullptr;  // 3 per frame (tilt, pan, roll) when the object keeps angles
  double* angSaved = nullptr;
  uint8_t* holdBytes = nullptr;   // inside a hold span
  uint8_t* hold2Bytes = nullptr;  // lock bit 0x200: passed over by seeding and growth
  uint8_t* lockBits = nullptr;    // pathIsLocked: the lock word's low byte at seed keys
  uint8_t* hardBits = nullptr;    // pathZap: the locks whose soft weight is 0
  double* lockWt[6] = {};         // pathWeight: soft weights of bits 1, 2, 4, 8, 16, 32
  double lockMul = 1;
  double* seedPos = nullptr;    // pathLock: 3 per frame
  double* seedAng = nullptr;    // rotateLock: 3 per frame
  uint8_t* distHard = nullptr;  // hard distance frames
  double* distTarget = nullptr;
  double* distWt = nullptr;
  int* scratchA = nullptr;  // two scratch int arrays of later steps
  int* scratchB = nullptr;

  Tab<CrankTracker*> trk;  // sorted by CompareTrackerSpan
  int newTrkFirst = 0;     // trackers added most recently start here
  int obsCount = 0;        // observations with a non-zero weight
  int trackersSetUp = 0;
  int counted = 0;  // takes part in balancing
  double balanceWeight = 0;
  int stereoActive = 0;
  Tab<HoldSpan*> holdSpans;
  int* holdSpanOf = nullptr;  // per frame: index into holdSpans, -1

  // The hard-wired constraint block (solver/hwire.h writes it): the gauge
  // of an object held by soft rows on a few of its trackers. Tracker
  // references are indices into trk, -1 none. hwF1, hwF2 (two frames whose
  // camera distance is held at hwDist) and the anchor frame hwFrame (-2:
  // the first valid frame) are evaluated by the solver core.
  struct HardWired {
    int hwNail = 0;
    int hwFrame = -1;
    int hwF1 = -1, hwF2 = -1;
    double hwDist = 0;           // the held distance of p12, f12 and along12
    double weight = 1;           // the rows' weight
    int axis12[2] = {-1, -1};    // the second held on the line through the first
    double perp1[3] = {}, perp2[3] = {};
    int plane12[2] = {-1, -1};   // (a, b): b in the plane through a; (a, -1): a on the plane
    double normal[3] = {};
    double drhs = 0;
    int p1 = -1, p2 = -1;        // trackers held at p1Pos, p2Pos
    double p1Pos[3] = {}, p2Pos[3] = {};
    int p12[2] = {-1, -1};       // distance held at hwDist
    int along12[2] = {-1, -1};   // offset along alongDir held at hwDist
    double alongDir[3] = {};
  } hw;

  // The solver core's layout: allocated and freed by the core (FreeWork).
  int actFrm = 0, actTrk = 0, active = 0;
  int* oBlk = nullptr;
  int* oCol = nullptr;
  int* posColD = nullptr;
  int* zwFrm = nullptr;

  // Builds the record of objects-table `row` (Crank index `index`) on
  // camera `cam`. An object without usable trackers is reported and
  // disabled in place.
  void Init(Phase* phase, int row, int index, CrankCamera* cam);
  void Free();
  // Switches to world-locked angles (kind 2 for a moving object).
  void UseWorldLocks();
  // The world pose at solve frame j; SetPose stores one.
  void GetWorldXform(CrankXform* out, int j) const;
  void SetPose(int j, const CrankXform& world);
  bool IsMoving() const { return kind != OBJ_IS_CAM; }
};

// ---------------------------------------------------------------------------

struct CrankCamera {
  Crank* crank = nullptr;
  int camNum = -1;
  int objRow = -1;
  CrankObject* camTrk = nullptr;  // its own object
  int shotRow = -1;
  int nframe = 0;         // frmCount
  int* frames = nullptr;  // the solve frames' numbers
  int frameStep = 1;
  int lensMode = 0;  // 0 Known, 1 Fixed, 2 Zooming, 3 Fixed with estimate
  int savedLensMode = 0;
  int survey = 0;
  int isVR = 0;
  int stereo = CRSTEREO_NONE;
  int partner = -1;        // camera number of the other side
  Tab<CrankObject*> objs;  // its own object and its moving objects
  double focal = 1;        // base focal factor
  double savedFocal = 1;
  double* zoom = nullptr;  // per frame, relative to focal
  double* zoomSaved = nullptr;
  uint8_t* lensValid = nullptr;
  int nLensValid = 0;
  int zooming = 0;  // the core: per-frame zoom solved

  // The lens parameter block: the simple model (type 1) then the advanced
  // parameter values; `saved` is its snapshot.
  struct LensBlock {
    double quad, cubic, quartic, centerX, centerY;
    double eccen;        // e·|e|
    double squashFocal;  // 1/tan(squash FOV / 2)
    double squashSlope;
    int normByFocal;  // the squared radius is divided by the squared frame focal factor
    double adv[23];
    double spare[2];
  } lens{}, lensSaved{};
  uint8_t solveTerm[7] =
      {};             // quadratic, cubic, quartic, centre, eccentricity, squash slope, squash FOV
  int lensModel = 1;  // advanced lens type 1-12
  int calcBits = 0;
  Tab<LensChannel*> advChans;
  Tab<int> solvedChans;  // parameter numbers of solved channels (-1 anamorphic, -2 driver)
  int solvedCount = 0;
  int anyAnimated = 0;
  int lensPerFrame = 0;
  LensChannel* anamDist = nullptr;
  LensChannel* driver = nullptr;
  int nPfLens = 0;          // kind-3 channels
  double balanceRatio = 0;  // observation balance of this camera and those before it
  double aspect = 1, squeeze = 1;
  int imgWidth = 1920, imgHeight = 1080;
  double rollShutter = 0, rollSaved = 0;
  int rollOn = 0;  // the rolling-shutter value is solved
  double seedFocal = 1;
  double* fovLock = nullptr;  // zoom soft lock: target focal per frame (0 none)
  double* fovLockWt = nullptr;
  double fovLockMul = 1;

  // Stereo block (left camera of a pair).
  int dominance = 0;
  double identiWeight = 0;
  int identiFOVActive = 0;
  int stState[6] = {};        // axis modes: distance, direction, elevation, vergence, tilt, roll
  double* stAxisVal[6] = {};  // per frame (modes 1, 3)
  double* stAxisWt[6] = {};   // per frame (modes but 0)
  uint16_t* stereoLockFrm = nullptr;
  int stFlagsOr = 0;
  Tab<FrameSpan*> distHold, vergHold;
  int* distSpanOf = nullptr;
  int* vergSpanOf = nullptr;
  int stereoChans = 0;
  double maxDist = 1;
  double stereoVal[6] = {}, stereoSaved[6] = {};
  double curDist = 0;
  Tab<int> stereoObjs;  // pairs: left object row, partner row

  // The solver core's layout: allocated and freed by the core (FreeWork).
  int active = 0;
  int* lBlk = nullptr;
  int* zCol = nullptr;
  int* pfBlk = nullptr;
  int* pfCol = nullptr;
  int lensBlkCol = -1, nlCol = 0, stCol = -1;
  // -- solver core: activation counts and the columns of each solved lens
  // parameter (relative to lensBlkCol) and stereo axis (absolute), -1 none.
  int nStereoAct = 0, nLensValidUsed = 0, nActObj = 0, nActTrk = 0;
  int focalCol = -1, quadCol = -1, cubicCol = -1, quartCol = -1;
  int centerCol = -1;  // centre x; centre y is the next column
  int eccCol = -1, squashCol = -1, squashFocalCol = -1, rsCol = -1;
  int stAxisCol[6] = {-1, -1, -1, -1, -1, -1};
  PartiaLens* pl = nullptr;  // made and deleted by each evaluation
  // -- end of the solver core's fields

  // Clears the two-row P (one column per kind-3 channel) and fills it from
  // the two-row D (one column per lens parameter) at solve frame j.
  void AddPerFrameLensDerivs(int j, const Matrix& D, Matrix& P) const;
  // Appends a span per run of frames whose stereo flag word has a bit of
  // `mask`; returns a per-frame span index array (-1 outside), or null when
  // no span was made.
  int* MakeFlagSpans(int mask, Tab<FrameSpan*>* list);
  void UpdateIdentiFOVActive(CrankCamera* other);
  void UpdateStereoActive(CrankObject* partner);
  void SaveSolution();
  void RestoreSolution();
  void Free();
};

// ---------------------------------------------------------------------------

struct SolveStage {
  Tab<CrankObject*> obj;
  int refining = 0;
};

struct Crank {
  Crank() = default;
  ~Crank();
  Crank(const Crank&) = delete;
  Crank& operator=(const Crank&) = delete;

  // Fills the Crank from the phase's view; `stop` is the caller's flag.
  // Refuses a lens type it cannot set up with a solver message and stop
  // flag 1 (setupFailed), the Crank then solving nothing.
  void Setup(Phase* phase, int* stop);
  // The solver core's work blocks: prepared at the end of Setup, freed first
  // by ~Crank. Bodies come with the solver core.
  void PrepareWork();
  void FreeWork();
  // The object whose trackers this object's trackers link to (cached on the
  // object): -1 none, -2 links to several objects, -3 a chain or a cycle.
  int LinkTarget(int objRow);
  QilScene* Scene() const;
  // Frees every record and list; the Crank is then empty (Setup's failure
  // path and the destructor).
  void Release();
  // Setup's refusal: releases what was built, sets setupFailed and the stop
  // flag to 1.
  void Refuse();

  // Pre-solve checks (presolve.cpp). NailCode runs the nail analysis of
  // the object over frame selection (a, b) (nail.h), writes a debug line
  // and returns the code; `partial` receives the partial-axis bits.
  int NailCode(int objRow, int a, int b, uint8_t* partial);
  // 0 no stereo side, 1 the dominant side of its pair, -1 the secondary.
  int DominantSide(int objRow);
  // 1 when the object's stereo pair may be solved; prints its findings.
  int CheckStereoPair(int objRow);
  // The checks of one object before seeding, in their order; warnings go to
  // the solver output. 0 stops the solve: the stop flag becomes 1 and
  // nothing has been changed. CheckObjects runs them over every object that
  // is not ignored, stopping at the first stop.
  int CheckObject(int objRow);
  int CheckObjects();

  // Seeding (seed.cpp): an initial solution by the object's solver mode;
  // 1 on success. SeedAndPrepare adds the one-FOV average and the path
  // locks. Mode 0 starts from AutoSeed (solver/autoseed.h), the pose of
  // mode 4 from EstimCam (solver/estimcam.h);
  // pre-alignment is solver/prealign.h.
  int SeedObject(int objRow);
  int SeedAndPrepare(int objRow);
  // Mode 4: the frame with the most weighted seed trackers, their lock
  // positions and the pose there.
  int SeedFromSeedPoints(int objRow);
  void LoadExistingSolution(int objRow);
  // Copies the locked axes of the object's lock positions and angles into
  // its poses at frame j (-1 every valid frame).
  void ApplyPathLocks(CrankObject* o, int j);
  // The same for the hard locks only (those whose soft weight is 0), at
  // every valid frame; false, changing nothing, when the object has none.
  bool ApplyHardPathLocks(CrankObject* o);
  // Sets the roll of the object's pose to 0 at every valid frame.
  void ZeroRoll(CrankObject* o);
  // Kind-2 objects between world and camera-relative form, kind-1 objects
  // between centre and translation form; objRow -1 all objects, j -1 every
  // valid frame (a given frame is converted whether valid or not).
  void ToCameraPose(int objRow, int j);
  void ToWorldPose(int objRow, int j);

  // Write-back (storeobj.cpp, writeback.cpp). DefaultPlacement fills `x`
  // with the rigid motion that places an unconstrained solution (identity
  // when the object gets none); StoreObject writes one object through the
  // phase and fills the far, ZWT and unsolved lists.
  void DefaultPlacement(int objRow, CrankXform* x);
  void StoreObject(int objRow);
  // Every object, the lens and FOV write-back and stereo partners.
  void ConvertFarAndZWT();
  // The post-solve steps after the write-back, in their order.
  void PostSolve();
  int SolveExtras();

  // The staged solve (stagedsolve.cpp): checks, stage planning, seeding and
  // optimisation of each stage, write-back and the finish lines. 1 when it
  // completed without a stop; the stop flag is 0 on return except after
  // failed checks or unorderable links, which leave it at 1.
  int Solve();
  // Incremental growth of every object's solution from its seed, with a
  // re-optimisation after each kind of addition (solver/growth.cpp): 1 when
  // growth ended normally, 0 when an optimisation failed or a stop came.
  int Grow();

  Phase* phase = nullptr;
  int* abortFlag = nullptr;  // 0 running, 1 failed or stopped by a check, 2 user stop
  uint64_t startTime = 0;
  int setupFailed = 0;
  double stepLadder[63] = {};
  // The last 360-VR pose polish step (rotation, then position in posScale
  // units), which a retry applies again with a smaller damping.
  double vrPolishSol[6] = {};
  int constrain = 0;
  int seedConstrain = 0;
  int maxiters = 0;
  int keepWorldSize = 0;
  int stopOnIters = 0;
  double stopOnHPix = 0;
  int troubleMode = 0;
  double alignError = 0;  // the last pre-alignment's objective (0 when nothing was fitted)
  // The solver core's run settings.
  int totalIter = 0, lastIter = 0;
  int keepLayout = 0;
  double timeLimit = 0;
  int timingOn = 0;
  int timHdrCols = -1;
  uint64_t growStart = 0;

  Tab<CrankObject*> objTracks;   // one per objects-table row
  Tab<CrankCamera*> lensTracks;  // one per camera row, in row order
  Tab<CrankTracker*> trackers;   // per trackers-table row, null when unused
  Tab<int> farList, zwtList, unsolvedList;
  Tab<SolveStage*> stages;
  int threadCount = 0;
  uint8_t* threadBuf32 = nullptr;   // 32 bytes per thread
  uint8_t* threadBuf200 = nullptr;  // 200 bytes per thread (six work blocks)
  uint8_t* threadBuf24 = nullptr;   // 24 bytes per thread
  uint8_t* threadBuf256 = nullptr;  // 256 bytes per thread (eight blocks)
  std::recursive_mutex mutexA, mutexB;
  FILE* debugFile = nullptr;
  CrankWork* work = nullptr;
};

// The tick-to-seconds factor of Crank::startTime and growStart (ticks of
// MonotonicTicks).
double CrankTickSeconds();
