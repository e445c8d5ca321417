// The planar tracker's record: its settings, corner and search keys, corner
// records, in-plane mask selection, layers and the key and corner edits.
// Members of TrackerAccess, built with the scene objects.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/base/assert.h"
#include "planar/pose/cornermap.h"
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

// Keeps a planar tracker's corners in the scene database in two forms: sparse corner and search
// keys, and one record per corner and frame from which image positions are derived. Motion bit 1
// decides whether a record is a plain image point or one to divide by its depth.
// RebuildPlanarTrack turns records and centre into the 2D track, so it has to follow a change of
// either. Setters of settings and keys do nothing on a locked tracker, and edits of several corner
// records hold the recursive writeLock.
constexpr int kCorners = 4;

// The four corners occupy consecutive fields, so corner 2 is at the base plus 2.
// RotatePlanarCorners depends on this when it swaps neighbouring fields.
int CornerKeyField(int c) { return TrkF::PlanarCornerKeys + c; }
int SearchKeyField(int c) { return TrkF::PlanarSearchKeys + c; }
int CornerField(int c) { return TrkF::PlanarCorners + c; }

int IntOr(Scene* db, int fallback, int t, int field) {
  return db->GetSafeType(A_TRACKER, t, field) == DT_INT ? db->GetInt(A_TRACKER, t, field)
                                                        : fallback;
}

}  // namespace

// ------------------------------------------------------------ settings

void TrackerAccess::SetPlanarMotionType(int t, int bits) {
  // Existing corner records are not converted: changing bit 1 makes GetPlanarCorners read the same
  // numbers differently.
  if (!RefuseLocked(t)) Db()->SetInt(bits, A_TRACKER, t, TrkF::PlanarMotion);
}
void TrackerAccess::SetTrackChannel(int t, int channel) {
  if (!RefuseLocked(t)) Db()->SetInt(channel, A_TRACKER, t, TrkF::Channel);
}
void TrackerAccess::SetPlanarDetail(int t, int detail) {
  if (!RefuseLocked(t)) Db()->SetInt(detail, A_TRACKER, t, TrkF::PlanarDetail);
}
void TrackerAccess::SetPlanarLighting(int t, int lighting) {
  if (!RefuseLocked(t)) Db()->SetInt(lighting, A_TRACKER, t, TrkF::PlanarLighting);
}

Point TrackerAccess::GetPlanarCenter(int t) {
  Point st{0.5, 0.5};
  if (Db()->GetSafeType(A_TRACKER, t, TrkF::PlanarCenter) == DT_POINT)
    Db()->Get(DT_POINT, &st, sizeof st, A_TRACKER, t, TrkF::PlanarCenter);
  return st;
}
void TrackerAccess::SetPlanarCenter(int t, Point st) {
  // The track keeps following the old centre until RebuildPlanarTrack runs.
  if (!RefuseLocked(t)) Db()->Set(DT_POINT, &st, sizeof st, A_TRACKER, t, TrkF::PlanarCenter);
}

void TrackerAccess::SetPlanarRotationTolerance(int t, double v) {
  if (!RefuseLocked(t)) Db()->SetDouble(v, A_TRACKER, t, TrkF::PlanarRotTolerance);
}
void TrackerAccess::SetPlanarScaleTolerance(int t, double v) {
  if (!RefuseLocked(t)) Db()->SetDouble(v, A_TRACKER, t, TrkF::PlanarScaleTolerance);
}
void TrackerAccess::SetPlanarAspectTolerance(int t, double v) {
  if (!RefuseLocked(t)) Db()->SetDouble(v, A_TRACKER, t, TrkF::PlanarAspectTolerance);
}
void TrackerAccess::SetPlanarMainFrame(int t, int f) {
  if (!RefuseLocked(t)) Db()->SetInt(f, A_TRACKER, t, TrkF::PlanarMainFrame);
}
void TrackerAccess::SetPlanarAlphaPolarity(int t, int polarity) {
  if (!RefuseLocked(t)) Db()->SetInt(polarity, A_TRACKER, t, TrkF::PlanarAlpha);
}
void TrackerAccess::SetPlanarAutoMask(int t, int mode) {
  if (!RefuseLocked(t)) Db()->SetInt(mode, A_TRACKER, t, TrkF::PlanarAutoMask);
}

