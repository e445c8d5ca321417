// Cameras and moving objects (table 3): the row handle, new rows, host and
// shot links, check lines, lens terms and advanced lens channels, soft locks
// with their weights, stereo partners, and the four per-frame lists of
// paths and fields of view.
//
// Every write goes through the path interface and must run inside the
// caller's hold; none of these opens a hold.
//
// Poses map row vectors: a point p of the object lands at p·R + t in the
// world, so the rows of R are the object's axes. A path entry (HexKey) holds
// x, y, z, tilt, pan, roll (radians); scene/handed.h converts it.
#pragma once

#include <cstdint>

#include "core/base/tab.h"
#include "core/transform.h"
#include "scene/types/datatypes.h"
#include "scene/nodetab.h"

class Scene;
class QilI;

// Walks down or up GeoH links stop this many levels away (a longer chain
// cannot be shown, and a cycle in a file must end).
constexpr int kGeoHMaxDepth = 200;

// A camera or moving object by its row in the objects table; -1 none. Rows
// are addressed by index, so a handle goes stale when a row before it is
// deleted; the lasting identity is the row's unique id.
struct ObjRef {
  int row = -1;
  bool Ok() const { return row >= 0; }
};

// An object's lens description at a frame.
struct LensParams {
  double quadratic = 0;
  double cubic = 0;
  double quartic = 0;
  Point center{0, 0};
  double eccentricityTerm = 1;         // e·|e|
  double squashTerm = 1.7320508075688774;  // 1 / tan(zoomSquashFov / 2)
  double squashSlope = 1;
  int32_t zoomAffects = 0;
  int32_t type = 1;
  double params[23] = {};
  double squeeze = 1;
};

// An anamorphic lens seen through an ordinary camera, prepared for many
// points: c = v·toCamera; when c.z <= depthLimit, c.y *= c.z / (c.z - distance);
// the point is c·fromCamera. An inactive record leaves every point as it is.
struct AnamorphicAdjustRec {
  int32_t active = 0;
  double distance = 0;    // the anamorphic distance at the frame
  double depthLimit = 0;  // camera-space z at or beyond which points move
  Transform toCamera{};
  Transform fromCamera{};
};

// The key types of new path keys: 63 with both preferences 324 and 325 on,
// minus 7 without linear position keys, minus 56 without linear rotation
// keys. Recomputed by ApplyKeyTypePreferences whenever preferences apply.
extern int DefaultPathKeyTypes;
void ApplyKeyTypePreferences();

// Which list a path operation reads or writes.
enum PathWhich {
  kPathSolved = 0,       // any value other than the three below
  kPathSeed = 1,
  kPathSolvedElseSeed = 2,  // solved with entries (its val-0 entries read the seed)
  kPathView = 3,         // seed when the solved path is empty or shown seed
};

class ObjectAccess {
public:
  // --- rows ---
  // Appends a row with every default. asMoving 1: a moving object on the
  // camera of the active object; 0: the caller writes the host link.
  ObjRef NewObject(int asMoving);
  ObjRef NewCamera();  // with its own new shot
  // Copies a moving object under a new name "<base>_<n>" (a camera is
  // returned as it is). Without `alone` its GeoH children and its stereo
  // partner are copied too; parented meshes are not copied until meshes
  // exist (its mesh lists start empty).
  ObjRef DuplicateObject(ObjRef source, int alone);
  bool IsObjNameUsed(const char* name);
  void SetObjName(ObjRef o, const char* name);
  ObjRef GetObjCamera(ObjRef o);
  bool IsCamera(ObjRef o);
  void SetObjShot(ObjRef o, int shot);
  bool IsRenderCamera(ObjRef o);
  int AddCheckLine(ObjRef o);
  void DeleteCheckLine(ObjRef o, int i);
  void ResetShotCoarseCoefs(int shot, int first, int last);
  void ResetObjFOVKeyTypes(int row, int field);
  int GetObjFrameCount(ObjRef o);  // the shot's frames, doubled for fields

