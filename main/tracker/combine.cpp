// Combining trackers: a new tracker from the selected ones, and one tracker
// merged into another; see trackeraxs.h.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/dialog.h"
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "tracker/access/trackeraxs.h"
#include "tracker/trackerops.h"

namespace {

// A field whose stored type is not a plain integer reads as 0, so callers can test it without
// checking the type first.
int IntField(Scene* db, int t, int field) {
  return db->GetSafeType(A_TRACKER, t, field) == DT_INT ? db->GetInt(A_TRACKER, t, field) : 0;
}

Vector VectorField(Scene* db, int t, int field) {
  Vector v{0, 0, 0};
  if (db->GetSafeType(A_TRACKER, t, field) == DT_VECTOR) db->Get(DT_VECTOR, &v, sizeof v, A_TRACKER, t, field);
  return v;
}

void SetVector(Scene* db, int t, int field, const Vector& v) {
  db->Set(DT_VECTOR, &v, sizeof v, A_TRACKER, t, field);
}

struct Scored {
  int row;
  double score;
};

// One frame's merge over several trackers, in the per-frame record layout.
struct FrameSums {
  int validCount = 0, plainFlags = 0, weightedFlags = 0, lowFlags = 0;
  double plainU = 0, plainV = 0, plainFom = 0;
  double W = 0, wU = 0, wV = 0, wFom = 0;
  // The two low bits are gathered from every tracker, valid or not, so that a frame without a
  // position can still record them. The plain sums take each valid record; the weighted ones leave
  // out jumped and at-edge records, which therefore cannot pull the position while better ones
  // exist.
  void Add(int flags, double u, double v, double fom, double w) {
    lowFlags |= flags & 0x03;
    if (!(flags & kTrkValid)) return;
    ++validCount;
    plainU += u, plainV += v, plainFom += fom;
    plainFlags |= flags;
    if (flags & (kTrkJumped | kTrkAtEdge)) return;
    W += w;
    wU += w * u, wV += w * v;
    weightedFlags |= flags;
    wFom += fom;
  }
  // The weighted mean position is used when any weight was summed: u 0.1 with weight 1 and u 0.4
  // with weight 2 give 0.3. If the valid records are all jumped, at an edge or of weight 0, their
  // plain mean stands in. With no valid record only the low bits remain.
  TrackerHist Record() const {
    if (W > 0) return {weightedFlags, float(wU / W), float(wV / W), float(wFom / W)};
    if (validCount > 0)
      return {plainFlags, float(plainU / validCount), float(plainV / validCount), float(plainFom / validCount)};
    return {lowFlags, 0, 0, 0};
  }
};

// 2-D position record, offset included, and the reader's flags.
TrackerHist ReadRecord(TrackerAccess* axs, int t, int f) {
  double u, v, fom;
  int flags = axs->GetPos2D(t, f, &u, &v, &fom);
  return {flags, float(u), float(v), float(fom)};
}

bool HasWeightKey(Scene* db, int t, int f) {
  if (db->GetSafeType(A_TRACKER, t, TrkF::Weight) != DT_LIS) return false;
  GenKeyChan c;
  c.Attach(db, 1, A_TRACKER, t, TrkF::Weight);
  return c.FindKey(f) >= 0;
}

// Copies the keys of a 2-D channel of src into dst where dst has none.
void MergeChannelKeys(Scene* db, int src, int dst, int field) {
  if (db->GetSafeType(A_TRACKER, src, field) != DT_LIS || db->GetSafeType(A_TRACKER, dst, field) != DT_LIS)
    return;
  GenKeyChan from, to;
  from.Attach(db, 2, A_TRACKER, src, field);
  to.Attach(db, 2, A_TRACKER, dst, field);
  std::vector<GenKey> keys(from.Keys(), from.Keys() + from.KeyCount());
  for (const GenKey& k : keys) {
    // A key already in dst wins, so among several sources the one merged first prevails;
    // CombineSelected therefore goes through its list best first.
    if (to.FindKey(k.frame) >= 0) continue;
    double xy[2];
    from.Eval2(k.frame, xy);
    int i = to.SetKey2(k.frame, xy[0], xy[1]);
    to.SetKeyType(i, k.keyType);
  }
}

}  // namespace