namespace {
// Scripts and files reach these unchecked; the automatic mask reads them as
// fractions of the value range and of a neighbourhood.
bool AsFraction(double* v) {
  // A NaN would pass through the clamp unchanged, and an infinity would turn into 0 or 1, so both
  // are refused. A finite 1.7 is stored as 1.
  if (!std::isfinite(*v)) return false;
  *v = std::clamp(*v, 0.0, 1.0);
  return true;
}
}  // namespace

void TrackerAccess::SetPlanarAutoThreshold(int t, double v) {
  if (AsFraction(&v) && !RefuseLocked(t))
    Db()->SetDouble(v, A_TRACKER, t, TrkF::PlanarAutoThreshold);
}
void TrackerAccess::SetPlanarAutoCoverage(int t, double v) {
  if (AsFraction(&v) && !RefuseLocked(t))
    Db()->SetDouble(v, A_TRACKER, t, TrkF::PlanarAutoCoverage);
}
void TrackerAccess::SetPlanarAutoSpread(int t, double v) {
  if (AsFraction(&v) && !RefuseLocked(t)) Db()->SetDouble(v, A_TRACKER, t, TrkF::PlanarAutoSpread);
}

// ------------------------------------------------------------ corner and search keys

namespace {
Point KeyOrDefault(Scene* db, int t, int field, int index) {
  GenKey k{};
  // A field that holds no list reads as the origin. A negative index means no key at the frame and
  // takes the list's default instead.
  if (db->GetSafeType(A_TRACKER, t, field) != DT_LIS) return Point{0, 0};
  if (index >= 0)
    db->Get(DT_GENKEY, &k, sizeof k, A_TRACKER, t, field, index);
  else
    db->GetDefault(DT_GENKEY, &k, sizeof k, A_TRACKER, t, field);
  return Point{k.x, k.y};
}
}  // namespace

bool TrackerAccess::IsPlanarCornerKeyed(int c, int t, int f) {
  return ListCount(t, CornerKeyField(c)) > 0 && FindChannelKey(t, CornerKeyField(c), 2, f) >= 0;
}
// There is no interpolation: a frame without a key gives the default, so callers that must tell
// the two apart ask IsPlanarCornerKeyed.
Point TrackerAccess::GetPlanarCornerKey(int c, int t, int f) {
  const int i =
      ListCount(t, CornerKeyField(c)) > 0 ? FindChannelKey(t, CornerKeyField(c), 2, f) : -1;
  return KeyOrDefault(Db(), t, CornerKeyField(c), i);
}
// Sets one corner only. FindPlanarKeyFrame and DeletePlanarKeys look at corner 0's list to find
// key frames, so the four corners should be keyed together.
void TrackerAccess::SetPlanarCornerKey(int c, int t, int f, Point uv) {
  if (!RefuseLocked(t)) Key2(t, CornerKeyField(c), f, uv.x, uv.y);
}

bool TrackerAccess::IsPlanarSearchKeyed(int c, int t, int f) {
  return ListCount(t, SearchKeyField(c)) > 0 && FindChannelKey(t, SearchKeyField(c), 2, f) >= 0;
}
Point TrackerAccess::GetPlanarSearchKey(int c, int t, int f) {
  const int i =
      ListCount(t, SearchKeyField(c)) > 0 ? FindChannelKey(t, SearchKeyField(c), 2, f) : -1;
  return KeyOrDefault(Db(), t, SearchKeyField(c), i);
}
void TrackerAccess::SetPlanarSearchKey(int c, int t, int f, Point uv) {
  if (!RefuseLocked(t)) Key2(t, SearchKeyField(c), f, uv.x, uv.y);
}
void TrackerAccess::DeletePlanarSearchKeys(int t, int f, int mode) {
  if (RefuseLocked(t)) return;
  for (int c = 0; c < kCorners; ++c) DeleteChannelKeys(t, SearchKeyField(c), 2, f, mode, 1);
}

