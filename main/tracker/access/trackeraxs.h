// TrackerAccess: the accessor layer over the trackers table (table 2), a
// base of the scene interface object. Trackers are addressed by row; a row
// keeps its unique id (field 16) across edits, so anything held across edits
// stores that id. Every write goes through the scene's path operations and
// so needs an open hold; the accessors never open one.
//
// Readers take no lock. Writers on pool threads hold `writeLock` around each
// write sequence; the main thread writes while the workers wait.
#pragma once

#include <functional>

#include <cstdint>
#include <functional>
#include <mutex>

#include "core/base/str.h"
#include "core/base/tab.h"

struct ObjRef;
struct Point;
struct TrackerHist;
struct TrackFrameInfo;
struct Transform;
struct Vector;
class QilI;
class Scene;

// The process-wide selection serial: every change of any selection advances
// it; accepting a hold reports it when it moved since the last report.
extern uint64_t SelectionSerial;
extern uint64_t SelectionSerialReported;

// Flag bits of a per-frame record (TrackerHist::flags).
enum : int {
  kTrkVisited = 0x01,
  kTrkEnabled = 0x02,
  kTrkValid = 0x04,
  kTrkKey = 0x08,
  kTrkJumped = 0x10,
  kTrkAtEdge = 0x20,
  kTrkValidDisabled = 0x40,  // only returned by the position readers
};

constexpr int kNoOwnColor = 0x818283;

// A tracker's 2-D position at a frame (offset included), false unless it
// holds a valid position there.
bool TrackerPos2D(QilI* scene, int tracker, int frame, double* u, double* v);
double TrackerWeight(QilI* scene, int tracker, int frame);
// Re-stores every frame of the tracker's 2-D track (the shot's frame count,
// doubled when interlaced, at least up to the shot's stop) as its reader
// reports it, enable state and active offset included, so frames where the
// tracker is disabled lose their valid bit and a tracker locked afterwards
// shows what it showed before. The tracker-locking command runs it just
// before a tracker is marked done, the Finalize tool after clearing the
// mark (a done tracker refuses writes).
void RewriteTrackerTrack(QilI* scene, const int* tracker);

// Matching scratch of one tracker, kept by unique id across row changes.
// The pattern images are owned by the matching code; none exist yet.
struct TrackerCacheRecord {
  explicit TrackerCacheRecord(int64_t id);
  int64_t uniqueId;
  int coarseFrame[4], coarseChannel[4], fineFrame[4], fineChannel[4];
  void* coarsePattern[4] = {};
  void* coarseInterp[4] = {};
  void* finePattern[4] = {};
  void* fineInterp[4] = {};
  int kernelWidth = -1, kernelHeight = -1, kernelStride = -1;
  float* kernel = nullptr;
  double kernelSum = 0;
  // The pattern search's own patterns (made and freed by the tracker's
  // search, which installs the release when it makes the first).
  void* patterns = nullptr;
  ~TrackerCacheRecord();
};
extern void (*TheReleaseTrackerPatterns)(void* patterns);

// The tracker's search and 3-D refresh, which live on the tracker's own
// floor above the scene objects; installed at start-up
// (InstallTrackerSearch). Until then tracking a frame answers the stored
// flags and the refresh does nothing.
struct TrackerSearchHooks {
  int (*trackFrame)(QilI* scene, int t, int f, int* keyCounter, TrackFrameInfo* info, int slot);
  void (*updateZWT)(QilI* scene, int t);
};
extern TrackerSearchHooks TheTrackerSearch;
// The parallel refresh of an object's ZWTs (tracker/tracktrackers.h),
// installed at start-up; until then UpdateObjectZWTs refreshes them in
// list order on the caller.
extern void (*TheUpdateObjectZWTs)(QilI* scene, int object);

// The planar tracker's mean colour at a frame (1 when measured), installed
// at start-up; without it a planar tracker has no colour to give.
using PlanarMeanColorFn = int (*)(QilI* scene, int tracker, int frame, double rgb[3]);
extern PlanarMeanColorFn ThePlanarMeanColor;

class TrackerAccess {
 public:
  TrackerAccess() = default;
  ~TrackerAccess();
  TrackerAccess(const TrackerAccess&) = delete;
  TrackerAccess& operator=(const TrackerAccess&) = delete;