// The enable track from the merged records' 0x02 runs (in tracking order),
// then the key frames and the records themselves.
static void StoreMergedRecords(TrackerAccess* axs, int t, int first, const std::vector<TrackerHist>& recs) {
  const int n = static_cast<int>(recs.size());
  const bool back = axs->IsBackward(t);
  bool inRun = false;
  // The walk follows the tracking direction, and the enable track is written only where the state
  // changes. With first 10, six records and records 2 to 4 enabled, a forward tracker gets on at
  // 12 and off at 15, a backward one on at 14 and off at 11. The direction must be set before this
  // is called.
  for (int i = 0; i < n; ++i) {
    const int k = back ? n - 1 - i : i;
    const bool on = (recs[k].flags & kTrkEnabled) != 0;
    if (on && !inRun) axs->SetEnable(t, first + k, true);
    if (!on && inRun) axs->SetEnable(t, first + k, false);
    inRun = on;
  }
  for (int k = 0; k < n; ++k) {
    const TrackerHist& r = recs[k];
    if (r.flags & kTrkKey) axs->SetKey(t, first + k, r.u, r.v, false);
    axs->SetPos2D(t, first + k, r.flags & 0x3F, r.u, r.v, false, r.fom);
  }
}

// Scores the selected trackers, builds a new one with the best one's settings, merges constraints,
// solutions, keys and records of all of them into it, then deletes the originals. Returns 1 on
// success. Refusals -1 and -2 come before the new tracker is created, but -3 to -5 come after it,
// so the caller must be able to roll the scene back.
int TrackerAccess::CombineSelected() {
  RefreshSelection();
  if (selected.Count() < 2) return -1;
  Scene* db = Db();
  QilI* q = Q();
  const int first = db->GetInt(A_SHOT, q->activeShot, ShotF::Start);
  const int last = db->GetInt(A_SHOT, q->activeShot, ShotF::Stop);
  const int colourField = q->useAlternateColors ? TrkF::AltColor : TrkF::Color;

  std::vector<Scored> list;
  int prevClass = -1;
  for (int i = 0; i < selected.Count(); ++i) {
    const int t = selected[i];
    // The score ranks the trackers by what would be lost if their settings were dropped. Each
    // valid frame adds only 1, so a solved tracker with 250 valid frames scores 1250 and beats an
    // otherwise plain unsolved one with 900.
    double s = IntField(db, t, TrkF::BlipSource) < 0 ? 100000 : 0;
    const int locks = IntField(db, t, TrkF::AxisLocks);
    if (locks & 0x10) s += 10000;
    if (locks & 0x0F) s += 10000;
    if (IntField(db, t, TrkF::Opposite) >= 0) s += 10000;
    if (IntField(db, t, TrkF::ZeroWeighted)) s -= 1000;
    if (IntField(db, t, TrkF::SolveState)) s += 1000;
    if (IntField(db, t, TrkF::IsExported)) s += 200;
    if (IntField(db, t, TrkF::IsSeed)) s += 200;
    if (IntField(db, t, colourField) != kNoOwnColor) s += 200;
    for (int f = first; f <= last; ++f)
      if (GetPos2D(t, f, nullptr, nullptr) & kTrkValid) s += 1;
    // All selected trackers must fall into the same class; comparing each with the one before it
    // is enough to prove that.
    const int cls = IntField(db, t, TrkF::FarRequest) ? 1 : IntField(db, t, TrkF::SolveState) == 2 ? 2 : 0;
    if (prevClass >= 0 && cls != prevClass) return -2;
    prevClass = cls;
    list.push_back({t, s});
  }
  std::stable_sort(list.begin(), list.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
  const int best = list[0].row;

  const int n = CreateTracker(q->activeObject.row);
  Str name;
  db->GetString(&name, A_TRACKER, best, TrkF::Name);
  SetName(n, name.Text());
  SetDirection(n, IntField(db, best, TrkF::Direction));
  SetType(n, IntField(db, best, TrkF::Kind));
  for (int field : {TrkF::SizeWH, TrkF::Search}) {
    GenKey def;
    db->GetDefault(DT_GENKEY, &def, sizeof def, A_TRACKER, best, field);
    db->SetDefault(DT_GENKEY, &def, sizeof def, A_TRACKER, n, field);
  }
  db->SetDouble(db->GetDouble(A_TRACKER, best, TrkF::Gain), A_TRACKER, n, TrkF::Gain);
  db->SetDouble(db->GetDouble(A_TRACKER, best, TrkF::Brightness), A_TRACKER, n, TrkF::Brightness);
  SetSmooth(n, IntField(db, best, TrkF::Smooth));
  db->SetInt(IntField(db, best, TrkF::AutoKey), A_TRACKER, n, TrkF::AutoKey);
  db->SetInt(IntField(db, best, TrkF::Color), A_TRACKER, n, TrkF::Color);
  db->SetInt(IntField(db, best, TrkF::AltColor), A_TRACKER, n, TrkF::AltColor);
  const bool wantFar = IntField(db, best, TrkF::FarRequest) != 0;
  if (wantFar) db->SetInt(1, A_TRACKER, n, TrkF::FarRequest);
  if (IntField(db, best, TrkF::BlipSource) < 0) {
    db->SetInt(-1, A_TRACKER, n, TrkF::BlipSource);
    db->SetInt(-1, A_TRACKER, n, TrkF::BlipFrame);
  }
  if (db->GetSafeType(A_TRACKER, best, TrkF::ExtraAttributes) == DT_NOD)
    db->CopyNodes(1, db, A_TRACKER, n, TrkF::ExtraAttributes, -1, A_TRACKER, best, TrkF::ExtraAttributes, -1);

  int exported = 0, seed = 0, pegged = 0, polarity = 0, lockBits = 0, zwtCount = 0;
  double lockVal[3] = {0, 0, 0}, dist = 0;
  int target = -1;
  bool hadTarget = false;
  double posSum[3] = {0, 0, 0}, dirSum[3] = {0, 0, 0};
  int posCount = 0, dirCount = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const int t = list[i].row;
    exported |= IntField(db, t, TrkF::IsExported);
    seed |= IntField(db, t, TrkF::IsSeed);
    const int locks = IntField(db, t, TrkF::AxisLocks);
    pegged |= locks & 0x10;
    polarity |= IntField(db, t, TrkF::Polarity);
    const Vector lp = VectorField(db, t, TrkF::LockPos);
    const double lv[3] = {lp.x, lp.y, lp.z};
    for (int a = 0; a < 3; ++a) {
      // Two trackers may lock the same axis only to exactly equal values. Bit 8 makes the locked
      // value 0 whatever LockPos holds, so x locked to 5 in one and to 0 by this bit in another
      // gives -3. The bit itself is not passed on, since its zeros go into the new LockPos.
      if (!(locks & (1 << a))) continue;
      const double value = (locks & 8) ? 0.0 : lv[a];
      if ((lockBits & (1 << a)) && value != lockVal[a]) return -3;
      lockVal[a] = value;
    }
    lockBits |= locks & 7;
    const double d = db->GetDouble(A_TRACKER, t, TrkF::Dist);
    if (dist == 0)
      dist = d;
    else if (d != dist)
      return -4;
    const int tg = IntField(db, t, TrkF::Opposite);
    if (hadTarget && tg != target) return -5;
    target = tg;
    hadTarget = tg >= 0;
    if (IntField(db, t, TrkF::SolveState) == 1) {
      const Vector p = VectorField(db, t, TrkF::SolvedPos);
      double* sum = IntField(db, t, TrkF::IsFar) ? dirSum : posSum;
      (IntField(db, t, TrkF::IsFar) ? dirCount : posCount)++;
      sum[0] += p.x, sum[1] += p.y, sum[2] += p.z;
    }
    if (IntField(db, t, TrkF::ZeroWeighted)) ++zwtCount;
  }

  db->SetInt(exported, A_TRACKER, n, TrkF::IsExported);
  db->SetInt(seed, A_TRACKER, n, TrkF::IsSeed);
  int word = pegged;
  if (lockBits) {
    word |= lockBits;
    SetVector(db, n, TrkF::LockPos, Vector{lockVal[0], lockVal[1], lockVal[2]});
  }
  db->SetInt(word, A_TRACKER, n, TrkF::AxisLocks);
  if (target >= 0) db->SetInt(target, A_TRACKER, n, TrkF::Opposite);
  db->SetDouble(dist, A_TRACKER, n, TrkF::Dist);
  bool clash = false;  // some polarity bit k set together with bit k + 4
  // Stopping at 28 keeps k + 4 within the 32 bits. Polarities 0x01 and 0x10 combine to 0x11, which
  // clashes and is stored as 0, while 0x01 and 0x02 are kept as 0x03.
  for (int k = 0; k < 28; ++k) clash |= (polarity >> k & 1) && (polarity >> (k + 4) & 1);
  db->SetInt(clash ? 0 : polarity, A_TRACKER, n, TrkF::Polarity);
  db->SetInt(zwtCount == static_cast<int>(list.size()) ? 1 : 0, A_TRACKER, n, TrkF::ZeroWeighted);
  // Solved positions are averaged and take precedence over far directions unless the best tracker
  // asks to be far. Directions are summed and scaled to unit length instead; if they cancel out,
  // the factor 1 avoids a division by zero.
  if (posCount > 0 && !wantFar) {
    SetSolvedPos3D(n, Vector{posSum[0] / posCount, posSum[1] / posCount, posSum[2] / posCount}, 1);
    db->SetInt(0, A_TRACKER, n, TrkF::IsFar);
  } else if (dirCount > 0) {
    const double len = std::sqrt(dirSum[0] * dirSum[0] + dirSum[1] * dirSum[1] + dirSum[2] * dirSum[2]);
    const double k = len > 0 ? 1 / len : 1;
    SetSolvedPos3D(n, Vector{dirSum[0] * k, dirSum[1] * k, dirSum[2] * k}, 1);
    db->SetInt(1, A_TRACKER, n, TrkF::IsFar);
  }

  for (int field : {TrkF::SizeWH, TrkF::Search})
    for (const Scored& s : list) MergeChannelKeys(db, s.row, n, field);

  std::vector<TrackerHist> recs;
  for (int f = first; f <= last; ++f) {
    FrameSums sums;
    double keySum = 0;
    int keyed = 0;
    for (const Scored& s : list) {
      const double w = std::max(0.0, GetWeight(s.row, f));
      const TrackerHist r = ReadRecord(this, s.row, f);
      sums.Add(r.flags, r.u, r.v, r.fom, w);
      // The new weight key averages only the trackers that have a key on this frame; the others
      // still count in the record with their evaluated weight.
      if (HasWeightKey(db, s.row, f)) keySum += w, ++keyed;
    }
    if (keyed > 0) SetWeightKey(n, f, keySum / keyed);
    recs.push_back(sums.Record());
  }
  StoreMergedRecords(this, n, first, recs);

  SetDone(n, 1);
  Tab<int> rows;
  for (const Scored& s : list) rows.Append(s.row);
  DeleteTrackers(q, &rows);
  // Deleting the originals shifts the rows, so n is stale here. The new tracker is taken to be the
  // last row: created as row 10 and left after two deletions, it is row 8.
  const int merged = TrackerCount() - 1;
  SetSelected(merged, 1);
  RefreshSelection();
  return 1;
}