  // --- geometric hierarchy (geoh/access/geohfields.cpp, geohlinks.cpp, geohkeys.cpp) ---
  // Channels 0-2 translate the joint in its pivot frame, 3-5 rotate it
  // (radians; R = Ry·Rx·Rz), 6 is the distance channel. Operations marked
  // "guarded" change nothing but report the lock (ReportLocked) when the
  // object's field 64 is non-zero. None opens a hold.
  //
  // Field groups of InitGeoHFields (kGeoHGroup* in geoh/access/geohfields.h):
  // every group replaces its fields, lists by fresh empty lists.
  void InitGeoHFields(ObjRef o, int groups);
  void InitObjGeoHFields(ObjRef o, int groups) { InitGeoHFields(o, groups); }
  // (CreateGeoHObject, pivot moves with compensation and rig scaling reach
  // meshes and the selection: geoh/geohrig.h.)
  // Fields 94-102 back to no binding; not guarded.
  void ResetGeoHBinding(ObjRef o);

  // Hierarchy. o's field 65 := the parent's unique id (0 for -1); o leaves
  // the old parent's child list (field 106) and joins the new one's at its
  // sorted place. A camera as object or parent, and a parent that is o or
  // one of its descendants, are refused with the lock report; false then,
  // nothing changed. The lock of field 64 is not consulted.
  bool SetGeoHParent(ObjRef o, ObjRef parent);
  // Re-parents keeping the pivot's world placement at the frame; first
  // moves o to newShot unless that is -1. Guarded; false when refused.
  bool SetGeoHParentKeepWorld(ObjRef o, int frame, ObjRef parent, int newShot);
  bool ReparentGeoHKeepPivot(ObjRef o, int frame, ObjRef parent, int newShot) {
    return SetGeoHParentKeepWorld(o, frame, parent, newShot);
  }
  // The row field 65 names, or -1.
  int GetGeoHParentRow(ObjRef o);
  int GetGeoHParent(ObjRef o) { return GetGeoHParentRow(o); }
  // Whether `ancestor` is o itself or one of its GeoH ancestors. The walk
  // keeps the rows seen and stops after 200 steps, so a looping chain in a
  // file ends.
  bool IsGeoHAncestor(ObjRef ancestor, ObjRef o);
  // Strictly below: an object is not its own descendant.
  bool IsGeoHDescendant(ObjRef o, ObjRef ancestor) { return o.row != ancestor.row && IsGeoHAncestor(ancestor, o); }
  // Sorted unique-id lists: a present id is not added twice, an absent one
  // is not removed.
  void AddGeoHChild(ObjRef parent, ObjRef child);
  void RemoveGeoHChild(ObjRef parent, ObjRef child);
  void AddParentedMesh(ObjRef o, int mesh);
  void RemoveParentedMesh(ObjRef o, int mesh);
  // The mesh row of entry i of field 105, -1 when out of range or gone.
  int GetParentedMesh(ObjRef o, int i);

  // Mesh binding (fields 97-99). SetGeoHMesh is not guarded and leaves the
  // vertex lists alone; mesh -1 clears it.
  void SetGeoHMesh(ObjRef o, int mesh);
  // 1 when o has no vertex lists or they were made for this mesh as it is
  // now (unique id, vertex and face counts); 0 for mesh < 0.
  int GeoHMeshMatches(ObjRef o, int mesh);
  // The bound mesh when it still matches, else -1.
  int GetGeoHMesh(ObjRef o);
  // For o and its descendants bound to oldMesh: bound to newMesh instead.
  int RebindGeoHMesh(ObjRef o, int oldMesh, int newMesh);
  // The mesh a rig deforms: o's bound mesh, else the first shown parented
  // mesh of o or of its nearest GeoH ancestor that has one; *holder gets
  // the object holding it (o for the bound mesh), -1 with the result -1.
  int FindGeoHMesh(ObjRef o, int* holder);
  // A GeoHTrack object's painted weights on its GeoH mesh softened over
  // surface distance `range` (geoh/jeosoften.cpp); 1 when done, 0 for
  // another object, no matching mesh, a range that is not a positive
  // number, or a locked object (with the lock report). In the caller's hold.
  int SoftenGeoHWeights(ObjRef o, double range);

