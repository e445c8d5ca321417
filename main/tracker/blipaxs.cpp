#include "tracker/blipaxs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <type_traits>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/parallel.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/prefids.h"
#include "scene/qili.h"

namespace {

// Shot channels 0 RGB, 1 luma, 2 red, 3 green, 4 blue, 5 alpha; the
// tracker counts 0 RGB, 1 red, 2 green, 3 blue, 4 luma, 5 alpha.
constexpr int kTrackerChannelOfShot[6] = {0, 4, 1, 2, 3, 5};

int FrameLimit(Scene* db, int shot) {
  int n = db->GetInt(A_SHOT, shot, ShotF::FrameCount);
  int lace = db->GetInt(A_SHOT, shot, ShotF::Interlace);
  return (lace == 1 || lace == 2) ? 2 * n : n;
}

// The pattern of a trail's tracker is the shot's small blip size: its width
// 2s / W in normalised units, its height that times the owner shot's
// aspect; the search size is 0.
void SetTrailSize(Scene* db, int t, int shot, int width) {
  const int s = ShotDetectorInt(db, shot, DetF::SmallBlipSize);
  const int owner = db->GetInt(A_TRACKER, t, TrkF::Owner);
  const double aspect = db->GetDouble(A_SHOT, db->GetInt(A_OBJ, owner, ObjF::Shot), ShotF::ImageAspect);
  GenKey size{};
  db->GetDefault(DT_GENKEY, &size, sizeof size, A_TRACKER, t, TrkF::SizeWH);
  size.x = width > 0 ? 2.0 * s / width : 0;
  size.y = size.x * aspect;
  db->SetDefault(DT_GENKEY, &size, sizeof size, A_TRACKER, t, TrkF::SizeWH);
  GenKey search{};
  db->GetDefault(DT_GENKEY, &search, sizeof search, A_TRACKER, t, TrkF::Search);
  search.x = search.y = 0;
  db->SetDefault(DT_GENKEY, &search, sizeof search, A_TRACKER, t, TrkF::Search);
}

}  // namespace

void BlipLog(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  CVFormat(text, sizeof text, format, args);
  va_end(args);
  ErrorLog::Log(TheErrorLog, text);
}

int ShotDetectorInt(Scene* db, int shot, int element, int otherwise) {
  if (db->GetSafeType(A_SHOT, shot, ShotF::Detector) != DT_NOD) return otherwise;
  return db->GetSafeType(A_SHOT, shot, ShotF::Detector, element) == DT_INT
             ? db->GetInt(A_SHOT, shot, ShotF::Detector, element)
             : otherwise;
}

double ShotDetectorDouble(Scene* db, int shot, int element, double otherwise) {
  if (db->GetSafeType(A_SHOT, shot, ShotF::Detector) != DT_NOD) return otherwise;
  return db->GetSafeType(A_SHOT, shot, ShotF::Detector, element) == DT_DBL
             ? db->GetDouble(A_SHOT, shot, ShotF::Detector, element)
             : otherwise;
}

void BlipAccess::ClearBlips(int shot, int frame) {
  Scene* db = static_cast<QilScene*>(this);
  if (frame < 0) {
    db->PutNode(new NodeTab, A_BLIP, shot);
    return;
  }
  int n = BlipCount(db, shot, frame);
  if (n > 0) db->Delete(n, A_BLIP, shot, frame, 0);
}

int BlipAccess::AddBlip(int shot, int frame, const Blip& blip) {
  Scene* db = static_cast<QilScene*>(this);
  if (!BlipFrameHasList(db, shot, frame)) db->NewList(DT_BLIP, &kDefaultBlip, sizeof(Blip), A_BLIP, shot, frame);
  int at = db->GetCount(A_BLIP, shot, frame);
  db->Set(DT_BLIP, &blip, sizeof blip, A_BLIP, shot, frame, at);
  return at;
}

