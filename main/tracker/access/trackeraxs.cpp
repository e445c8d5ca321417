// Tracker rows, their caches and the lock rule; see trackeraxs.h.
#include "tracker/access/trackeraxs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/globals.h"
#include "core/base/str.h"
#include "core/parallel.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneaxs.h"
#include "scene/types/uid.h"

// Creates, copies and finds rows of the trackers table, and keeps one TrackerCacheRecord per row
// in step with it. CreateTracker fills a new row and enters it in its object's list;
// CreateTrackers makes one row that way and clones it, on the pool where it can. Rows may shift
// while unique ids stay, so SyncCache pairs old records with rows by id and notes whether the ids
// ascend, which decides how FindByUniqueID searches. That pairing has to follow row changes, at
// once or when the last TrackerCacheHold ends.
uint64_t SelectionSerial = 0;
uint64_t SelectionSerialReported = 0;

namespace {

// x, y and z go into the list's default element. No key is added here, which is why CreateTracker
// keys the weight itself.
void NewChannel(Scene* db, int t, int field, double x, double y, double z) {
  GenKey def{x, y, z, -1, 1};
  db->NewList(DT_GENKEY, &def, sizeof def, A_TRACKER, t, field);
}

void NewOnOffList(Scene* db, int t, int field) {
  uint32_t def = 0xFFFFFFFFu;
  db->NewList(DT_ENABLE, &def, sizeof def, A_TRACKER, t, field);
}

// Tests the end of the first len characters, not of the whole string, so CloneTracker can ignore
// trailing digits: for "Tracker1_c12" with len 10, the tail "_c" is compared with characters 8 and
// 9. An empty tail matches, so the caller checks for one first.
bool EndsWith(const char* s, int len, const char* tail) {
  int n = static_cast<int>(std::strlen(tail));
  return n <= len && std::strncmp(s + len - n, tail, n) == 0;
}

}  // namespace

void (*TheReleaseTrackerPatterns)(void* patterns) = nullptr;

// The patterns are an opaque pointer here, so they can only be released through the hook that the
// search installs.
TrackerCacheRecord::~TrackerCacheRecord() {
  if (patterns && TheReleaseTrackerPatterns) TheReleaseTrackerPatterns(patterns);
}

// These arrays have no initialisers in the class, unlike the other members. Frames count from 0,
// so -1 matches none of them.
TrackerCacheRecord::TrackerCacheRecord(int64_t id) : uniqueId(id) {
  for (int i = 0; i < 4; ++i) coarseFrame[i] = coarseChannel[i] = fineFrame[i] = fineChannel[i] = -1;
}

TrackerAccess::~TrackerAccess() {
  for (int i = 0; i < cache.Count(); ++i) delete cache[i];
}

// TrackerAccess and QilI are both bases of QilScene, so the cast goes down to QilScene and up
// again. It is unchecked: the object must really be part of a QilScene.
QilI* TrackerAccess::Q() { return static_cast<QilI*>(static_cast<QilScene*>(this)); }
Scene* TrackerAccess::Db() { return static_cast<QilScene*>(this); }

// Clamped at 0 because callers use the result as the index of the next row and as a vector size.
int TrackerAccess::TrackerCount() { return std::max(0, Db()->GetSafeCount(A_TRACKER)); }

// The type is tested first, so GetCount is asked only about a real list.
int TrackerAccess::ListCount(int t, int field) {
  Scene* db = Db();
  return db->GetSafeType(A_TRACKER, t, field) == DT_LIS ? db->GetCount(A_TRACKER, t, field) : 0;
}

// ------------------------------------------------------------ rows