  // --- rows and caches ---
  int CreateTracker(int hostObject);
  // `count` new trackers of the object, in rows from the tracker count on,
  // each as CreateTracker makes it: the first made by it, the others copied
  // from it with their own number, name and id. The first row. `then`, if
  // given, runs once for each new row k (0 .. count - 1) once the row is
  // made: inside a whole-scene change on the pool with that row's own
  // fields, rows in no order, so it may write only its own row; otherwise
  // in row order after every row is made.
  int CreateTrackers(int hostObject, int count, const std::function<void(int row, int k)>& then = {});
  int CloneTracker(int source, const char* suffix, bool addToObject);
  void SetName(int t, const char* name);
  int FindByUniqueID(int64_t id);
  // Rows of a merged or foreign file may not be in ascending id order:
  // SyncCache and ResetCache (run after opening, merging and row edits)
  // check it, and FindByUniqueID searches linearly while it does not hold.
  void CheckUniqueIdOrder();
  void SyncCache();
  void ResetCache();
  // While above 0 (TrackerCacheHold), CreateTracker leaves SyncCache to the
  // last hold's end: for a run that makes many trackers and tracks none of
  // them meanwhile, each creation would read every row's id again.
  int cacheHolds = 0;
  void InitPlanarFields(int t);
  int TrackerCount();
  // Elements of a list field of t; 0 when the row has no such list.
  int ListCount(int t, int field);
  TrackerCacheRecord* CacheRecord(int t) { return cache[t]; }
  int CacheCount() const { return cache.Count(); }

  // --- lock rule ---
  // True (after the lock-out report) when t is done and may not change.
  bool RefuseLocked(int t);
  bool IsDone(int t);

  // --- per-frame track, keys, on/off tracks ---
  bool IsBackward(int t);
  bool IsEnabled(int t, int f);
  bool HasEnableKeyAt(int t, int f);
  void SetEnable(int t, int f, bool on);
  void SetEnableTracked(int t, int f, bool on);
  void GetEnabledRanges(int t, int first, int last, Tab<int>* out);
  bool IsOffsetActive(int t, int f);
  void SetOffsetActive(int t, int f, bool on);
  void DeleteOffsetActiveKeys(int t, int f, int mode);
  int FindOffsetActiveKey(int t, int f);
  bool HasOffsetTrack(int t);
  bool IsHandAnimated(int t, int f);
  void SetHandAnimated(int t, int f, bool on);
  // Returns the frame's flag word; u, v and merit may be null.
  int GetPos2D(int t, int f, double* u, double* v, double* merit = nullptr, bool raw = false);
  // One tracker's GetPos2D(t, f, u, v) frame after frame, its lists looked
  // up once: for walks over a track (the prediction's samples, the nearest
  // tracked frame), where the lookups cost more than the reads. Valid until
  // the tracker is next written.
  class TrackWalk {
   public:
    TrackWalk(TrackerAccess* trackers, int t);
    int GetPos2D(int f, double* u, double* v);

   private:
    TrackerAccess* trackers;
    int t;
    bool isList, done, backward, offsets;
    int count = 0, words = 0;
    const TrackerHist* track = nullptr;
    const uint32_t* enable = nullptr;
  };
  int GetKeyFlags(int t, int f);
  void GetPos2DRaw(int t, int f, double* u, double* v, bool raw);
  void SetPos2D(int t, int f, int flags, double u, double v, bool raw, double merit);
  void ClearTrack(int t);
  void SetKey(int t, int f, double u, double v, bool raw);
  int FindKey(int t, int f);
  bool HasKeyAt(int t, int f);
  int KeyCount(int t);
  void GetKey(int t, int i, double* u, double* v, bool raw, int* frame = nullptr);
  void DeleteKey(int t, int i);
  void DeleteKeysInRange(int t, int from, int to, bool keepTrack);
  void SetDirection(int t, int direction);
  void ChangeDirection(int t, int direction);
  void SetDone(int t, int done);
  void StripDisabledFrames(int t);
  // The frames a script or file may address for t: [0, frame count) of the
  // host's shot, doubled for an interlaced shot.
  bool FrameInRange(int t, int f);