  // Pivot, key frames, affects parent (all setters guarded).
  void SetGeoHPivot(ObjRef o, const Transform& pivot);
  void GetGeoHPivot(ObjRef o, Transform* out);
  void SetGeoHKeyFrame(ObjRef o, int frame, int on);
  int IsGeoHKeyFrame(ObjRef o, int frame);
  // mode bit 4: every key frame from the frame on; else the one at it.
  int DeleteGeoHKeyFrames(ObjRef o, int frame, int mode);
  // On/off tracks are read in the scene's GeoH tracking direction.
  int GetGeoHAffectParent(ObjRef o, int frame);
  void SetGeoHAffectParent(ObjRef o, int frame, int state);
  int DeleteGeoHAffectParentKeys(ObjRef o, int frame, int mode);

  // Channels 0-6 (minimum and maximum 0-5).
  void SetGeoHLockKey(ObjRef o, int channel, int frame, double value);
  double EvalGeoHLock(ObjRef o, int channel, int frame);
  int FindGeoHLockKey(ObjRef o, int channel, int frame);
  int DeleteGeoHLockKeys(ObjRef o, int channel, int frame, int mode);  // never re-creates a key
  int GetGeoHLocked(ObjRef o, int channel, int frame);                 // 1 locked, 0 free
  void SetGeoHLocked(ObjRef o, int channel, int frame, int locked);
  int FindGeoHLockedKey(ObjRef o, int channel, int frame);
  int DeleteGeoHLockedKeys(ObjRef o, int channel, int frame, int mode);
  void SetGeoHMin(ObjRef o, int channel, double value);
  void SetGeoHMax(ObjRef o, int channel, double value);

  // Options. IsFine visits every descendant (a locked one is refused on its
  // own); KeyEvery with recurse skips a locked object's whole subtree; the
  // others touch o only.
  void SetGeoHIsFine(ObjRef o, int value);
  void SetGeoHKeyEvery(ObjRef o, int value, int recurse);
  void SetGeoHUnbound(ObjRef o, int value);
  void SetGeoHCareful(ObjRef o, int value);
  void SetGeoHSpinny(ObjRef o, int value);
  void SetGeoHFancyBones(ObjRef o, int value);
  // The refusal of a change to a locked item.
  void ReportLocked();

  // Joint transforms (geoh/access/geohkeys.cpp). World pose W = A·V·P: joint A,
  // pivot V (field 67), GeoH parent's pose P at the frame (identity without).
  // actual 1 keys channels 0-5; 0 only the free ones. Key by key guarded.
  void SetGeoHTransform(ObjRef o, int frame, const Transform& joint, int actual);
  void SetGeoHTransformWorld(ObjRef o, int frame, const Transform& world, int actual);
  // out = V·P at the frame.
  void GetGeoHPivotWorld(ObjRef o, int frame, Transform* out);
  // Pivot := world·P⁻¹ and channels 0-5 keyed to 0 where they are not
  // already exactly 0. Guarded.
  void SetGeoHRestPivotWorld(ObjRef o, int frame, const Transform& world);
  // Every GeoH child's pivot := pivot·d; a locked child refuses its own.
  void TransformGeoHChildPivots(ObjRef o, const Transform& d);
  // Rewrites o's on/off tracks for a tracking direction (0 forwards), over
  // the frames its solved path keys.
  void ConvertGeoHDirection(ObjRef o, int direction);
  void ConvertGeoHTracks(int row, bool backward) { ConvertGeoHDirection(ObjRef{row}, backward ? 1 : 0); }
  // Frames in [first, last] holding any GeoH key (lock values, locked and
  // affects-parent words, key frames), ascending; out untouched when
  // last < first.
  void CollectGeoHKeyFrames(ObjRef o, int first, int last, Tab<int>* out);
  // Nearest key frame after / before the frame (affects-parent words not
  // counted), -1 none.
  int NextGeoHKeyFrame(ObjRef o, int frame);
  int PrevGeoHKeyFrame(ObjRef o, int frame);
  // Field 18 = RMS of the non-negative per-frame errors over the shot range.
  void UpdateGeoHTotalError(ObjRef o);
  // The open step: breaks cycles of GeoH parent links and child lists, and
  // unbinds objects whose vertex, weight or face lists do not fit their
  // mesh; each repair is logged once. The number of objects repaired.
  int RepairGeoHRows();
  // Field 101 strictly ascending below the bound vertex count, field 100
  // empty or as long, field 102 ascending below the bound face count.
  bool GeoHListsValid(ObjRef o);
  void NewEmptyIdList(ObjRef o, int field);
  // The GeoH parent's pose at the frame (solved, else seed path); the
  // identity without a parent.
  Transform GeoHParentPose(ObjRef o, int frame);

