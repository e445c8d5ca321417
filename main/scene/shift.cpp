/*
 * Renumbers the scene data that counts frames of one shot. ShiftShotFrames walks the tables, picks
 * the rows tied to the shot by row number, by owning object or by the shot's unique id, and passes
 * each list to the helper for its layout: keyed channels, change words, flag words or one element
 * per frame. The helpers reach lists through ListPath, which hides whether a path has four or five
 * indices. Where interpolated data hangs on shifted keys, a call that derives it again follows the
 * shift.
 */
#include "scene/shift.h"

#include <algorithm>
#include <cstring>

#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/sceneaxs.h"
#include "scene/sceneedit.h"
#include "scene/sceneops_pvt.h"

using namespace sceneops;

namespace {

// A list at (table, row, field[, element]); e = -1 for the four-index form.
struct ListPath {
  Scene* s;
  int t, r, f, e;
  bool Exists() const { return s->GetSafeType(t, r, f, e) == DT_LIS; }
  int Count() const { return s->GetCount(t, r, f, e); }
  // Reads the type from the list's own header, so the list has to exist. Get and Set rely on this
  // too, which is why the helpers test Exists first.
  int ElemType() const { return static_cast<ListHdr*>(s->GetNode(t, r, f, e))->Elem_Type(); }
  template <class T>
  T Get(int k) const {
    T v;
    if (e < 0) s->Get(ElemType(), &v, sizeof v, t, r, f, k);
    else s->Get5(ElemType(), &v, sizeof v, t, r, f, e, k);
    return v;
  }
  template <class T>
  void Set(int k, const T& v) const {
    if (e < 0) s->Set(ElemType(), &v, sizeof v, t, r, f, k);
    else s->Set5(ElemType(), &v, sizeof v, t, r, f, e, k);
  }
  void Delete(int k, int n) const {
    if (n <= 0) return;
    if (e < 0) s->Delete(n, t, r, f, k);
    else s->Delete5(n, t, r, f, e, k);
  }
  void Insert(int k, int n) const {
    if (n <= 0) return;
    if (e < 0) s->Insert(n, t, r, f, k);
    else s->Insert5(n, t, r, f, e, k);
  }
};

// Removing 5 frames from keys at 0, 10 and 20 leaves keys at 5 and 15 plus a new key at 0 with the
// value the channel had at frame 5. Inserting 5 frames gives keys at 0, 5, 15 and 25.
void ShiftChannelAt(const ListPath& p, int n) {
  if (n == 0 || !p.Exists() || p.ElemType() != DT_GENKEY) return;
  int count = p.Count();
  if (count == 0) return;
  if (n < 0) {
    double v[3];
    GenKeyChan5 chan;
    chan.Attach5(p.s, 3, p.t, p.r, p.f, p.e);
    // Has to be read before any key moves, since it samples the old timing at the frame that
    // becomes frame 0.
    chan.Eval3(-n, v);
    int lastNegative = -1;
    for (int k = 0; k < count; ++k) {
      GenKey key = p.Get<GenKey>(k);
      if (key.frame + n < 0) lastNegative = k;
      key.frame = std::max(key.frame + n, 0);
      p.Set(k, key);
    }
    // Keys are taken to be in frame order, so those up to the last negative one go in a single
    // delete.
    p.Delete(0, lastNegative + 1);
    bool atZero = false;
    for (int k = 0, m = p.Count(); k < m && !atZero; ++k) atZero = p.Get<GenKey>(k).frame == 0;
    if (!atZero) {
      GenKeyChan5 add;
      add.Attach5(p.s, 3, p.t, p.r, p.f, p.e);
      add.SetKey3(0, v[0], v[1], v[2]);
    }
    return;
  }
  // Runs from the last key down, so the insert at index 1 cannot displace a key that is still to
  // be visited.
  for (int k = count - 1; k >= 0; --k) {
    GenKey key = p.Get<GenKey>(k);
    // Only a channel's first key can sit on frame 0; a later one (a damaged
    // file) is moved like the others rather than trusted.
    if (key.frame != 0 || k != 0) {
      key.frame += n;
      p.Set(k, key);
      continue;
    }
    // The value before the old first frame is held over the inserted frames.
    p.Insert(1, 1);
    key.frame = n;
    p.Set(1, key);
  }
}

void ShiftPerFrameAt(const ListPath& p, int n) {
  if (n == 0 || !p.Exists()) return;
  int count = p.Count();
  if (n > 0 && count > 0) p.Insert(0, n);
  if (n < 0) p.Delete(0, std::min(-n, count));
}

int FrameCountOf(Scene* s, int shot) {
  int L = IntOr(s, 0, A_SHOT, shot, ShotF::FrameCount);
  int il = IntOr(s, 0, A_SHOT, shot, ShotF::Interlace);
  return il == 1 || il == 2 ? 2 * L : L;
}

// The lower bound is applied last, so a length of 0 gives 0 rather than -1.
int ClampFrame(int v, int length) { return std::max(0, std::min(v, length - 1)); }

// With length 100, a value of 98 moved by 5 is clamped to 99. A slot that holds no int is skipped.
void ShiftFrameValue(Scene* s, int length, int n, int t, int r, int f) {
  if (s->GetSafeType(t, r, f) != DT_INT) return;
  s->SetInt(ClampFrame(s->GetInt(t, r, f) + n, length), t, r, f);
}

bool ObjOnShot(Scene* s, int o, int shot) {
  return o >= 0 && o < Rows(s, A_OBJ) && IntOr(s, -1, A_OBJ, o, ObjF::Shot) == shot;
}

void ShiftKeySelections(QilI* s, int n) {
  if (s->GetSafeType(A_SCENE, ScnF::KeySelections) != DT_NOD) return;
  for (int i = 0, m = s->GetCount(A_SCENE, ScnF::KeySelections); i < m; ++i) {
    if (s->GetSafeType(A_SCENE, ScnF::KeySelections, i) != DT_KEYSEL) continue;
    KeySelectionHeader h;
    Tab<int> entries, kept;
    s->GetKeySelection(i, &h, &entries);
    // An entry that lands before frame 0 is dropped, not clamped: with n = -5, entries 3, 5 and 9
    // become 0 and 4.
    for (int k = 0; k < entries.Count(); ++k)
      if (entries[k] + n >= 0) kept.Append(entries[k] + n);
    s->StoreKeySelection(i, h, kept);
  }
}

void ShiftBlipRow(Scene* s, int shot, int n, bool* fixFirst) {
  if (shot >= Rows(s, A_BLIP) || s->GetSafeType(A_BLIP, shot) != DT_NOD) return;
  int frames = s->GetCount(A_BLIP, shot);
  if (n > 0) {
    s->Insert(n, A_BLIP, shot, 0);
  } else if (n < 0 && frames > 0) {
    s->Delete(std::min(-n, frames), A_BLIP, shot, 0);
    *fixFirst = s->GetSafeCount(A_BLIP, shot) > 0 && s->GetSafeType(A_BLIP, shot, 0) == DT_LIS;
  }
}

// The blips of the new first frame lose their link to a tracker's earlier
// frame: copies with the word at byte 16 set to -1.
void FixFirstBlipFrame(Scene* s, int shot) {
  auto* old = static_cast<ListHdr*>(s->GetNode(A_BLIP, shot, 0));
  // The copy below moves sizeof(Blip) bytes per element, so a list of another type or element size
  // is left as it is.
  if (old->Elem_Type() != DT_BLIP || old->Elem_Len() != sizeof(Blip)) return;
  auto* fresh = new ListHdr(DT_BLIP, old->Default(), sizeof(Blip));
  fresh->PadToCount(old->Count());
  for (int k = 0; k < old->Count(); ++k) {
    Blip b;
    std::memcpy(&b, old->Elem(k), sizeof b);
    b.previous = -1;
    std::memcpy(fresh->Elem(k), &b, sizeof b);
  }
  s->PutNode(fresh, A_BLIP, shot, 0);
}

// A control-point track of a roto spline or 2-D curve: cut at the front
// with a key holding the position of the new first frame, so the shape there
// stays when the unkeyed frames are derived again from the keys.
void ShiftPointTrack(QilI* s, int table, int row, int k, int n) {
  ListPath p{s, table, row, k, -1};
  if (n == 0 || !p.Exists() || p.ElemType() != DT_ROTOKEY) return;
  const int count = p.Count();
  if (n < 0 && count > 0) {
    // Taken before the delete, as this element lands on frame 0. When the cut is longer than the
    // track, the last element stands in: with 10 elements and n = -12, element 9 is kept, all 10
    // are deleted and it is stored at index 0.
    RotoKey keep = p.Get<RotoKey>(std::min(-n, count - 1));
    p.Delete(0, std::min(-n, count));
    keep.isKey = 1;
    // Stored directly: a locked spline moves with its shot all the same.
    p.Set(0, keep);
  } else {
    ShiftPerFrameAt(p, n);
  }
  if (table == A_SPLINEVTX) s->RecalcSplineVertex(row, k);
  else s->RecalcCurvePoint(row, k);
}

void ShiftTracker(Scene* s, int t, int n, int length) {
  // Which change words survive a cut depends on the tracking direction, so it is read from the
  // tracker itself.
  bool backward = IntOr(s, 0, A_TRACKER, t, TrkF::Direction) != 0;
  for (int f : {int{TrkF::Enable}, 38, 79}) ShiftEnableTrack(s, A_TRACKER, t, f, n, backward);
  for (int f : {5, 7, 29, 37, 44, 45, 46, 47, 48, 49, 50, 51, 74, 75, 76, 77, 78})
    ShiftKeyChannel(s, A_TRACKER, t, f, n);
  ListPath keys{s, A_TRACKER, t, TrkF::HandKeys, -1};
  if (keys.Exists() && keys.ElemType() == DT_TRACKERKEY) {
    int lastNegative = -1;
    for (int k = 0, m = keys.Count(); k < m; ++k) {
      TrackerKey key = keys.Get<TrackerKey>(k);
      key.frame += n;
      if (key.frame < 0) lastNegative = k;
      keys.Set(k, key);
    }
    // Unlike a channel shift, no key is added at frame 0 in place of the keys cut off.
    keys.Delete(0, lastNegative + 1);
  }
  for (int f : {int{TrkF::Track}, 31, 52, 53, 54, 55}) ShiftPerFrameList(s, A_TRACKER, t, f, n);
  ShiftFrameValue(s, length, n, A_TRACKER, t, 66);
  ShiftFrameValue(s, length, n, A_TRACKER, t, 27);
}

void ShiftSeedPath(QilI* s, int o, int n) {
  ListPath p{s, A_OBJ, o, ObjF::SeedPath, -1};
  if (!p.Exists() || p.ElemType() != DT_HEXKEY) return;
  int count = p.Count();
  if (n < 0 && count > 0) {
    HexKey keep = p.Get<HexKey>(std::min(-n, count - 1));
    p.Delete(0, std::min(-n, count));
    keep.state = 2;
    // Clears bits 8 to 13 in the element kept for frame 0 and leaves its other key bits.
    keep.keyTypes &= ~0x3F00;
    p.Set(0, keep);
  } else {
    ShiftPerFrameAt(p, n);
  }
  // Called after either branch, so that the path is derived from the elements at their new frames.
  s->InterpolateObjPath(ObjRef{o}, 1, 0);
}

void ShiftSeedFov(QilI* s, int o, int n) {
  ListPath p{s, A_OBJ, o, ObjF::SeedFov, -1};
  if (!p.Exists() || p.ElemType() != DT_FOVKEY) return;
  int count = p.Count();
  if (n < 0 && count > 0) {
    FOVKey keep = p.Get<FOVKey>(std::min(-n, count - 1));
    FOVKey typeFrom = p.Get<FOVKey>(std::min(-n, count - 1));
    p.Delete(0, std::min(-n, count));
    FOVKey first{keep.fovRad, 2, typeFrom.keyType};
    p.Set(0, first);
  } else {
    ShiftPerFrameAt(p, n);
  }
  s->InterpolateObjFOV(ObjRef{o}, 1, 0);
}

void ShiftObject(QilI* s, int o, int n, int length, bool geoBackward) {
  if (ListCount(s, A_OBJ, o, ObjF::SolvedPath) > 0) {
    ShiftPerFrameList(s, A_OBJ, o, ObjF::SolvedPath, n);
    s->InterpolateObjPath(ObjRef{o}, 0, 0);
  }
  ShiftSeedPath(s, o, n);
  if (ListCount(s, A_OBJ, o, ObjF::SolvedFov) > 0) {
    ShiftPerFrameList(s, A_OBJ, o, ObjF::SolvedFov, n);
    s->InterpolateObjFOV(ObjRef{o}, 0, 0);
  }
  ShiftSeedFov(s, o, n);
  ShiftFrameValue(s, length, n, A_OBJ, o, ObjF::SolveBegin);
  ShiftFrameValue(s, length, n, A_OBJ, o, ObjF::SolveEnd);
  ShiftPerFrameList(s, A_OBJ, o, ObjF::CoarseCoefs, n);
  // A negative value is left alone, since the clamp in ShiftFrameValue would turn -1 into frame 0.
  if (IntOr(s, -1, A_OBJ, o, ObjF::CheckFrame) >= 0) ShiftFrameValue(s, length, n, A_OBJ, o, ObjF::CheckFrame);
  ShiftFrameFlags(s, A_OBJ, o, ObjF::SoftLocks, n);
  for (int f : {42, 43, 44, 45, 46, 47, 48, 52, 53, 55, 56}) ShiftKeyChannel(s, A_OBJ, o, f, n);
  for (int k = 0; k < 7; ++k) {
    ShiftKeyChannel(s, A_OBJ, o, 80 + k, n);
    ShiftEnableTrack(s, A_OBJ, o, 87 + k, n, geoBackward);
  }
  ShiftEnableTrack(s, A_OBJ, o, 66, n, geoBackward);
  ShiftPerFrameList(s, A_OBJ, o, 103, n);
  ListPath frames{s, A_OBJ, o, 104, -1};
  if (frames.Exists() && frames.ElemType() == DT_INT) {
    // Goes backward so that a deletion leaves the indices still to come unchanged.
    for (int k = frames.Count() - 1; k >= 0; --k) {
      int v = frames.Get<int32_t>(k) + n;
      if (v < 0) frames.Delete(k, 1);
      else frames.Set(k, int32_t{v});
    }
  }
  // The lens parameter channels move only on an object that is its own host.
  if (IntOr(s, -1, A_OBJ, o, ObjF::Host) == o)
    for (int f = ObjF::AdvLensParamFirst; f <= 267; ++f) ShiftKeyChannel(s, A_OBJ, o, f, n);
  ShiftKeyChannel(s, A_OBJ, o, ObjF::AnamorphicDistance, n);
  ShiftKeyChannel(s, A_OBJ, o, ObjF::Focus, n);
}

}  // namespace