// ------------------------------------------------------------ corner records

void TrackerAccess::GetPlanarCorners(int t, int f, Vector* records, int* is3D, double* image) {
  Scene* db = Db();
  // This is the bit planar3d.cpp tests as kMotion3D.
  const bool threeD = (IntOr(db, 0, t, TrkF::PlanarMotion) & 1) != 0;
  Vector rec[kCorners] = {};
  // A negative frame or a missing list leaves the corners at zero instead of failing.
  for (int c = 0; c < kCorners && f >= 0; ++c)
    if (db->GetSafeType(A_TRACKER, t, CornerField(c)) == DT_LIS)
      db->Get(DT_VECTOR, &rec[c], sizeof rec[c], A_TRACKER, t, CornerField(c), f);
  if (records) std::copy(rec, rec + kCorners, records);
  if (is3D) *is3D = threeD ? 1 : 0;
  if (!image) return;
  for (int c = 0; c < kCorners; ++c) {
    // A zero depth leaves the point undivided, which keeps infinities out of the image positions.
    // A record of 1, 0.5, 2 gives 0.5, 0.25.
    const bool divide = threeD && rec[c].z != 0;
    image[2 * c] = divide ? rec[c].x / rec[c].z : rec[c].x;
    image[2 * c + 1] = divide ? rec[c].y / rec[c].z : rec[c].y;
  }
}

// Frames outside the shot would pad the lists to any length.
void TrackerAccess::PutPlanarCorners(int t, int f, const Vector* records) {
  if (!FrameInRange(t, f)) return;
  // Held over all four writes so that other holders of the lock don't meet a half-written quad.
  std::lock_guard<std::recursive_mutex> hold(writeLock);
  for (int c = 0; c < kCorners; ++c)
    Db()->Set(DT_VECTOR, &records[c], sizeof(Vector), A_TRACKER, t, CornerField(c), f);
}

void TrackerAccess::ClearPlanarCorners(int t) {
  if (RefuseLocked(t)) return;
  std::lock_guard<std::recursive_mutex> hold(writeLock);
  for (int c = 0; c < kCorners; ++c) {
    const int n = ListCount(t, CornerField(c));
    if (n > 0) Db()->Delete(n, A_TRACKER, t, CornerField(c), 0);
  }
}

// ------------------------------------------------------------ in-plane masks

// An index may address a vertex or the one after the last, never pad the list.
void TrackerAccess::SetMaskVertex(int t, int i, Point st) {
  if (i >= 0 && i <= ListCount(t, TrkF::PlanarMaskVerts) && !RefuseLocked(t))
    Db()->Set(DT_POINT, &st, sizeof st, A_TRACKER, t, TrkF::PlanarMaskVerts, i);
}
void TrackerAccess::SetMaskVertexFlags(int t, int i, int flags) {
  const char b = static_cast<char>(flags);
  // Flags sit in their own list beside the vertices, and a mask vertex needs an entry in both:
  // ReadMasks stops at the shorter one.
  if (i >= 0 && i <= ListCount(t, TrkF::PlanarMaskFlags) && !RefuseLocked(t))
    Db()->Set(DT_CHAR, &b, 1, A_TRACKER, t, TrkF::PlanarMaskFlags, i);
}

void TrackerAccess::SelectMask(int t, int firstVertex) {
  // The tracker is remembered by its unique id, not its row, so the choice doesn't pass to another
  // tracker if rows shift. A negative t stores 0, which GetSelectedMask takes as no mask.
  int64_t id = 0;
  if (t >= 0) Db()->Get(DT_LONG, &id, sizeof id, A_TRACKER, t, TrkF::UniqueId);
  Db()->Set(DT_LONG, &id, sizeof id, A_SCENE, ScnF::PlanarTracker);
  Db()->SetInt(firstVertex, A_SCENE, ScnF::PlanarEditValue);
}