  // --- lens ---
  void GetObjLens(ObjRef o, int frame, LensParams* out);
  // Bits: 31 calcBits, 0 quadratic, 1 cubic, 2 quartic, 3 centre,
  // 4 eccentricity, 6 squash FOV, 5 squash slope, 7 rolling, 30 workflow.
  void ClearObjLensTerms(ObjRef o, int mask);
  int InitObjAdvLensParams(ObjRef o, int mode);
  void SetObjAdvLensType(ObjRef o, int type);
  int GetObjAdvLensType(ObjRef o);
  int GetObjAdvLensParamCount(ObjRef o);
  double GetObjAdvLensParam(int i, ObjRef o, int frame);
  void SetObjAdvLensParamKey(int i, ObjRef o, int frame, double v);
  int DeleteObjAdvLensParamKeys(int i, ObjRef o, int frame, int mode);  // no re-creation
  int ObjAdvLensParamKeyCount(int i, ObjRef o);
  int FindObjAdvLensParamKey(int i, ObjRef o, int frame);
  bool IsObjAdvLensParamAnimated(int i, ObjRef o);
  bool ObjAdvLensHasKeyAt(ObjRef o, int frame);
  bool IsObjLensAtDefaults(ObjRef o);
  bool ObjLensHasDistortion(ObjRef o);
  bool IsObjAdvLensAnimated(ObjRef o);
  // Type 1: whether the field of view changes over the shot (only when it
  // can affect the distortion); other types as IsObjAdvLensAnimated.
  bool IsObjLensAnimated(ObjRef o);
  // Keys of parameters solved "at keys" (mode 2) get the neutral value;
  // the other parameters lose every key.
  void ResetObjAdvLensParamsKeepingKeys(ObjRef o);
  // Every key of each parameter times its scale for an image-radius factor.
  void RescaleObjAdvLensParams(ObjRef o, double factor);
  // Replaces the object's parameter keys by the shot's pre-lens ones; the
  // two types must be equal (internal error otherwise).
  void CopyShotPreLensToObjLens(ObjRef o, int shot);
  void ScaleObjAnamorphicDistance(ObjRef o, double factor);
  int HasObjAnamorphicDistance(ObjRef o);  // 0 none, 1 constant, 2 animated
  double GetObjAnamorphicDistance(ObjRef o, int frame);
  void SetObjAnamorphicDistanceKey(ObjRef o, int frame, double v);
  int DeleteObjAnamorphicDistanceKeys(ObjRef o, int frame, int mode);