// Merges tracker s into d, mostly filling in what d lacks. s is only read and stays in the scene,
// so removing it is left to the caller. d is marked not done during the work and done at the end,
// whatever it was before.
void TrackerAccess::CombineTrackers(int s, int d) {
  Scene* db = Db();
  db->SetInt(0, A_TRACKER, d, TrkF::IsDone);
  if (IntField(db, s, TrkF::IsExported)) db->SetInt(1, A_TRACKER, d, TrkF::IsExported);
  if (IntField(db, s, TrkF::BlipSource) < 0) {
    db->SetInt(-1, A_TRACKER, d, TrkF::BlipSource);
    db->SetInt(-1, A_TRACKER, d, TrkF::BlipFrame);
  }
  if (IntField(db, s, TrkF::Show)) db->SetInt(1, A_TRACKER, d, TrkF::Show);
  for (int field : {TrkF::Color, TrkF::AltColor})
    if (IntField(db, s, field) != kNoOwnColor && IntField(db, d, field) == kNoOwnColor)
      db->SetInt(IntField(db, s, field), A_TRACKER, d, field);
  const int sLocks = IntField(db, s, TrkF::AxisLocks), dLocks = IntField(db, d, TrkF::AxisLocks);
  // Locks, lock position, seed, link and distance move as one group, and only when d has no lock
  // bits of its own. The low five bits of d are replaced and its higher ones kept: 0x30 in d and
  // 0x07 in s give 0x27.
  if ((sLocks & 0x0F) && !(dLocks & 0x0F)) {
    db->SetInt((dLocks & ~0x1F) | (sLocks & 0x1F), A_TRACKER, d, TrkF::AxisLocks);
    SetVector(db, d, TrkF::LockPos, VectorField(db, s, TrkF::LockPos));
    db->SetInt(IntField(db, s, TrkF::IsSeed), A_TRACKER, d, TrkF::IsSeed);
    db->SetInt(IntField(db, s, TrkF::Opposite), A_TRACKER, d, TrkF::Opposite);
    db->SetDouble(db->GetDouble(A_TRACKER, s, TrkF::Dist), A_TRACKER, d, TrkF::Dist);
  }
  if (IntField(db, s, TrkF::Polarity) && !IntField(db, d, TrkF::Polarity))
    db->SetInt(IntField(db, s, TrkF::Polarity), A_TRACKER, d, TrkF::Polarity);
  // A far direction and a position cannot be averaged, so when the two trackers differ in this d
  // keeps its own solution.
  if (IntField(db, s, TrkF::IsFar) == IntField(db, d, TrkF::IsFar)) {
    const bool sSolved = IntField(db, s, TrkF::SolveState) == 1, dSolved = IntField(db, d, TrkF::SolveState) == 1;
    const Vector sp = VectorField(db, s, TrkF::SolvedPos), dp = VectorField(db, d, TrkF::SolvedPos);
    if (sSolved && dSolved)
      SetSolvedPos3D(d, Vector{(sp.x + dp.x) / 2, (sp.y + dp.y) / 2, (sp.z + dp.z) / 2}, 1);
    else if (sSolved)
      SetSolvedPos3D(d, sp, 1);
  }
  const int first = db->GetInt(A_SHOT, Q()->activeShot, ShotF::Start);
  const int last = db->GetInt(A_SHOT, Q()->activeShot, ShotF::Stop);
  {
    // The weights of d are all read before any key is written, because a new key would change what
    // d evaluates to on the frames after it. Each key then gets the lower of the two weights: 1.0
    // in d and 0.4 in s give 0.4.
    std::vector<double> dWeights;
    std::vector<int> keyFrames;
    for (int f = first; f <= last; ++f)
      if (HasWeightKey(db, s, f) || HasWeightKey(db, d, f)) {
        keyFrames.push_back(f);
        dWeights.push_back(GetWeight(d, f));
      }
    for (size_t i = 0; i < keyFrames.size(); ++i)
      SetWeightKey(d, keyFrames[i], std::min(dWeights[i], std::max(0.0, GetWeight(s, keyFrames[i]))));
  }
  db->SetInt(IntField(db, s, TrkF::ZeroWeighted) && IntField(db, d, TrkF::ZeroWeighted) ? 1 : 0, A_TRACKER, d,
             TrkF::ZeroWeighted);
  // The records are complete before they are stored, since d is both a source and the destination.
  // Where both are valid the flags of both are joined, so a jump in either one remains marked.
  std::vector<TrackerHist> recs;
  for (int f = first; f <= last; ++f) {
    const TrackerHist a = ReadRecord(this, s, f), b = ReadRecord(this, d, f);
    const bool av = a.flags & kTrkValid, bv = b.flags & kTrkValid;
    if (av && bv)
      recs.push_back({a.flags | b.flags, (a.u + b.u) / 2, (a.v + b.v) / 2, (a.fom + b.fom) / 2});
    else if (av || bv)
      recs.push_back(av ? a : b);
    else
      recs.push_back({(a.flags | b.flags) & 0x03, 0, 0, 0});
  }
  StoreMergedRecords(this, d, first, recs);
  if (db->GetSafeType(A_TRACKER, d, TrkF::Offset) == DT_LIS) {
    // The positions read above already include the offset, so the offset keys of d are deleted
    // only after those reads.
    GenKeyChan off;
    off.Attach(db, 2, A_TRACKER, d, TrkF::Offset);
    off.DeleteKeys(0, 8, 0);
  }
  db->SetInt(1, A_TRACKER, d, TrkF::IsDone);
}

const char* CombineRefusalText(int result) {
  switch (result) {
    case -5: return "Conflicting links";
    case -4: return "Conflicting distance constraints";
    case -3: return "Conflicting constraints can not be combined";
    case -2: return "Trackers must be of similar types to be combined";
    case -1: return "Select several trackers to be combined";
    default: return "Combine could not be executed";
  }
}

int CombineSelectedCommand(QilI* scene) {
  scene->Begin(QM_BEGIN_TAG);
  const int result = scene->CombineSelected();
  if (result == 1) {
    scene->Accept("Combine trackers");
    return 1;
  }
  // The cancel also removes the partly built tracker of a late refusal. It comes before the
  // message box, so the edit is not left open while the user reads the text.
  scene->Cancel();
  MessageBox(scene->mainWindow, CombineRefusalText(result), "Quillmere", MB_OK | MB_ICONEXCLAMATION);
  return result;
}