void ShiftKeyChannel(Scene* scene, int table, int row, int field, int n) {
  ShiftChannelAt(ListPath{scene, table, row, field, -1}, n);
}

void ShiftKeyChannel5(Scene* scene, int table, int row, int field, int element, int n) {
  ShiftChannelAt(ListPath{scene, table, row, field, element}, n);
}

// Forward, the last word at or before the new frame 0 is kept and moved to 0, so the state there
// survives: on at 0, off at 10 and on at 40, shifted by -20, leaves off at 0 and on at 20.
// Backward, the words up to the last one that falls before 0 are dropped.
void ShiftEnableTrack(Scene* scene, int table, int row, int field, int n, bool backward) {
  ListPath p{scene, table, row, field, -1};
  if (n == 0 || !p.Exists() || p.ElemType() != DT_ENABLE) return;
  int count = p.Count();
  int cut = -1;  // the words before this one go
  for (int k = 0; k < count; ++k) {
    uint32_t w = p.Get<uint32_t>(k);
    int f = EnableFrame(w) + n;
    if (backward) {
      if (f < 0) cut = k + 1;
    } else {
      if (f <= 0 && n < 0) cut = k;
      f = std::max(f, 0);
    }
    p.Set(k, MakeEnable(std::max(f, 0), EnableState(w)));
  }
  if (n < 0 && cut > 0) p.Delete(0, cut);
}