  // --- anamorphic adjustment (objanamorphic.cpp) ---
  // Points deeper than max(3|a|, near) in front of the camera have their
  // vertical camera coordinate scaled by depth / (depth + a). A camera's
  // points are in world coordinates, a moving object's in its own.
  void AnamorphicAdjustPoint(Vector* out, ObjRef o, int frame, const Vector& p);
  // The exact inverse of AnamorphicAdjustPoint.
  void AnamorphicAdjustVector(Vector* out, ObjRef o, int frame, const Vector& p);
  // For points that x maps to world coordinates, seen by camera o.
  void PrepareAnamorphicAdjust(AnamorphicAdjustRec* out, ObjRef o, const Transform& x, int frame);
  // For a mesh's stored vertices (pre, when given, applies first; applyScale
  // scales them by the mesh's per-axis scale), seen by camera o.
  void AnamorphicAdjustMesh(AnamorphicAdjustRec* out, ObjRef o, int mesh, const Transform* pre, int frame,
                            int applyScale);

  // --- soft locks, weights, filter ---
  void SetObjSoftLockBits(ObjRef o, int frame, int value, int mask);
  void ClearObjSoftLockKeys(ObjRef o, int frame, int mask);
  int GetObjSoftAnyLock(ObjRef o);
  int GetObjSoftLockKeyBits(ObjRef o, int frame);
  // A soft lock or weight key of the object at the frame, or the field-of-
  // view lock or weight key of its camera there.
  bool IsObjSoftLockKeyedAt(ObjRef o, int frame);
  // The depth of the target (field 63) in front of the object at the frame;
  // without a target in front, field 62, or -field 62 world sizes when it is
  // negative.
  double GetObjScreenDistance(ObjRef o, int frame);
  void GetObjHoldFrames(ObjRef o, int first, int last, Tab<int>* runs, Tab<int>* flags);
  void InitObjSoftWeights(ObjRef o);
  double GetObjSoftWeight(int i, ObjRef o, int frame);  // i 0-7
  void SetObjSoftWeightKey(int i, ObjRef o, int frame, double v);
  int DeleteObjSoftWeightKeys(int i, ObjRef o, int frame, int mode);
  double GetObjDistanceConstraint(ObjRef o, int frame);
  void SetObjDistanceConstraintKey(ObjRef o, int frame, double v);
  int DeleteObjDistanceConstraintKeys(ObjRef o, int frame, int mode);
  double GetObjFilterFrequency(ObjRef o, int frame);
  void SetObjFilterFrequencyKey(ObjRef o, int frame, double v);
  int DeleteObjFilterFrequencyKeys(ObjRef o, int frame, int mode);
  double GetObjFilterStrength(ObjRef o, int frame);
  void SetObjFilterStrengthKey(ObjRef o, int frame, double v);
  int DeleteObjFilterStrengthKeys(ObjRef o, int frame, int mode);
  // New frequency and strength channels, 5 Hz and 1 keyed at frame 0, and
  // no axis filtered: a new object's filter.
  void ResetObjFilter(ObjRef o);
  // Whether the frequency (55) or strength (56) channel has a key at frame.
  bool ObjFilterKeyedAt(ObjRef o, int field, int frame);
  // Whether soft weight i (0-7), or the distance constraint, has a key at the frame.
  bool ObjSoftWeightKeyedAt(int i, ObjRef o, int frame);
  bool ObjDistanceConstraintKeyedAt(ObjRef o, int frame);

  // --- stereo ---
  ObjRef GetStereoPartnerObj(ObjRef o);
  ObjRef GetStereoLeftObj(ObjRef o);
  ObjRef GetStereoRightObj(ObjRef o);
  ObjRef GetStereoDominantObj(ObjRef o);