int TrackerAccess::CreateTracker(int h) {
  Scene* db = Db();
  // Rows are added at the end: the count before the creation is the new row's index, and existing
  // rows keep theirs.
  const int r = TrackerCount();
  db->NewNodeTab(A_TRACKER, r);
  NewOnOffList(db, r, TrkF::Enable);
  TrackerKey keyDef{-1, 0, 0};
  db->NewList(DT_TRACKERKEY, &keyDef, sizeof keyDef, A_TRACKER, r, TrkF::HandKeys);
  TrackerHist histDef{0, 0, 0, 0};
  db->NewList(DT_TRACKERHIST, &histDef, sizeof histDef, A_TRACKER, r, TrkF::Track);

  // Numbering restarts with an empty table: row 0 becomes Tracker1 and 2 is stored as the next
  // number. Otherwise the stored number goes on, so deleting a row does not free its number.
  int n = r == 0 ? 1 : db->GetInt(A_SCENE, ScnF::NextTrackerNumber);
  db->SetInt(n + 1, A_SCENE, ScnF::NextTrackerNumber);
  Str name;
  name.Printf("Tracker%d", n);
  db->SetString(name.Text(), A_TRACKER, r, TrkF::Name);

  db->SetInt(PrefInt(kPrefDefaultTrackerType), A_TRACKER, r, TrkF::Kind);
  NewChannel(db, r, TrkF::SizeWH, 0.02, 0.01125, 0);
  NewChannel(db, r, TrkF::Search, 0.015, 0.02, 0);
  const Vector zero{0, 0, 0};
  db->SetInt(0, A_TRACKER, r, TrkF::Direction);
  db->SetDouble(1.0, A_TRACKER, r, TrkF::Gain);
  db->SetDouble(0.0, A_TRACKER, r, TrkF::Brightness);
  db->SetInt(0, A_TRACKER, r, TrkF::Selected);
  db->SetInt(h, A_TRACKER, r, TrkF::Owner);
  db->SetInt(0, A_TRACKER, r, TrkF::IsDone);
  db->SetInt(0, A_TRACKER, r, TrkF::AutoKey);
  // The id has to be stored before InitPlanarFields runs, which reads it back as the planar layer.
  int64_t id = CurrentTimeStamp();
  db->Set(DT_LONG, &id, sizeof id, A_TRACKER, r, TrkF::UniqueId);
  db->Set(DT_VECTOR, &zero, sizeof zero, A_TRACKER, r, TrkF::LockPos);
  db->SetInt(0, A_TRACKER, r, TrkF::IsSeed);
  db->SetInt(0, A_TRACKER, r, TrkF::AxisLocks);
  db->Set(DT_VECTOR, &zero, sizeof zero, A_TRACKER, r, TrkF::SolvedPos);
  db->SetInt(0, A_TRACKER, r, TrkF::SolveState);
  db->SetInt(0, A_TRACKER, r, TrkF::FarRequest);
  db->SetDouble(0.0, A_TRACKER, r, TrkF::Error);
  // Row 0 is a real tracker, so "no opposite" has to be -1.
  db->SetInt(-1, A_TRACKER, r, TrkF::Opposite);
  db->SetDouble(0.0, A_TRACKER, r, TrkF::Dist);
  db->SetInt(-1, A_TRACKER, r, TrkF::BlipSource);
  db->SetInt(-1, A_TRACKER, r, TrkF::BlipFrame);
  db->SetInt(0, A_TRACKER, r, TrkF::Smooth);
  db->SetInt(0, A_TRACKER, r, TrkF::IsFar);
  NewChannel(db, r, TrkF::Weight, 1.0, 0, 0);
  {
    // The weight is the one channel that starts with a key, 1.0 at frame 0, besides its default.
    GenKeyChan w;
    w.Attach(db, 1, A_TRACKER, r, TrkF::Weight);
    w.SetKey1(0, 1.0);
  }
  db->SetInt(1, A_TRACKER, r, TrkF::IsExported);
  db->SetInt(kNoOwnColor, A_TRACKER, r, TrkF::Color);
  db->SetInt(1, A_TRACKER, r, TrkF::Show);
  db->SetInt(0, A_TRACKER, r, TrkF::Polarity);
  db->SetInt(0, A_TRACKER, r, TrkF::ZeroWeighted);
  IndividKey pfDef{};
  db->NewList(DT_INDIVIDKEY, &pfDef, sizeof pfDef, A_TRACKER, r, TrkF::PerFramePos);
  NewChannel(db, r, TrkF::Offset, 0, 0, 0);
  NewOnOffList(db, r, TrkF::OffsetActive);
  NewOnOffList(db, r, TrkF::HandAnimated);
  db->SetInt(kNoOwnColor, A_TRACKER, r, TrkF::AltColor);
  db->NewNodeTab(A_TRACKER, r, TrkF::ExtraAttributes);
  InitPlanarFields(r);
  db->SetInt(0, A_TRACKER, r, TrkF::Cliffhanger);
  NewChannel(db, r, TrkF::CrossHair0, PrefDouble(kPrefCrossHairWid), 0, 0);
  NewChannel(db, r, TrkF::CrossHair1, 0, PrefDouble(kPrefCrossHairHei), 0);
  // Relies on the three illumination fields having consecutive numbers.
  for (int c = TrkF::IllumR; c <= TrkF::IllumB; ++c) NewChannel(db, r, c, 1.0, 0, 0);
  db->SetString("", A_TRACKER, r, TrkF::NnModel);
  db->SetDouble(PrefDouble(kPrefNnSupvMinAmplitude), A_TRACKER, r, TrkF::NnMinAmplitude);
  db->SetDouble(0.0, A_TRACKER, r, TrkF::NnMinContrast);
  db->SetDouble(PrefDouble(kPrefNnSupvSearchFraction), A_TRACKER, r, TrkF::NnSearchFraction);
  db->SetDouble(PrefDouble(kPrefNnSupvSpotReduction), A_TRACKER, r, TrkF::NnSpotReduction);

  // Writing at index = count appends: an object that lists two trackers gets the new row at index
  // 2.
  db->SetInt(r, A_OBJ, h, ObjF::Trackers, db->GetSafeCount(A_OBJ, h, ObjF::Trackers));
  // Under a hold the cache has no record for the new row yet, so CacheRecord(r) must wait until
  // the last hold ends.
  if (cacheHolds > 0)
    dirty = 1;
  else
    SyncCache();
  return r;
}