namespace {

// The shot's channel as a tracker channel; -1 (one log line) when it is
// none the tracker knows.
int TrailChannel(Scene* db, int shot) {
  const int channel = db->GetInt(A_SHOT, shot, ShotF::Channel);
  if (channel >= 0 && channel <= 5) return kTrackerChannelOfShot[channel];
  BlipLog("Tracker from blips: unknown shot channel type %d", channel);
  return -1;
}

// The shot's frames as the pooled rows' fill reads them: each frame's
// blips in place and its skip mark, looked up once for every row.
struct ShotFrameBlips {
  struct Frame {
    Blip* blips = nullptr;  // in place; null when the frame has none
    int count = 0;
    bool skipped = false;
  };
  struct Grown {
    int row, f, i;
    Blip b;
  };
  std::vector<Frame> frames;
  // A trail link past the end of its frame's list grows the list, which
  // moves the array other rows are reading: those writes wait for the end
  // of the pass.
  std::mutex lock;
  std::vector<Grown> grown;
};

// The first blip of the trail through blip `index` of `frame`: its frame
// and index, false (one log line) when the trail walks back past frame 0.
bool TrailStart(QilI* q, int shot, int frame, int index, int* startFrame, int* startIndex, Blip* start) {
  Scene* db = q;
  int f = frame, i = index;
  for (;;) {
    if (f < 0) {
      BlipLog("Tracker from blips: the trail through blip %d of frame %d runs before frame 0", index, frame);
      return false;
    }
    if (q->IsShotFrameSkipped(shot, f)) {
      --f;
      continue;
    }
    *start = ReadBlip(db, shot, f, i);
    if (start->previous < 0) break;
    i = start->previous;
    --f;
  }
  *startFrame = f;
  *startIndex = i;
  return true;
}

// Writes blip i of frame f, making the frame's list or growing it.
void WriteGrownBlip(Scene* db, int shot, int f, int i, const Blip& b) {
  if (!BlipFrameHasList(db, shot, f)) db->NewList(DT_BLIP, &kDefaultBlip, sizeof(Blip), A_BLIP, shot, f);
  db->Set(DT_BLIP, &b, sizeof b, A_BLIP, shot, f, i);
}

// Inside a whole-scene change, for a new tracker: stamps the trail from
// blip i of frame f in place, then writes the keys and the track as
// SetKey and SetPos2D would, each list grown by one write and filled in
// place (one write a frame would queue the pool's threads on the scene's
// lock). Returns the frame after the trail.
int FillTrailInPlace(QilI* q, int t, int shot, int limit, int f, int i, int64_t uid, ShotFrameBlips* table) {
  Scene* db = q;
  const int from = f;
  // Kept per thread: a peel fills hundreds of rows, each of these would
  // otherwise be two allocations and their growth.
  thread_local std::vector<TrackerKey> keys;
  thread_local std::vector<TrackerHist> track;  // from frame `from`
  keys.clear();
  track.clear();
  // Frames past the table (past the shot's blip row) go through the scene.
  const int tabled = table ? static_cast<int>(table->frames.size()) : 0;
  while (i >= 0 && f < limit) {
    const ShotFrameBlips::Frame* frame = f < tabled ? &table->frames[f] : nullptr;
    if (frame ? frame->skipped : q->IsShotFrameSkipped(shot, f)) {
      track.push_back({1, 0, 0, 0});
      ++f;
      continue;
    }
    Blip b;
    if (frame && i < frame->count) {
      // The frame's array read in place: one load a blip instead of a walk
      // of the scene, whose every step waits for the one before.
      Blip* stored = frame->blips + i;
      stored->trk = uid;
      b = *stored;
    } else if (i < BlipCount(db, shot, f)) {
      Blip* stored = static_cast<Blip*>(db->GetElemPtr(DT_BLIP, sizeof(Blip), A_BLIP, shot, f, i));
      stored->trk = uid;
      b = *stored;
    } else {
      b = ReadBlip(db, shot, f, i);
      b.trk = uid;
      if (table) {
        const std::lock_guard<std::mutex> held(table->lock);
        table->grown.push_back({t, f, i, b});
      } else {
        WriteGrownBlip(db, shot, f, i, b);
      }
    }
    keys.push_back({f, b.u, b.v});
    track.push_back({15, b.u, b.v, static_cast<float>(b.amplitude / 65535.0)});
    i = b.following;
    ++f;
  }
  auto write = [&](int type, const auto& items, int at, int field) {
    const int n = static_cast<int>(items.size());
    if (n == 0) return;
    const int len = static_cast<int>(sizeof items[0]);
    db->Set(type, &items[n - 1], len, A_TRACKER, t, field, at + n - 1);
    auto* stored = static_cast<std::remove_const_t<std::remove_reference_t<decltype(items[0])>>*>(
        db->GetElemPtr(type, len, A_TRACKER, t, field, at));
    std::copy(items.begin(), items.end() - 1, stored);
  };
  write(DT_TRACKERKEY, keys, 0, TrkF::HandKeys);
  write(DT_TRACKERHIST, track, from, TrkF::Track);
  return f;
}

// Fills the new tracker t from the trail starting at blip i of frame f,
// and stamps the trail's blips with it; width is the shot's image width.
// Writes only the tracker's own row and the trail's own blips.
void FillTrailTracker(QilI* q, int t, int shot, int channel, int width, int f, int i, const Blip& first,
                      ShotFrameBlips* frames = nullptr) {
  Scene* db = q;
  int64_t uid = -1;
  db->Get(DT_LONG, &uid, sizeof uid, A_TRACKER, t, TrkF::UniqueId);
  db->SetInt(i, A_TRACKER, t, TrkF::BlipSource);
  db->SetInt(f, A_TRACKER, t, TrkF::BlipFrame);
  Str model;
  if (db->GetSafeType(A_SHOT, shot, ShotF::NnModel) == DT_STR) {
    db->GetString(&model, A_SHOT, shot, ShotF::NnModel);
    db->SetString(model.Text(), A_TRACKER, t, TrkF::NnModel);
  }
  db->SetInt(channel, A_TRACKER, t, TrkF::Channel);
  const bool picked = (first.type & (kBlipCorner | kBlipNeural)) != 0;
  q->SetType(t, picked ? PrefInt(PrefId::DefaultTrackerType) : (first.type & kBlipBright) + 1);

  SetTrailSize(db, t, shot, width);
  q->SetEnable(t, f, true);

  const int limit = FrameLimit(db, shot);
  // The tracker is new: unlocked until the end, without offsets, and every
  // frame below the limit is in its range. Its keys then only append, so
  // they and the track are written as SetKey and SetPos2D would write them
  // without those calls' checks on every frame, which were most of the
  // peel's time alone.
  const bool direct = !q->IsDone(t) && !q->HasOffsetTrack(t) && q->KeyCount(t) == 0;
  if (direct && db->mondoDepth > 0) {
    f = FillTrailInPlace(q, t, shot, limit, f, i, uid, frames);
  } else {
    int keys = 0;
    while (i >= 0 && f < limit) {
      if (q->IsShotFrameSkipped(shot, f)) {
        q->SetPos2D(t, f, 1, 0, 0, false, 0);
        ++f;
        continue;
      }
      Blip b = ReadBlip(db, shot, f, i);
      b.trk = uid;
      WriteGrownBlip(db, shot, f, i, b);
      if (direct) {
        const TrackerKey key{f, b.u, b.v};
        db->Set(DT_TRACKERKEY, &key, sizeof key, A_TRACKER, t, TrkF::HandKeys, keys++);
        const TrackerHist e{15, b.u, b.v, static_cast<float>(b.amplitude / 65535.0)};
        db->Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, f);
      } else {
        q->SetKey(t, f, b.u, b.v, false);
        q->SetPos2D(t, f, 15, b.u, b.v, false, b.amplitude / 65535.0);
      }
      i = b.following;
      ++f;
    }
  }
  q->SetEnable(t, f, false);
  db->SetInt(1, A_TRACKER, t, TrkF::IsDone);
}

}  // namespace