  // --- paths and fields of view (objpath.cpp) ---
  // Reads clamp the frame to the last entry; an empty list reads its default.
  int GetObjPathKey(ObjRef o, int frame, HexKey* out, int which);
  void SetObjPathKey(ObjRef o, int frame, const HexKey* key, int which);
  int GetObjPose(ObjRef o, int frame, OldTransformKey* out, int which);
  // Stores the pose's angles nearest to the previous valid entry's.
  void SetObjPose(ObjRef o, int frame, const OldTransformKey* pose, int which);
  bool UsesSeedPath(ObjRef o);
  void ClearObjSolvedPath(ObjRef o);
  void SetObjPathKeyBits(ObjRef o, int frame, int bits, int range, int seed);
  void InterpolateObjPath(ObjRef o, int doSeed, int updateZWT);
  void UnkeyObjSeedPath(ObjRef o, int first, int last);
  int GetObjFOV(ObjRef o, int frame, double* out);
  int GetObjSolvedFOV(ObjRef o, int frame, double* out);
  int GetObjSeedFOV(ObjRef o, int frame, double* out);
  int GetObjViewFOV(ObjRef o, int frame, double* out);
  void SetObjFOV(ObjRef o, int frame, int valid, double fov);
  void SetObjSolvedFOV(ObjRef o, int frame, int valid, double fov);
  void SetObjSeedFOV(ObjRef o, int frame, int valid, double fov);
  void SetObjViewFOV(ObjRef o, int frame, int valid, double fov);
  void SetObjSeedFOVKeyType(ObjRef o, int frame, int keyt);
  void SetObjSolvedFOVKeyType(ObjRef o, int frame, int keyt);
  void ClearObjSolvedFOV(ObjRef o);
  void UnkeyObjFOV(ObjRef o, int frame, int range, int doSeed);
  void UnkeyObjSeedFOV(ObjRef o, int first, int last);
  void CopySolvedFOVToSeed(ObjRef o);
  void InterpolateObjFOV(ObjRef o, int doSeed, int updateZWT);
  // When filter-mode bit 6 is set: smooths the seed FOV (seed non-zero) or
  // the solved FOV by the object's filter frequency and strength over
  // [first, last] (negative bounds: the shot's), keys every frame and
  // re-derives the frames between keys. The caller holds the undo unit.
  void FilterObjFOV(ObjRef o, int seed, int first, int last);
  // Path-derived geometry (objpathpose.cpp); seedPath 1 reads the seed
  // path, 0 the solved one. A Blackman-weighted mean of the positions in the
  // widest symmetric window of valid entries around the frame, at most
  // halfWidth either side and inside the shot; false when the frame's entry
  // is not valid.
  bool GetObjSmoothedPosition(ObjRef o, int frame, int halfWidth, Vector* out, int seedPath);
  // The pose at the frame with its rotation turned to the direction of
  // travel along the smoothed path (rows: travel, bend side, their normal).
  bool GetObjPathAlignedPose(ObjRef o, int frame, int halfWidth, Transform* out, int seedPath);

  // focal = (B/2) / tan(fov/2) in the units of the shot's back-plate width B.
  double FOVToFocalLength(ObjRef o, double fovRad, double* halfPlate);
  double FocalLengthToFOV(ObjRef o, double focal);

private:
  void SetGeoHIsFineAt(ObjRef o, int value, int depth);
  void SetGeoHKeyEveryAt(ObjRef o, int value, int recurse, int depth);
  void SetGeoHOption(ObjRef o, int field, int value);
  void GeoHKeyFrameLists(ObjRef o, bool withAffect, Tab<int>* out);
  QilI* Q();
  Scene* Db();
  int PathField(ObjRef o, int which, bool forRead);
  int FovField(ObjRef o, int which);
  double ChanEval(int field, ObjRef o, int frame);
  void ChanKey(int field, ObjRef o, int frame, double v);
  int ChanDelete(int field, ObjRef o, int frame, int mode, int recreate);
  int GetFovEntry(ObjRef o, int field, int frame, double* out, bool clamp);
  double AnamorphicDepthThreshold(ObjRef camera, double distance);
  void AnamorphicMove(Vector* out, ObjRef o, int frame, const Vector& p, bool adjust);
  void SetFovEntry(ObjRef o, int field, int frame, int valid, double fov);
};

// One channel of the path interpolation: keys not keyed in the channel are
// skipped, a linear key ends a natural-spline piece and starts the next.
// `frames`, `values`, `linear` for n keys; fills out[0..count).
void InterpolateChannel(const int* frames, const double* values, const bool* linear, int n, double* out,
                        int count);