int TrackerAccess::CreateTrackers(int h, int count, const std::function<void(int row, int k)>& then) {
  const int first = TrackerCount();
  // With nothing to make, the answer is the row the next tracker would take, and `then` is not
  // run.
  if (count <= 0) return first;
  // Taken before the first creation, so one sync replaces one per row; as a destructor it also
  // runs when a follow-up throws.
  TrackerCacheHold hold(this);
  CreateTracker(h);
  // A copy of the new row differs from a new row only in what is set here:
  // a few writes instead of a hundred. The copies are made on the pool.
  Scene* db = Db();
  const NodeHdr* model = db->GetNode(A_TRACKER, first);
  // Each copy's number, name and id, written where they were alone.
  const auto own = [db](int r, int number, int64_t id) {
    Str name;
    name.Printf("Tracker%d", number);
    db->SetString(name.Text(), A_TRACKER, r, TrkF::Name);
    db->Set(DT_LONG, &id, sizeof id, A_TRACKER, r, TrkF::UniqueId);
    // The clone carries the model's layer. A new row's layer equals its own id, as
    // InitPlanarFields sets it.
    db->Set(DT_LONG, &id, sizeof id, A_TRACKER, r, TrkF::PlanarLayer);
  };
  // Inside a whole-scene change no undo record keeps the order of the
  // writes, and each copy's own fields are written on the pool; the ids are
  // still taken in row order, so they rise with the rows as before.
  const bool pooled = db->mondoDepth > 0;
  // Read after CreateTracker has advanced it, so this is the first copy's number. With count 3 in
  // an empty table the first row is Tracker1, number is 2, the copies take 2 and 3, and 4 is
  // stored.
  const int number = db->GetInt(A_SCENE, ScnF::NextTrackerNumber);
  if (pooled && then) {
    // Every row made, named and followed up in one pass, each row on one
    // thread: the table and the object's list are grown first, and each
    // slot takes its copy on the pool. The copies come from a copy of the
    // first row, which is itself followed up in the pass.
    std::vector<int64_t> ids(count - 1);
    for (int64_t& id : ids) id = CurrentTimeStamp();
    // Filling the last slot with null grows the table once, so the pool threads only fill slots
    // that already exist.
    if (count > 1) db->PutNode(nullptr, A_TRACKER, first + count - 1);
    // The count already includes the first row, which CreateTracker listed.
    const int listed = db->GetSafeCount(A_OBJ, h, ObjF::Trackers);
    if (count > 2 && db->GetSafeType(A_OBJ, h, ObjF::Trackers) == DT_LIS) {
      // The object's list grown once, by its last new row, and the rows
      // before it written in place: one write instead of one a row.
      db->SetInt(first + count - 1, A_OBJ, h, ObjF::Trackers, listed + count - 2);
      // The pointer is fetched after the list has grown, as growth may move the elements. With
      // first 5, count 4 and listed 1, row 8 went to index 3 and the loop puts 6 and 7 at indexes
      // 1 and 2.
      auto* rows = static_cast<int*>(db->GetElemPtr(DT_INT, 4, A_OBJ, h, ObjF::Trackers, listed));
      for (int k = 1; k < count - 1; ++k) rows[k - 1] = first + k;
    } else {
      for (int r = first + 1; r < first + count; ++r)
        db->SetInt(r, A_OBJ, h, ObjF::Trackers, db->GetSafeCount(A_OBJ, h, ObjF::Trackers));
    }
    dirty = 1;
    db->SetInt(number + count - 1, A_SCENE, ScnF::NextTrackerNumber);
    // The follow-up of row 0 may change the model while other threads are still cloning, so they
    // clone this private copy instead.
    const std::unique_ptr<NodeHdr> pristine(count > 1 ? model->Clone() : nullptr);
    const auto make = [&](int k) {
      db->PutNode(pristine->Clone(), A_TRACKER, first + k);
      own(first + k, number + k - 1, ids[k - 1]);
    };
    try {
      ParallelChunks(ThePool, 0, count, 1, [&](int from, int n, int) {
        for (int k = from; k < from + n; ++k) {
          // Row 0 was made by CreateTracker and needs only its follow-up.
          if (k > 0) make(k);
          then(first + k, k);
        }
      });
    } catch (...) {
      // A follow-up that threw may have left later slots empty (a serial
      // pass stops there): every row counted and listed is still made.
      for (int k = 1; k < count; ++k)
        if (!db->GetNode(A_TRACKER, first + k)) make(k);
      // Rows made in this handler do not get their follow-up; the caller learns of the failure
      // from the rethrown exception.
      throw;
    }
    return first;
  }
  // All clones are taken before the first PutNode, so none of them reads through `model` after the
  // table has grown.
  std::vector<NodeHdr*> copies(count - 1);
  ParallelChunks(ThePool, 0, count - 1, 4, [&](int from, int n, int) {
    for (int k = from; k < from + n; ++k) copies[k] = model->Clone();
  });
  std::vector<int64_t> ids(pooled ? copies.size() : 0);
  for (size_t k = 0; k < copies.size(); ++k) {
    const int r = TrackerCount();
    db->PutNode(copies[k], A_TRACKER, r);
    if (pooled) {
      ids[k] = CurrentTimeStamp();
    } else {
      const int n = db->GetInt(A_SCENE, ScnF::NextTrackerNumber);
      db->SetInt(n + 1, A_SCENE, ScnF::NextTrackerNumber);
      own(r, n, CurrentTimeStamp());
    }
    db->SetInt(r, A_OBJ, h, ObjF::Trackers, db->GetSafeCount(A_OBJ, h, ObjF::Trackers));
    dirty = 1;
  }
  if (pooled) {
    const int copied = static_cast<int>(copies.size());
    db->SetInt(number + copied, A_SCENE, ScnF::NextTrackerNumber);
    ParallelChunks(ThePool, 0, copied, 8, [&](int from, int n, int) {
      for (int k = from; k < from + n; ++k) own(first + 1 + k, number + k, ids[k]);
    });
    return first;
  }
  // Reached only outside a whole-scene change: both pooled cases have returned by now.
  if (then)
    for (int k = 0; k < count; ++k) then(first + k, k);
  return first;
}