// The original rules assert on a bad shot channel and on a trail that
// walks back past frame 0; both come from scene files, so here they refuse
// with a log line before anything is created.
int BlipAccess::TrackerFromBlips(int object, int frame, int index) {
  auto* q = static_cast<QilI*>(static_cast<QilScene*>(this));
  Scene* db = q;
  const int shot = db->GetInt(A_OBJ, object, ObjF::Shot);
  const int channel = TrailChannel(db, shot);
  if (channel < 0) return -1;
  int f = 0, i = 0;
  Blip first;
  if (!TrailStart(q, shot, frame, index, &f, &i, &first)) return -1;
  const int t = q->CreateTracker(object);
  FillTrailTracker(q, t, shot, channel, q->GetShotWidth(shot), f, i, first);
  return t;
}

void BlipAccess::TrackersFromBlips(int object, int count, const int* frames, const int* indexes) {
  auto* q = static_cast<QilI*>(static_cast<QilScene*>(this));
  Scene* db = q;
  const int shot = db->GetInt(A_OBJ, object, ObjF::Shot);
  const int shotChannel = db->GetInt(A_SHOT, shot, ShotF::Channel);
  // Inside a whole-scene change (no undo records to keep in order) the rows
  // are made first, in order, and then filled on the pool: filling writes
  // only each tracker's own row and its trail's blips.
  if (db->mondoDepth <= 0 || count < 2 || shotChannel < 0 || shotChannel > 5) {
    for (int k = 0; k < count; ++k) TrackerFromBlips(object, frames[k], indexes[k]);
    return;
  }
  const int channel = kTrackerChannelOfShot[shotChannel];
  struct Made {
    int f = 0, i = 0;
    Blip first;
  };
  std::vector<Made> made;
  made.reserve(count);
  for (int k = 0; k < count; ++k) {
    Made m;
    if (TrailStart(q, shot, frames[k], indexes[k], &m.f, &m.i, &m.first)) made.push_back(m);
  }
  // The frames' blip arrays and skip marks, looked up once for every row:
  // filling writes blips in place and never grows or replaces a list whose
  // records are all blips, so the arrays stay where they are for the pass.
  // Only the frames the blip row holds: the shot's frame count comes from
  // the scene file and may be far larger than anything in memory.
  const int rowFrames = db->GetSafeType(A_BLIP, shot) == DT_NOD ? db->GetCount(A_BLIP, shot) : 0;
  const int tabled = std::min(FrameLimit(db, shot), rowFrames);
  ShotFrameBlips table;
  table.frames.resize(std::max(tabled, 0));
  for (int f = 0; f < tabled; ++f) {
    ShotFrameBlips::Frame& fb = table.frames[f];
    fb.skipped = q->IsShotFrameSkipped(shot, f);
    if (!fb.skipped) fb.blips = FrameBlipArray(db, shot, f, &fb.count);
  }
  // Each row filled right after its own fields, in the same pass.
  // In row order, as the rows made one at a time write them: where two
  // trails link to the same new blip the later row's stamp stays.
  const auto writeGrown = [&] {
    std::stable_sort(table.grown.begin(), table.grown.end(),
                     [](const ShotFrameBlips::Grown& a, const ShotFrameBlips::Grown& b) { return a.row < b.row; });
    for (const ShotFrameBlips::Grown& g : table.grown) WriteGrownBlip(db, shot, g.f, g.i, g.b);
  };
  // Once for every row: the lookup takes the image cache's locks, on which
  // the pool's threads would queue.
  const int width = q->GetShotWidth(shot);
  try {
    q->CreateTrackers(object, static_cast<int>(made.size()), [&](int row, int k) {
      FillTrailTracker(q, row, shot, channel, width, made[k].f, made[k].i, made[k].first, &table);
    });
  } catch (...) {
    writeGrown();
    throw;
  }
  writeGrown();
}