  // --- animated channels and settings ---
  double ShotAspect(int t);
  void GetSizeWH(int t, int f, double* w, double* h);
  double GetSize(int t, int f);
  double GetAspect(int t, int f);
  void SetSize(int t, int f, double size);
  void SetAspect(int t, int f, double aspect);
  void SetSizeAndAspect(int t, int f, double size, double aspect);
  void SetSizeWHKey(int t, int f, double w, double h);
  int DeleteSizeKeys(int t, int f, int mode);
  int FindSizeKey(int t, int f);
  // Pattern half-size in pixels of a w-by-h image, aspect clamped.
  void GetPixelSize(int t, int f, int imageW, int imageH, int* pw, int* ph);
  void GetSearchSize(int t, int f, double* u, double* v);
  void SetSearchSize(int t, int f, double u, double v);
  void DeleteSearchKeys(int t, int f, int mode);
  int FindSearchKey(int t, int f);
  double GetWeight(int t, int f);
  void SetWeightKey(int t, int f, double w);
  int DeleteWeightKeys(int t, int f, int mode);
  void ScaleWeightKeys(int t, double k);
  void GetOffset(int t, int f, double* du, double* dv);
  void SetOffset(int t, int f, double du, double dv);
  void DeleteOffsetKeys(int t, int f, int mode);
  int FindOffsetKey(int t, int f);
  void BakeOffsetIntoKeys(int t);
  void GetCrossHair(int i, int t, int f, double* x, double* y);
  void SetCrossHair(int i, int t, int f, double x, double y);
  void DeleteCrossHairKeys(int i, int t, int f, int mode);
  bool HasCrossHairKeyAt(int i, int t, int f);
  void GetIllumination(int t, int f, double* rgb);
  void SetIlluminationKey(int t, int f, const double* rgb);
  void DeleteIlluminationKeys(int t);
  bool HasIlluminationKeys(int t);
  void SetType(int t, int type);
  void SetSmooth(int t, int frames);
  void SetCliffhanger(int t, int on);
  void ClearBlipLink(int t);
  void SetColor(int t, int colour);
  int GetNetColor(int t);