int TrackerAccess::GetSelectedMask(int* t) {
  if (t) *t = -1;
  RefreshSelection();
  // The stored mask counts only while its tracker is the sole selected one; otherwise the result
  // is -1 and *t stays -1.
  if (SelectedCount() != 1) return -1;
  Scene* db = Db();
  const int one = GetSelected(0);
  int64_t id = 0, want = 0;
  db->Get(DT_LONG, &id, sizeof id, A_TRACKER, one, TrkF::UniqueId);
  if (db->GetSafeType(A_SCENE, ScnF::PlanarTracker) == DT_LONG)
    db->Get(DT_LONG, &want, sizeof want, A_SCENE, ScnF::PlanarTracker);
  if (want == 0 || id != want || db->GetSafeType(A_SCENE, ScnF::PlanarEditValue) != DT_INT)
    return -1;
  if (t) *t = one;
  return db->GetInt(A_SCENE, ScnF::PlanarEditValue);
}

// ------------------------------------------------------------ layers

void TrackerAccess::ListPlanarLayers(int object, Tab<PlanarLayerEntry>* out) {
  out->SetCount(0);
  Scene* db = Db();
  const int n = db->GetSafeCount(A_OBJ, object, ObjF::Trackers), rows = TrackerCount();
  for (int i = 0; i < n; ++i) {
    const int t = db->GetInt(A_OBJ, object, ObjF::Trackers, i);
    // Skips rows outside the tracker table as well as trackers of other kinds, so the entries can
    // be fewer than the object's trackers.
    if (t < 0 || t >= rows || IntOr(db, -1, t, TrkF::Kind) != 4) continue;
    int64_t layer = 0;
    if (db->GetSafeType(A_TRACKER, t, TrkF::PlanarLayer) == DT_LONG)
      db->Get(DT_LONG, &layer, sizeof layer, A_TRACKER, t, TrkF::PlanarLayer);
    out->Append(PlanarLayerEntry{layer, t});
  }
  // The address of element 0 is taken only when there is something to sort. Higher layers come
  // first and equal ones keep the object's order: layers 0, 5, 0 become 5, 0, 0.
  if (out->Count() > 1)
    std::stable_sort(
        &(*out)[0], &(*out)[0] + out->Count(),
        [](const PlanarLayerEntry& a, const PlanarLayerEntry& b) { return a.layer > b.layer; });
}

// ------------------------------------------------------------ track and keys

void TrackerAccess::RebuildPlanarTrack(int t) {
  if (RefuseLocked(t)) return;
  Scene* db = Db();
  const Point centre = GetPlanarCenter(t);
  const double st[2] = {centre.x, centre.y};
  std::lock_guard<std::recursive_mutex> hold(writeLock);
  const int n = ListCount(t, TrkF::Track);
  for (int f = 0; f < n; ++f) {
    TrackerHist e;
    db->Get(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, f);
    // Frames without a valid track entry keep their stored position.
    if (!(e.flags & kTrkValid)) continue;
    Vector rec[kCorners];
    int is3D = 0;
    // The undivided records are needed here, because ZPlaneToImage takes the 3D flag and the
    // depths itself.
    GetPlanarCorners(t, f, rec, &is3D, nullptr);
    double uv[2];
    ZPlaneToImage(st, &rec[0].x, is3D, uv);
    e.u = static_cast<float>(uv[0]);
    e.v = static_cast<float>(uv[1]);
    db->Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, f);
  }
}