// Inserting keeps the first word at index 0 and puts n copies after it with bits 12 to 23 cleared,
// so words a, b with n = 2 become a, a', a', b. Removing frames sets those bits in the word that
// becomes first.
void ShiftFrameFlags(Scene* scene, int table, int row, int field, int n) {
  ListPath p{scene, table, row, field, -1};
  if (n == 0 || !p.Exists() || p.ElemType() != DT_INT) return;
  int count = p.Count();
  if (count == 0) return;
  if (n < 0) {
    p.Delete(0, std::min(-n, count));
    if (p.Count() > 0) p.Set(0, static_cast<int32_t>(static_cast<uint32_t>(p.Get<int32_t>(0)) | 0xFFF000u));
    return;
  }
  int32_t copy = static_cast<int32_t>(static_cast<uint32_t>(p.Get<int32_t>(0)) & 0xFF000FFFu);
  p.Insert(1, n);
  for (int k = 1; k <= n; ++k) p.Set(k, copy);
}

void ShiftPerFrameList(Scene* scene, int table, int row, int field, int n) {
  ShiftPerFrameAt(ListPath{scene, table, row, field, -1}, n);
}

void ShiftArealMapFrames(Scene* scene, int shot, int field, int n, int length) {
  ListPath p{scene, A_SHOT, shot, field, -1};
  if (!p.Exists() || p.ElemType() != DT_AREALMAP) return;
  ShiftPerFrameAt(p, n);
  for (int k = 0, m = p.Count(); k < m; ++k) {
    auto* a = static_cast<ArealMap*>(scene->GetElemPtr(DT_AREALMAP, sizeof(ArealMap), A_SHOT, shot, field, k));
    // A negative frame word is left as it is; the default element made by NewArealMapList carries
    // -1 here.
    if (!a || a->words[0] < 0) continue;
    int f = a->words[0] + n;
    // A frame pushed outside the shot becomes -1: with length 100 and n = 5, 97 turns into -1 and
    // 90 into 95.
    int32_t nf = f >= 0 && f < length ? f : -1;
    if (nf == a->words[0]) continue;
    // Edited as a copy and stored with Set, so the change passes through the path interface
    // instead of the raw pointer.
    ArealMap copy = *a;
    copy.words[0] = nf;
    p.Set(k, copy);
  }
}