  // --- planar trackers (planar/access/planaraxs.cpp, planar3d.cpp, planargrid.cpp) ---
  // Every row carries the planar fields (TrkF::PlanarFirst..PlanarLast).
  // Corners c are 0 TL, 1 TR, 2 BL, 3 BR; image positions are (u, v) in
  // [-1, 1], plane positions (s, t) in the unit square from TL. The setters
  // refuse a done tracker (the lock-out report) unless said otherwise;
  // callers key and delete the four corners together, so the four key lists
  // hold keys at the same frames.
  void SetPlanarMotionType(int t, int bits);
  void SetTrackChannel(int t, int channel);
  void SetPlanarDetail(int t, int detail);
  void SetPlanarLighting(int t, int lighting);
  Point GetPlanarCenter(int t);
  void SetPlanarCenter(int t, Point st);
  void SetPlanarRotationTolerance(int t, double radians);
  void SetPlanarScaleTolerance(int t, double fraction);
  void SetPlanarAspectTolerance(int t, double fraction);
  void SetPlanarMainFrame(int t, int f);
  void SetPlanarAlphaPolarity(int t, int polarity);
  void SetPlanarAutoMask(int t, int mode);
  // The three automatic-mask values are fractions: clamped to [0, 1] (a
  // non-finite value is refused).
  void SetPlanarAutoThreshold(int t, double v);
  void SetPlanarAutoCoverage(int t, double v);
  void SetPlanarAutoSpread(int t, double v);
  bool IsPlanarCornerKeyed(int c, int t, int f);
  // The key's (u, v), else the list's default.
  Point GetPlanarCornerKey(int c, int t, int f);
  void SetPlanarCornerKey(int c, int t, int f, Point uv);
  bool IsPlanarSearchKeyed(int c, int t, int f);
  Point GetPlanarSearchKey(int c, int t, int f);
  void SetPlanarSearchKey(int c, int t, int f, Point uv);
  // Mode 8 all, 4 from f on, 0 the key at f; a list left empty gets one key
  // at frame 0 holding the default.
  void DeletePlanarSearchKeys(int t, int f, int mode);
  // The four corner records at f (each may be null): `records` four
  // (u, v, w); `is3D` bit 0 of the motion type; `image` eight doubles, the
  // records' (u, v), divided by w for a 3-D tracker where w is not 0.
  void GetPlanarCorners(int t, int f, Vector* records, int* is3D, double* image);
  // No lock check: the tracking run writes through it (under writeLock).
  // Frames outside the shot are not written.
  void PutPlanarCorners(int t, int f, const Vector* records);
  void ClearPlanarCorners(int t);
  // Vertex i, or a new last one at i = the count; other indexes change nothing.
  void SetMaskVertex(int t, int i, Point st);
  void SetMaskVertexFlags(int t, int i, int flags);
  // In-plane mask list (planar/access/planarmasklist.cpp): a mask is given by its
  // first vertex n. Deleting a mask does nothing for a negative tracker or
  // vertex; the moves return the mask's new first vertex (n itself for the
  // first mask moved earlier or the last moved later); the vertex count is
  // 1 plus the following vertices without flag 2; the index of a vertex's
  // mask counts from 0 (-1 for an empty list, a vertex past the end taken
  // as the last). A deleted first vertex passes its flags 2 and 4 on; an
  // inserted vertex is (0, 0) with flags 0, before position i (0 .. count).
  void DeleteMask(int t, int n);
  int MaskVertexCount(int t, int n);
  int MoveMaskEarlier(int t, int n);
  int MoveMaskLater(int t, int n);
  int MaskIndexOfVertex(int t, int i);
  void DeleteMaskVertex(int t, int i);
  void InsertMaskVertex(int t, int i);
  // The selected in-plane mask: the tracker's unique id (t -1: none) and the
  // mask's first vertex. No lock check.
  void SelectMask(int t, int firstVertex);
  // The selected mask's first vertex when exactly one tracker is selected
  // and it is the mask's tracker, else -1; `t` (may be null) that tracker or -1.
  int GetSelectedMask(int* t);
  // The object's planar trackers with their layers, front-most first.
  struct PlanarLayerEntry {
    int64_t layer;
    int tracker;
  };
  void ListPlanarLayers(int object, Tab<PlanarLayerEntry>* out);
  // Each tracked frame's 2-D position re-derived from its corners at the
  // nominal centre.
  void RebuildPlanarTrack(int t);
  // gridX, gridY from the corners' pixel lengths at f; no lock check,
  // nothing for a non-planar tracker.
  void UpdatePlanarGrid(int t, int f);
  // Mode 0 the corner key at f, 8 every key but the main frame's; the 2-D
  // track record of each deleted frame is cleared. The last key is never
  // deleted. 0 nothing deleted, 1 deleted, 2 deleted and the main frame
  // moved to the nearest key on the tracking side.
  int DeletePlanarKeys(int t, int f, int mode);
  // The corner-key frame that serves as reference for f: f when keyed, else
  // the nearest key behind (against the tracking direction), else ahead; -1
  // without keys. No lock check.
  int FindPlanarKeyFrame(int t, int f);
  // Relabels the corners of keys, search keys and records: kind 0 turns one
  // way (TL takes BL), 1 the other (TL takes TR), 2 mirrors left-right. No
  // lock check.
  void RotatePlanarCorners(int t, int kind);
  // The rectangle's transform at f (mode 0 world, 1 camera, 2 relative to
  // the tracker's object), horizontal field of view (radians) and world
  // width and height; each out may be null. 0 when the tracker is not a
  // tracked 3-D planar tracker at f or has no pose there.
  int GetPlanar3DPose(int t, int f, int mode, Transform* xform, double* fov, double* width, double* height);
  // The known field of view and aspect at f (0 where unknown), filled from
  // the main frame's pose when f is another frame; 1 when either is non-zero.
  int GetPlanarFOVAspect(int t, int f, double* fov, double* aspect, double imageAspect);
  double GetPlanarAspect(int t, int f);
  double GetPlanarMainAspect(int t);
  // Keys the tracker at f so its nominal centre lies at (u, v): its corners
  // (a 3-D tracker keeps its perspective), or with `search` only the four
  // search corners. 0 when there is nothing to move from.
  int MovePlanarTo(int t, int f, double u, double v, bool search);