void TrackerAccess::InitPlanarFields(int t) {
  Scene* db = Db();
  db->SetInt(1, A_TRACKER, t, TrkF::PlanarMotion);
  db->SetInt(0, A_TRACKER, t, TrkF::Channel);
  db->SetInt(0, A_TRACKER, t, TrkF::PlanarDetail);
  db->SetInt(0, A_TRACKER, t, TrkF::PlanarLighting);
  const Point centre{0.5, 0.5};
  db->Set(DT_POINT, &centre, sizeof centre, A_TRACKER, t, TrkF::PlanarCenter);
  db->SetInt(0, A_TRACKER, t, TrkF::PlanarMainFrame);
  db->SetInt(0, A_TRACKER, t, TrkF::PlanarAlpha);
  // The corner fields are numbered consecutively, so base + c picks corner c in this and the
  // following loops.
  for (int c = 0; c < 4; ++c) NewChannel(db, t, TrkF::PlanarCornerKeys + c, 0, 0, 0);
  for (int c = 0; c < 4; ++c) NewChannel(db, t, TrkF::PlanarSearchKeys + c, 0, 0, 0);
  const Vector zero{0, 0, 0};
  for (int c = 0; c < 4; ++c) db->NewList(DT_VECTOR, &zero, sizeof zero, A_TRACKER, t, TrkF::PlanarCorners + c);
  const Point origin{0, 0};
  db->NewList(DT_POINT, &origin, sizeof origin, A_TRACKER, t, TrkF::PlanarMaskVerts);
  const char nul = 0;
  db->NewList(DT_CHAR, &nul, 1, A_TRACKER, t, TrkF::PlanarMaskFlags);
  // The layer is the row's unique id, or 0 where the row holds no id of the right type.
  int64_t id = 0;
  if (db->GetSafeType(A_TRACKER, t, TrkF::UniqueId) == DT_LONG)
    db->Get(DT_LONG, &id, sizeof id, A_TRACKER, t, TrkF::UniqueId);
  db->Set(DT_LONG, &id, sizeof id, A_TRACKER, t, TrkF::PlanarLayer);
  db->SetDouble(0.04363323129985824, A_TRACKER, t, TrkF::PlanarRotTolerance);  // 2.5 degrees
  db->SetDouble(0.015, A_TRACKER, t, TrkF::PlanarScaleTolerance);
  db->SetDouble(0.015, A_TRACKER, t, TrkF::PlanarAspectTolerance);
  db->SetInt(4, A_TRACKER, t, TrkF::PlanarGridX);
  db->SetInt(4, A_TRACKER, t, TrkF::PlanarGridY);
  db->SetInt(0, A_TRACKER, t, TrkF::PlanarAutoMask);
  db->SetDouble(0.12, A_TRACKER, t, TrkF::PlanarAutoThreshold);
  db->SetDouble(0.5, A_TRACKER, t, TrkF::PlanarAutoCoverage);
  db->SetDouble(0.02, A_TRACKER, t, TrkF::PlanarAutoSpread);
  db->SetDouble(0.0, A_TRACKER, t, TrkF::Planar3DHeight);
}