void ShiftPrepChannels(Scene* scene, int table, int row, int n, int fieldFactor) {
  // Integer division drops the remainder: 5 with a factor of 2 shifts by 2, and 1 shifts by 0,
  // which the channel helpers ignore.
  n /= fieldFactor;
  for (int f : {28, 113, 114, 65, 117, 21, 22, 72, 19, 20, 23, 70, 119, 124, 125, 24, 76, 46, 48, 49, 50, 51})
    ShiftKeyChannel(scene, table, row, f, n);
  // These fields are tables of channels, so each element is shifted through the five-index path.
  for (int f = 143; f <= 147; ++f)
    for (int e = 0, m = scene->GetSafeType(table, row, f) == DT_NOD ? scene->GetCount(table, row, f) : 0; e < m; ++e)
      ShiftKeyChannel5(scene, table, row, f, e, n);
  for (int f = ShotF::PreLensParamFirst; f <= 287; ++f) ShiftKeyChannel(scene, table, row, f, n);
}

int ShiftShotFrames(QilI* scene, int s, int n) {
  if (n == 0 || s < 0 || s >= Rows(scene, A_SHOT)) return 0;
  int length = FrameCountOf(scene, s);
  int il = IntOr(scene, 0, A_SHOT, s, ShotF::Interlace);
  int factor = il == 1 || il == 2 ? 2 : 1;
  int64_t shotId = LongOr(scene, 0, A_SHOT, s, ShotF::UniqueId);
  // Some rows refer to the shot by id, not by row number. An id of 0 matches nothing, so rows
  // without a reference are not taken for this shot's.
  auto namesShot = [&](int table, int row, int field) {
    return shotId != 0 && LongOr(scene, 0, table, row, field) == shotId;
  };

  // After an insertion Start stays put, while Stop moves either way.
  if (n < 0) ShiftFrameValue(scene, length, n, A_SHOT, s, ShotF::Start);
  ShiftFrameValue(scene, length, n, A_SHOT, s, ShotF::Stop);
  ShiftKeySelections(scene, n);
  ShiftPerFrameList(scene, A_SHOT, s, ShotF::FrameBytes, n);
  bool fixFirstBlips = false;
  ShiftBlipRow(scene, s, n, &fixFirstBlips);
  ShiftPerFrameList(scene, A_SHOT, s, ShotF::Table74, n);
  ShiftArealMapFrames(scene, s, ShotF::ArealMaps, n, length);
  ShiftArealMapFrames(scene, s, ShotF::ArealMaps2, n, length);
  ShiftPerFrameList(scene, A_SHOT, s, ShotF::Points, n);
  for (int k = 0; k < 6; ++k) {
    ShiftKeyChannel(scene, A_SHOT, s, ShotF::StereoChanFirst + k, n);
    ShiftKeyChannel(scene, A_SHOT, s, ShotF::StereoWeightFirst + k, n);
  }
  ShiftFrameFlags(scene, A_SHOT, s, ShotF::StereoInts, n);

  for (int t = 0, m = Rows(scene, A_TRACKER); t < m; ++t)
    if (ObjOnShot(scene, IntOr(scene, -1, A_TRACKER, t, TrkF::Owner), s)) ShiftTracker(scene, t, n, length);
  bool geoBackward = IntOr(scene, 0, A_SCENE, ScnF::GeoDirection) != 0;
  for (int o = 0, m = Rows(scene, A_OBJ); o < m; ++o)
    if (ObjOnShot(scene, o, s)) ShiftObject(scene, o, n, length, geoBackward);

  // Re-deriving the tracks marks the splines changed; the shift itself is no
  // roto edit, so the mark is put back.
  const int rotoChanges = scene->GetSplinesChanged();
  for (int r = 0, m = Rows(scene, A_SPLINE); r < m; ++r) {
    if (IntOr(scene, -1, A_SPLINE, r, SplF::Shot) != s) continue;
    if (r < Rows(scene, A_SPLINEVTX))
      for (int k = 0, pts = scene->GetSafeCount(A_SPLINEVTX, r); k < pts; ++k) ShiftPointTrack(scene, A_SPLINEVTX, r, k, n);
    ShiftEnableTrack(scene, A_SPLINE, r, SplF::Enables, n, false);
    ListPath en{scene, A_SPLINE, r, SplF::Enables, -1};
    // An insertion moves a word at frame 0 to frame n. If that first word switches the spline on,
    // it is put back to 0, so the spline is on over the new frames too.
    if (n >= 0 && en.Exists() && en.ElemType() == DT_ENABLE && en.Count() > 0 &&
        en.Get<uint32_t>(0) == MakeEnable(n, true))
      en.Set(0, MakeEnable(0, true));
  }
  if (scene->GetSplinesChanged() != rotoChanges) scene->SetSplinesChanged(rotoChanges);
  for (int m = 0, cnt = Rows(scene, A_MESH); m < cnt; ++m) {
    if (IntOr(scene, -1, A_MESH, m, MeshF::ShotRef) == s) {
      ShiftEnableTrack(scene, A_MESH, m, 35, n, false);
      int v = IntOr(scene, -1, A_MESH, m, MeshF::Object2Companion);
      // The two frame fields treat a cut differently: this one is held at 0, while field 57 falls
      // back to -1.
      if (v >= 0) scene->SetInt(std::max(v + n, 0), A_MESH, m, MeshF::Object2Companion);
      int w = IntOr(scene, -1, A_MESH, m, 57);
      if (w >= 0) scene->SetInt(w + n >= 0 ? w + n : -1, A_MESH, m, 57);
      // Moves the opposite way, so its sum with a shifted frame number stays the same: 10 and 30
      // with n = 5 become 5 and 35.
      if (scene->GetSafeType(A_MESH, m, 74) == DT_STR && scene->GetLen(A_MESH, m, 74) > 1 &&
          scene->GetSafeType(A_MESH, m, 77) == DT_INT)
        scene->SetInt(scene->GetInt(A_MESH, m, 77) - n, A_MESH, m, 77);
    }
    // Independent of the row test above: a mesh whose field 72 holds this shot's id has these
    // channels shifted whatever its ShotRef.
    if (namesShot(A_MESH, m, 72))
      for (int f : {69, 70, 71}) ShiftKeyChannel(scene, A_MESH, m, f, n);
  }
  for (int l = 0, cnt = Rows(scene, A_LIGHT); l < cnt; ++l)
    if (namesShot(A_LIGHT, l, 15))
      for (int f : {12, 13, 14}) ShiftKeyChannel(scene, A_LIGHT, l, f, n);
  ShiftPrepChannels(scene, A_SHOT, s, n, factor);
  for (int p = 0, cnt = Rows(scene, A_PREPSET); p < cnt; ++p)
    if (IntOr(scene, -1, A_PREPSET, p, PrepF::Shot) == s) ShiftPrepChannels(scene, A_PREPSET, p, n, factor);
  for (int c = 0, cnt = Rows(scene, A_CURVE); c < cnt; ++c) {
    if (!ObjOnShot(scene, IntOr(scene, -1, A_CURVE, c, CurveF::Object), s)) continue;
    if (c < Rows(scene, A_CURVEVTX))
      for (int k = 0, pts = scene->GetSafeCount(A_CURVEVTX, c); k < pts; ++k) ShiftPointTrack(scene, A_CURVEVTX, c, k, n);
    ShiftEnableTrack(scene, A_CURVE, c, CurveF::Enables, n, false);
  }
  if (SceneEdit().phaseShiftFrames) SceneEdit().phaseShiftFrames(scene, s, n);
  for (int k = 0, cnt = Rows(scene, A_NOTE); k < cnt; ++k) {
    if (!namesShot(A_NOTE, k, NoteF::Shot)) continue;
    for (int f : {int{NoteF::FirstFrame}, int{NoteF::LastFrame}}) {
      int v = IntOr(scene, -1, A_NOTE, k, f);
      // Note frames are held at 0 but get no upper limit here, and a field that is not an int is
      // not written.
      if (scene->GetSafeType(A_NOTE, k, f) == DT_INT) scene->SetInt(std::max(v + n, 0), A_NOTE, k, f);
    }
  }
  if (fixFirstBlips) FixFirstBlipFrame(scene, s);
  return 0;
}