  // --- selection ---
  void RefreshSelection();
  int SelectedCount();
  int GetSelected(int i);
  void SelectionChanged();
  void SetSelected(int t, int on);
  void DeselectAll();
  void InvertSelection();
  void RebuildObjectTrackerLists();
  int CrossLinkByName();
  // Mode 0: a copy of the selected list. Mode 1: `list` holds trackers of
  // another object; their selection moves to the linked trackers of the
  // active object.
  void GetSelectedList(Tab<int>* list, int mode);
  void GetSelectedOfObject(int object, Tab<int>* out);
  // map[t] = 1 for each tracker of another object linked to or from a
  // selected tracker; returns the number of settings.
  int FlagLinkedToSelection(Tab<uint8_t>* map);
  // Linked: a target and at least one lock bit.
  bool IsLinked(int t);
  // The trackers of a list in the order the tracker lists show them. An
  // object below 0 means the active one (written back); a sort mode below 0
  // the current one (0 time, 1 lifetime, 2 alphabetic, 3 error; time goes
  // by the last frame while playing backwards); source 0 the object's
  // trackers, 9999 those already in `out`, any other its selected ones,
  // below 0 the current "only selected" setting.
  void SortForDisplay(Tab<int>* out, int* object, int sortMode, int source);
  // The lines that describe t at frame f (name and flags, object, 2-D
  // position, locks, 3-D position and error), joined by "\r\n".
  void GetInfoText(int t, int f, Str* out);
  // One of colours[0..4] per frame 0..last of the active shot's range: [0]
  // outside first..last + 1, else by how many of the active object's
  // trackers are usable from the frame to the next: [1] very few, [2] few,
  // [3] enough, [4] plenty.
  void CoverageColors(int first, int last, const int colours[5], Tab<int>* out);

  // --- 3-D values ---
  void GetLockPos(int t, double* out);
  int GetWorldLockPos(int t, int f, double* out);
  void SetWorldLockPos(int t, int f, const double* world);
  void SetSolvedPos3D(int t, const Vector& pos, int state);
  bool GetWorldPos3D(int t, int f, Vector* out);
  int GetFramePos3D(int t, int f, double* out);
  void SetAxisLocks(int t, int bits);
  void SetPegged(int t, int on);
  int GetOpposite(int t);
  // Projects the solved world position at f into the image of t's host
  // camera, through its lens, or equirectangular on a 360-degree shot
  // (CameraProjectWorld); returns whether it lies in front with a valid lens
  // mapping (0 when unsolved, u and v then untouched).
  int ProjectSolved(int t, int f, double* u, double* v);
  // The same for any world point seen from t's host camera at f.
  int ProjectWorld(int t, int f, const Vector& world, double* u, double* v);
  // Seeds of the selected trackers: re-projected along their rays at f
  // (reproject), or moved k times as far from the camera (far seeds: their
  // vectors scaled). The ray is the camera's ray through the tracker with
  // the lens distortion taken out (CameraRayThrough).
  void RepositionSelectedSeeds(int f, int reproject, double k);
  // Places seeds of the active object's selected trackers where their rays
  // at f hit a shown mesh; trackers without a valid position or a hit stay
  // as they are. The meshes are cast through CastRayAtSceneMeshes
  // (scene/meshcast.h): without the caster start-up installs, no ray hits.
  void DropSelectedOntoMeshes(int object, int f);
  // Tracks t into frame f (see tracker/trackframe.h): the flag word written.
  // Until start-up installs the search, only a key's record is written.
  int TrackFrame(int t, int f, int* keyCounter = nullptr, TrackFrameInfo* info = nullptr,
                 int slot = 0);
  // Refreshes the 3-D position of t from its track and the solved paths,
  // while the ZWT auto-calculation switch is above zero.
  void UpdateZWT(int t);
  // UpdateZWT for every zero-weighted tracker of the object (and, for a
  // camera, of each object hanging under it).
  void UpdateObjectZWTs(ObjRef o);
  // Fills the per-frame positions of a per-frame solved tracker between
  // and around its solved frames (state 2) with natural cubic splines,
  // state 1; solved frames are never changed. The phase pipeline's own
  // version reads through the phase; this one reads the scene.
  void SmoothTrackerFramePos(int t);