int TrackerAccess::FindPlanarKeyFrame(int t, int f) {
  const int n = ListCount(t, CornerKeyField(0));
  if (n <= 0) return -1;
  const GenKey* k = static_cast<const GenKey*>(
      Db()->GetElemPtr(DT_GENKEY, sizeof(GenKey), A_TRACKER, t, CornerKeyField(0), 0));
  if (!k) return -1;
  // The first key after f (n when none).
  int lo = 0, hi = n;
  // The halving relies on keys sorted by rising frame. With keys at 10, 20 and 30, f = 25 ends
  // with lo = 2, between 20 and 30.
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (k[mid].frame <= f)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo > 0 && k[lo - 1].frame == f) return f;
  const int before = lo > 0 ? k[lo - 1].frame : -1, after = lo < n ? k[lo].frame : -1;
  // Without a key at f, the one tracking would have come from is preferred: for keys 20 and 30
  // around 25, forward gives 20 and backward 30. The other side serves when that one is missing.
  if (IsBackward(t)) return after >= 0 ? after : before;
  return lo > 0 ? before : after;
}

// Returns 0 when nothing is deleted, 1 after a deletion and 2 when the main frame also had to
// move. The last key is kept if it is the main frame's.
int TrackerAccess::DeletePlanarKeys(int t, int f, int mode) {
  const int count = ListCount(t, CornerKeyField(0));
  if (count <= 0 || RefuseLocked(t)) return 0;
  Scene* db = Db();
  const int mainFrame = IntOr(db, 0, t, TrkF::PlanarMainFrame);
  auto deleteAt = [&](int frame) {
    for (int c = 0; c < kCorners; ++c) DeleteChannelKeys(t, CornerKeyField(c), 2, frame, 0, 0);
    std::lock_guard<std::recursive_mutex> hold(writeLock);
    SetPos2D(t, frame, 0, 0, 0, true, 0);
  };
  if (mode == 8) {
    if (count == 1) return 0;
    Tab<int> frames;
    const GenKey* k = static_cast<const GenKey*>(
        db->GetElemPtr(DT_GENKEY, sizeof(GenKey), A_TRACKER, t, CornerKeyField(0), 0));
    // Frame numbers are copied out first, since deleting keys changes the list that k points into.
    for (int i = count - 1; i >= 0; --i)
      if (k[i].frame != mainFrame) frames.Append(k[i].frame);
    for (int i = 0; i < frames.Count(); ++i) deleteAt(frames[i]);
    return 1;
  }
  if (f == mainFrame && count == 1) return 0;
  deleteAt(f);
  if (f != mainFrame) return 1;
  // The main frame has just lost its key, so it moves to a neighbouring one chosen by tracking
  // direction.
  const int next = FindPlanarKeyFrame(t, mainFrame);
  if (next < 0) AssertFail("numf >= 0");
  if (next == mainFrame) return 1;
  db->SetInt(next, A_TRACKER, t, TrkF::PlanarMainFrame);
  return 2;
}

// Kinds 0 and 1 are quarter turns that undo each other; kind 2 exchanges the corners within each
// row, a mirror image.
void TrackerAccess::RotatePlanarCorners(int t, int kind) {
  // new corner i takes old corner kFrom[kind][i]
  static const int kFrom[3][kCorners] = {{2, 0, 3, 1}, {1, 3, 0, 2}, {1, 0, 3, 2}};
  if (kind < 0 || kind > 2) AssertFail("kind >= 0 && kind <= 2");
  Scene* db = Db();
  std::lock_guard<std::recursive_mutex> hold(writeLock);
  // Adjacent exchanges bring each wanted corner into place.
  int at[kCorners] = {0, 1, 2, 3};
  // SwapNext exchanges only neighbouring fields, so each wanted corner is walked down to its
  // place. For kind 0 the order goes 0123, 0213, 2013, 2031, three exchanges.
  for (int i = 0; i < kCorners; ++i) {
    int j = i;
    while (at[j] != kFrom[kind][i]) ++j;
    for (; j > i; --j) {
      std::swap(at[j - 1], at[j]);
      // Keys, search keys and records are permuted alike; leaving one out would attach its data to
      // the wrong corner.
      for (int base :
           {int{TrkF::PlanarCornerKeys}, int{TrkF::PlanarSearchKeys}, int{TrkF::PlanarCorners}})
        db->SwapNext(A_TRACKER, t, base + j - 1);
    }
  }
}
