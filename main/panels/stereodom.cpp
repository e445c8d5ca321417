/*
 * Moves the dominance of a stereo pair and, if the user agrees, carries each object's solver mode
 * and tracker constraints across to its stereo partner. SetStereoDominance decides whether to ask
 * and calls FlipObject for each object pair. That collects the records of both objects into
 * memory, clears the trackers, re-addresses the records to the other eye and writes them back, so
 * nothing is read from a tracker already overwritten.
 */
#include "panels/stereodom.h"

#include "platform/dialog.h"
#include "scene/qili.h"
#include "scene/types/fields.h"

namespace {

// Bits 0 to 2 decide whether a tracker counts as constrained; bit 3 is carried along but does not
// qualify one by itself.
constexpr int kLockBits = 15, kFlagBit = 16, kAxisBits = 7;

bool RightDominant(int dominance) { return dominance == 1 || dominance == 3; }

void SetLockPos(QilI* s, int t, const Vector& v) { s->Set(DT_VECTOR, &v, sizeof v, A_TRACKER, t, TrkF::LockPos); }

void ClearConstraints(QilI* s, int t) {
  SetLockPos(s, t, Vector{0, 0, 0});
  s->SetDouble(0, A_TRACKER, t, TrkF::Dist);
  s->SetInt(s->GetInt(A_TRACKER, t, TrkF::AxisLocks) & ~(kLockBits | kFlagBit), A_TRACKER, t, TrkF::AxisLocks);
  s->SetInt(0, A_TRACKER, t, TrkF::Polarity);
  s->SetInt(0, A_TRACKER, t, TrkF::IsSeed);
  s->SetInt(-1, A_TRACKER, t, TrkF::Opposite);
}

// The tracker of the first linked record naming `row` as its partner.
int LinkedTrackerNaming(const std::vector<StereoConstraint>& linked, int row) {
  for (const StereoConstraint& c : linked)
    if (c.partner == row) return c.tracker;
  return -1;
}

// Moves an unlinked record onto the trackers of the other eye that name
// its tracker and its partner; false when it has nowhere to go.
bool Retarget(const std::vector<StereoConstraint>& linked, StereoConstraint* c) {
  // With linked records 12 naming 5 and 14 naming 6, a record on 5 with partner 6 becomes one on
  // 12 with partner 14. The lookups need linked as collected, before FlipObject swaps its ends.
  const bool hadPartner = c->partner >= 0;
  c->tracker = LinkedTrackerNaming(linked, c->tracker);
  c->partner = hadPartner ? LinkedTrackerNaming(linked, c->partner) : -1;
  return c->tracker >= 0 && !(hadPartner && c->partner < 0);
}

void FlipObject(QilI* s, int object, int partner) {
  const int mode = s->GetInt(A_OBJ, object, ObjF::SolverMode);
  s->SetInt(s->GetInt(A_OBJ, partner, ObjF::SolverMode), A_OBJ, object, ObjF::SolverMode);
  s->SetInt(mode, A_OBJ, partner, ObjF::SolverMode);
  std::vector<StereoConstraint> linked, unlinked;
  std::vector<int> rows;
  CollectStereoConstraints(s, object, &linked, &unlinked, &rows);
  CollectStereoConstraints(s, partner, &linked, &unlinked, &rows);
  for (int t : rows) ClearConstraints(s, t);
  // Runs backwards so that an erase does not shift entries still to be visited. A dropped record
  // is not written anywhere.
  for (int i = static_cast<int>(unlinked.size()) - 1; i >= 0; --i)
    if (!Retarget(linked, &unlinked[i])) unlinked.erase(unlinked.begin() + i);
  // Tracker 5 linked to 12 and 12 linked to 5 trade constraints, yet the two still point at each
  // other.
  for (StereoConstraint& c : linked) std::swap(c.tracker, c.partner);
  WriteStereoConstraints(s, linked);
  WriteStereoConstraints(s, unlinked);
}

}  // namespace

void CollectStereoConstraints(QilI* s, int object, std::vector<StereoConstraint>* linked,
                              std::vector<StereoConstraint>* unlinked, std::vector<int>* rows) {
  const int n = s->GetSafeCount(A_OBJ, object, ObjF::Trackers);
  for (int i = 0; i < n; ++i) {
    const int t = s->GetInt(A_OBJ, object, ObjF::Trackers, i);
    const int locks = s->GetInt(A_TRACKER, t, TrkF::AxisLocks);
    const int partner = s->GetInt(A_TRACKER, t, TrkF::Opposite);
    if (!(locks & kAxisBits) && partner < 0) continue;
    StereoConstraint c;
    s->Get(DT_VECTOR, &c.lockPos, sizeof c.lockPos, A_TRACKER, t, TrkF::LockPos);
    c.distance = s->GetDouble(A_TRACKER, t, TrkF::Dist);
    c.tracker = t;
    c.partner = partner;
    c.lockBits = locks & kLockBits;
    c.flag = (locks & kFlagBit) ? 1 : 0;
    c.polarity = s->GetInt(A_TRACKER, t, TrkF::Polarity);
    c.seed = s->GetInt(A_TRACKER, t, TrkF::IsSeed);
    const bool otherObject = partner >= 0 && s->GetInt(A_TRACKER, partner, TrkF::Owner) != object;
    (otherObject ? linked : unlinked)->push_back(c);
    rows->push_back(t);
  }
}

void WriteStereoConstraints(QilI* s, const std::vector<StereoConstraint>& list) {
  for (const StereoConstraint& c : list) {
    const int t = c.tracker;
    SetLockPos(s, t, c.lockPos);
    s->SetDouble(c.distance, A_TRACKER, t, TrkF::Dist);
    // Bits above bit 4 belong to the target tracker and survive: word 0x60 with lockBits 5 and
    // flag 1 becomes 0x75.
    int locks = (s->GetInt(A_TRACKER, t, TrkF::AxisLocks) & ~kLockBits) | c.lockBits;
    locks = c.flag ? locks | kFlagBit : locks & ~kFlagBit;
    s->SetInt(locks, A_TRACKER, t, TrkF::AxisLocks);
    s->SetInt(c.polarity, A_TRACKER, t, TrkF::Polarity);
    s->SetInt(c.seed, A_TRACKER, t, TrkF::IsSeed);
    s->SetInt(c.partner, A_TRACKER, t, TrkF::Opposite);
  }
}

bool SetStereoDominance(QilI* s, HWND owner, int leftShot, int dominance) {
  const int old = s->GetInt(A_SHOT, leftShot, ShotF::Dominance);
  // Going from 0 to 2 stays on the left camera and needs no question; 0 to 3 crosses over.
  if (RightDominant(old) == RightDominant(dominance)) {
    s->SetInt(dominance, A_SHOT, leftShot, ShotF::Dominance);
    return true;
  }
  const int answer =
      MessageBox(owner, "Dominance is changing cameras, flip-flop the links?", "Stereo Dominance", MB_YESNOCANCEL);
  if (answer != IDYES && answer != IDNO) return false;
  s->SetInt(dominance, A_SHOT, leftShot, ShotF::Dominance);
  if (answer == IDNO) return true;
  for (int o = 0; o < s->GetSafeCount(A_OBJ); ++o) {
    // Only the left shot's objects start a flip, so a pair is not flipped twice and thereby
    // undone.
    if (s->GetInt(A_OBJ, o, ObjF::Shot) != leftShot) continue;
    const ObjRef partner = s->GetStereoPartnerObj(ObjRef{o});
    if (partner.Ok()) FlipObject(s, o, partner.row);
  }
  return true;
}