  // --- tracker operations (keymix, combine, splitlink, fixframe) ---
  // The first and last frame of t's shot (shot fields start and stop).
  void ShotRangeOf(int t, int* first, int* last);
  // After a key of t at f changed: key generation from the solve for a
  // two-key tracker, else the re-tracking of the frames around the key
  // (key smooth), both passes at once when the pool has threads.
  void UpdateMixing(int t, int f);
  // One smoothing pass from f in direction d (+1 or -1) with a cache slot:
  // up to smooth - 1 frames, stopping at the shot's ends, a never-visited
  // or disabled frame, or a hand key.
  void RetrackMixZone(int t, int f, int d, int slot);
  // Keys every autokey frames projected from t's 3-D position, solved from
  // its hand keys as a zero-weighted tracker; each key is tracked.
  void GenerateKeys(int t);
  // A new tracker from the active object's selected trackers, which are
  // deleted: 1, or -1 fewer than two, -2 different classes, -3 conflicting
  // axis locks, -4 distances, -5 targets. The caller's hold must be
  // cancelled on any result but 1 (the new row may exist by then).
  int CombineSelected();
  // Merges source into dest (different rows); source is not changed.
  void CombineTrackers(int source, int dest);
  // Cuts t at f; returns the new tracker, which takes the frames after the
  // cut in tracking order.
  int SplitAt(int t, int f);
  // Links the one selected tracker to target x (-1 unlinks); flags & 4
  // also sets the distance. Across a stereo pair the two become opposites.
  void LinkStereoPair(int x, int flags);
  // Repairs the track at f: trims a run end or keys an interior frame
  // halfway between its neighbours. 0 when an interior frame has an invalid
  // neighbour, else 1.
  int FixFrame(int t, int f, int unlock);
  // 1 with step = coordinate c (0 u, 1 v) at f minus at f - 1, both valid.
  int GetFrameStep(int t, int f, int c, double* step);
  // FixFrame at whichever of f - 1 and f the jump into f points to.
  int FixGlitch(int t, int f, int c, int unlock);
  // Keys the offset at the frame t is tracked from, so a change at f does
  // not reach back.
  void CarryOffset(int t, int f);
  // Weighted mean colour under t's pattern at f; 1 when measured.
  int AverageImageColor(int t, int f, double* r, double* g, double* b, int from3D);

  Tab<int> selected;  // the active object's selected trackers, in its list order
  int dirty = 1;      // nonzero: `selected` must be rebuilt before use
  std::recursive_mutex writeLock;
  // The ZWT auto-calculation switch: above zero, tracking and editing a
  // zero-weighted tracker refresh its 3-D position at once.
  int zwtUpdateSwitch = 1;

 private:
  QilI* Q();
  Scene* Db();
  void ActiveObjectTrackers(Tab<int>* out);
  void Eval2(int t, int field, int f, double* x, double* y);
  void Key2(int t, int field, int f, double x, double y);
  int DeleteChannelKeys(int t, int field, int dims, int f, int mode, int recreate);
  int FindChannelKey(int t, int field, int dims, int f);
  bool OnOffState(int t, int field, int f);
  void SetOnOff(int t, int field, int f, bool on);
  int FindWordAt(int t, int field, int f);

  Tab<TrackerCacheRecord*> cache;
  bool idsAscending = true;
};

class TrackerCacheHold {
public:
  explicit TrackerCacheHold(TrackerAccess* trackers) : trackers(trackers) { ++trackers->cacheHolds; }
  ~TrackerCacheHold() {
    if (--trackers->cacheHolds == 0) trackers->SyncCache();
  }
  TrackerCacheHold(const TrackerCacheHold&) = delete;
  TrackerCacheHold& operator=(const TrackerCacheHold&) = delete;

private:
  TrackerAccess* trackers;
};

// The lock-out report every locked scene item gives: the status text and,
// rate-limited program-wide, the alert sound.
void ReportLockedChange(QilI* scene);

// The frame itself when keyed there, else the nearest frame behind with a
// valid position (a planar tracker also looks ahead); -1 for none. The
// planar move starts from it; tracking predicts from it. With `within`
// above 0, -1 also where that frame lies more than `within` frames off:
// the walk behind stops there.
int FindTrackedFrameNear(QilI* scene, int tracker, int frame, int within = 0);

// The body of every per-frame smoothing over frames [first, end): the frames
// whose state (as `state` answers, position in p) is 2 are the samples of
// natural cubic splines per coordinate, constant beyond the first and last;
// every other frame of the range is written through `write` with their
// values. Nothing is written without a sample.
void SmoothFramePositions(int first, int end, const std::function<int(int frame, double p[3])>& state,
                          const std::function<void(int frame, const double p[3])>& write);