int TrackerAccess::CloneTracker(int s, const char* suffix, bool add) {
  Scene* db = Db();
  const int r = TrackerCount();
  // The copy brings along the source's id and name. The id is replaced at once, since SyncCache
  // and FindByUniqueID tell rows apart by it.
  db->CopyNodes(1, db, A_TRACKER, r, -1, A_TRACKER, s, -1);
  int64_t id = CurrentTimeStamp();
  db->Set(DT_LONG, &id, sizeof id, A_TRACKER, r, TrkF::UniqueId);
  db->Set(DT_LONG, &id, sizeof id, A_TRACKER, r, TrkF::PlanarLayer);

  Str sfx(suffix ? suffix : "");
  int start = 0;
  // A final 1 in the suffix means "number from 1": "_1" becomes "_" with start 1, so Tracker5
  // gives Tracker5_1, then Tracker5_2.
  if (sfx.Len() > 0 && sfx.Text()[sfx.Len() - 1] == '1') {
    Str cut;
    cut.SetMid(sfx, 0, sfx.Len() - 1);
    sfx = cut;
    start = 1;
  }
  Str name;
  db->GetString(&name, A_TRACKER, s, TrkF::Name);
  int stem = name.Len();
  while (stem > 0 && name.Text()[stem - 1] >= '0' && name.Text()[stem - 1] <= '9') --stem;
  Str base = name;
  // Cloning a clone counts on instead of stacking suffixes. With "_c", Tracker5_c1 has the stem
  // Tracker5_c and so the base Tracker5; its digits set start to 1, and as _c1 is taken the result
  // is Tracker5_c2.
  if (sfx.Len() > 0 && EndsWith(name.Text(), stem, sfx.Text())) {
    base.SetMid(name, 0, stem - sfx.Len());
    if (stem < name.Len()) start = 1;
  }
  Str candidate, other;
  // Ends after at most r + 1 tries, because the candidates all differ and only r names can be
  // taken.
  for (int i = start;; ++i) {
    if (i == 0)
      candidate.Printf("%s%s", base.Text(), sfx.Text());
    else
      candidate.Printf("%s%s%d", base.Text(), sfx.Text(), i);
    bool taken = false;
    // Stops before row r, which still bears the source's name.
    for (int k = 0; k < r && !taken; ++k) {
      db->GetString(&other, A_TRACKER, k, TrkF::Name);
      taken = std::strcmp(other.Text(), candidate.Text()) == 0;
    }
    if (!taken) break;
  }
  db->SetString(candidate.Text(), A_TRACKER, r, TrkF::Name);
  // Without `add`, entering the row in the object's list and syncing the cache are left to the
  // caller.
  if (add) {
    int h = db->GetInt(A_TRACKER, s, TrkF::Owner);
    db->SetInt(r, A_OBJ, h, ObjF::Trackers, db->GetSafeCount(A_OBJ, h, ObjF::Trackers));
    SyncCache();
  }
  return r;
}

// Neither the done mark nor a name already in use is checked here; both are up to the caller.
void TrackerAccess::SetName(int t, const char* name) { Db()->SetString(name, A_TRACKER, t, TrkF::Name); }

namespace {
// Rows from which the cache's sync reads the ids on the pool.
constexpr int kPooledIdRows = 64;

// Rows without an id of the right type read as 0. Two of them count as duplicates, which turns the
// binary search off.
int64_t RowId(Scene* db, int t) {
  int64_t id = 0;
  if (db->GetSafeType(A_TRACKER, t, TrkF::UniqueId) == DT_LONG) db->Get(DT_LONG, &id, sizeof id, A_TRACKER, t, TrkF::UniqueId);
  return id;
}
}  // namespace

void TrackerAccess::CheckUniqueIdOrder() {
  Scene* db = Db();
  const int n = TrackerCount();
  idsAscending = true;
  // The order must be strict: ids 10, 20, 20 do not count as ascending. A table of no or one row
  // does.
  for (int i = 1; i < n && idsAscending; ++i) idsAscending = RowId(db, i - 1) < RowId(db, i);
}

// Trusts idsAscending as last computed, so ids or row order changed by other means need a sync or
// a check first. Returns -1 when no row has the id; among duplicates the linear search gives the
// lowest row.
int TrackerAccess::FindByUniqueID(int64_t id) {
  Scene* db = Db();
  const int n = TrackerCount();
  if (!idsAscending) {
    for (int i = 0; i < n; ++i)
      if (RowId(db, i) == id) return i;
    return -1;
  }
  // With ids 10, 20, 30, 40 and 30 sought, mid 1 holds 20, so lo becomes 2 and mid 2 matches. An
  // empty table starts with hi at -1 and skips the loop.
  int lo = 0, hi = n - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int64_t v = RowId(db, mid);
    if (v == id) return mid;
    if (v < id)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// Records are moved, not copied, so a surviving row keeps its patterns and a pointer to its record
// stays valid. With cached ids 10, 20, 30 and rows 10, 30, 40, the records of 10 and 30 are
// reused, 40 gets a new one and 20's is deleted.
void TrackerAccess::SyncCache() {
  Scene* db = Db();
  const int n = TrackerCount();
  Tab<TrackerCacheRecord*> next;
  // Records are taken in order when rows only were added at the end, so the
  // search starts past the taken prefix: a tracker creation stays linear.
  int from = 0;
  idsAscending = true;
  // The rows were often just written by other threads (trackers made on the
  // pool): their ids are read on the pool too, each a few cache misses.
  std::vector<int64_t> ids(std::max(0, n));
  ParallelChunks(n >= kPooledIdRows ? ThePool : nullptr, 0, n, kPooledIdRows / 2, [&](int at, int count, int) {
    for (int i = at; i < at + count; ++i) ids[i] = RowId(db, i);
  });
  for (int i = 0; i < n; ++i) {
    const int64_t id = ids[i];
    while (from < cache.Count() && !cache[from]) ++from;
    TrackerCacheRecord* rec = nullptr;
    for (int k = from; k < cache.Count() && !rec; ++k) {
      if (cache[k] && cache[k]->uniqueId == id) {
        rec = cache[k];
        // Clearing the slot hands the record to `next`: the cleanup below cannot delete it, and a
        // second row with the same id gets a record of its own.
        cache[k] = nullptr;
      }
    }
    if (i > 0 && idsAscending) idsAscending = next[i - 1]->uniqueId < id;
    next.Add(rec ? rec : new TrackerCacheRecord(id));
  }
  // What is still here belongs to rows that are gone; the cleared slots are null, which delete
  // ignores.
  for (int k = 0; k < cache.Count(); ++k) delete cache[k];
  cache.Clear();
  for (int i = 0; i < next.Count(); ++i) cache.Add(next[i]);
  // The selection is rebuilt when next asked for.
  dirty = 1;
}

// Unlike SyncCache, this reuses nothing, even for an unchanged id, so pointers obtained from
// CacheRecord are invalid afterwards.
void TrackerAccess::ResetCache() {
  for (int k = 0; k < cache.Count(); ++k) delete cache[k];
  cache.Clear();
  Scene* db = Db();
  const int n = TrackerCount();
  for (int i = 0; i < n; ++i) cache.Add(new TrackerCacheRecord(RowId(db, i)));
  CheckUniqueIdOrder();
  dirty = 1;
}

// ------------------------------------------------------------ lock rule

bool TrackerAccess::IsDone(int t) {
  Scene* db = Db();
  // A row without an integer in this field counts as not done.
  return db->GetSafeType(A_TRACKER, t, TrkF::IsDone) == DT_INT && db->GetInt(A_TRACKER, t, TrkF::IsDone) != 0;
}

// Meant as the first step of a setter, which returns on true: the report has then been given and
// nothing written.
bool TrackerAccess::RefuseLocked(int t) {
  if (!IsDone(t)) return false;
  ReportLockedChange(Q());
  return true;
}

void ReportLockedChange(QilI* scene) { LockedItemAlert(scene); }

bool TrackerPos2D(QilI* scene, int tracker, int frame, double* u, double* v) {
  // Only kTrkValid counts: a flag word of 0x40, valid but disabled, gives 0x40 & 0x04 = 0 and so
  // false.
  return (scene->GetPos2D(tracker, frame, u, v) & kTrkValid) != 0;
}

double TrackerWeight(QilI* scene, int tracker, int frame) { return scene->GetWeight(tracker, frame); }
