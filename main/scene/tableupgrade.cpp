// Upgrading objects, trackers, meshes and the other tables of an opened
// scene file (the part after the scene settings and shot rows).
#include <cmath>
#include <cstring>

#include "core/transform.h"
#include "scene/lens/advlens.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/handed.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/sceneupgrade.h"
#include "scene/upgrade_pvt.h"

using namespace sceneops;
using namespace upgrade;

namespace {

constexpr double kDegPerRad = 57.29577951308232;
constexpr double kRadPerDeg = 0.017453292519943295;

// Set by UpgradeObject when a row receives the field group with mask 8, then read and cleared by
// UpgradeGeoHLinks. It carries the news across the table passes between them, so those two must
// run in this order within one upgrade.
bool gGeoHLinksArmed = false;

// Inserts `id` into the ascending DT_LONG list at (A_OBJ, o, field) unless
// it is there; a slot without such a list is left alone.
void InsertSortedId(QilI* s, int o, int field, int64_t id) {
  // An id of 0 means no object and is never stored.
  if (!id || ListElemType(s, A_OBJ, o, field) != DT_LONG) return;
  // Scans for the first larger id, which is where the new one goes; without one, at ends at n and
  // the id is appended. Adding 8 to 3, 7, 9 stops at the 9 and inserts at index 2.
  int n = s->GetCount(A_OBJ, o, field), at = 0;
  for (; at < n; ++at) {
    int64_t v;
    s->Get(DT_LONG, &v, 8, A_OBJ, o, field, at);
    if (v == id) return;
    if (v > id) break;
  }
  s->Insert(1, A_OBJ, o, field, at);
  s->Set(DT_LONG, &id, 8, A_OBJ, o, field, at);
}

// Path conversion: old transform keys become pose keys with continuous
// angles; invalid entries repeat the last valid pose.
void ConvertPath(QilI* s, int row, int field, bool isCamera) {
  // The element type marks the old form, so a converted path or a missing list passes through
  // unchanged.
  if (ListElemType(s, A_OBJ, row, field) != DT_OLDTRANSFORMKEY) return;
  int n = s->GetCount(A_OBJ, row, field);
  // All converted keys are collected here first, because NewList further down replaces the list
  // they are read from.
  Tab<HexKey> out;
  HexKey last{};
  bool haveLast = false;
  Handedness h;
  h.Init(nullptr, isCamera, 0);
  for (int i = 0; i < n; ++i) {
    OldTransformKey k;
    s->Get(DT_OLDTRANSFORMKEY, &k, sizeof k, A_OBJ, row, field, i);
    // Stays zeroed when an invalid entry comes before the first valid one, as there is no pose to
    // repeat yet.
    HexKey hk{};
    if (k.state != 0) {
      double pos[3], ang[3];
      MatrixToPose(&h, &k.xform, pos, ang);
      double deg[3] = {ang[0] * kDegPerRad, ang[1] * kDegPerRad, ang[2] * kDegPerRad};
      if (haveLast) {
        // The reference is the last valid pose, not the previous entry, and it is put in the order
        // tilt, pan, roll to match ang. Angles go to degrees for the unwrapping and return to
        // radians for storage.
        double ref[3] = {last.tilt * kDegPerRad, last.pan * kDegPerRad, last.roll * kDegPerRad};
        UnwrapAngles(deg, deg, ref);
      }
      hk.x = pos[0], hk.y = pos[1], hk.z = pos[2];
      hk.tilt = deg[0] * kRadPerDeg, hk.pan = deg[1] * kRadPerDeg, hk.roll = deg[2] * kRadPerDeg;
      // Remembered before the state and key types are filled in; an entry that repeats this pose
      // gets its own values for both below.
      last = hk;
      haveLast = true;
    } else if (haveLast) {
      hk = last;
    }
    hk.state = k.state;
    // Bit 0x800 brings the bits 0x3000 with it: 0x807 becomes 0x3807, while 0x007 stays as it is.
    hk.keyTypes = k.keyTypes | ((k.keyTypes & 0x800) ? 0x3000 : 0);
    out.Append(hk);
  }
  HexKey def{};
  def.keyTypes = DefaultPathKeyTypes;
  s->NewList(DT_HEXKEY, &def, sizeof def, A_OBJ, row, field);
  for (int i = 0; i < out.Count(); ++i) s->Set(DT_HEXKEY, &out[i], sizeof(HexKey), A_OBJ, row, field, i);
}

// Brings one object row up to date field by field and returns how many counted steps acted. F() <=
// k means that field k does not exist yet. F() asks the scene anew each time, so fields added by
// one step are seen by the next; the steps therefore have to stay in ascending order, with a few
// type tests in between for slots whose count tells nothing.
int UpgradeObject(QilI* s, int r, const SceneFileVersion& v) {
  int c = 0;
  ObjRef o{r};
  auto F = [&] { return FieldCount(s, A_OBJ, r); };
  auto setI = [&](int f, int x) { PutInt(s, x, A_OBJ, r, f); };
  auto setD = [&](int f, double x) { PutDouble(s, x, A_OBJ, r, f); };
  auto chan = [&](int f, double x, bool key) { MakeChannel(s, A_OBJ, r, f, x, 0, 0, 1, key); };
  // A row that hosts itself is a camera; ConvertPath needs this to set up the handedness.
  bool isCamera = IntOr(s, -1, A_OBJ, r, ObjF::Host) == r;

  if (v.version < 2008) {
    if (IsList(s, A_OBJ, r, ObjF::SeedFov)) s->ResetObjFOVKeyTypes(r, ObjF::SeedFov);
    if (IsList(s, A_OBJ, r, ObjF::SolvedFov)) s->ResetObjFOVKeyTypes(r, ObjF::SolvedFov);
    ++c;
  }
  if (v.version < 2011 && IntOr(s, -1, A_OBJ, r, ObjF::Color) == 35 && TheWFPrefs) setI(ObjF::Color, PrefColor(35));
  if (F() <= 36) { setD(36, 1.0); ++c; }
  if (F() <= 40) {
    setI(38, -1);
    int32_t zero = 0;
    s->NewList(DT_INT, &zero, 4, A_OBJ, r, 39);
    // One zero for every two check points, by integer division: 6 check points give 3 entries.
    for (int k = 0, m = ListCount(s, A_OBJ, r, ObjF::CheckPoints) / 2; k < m; ++k) s->SetInt(0, A_OBJ, r, 39, k);
    setD(40, 10.0);
    ++c;
  }
  // The list is also rebuilt when it has the wrong element type or its first element is not an
  // int; only that first element is looked at. The old contents are dropped.
  if (F() < 42 || ListElemType(s, A_OBJ, r, ObjF::SoftLocks) != DT_INT ||
      (s->GetCount(A_OBJ, r, ObjF::SoftLocks) > 0 && s->GetSafeType(A_OBJ, r, ObjF::SoftLocks, 0) != DT_INT)) {
    int32_t zero = 0;
    s->NewList(DT_INT, &zero, 4, A_OBJ, r, ObjF::SoftLocks);
    ++c;
  }
  // The count is taken once so that the branches and the test for field 51 judge the row as it
  // was. A count of 49 means 48 is the last field present, so 49 and 50 are added and two steps
  // counted.
  int n = F();
  if (n <= 48) { s->InitObjSoftWeights(o); setI(49, 0); setD(50, 0.0); c += 3; }
  else if (n == 49) { setI(49, 0); setD(50, 0.0); c += 2; }
  else if (n == 50) { setD(50, 0.0); ++c; }
  if (s->GetSafeType(A_OBJ, r, 50) != DT_DBL) {
    // Deleting and inserting at the same index gives a fresh slot while later fields keep their
    // numbers.
    s->Delete(1, A_OBJ, r, 50);
    s->Insert(1, A_OBJ, r, 50);
    setD(50, 0.0);
    ++c;
  }
  if (n <= 51) { setI(51, -1); ++c; }
  if (F() <= 53) {
    chan(52, 20, false);
    s->SetObjSoftWeightKey(7, o, 0, 0.0);
    chan(53, 20, false);
    s->SetObjDistanceConstraintKey(o, 0, 20.0);
    ++c;
  }
  if (F() <= 56) {
    chan(55, 0, false);
    chan(56, 0, false);
    GenKey k5{5, 0, 0, 0, 1}, k1{1, 0, 0, 0, 1};
    s->Set(DT_GENKEY, &k5, sizeof k5, A_OBJ, r, 55, 0);
    s->Set(DT_GENKEY, &k1, sizeof k1, A_OBJ, r, 56, 0);
    setI(54, 0);
    // Handles keys in the old form only, so it has to come before ConvertPath, which carries the
    // cleared key types into the new keys.
    for (int f : {int{ObjF::SolvedPath}, int{ObjF::SeedPath}}) {
      if (ListElemType(s, A_OBJ, r, f) != DT_OLDTRANSFORMKEY) continue;
      for (int k = 0, m = s->GetCount(A_OBJ, r, f); k < m; ++k) {
        OldTransformKey t;
        s->Get(DT_OLDTRANSFORMKEY, &t, sizeof t, A_OBJ, r, f, k);
        t.keyTypes = 0;
        s->Set(DT_OLDTRANSFORMKEY, &t, sizeof t, A_OBJ, r, f, k);
      }
    }
    ++c;
  }
  if (F() <= 57) { s->NewNodeTab(A_OBJ, r, 57); ++c; }
  if (F() <= 58) { NewStamp(s, A_OBJ, r, 58); ++c; }
  if (F() <= 63) {
    setI(59, PrefInt(209)); setI(60, PrefInt(210)); setI(61, PrefInt(211)); setD(62, -PrefDouble(212));
    PutLong(s, 0, A_OBJ, r, 63);
    ++c;
  }
  if (F() <= 102) { s->InitObjGeoHFields(o, 1); ++c; }
  // Field 66 lies below the fields tested just before, so the row's length cannot tell whether it
  // is filled; its type can.
  if (!IsList(s, A_OBJ, r, 66)) {
    uint32_t def = 0xFFFFFFFFu;
    s->NewList(DT_ENABLE, &def, 4, A_OBJ, r, 66);
    ++c;
  }
  // Each pair holds the field that proves a group is present and the mask that creates the group.
  // A row with 105 fields ends at 104, so it skips the first two pairs and runs the rest.
  const int groups[][2] = {{103, 2}, {104, 4}, {106, 8}, {107, 16}, {108, 32}, {112, 64}, {113, 128}};
  for (const auto& g : groups) {
    if (F() > g[0]) continue;
    s->InitObjGeoHFields(o, g[1]);
    if (g[1] == 8) gGeoHLinksArmed = true;
    ++c;
  }
  if (F() <= 114) { setI(114, 0); ++c; }
  // The seed path's element type decides for both paths. ConvertPath checks again by itself, so a
  // solved path of another type is left alone.
  if (ListElemType(s, A_OBJ, r, ObjF::SeedPath) == DT_OLDTRANSFORMKEY) {
    ConvertPath(s, r, ObjF::SolvedPath, isCamera);
    ConvertPath(s, r, ObjF::SeedPath, isCamera);
    ++c;
  }
  // Replaces only the list default, which serves entries without a key of their own; the stored
  // keys stay as they are and the step is not counted.
  if (v.intVersion == 1605) {
    HexKey def{};
    def.keyTypes = DefaultPathKeyTypes;
    for (int f : {int{ObjF::SolvedPath}, int{ObjF::SeedPath}})
      if (ListElemType(s, A_OBJ, r, f) == DT_HEXKEY) s->SetDefault(DT_HEXKEY, &def, sizeof def, A_OBJ, r, f);
  }
  if (F() <= 115) { setI(115, 1); ++c; }
  if (F() <= 116) { setI(116, 0); ++c; }
  if (F() <= 124) { s->ClearObjLensTerms(o, 0x7FFFFFFE); ++c; }
  if (F() <= 134) {
    setD(125, PrefDouble(355)); setD(126, PrefDouble(356)); setD(127, PrefDouble(357));
    setI(128, PrefInt(343)); setI(129, PrefInt(28));
    // Fields 130 to 134 take preferences 366 to 370 in the same order.
    for (int k = 0; k < 5; ++k) setD(130 + k, PrefDouble(366 + k));
    ++c;
  }
  if (F() <= 135) { setI(135, PrefInt(371)); ++c; }
  if (F() <= 136) { setD(136, PrefDouble(385)); ++c; }
  if (F() <= 137) { s->InitObjGeoHFields(o, 512); ++c; }
  if (F() <= 267) {
    setI(138, 1);
    int8_t zero = 0;
    s->NewList(DT_CHAR, &zero, 1, A_OBJ, r, 139);
    // Writing one empty value at 267 takes the row past this test without a separate write for
    // each field after 139.
    if (F() <= 267) s->Set(DT_NUL, nullptr, 0, A_OBJ, r, 267);
    ++c;
  }
  if (F() <= 270) { chan(268, 0, false); chan(270, 0, false); setI(269, 0); ++c; }
  // Runs for every row whatever its length, with lens type 1 when none is stored, and counts only
  // when the call reports a change.
  if (InitAdvLensChannels(s, IntOr(s, 1, A_OBJ, r, ObjF::AdvLensType), A_OBJ, r, ObjF::AdvLensParamFirst, 0)) ++c;
  return c;
}

// Works like UpgradeObject on a tracker row. Several steps recognise an old form by the type of a
// slot, not by the row's length, and not every step adds to the count.
int UpgradeTracker(QilI* s, int r) {
  int c = 0;
  auto F = [&] { return FieldCount(s, A_TRACKER, r); };
  auto setI = [&](int f, int x) { PutInt(s, x, A_TRACKER, r, f); };
  auto setD = [&](int f, double x) { PutDouble(s, x, A_TRACKER, r, f); };
  auto chan = [&](int f, double x, double y) { MakeChannel(s, A_TRACKER, r, f, x, y, 0, 1, false); };

  // An int here is the old kind of id. It is cleared and replaced by a new stamp; the old number
  // is not carried over.
  if (s->GetSafeType(A_TRACKER, r, TrkF::UniqueId) == DT_INT) {
    s->Set(DT_NUL, nullptr, 0, A_TRACKER, r, TrkF::UniqueId);
    NewStamp(s, A_TRACKER, r, TrkF::UniqueId);
    ++c;
  }
  // A plain number marks the old size with its shape ratio in field 6. It becomes a two-part
  // channel: size 0.1, ratio 4 and image aspect 1.5 give 0.2 and 0.075. A ratio of 0 or less
  // counts as 1, as does the aspect when no owner or shot is found.
  if (s->GetSafeType(A_TRACKER, r, 5) == DT_DBL) {
    double size = s->GetDouble(A_TRACKER, r, 5), a = DoubleOr(s, 1.0, A_TRACKER, r, 6);
    int o = IntOr(s, -1, A_TRACKER, r, TrkF::Owner);
    int shot = o >= 0 && o < Rows(s, A_OBJ) ? IntOr(s, -1, A_OBJ, o, ObjF::Shot) : -1;
    double aspect = shot >= 0 ? DoubleOr(s, 1.0, A_SHOT, shot, ShotF::ImageAspect) : 1.0;
    double ra = a > 0 ? std::sqrt(a) : 1.0;
    chan(5, size * ra, aspect * size / ra);
  }
  // Fields 7 and 8 are joined into one two-part channel at 7, and the change of type keeps this
  // from running again.
  if (s->GetSafeType(A_TRACKER, r, 7) == DT_DBL) chan(7, s->GetDouble(A_TRACKER, r, 7), DoubleOr(s, 0, A_TRACKER, r, 8));
  if (F() <= 31) {
    setD(29, 1.0);
    setI(30, 1);
    IndividKey def{};
    s->NewList(DT_INDIVIDKEY, &def, sizeof def, A_TRACKER, r, 31);
    ++c;
  }
  if (F() <= 32) { setI(32, 0x818283); ++c; }
  if (F() <= 33) { setI(33, 1); ++c; }
  if (F() <= 34) { setI(34, 0); ++c; }
  if (F() <= 35) { setI(35, IntOr(s, 0, A_TRACKER, r, TrkF::FarRequest)); ++c; }
  if (F() <= 36) {
    // The weight must be read before MakeChannel replaces field 29. Its sign moves to field 36 and
    // its size becomes the key at frame 0: -0.5 gives 1 and a key of 0.5. Rows that were just
    // given the plain 1.0 above pass through here as well.
    double w = DoubleOr(s, 1.0, A_TRACKER, r, 29);
    setI(36, w < 0 ? 1 : 0);
    MakeChannel(s, A_TRACKER, r, 29, 1, 0, 0, 1, false);
    GenKey k{std::fabs(w), 0, 0, 0, 1};
    s->Set(DT_GENKEY, &k, sizeof k, A_TRACKER, r, 29, 0);
    ++c;
  }
  // Field 38 begins as an int even on new rows; the step further down that tests for a list turns
  // it into one.
  if (F() <= 38) { MakeChannel(s, A_TRACKER, r, 37, 0, 0, 0, 1, true); setI(38, 0); ++c; }
  if (F() <= 39) { setI(39, 0x818283); ++c; }
  if (F() <= 40) { s->NewNodeTab(A_TRACKER, r, 40); ++c; }
  if (F() <= 57) {
    s->InitPlanarFields(r);  // fields 41-72 at their defaults
    ++c;
  }
  // From here to field 72 the steps serve rows that already had some of the planar fields. A row
  // just filled by InitPlanarFields has them all and passes by.
  if (F() <= 58) {
    int64_t id = LongOr(s, 0, A_TRACKER, r, TrkF::UniqueId);
    s->Set(DT_LONG, &id, 8, A_TRACKER, r, 58);
  }
  if (F() <= 61) { setD(59, 0.04363323129985824); setD(60, 0.015); setD(61, 0.015); }
  if (F() <= 63) { setI(62, 4); setI(63, 4); }
  if (F() <= 65) { setI(64, 0); setI(65, 0); }
  if (F() <= 71) {
    setI(TrkF::PlanarMainFrame, s->FindPlanarKeyFrame(r, 0));
    setI(67, 1); setI(68, 0); setD(69, 0.12); setD(70, 0.5); setD(71, 0.02);
  }
  if (F() <= 72) setD(72, 0.0);
  // The type of field 52 speaks for the group 52 to 55, but each list is checked again before it
  // is touched. Values are copied out first, since NewList discards the float version.
  if (ListElemType(s, A_TRACKER, r, 52) == DT_FVECTOR) {
    for (int f = 52; f <= 55; ++f) {
      if (ListElemType(s, A_TRACKER, r, f) != DT_FVECTOR) continue;
      int m = s->GetCount(A_TRACKER, r, f);
      Tab<Vector> vs;
      for (int k = 0; k < m; ++k) {
        FVector fv;
        s->Get(DT_FVECTOR, &fv, sizeof fv, A_TRACKER, r, f, k);
        vs.Append(Vector{fv.x, fv.y, fv.z});
      }
      Vector def{0, 0, 0};
      s->NewList(DT_VECTOR, &def, sizeof def, A_TRACKER, r, f);
      for (int k = 0; k < m; ++k) s->Set(DT_VECTOR, &vs[k], sizeof(Vector), A_TRACKER, r, f, k);
    }
    ++c;
  }
  if (F() <= 73) {
    setI(73, 0);
    // Tied to the absence of field 73, so a row that already has that field keeps this combination
    // of values.
    if (IntOr(s, 0, A_TRACKER, r, 42) == 4 && IntOr(s, 0, A_TRACKER, r, 4) != 4) setI(42, 0);
    ++c;
  }
  if (F() <= 75) { chan(74, PrefDouble(257), 0); chan(75, 0, PrefDouble(258)); ++c; }
  if (!IsList(s, A_TRACKER, r, 38)) {
    // The single value is read before the list takes over its slot. If it was not 0, it becomes
    // one key: at frame 0 for a forward tracker, at the last track frame for a backward one. A
    // backward tracker with an empty track gets no key.
    int w = IntOr(s, 0, A_TRACKER, r, 38);
    uint32_t def = 0xFFFFFFFFu;
    s->NewList(DT_ENABLE, &def, 4, A_TRACKER, r, 38);
    if (w != 0) {
      BinKeys keys;
      keys.Attach(s, A_TRACKER, r, 38);
      bool backward = IntOr(s, 0, A_TRACKER, r, TrkF::Direction) != 0;
      int tail = ListCount(s, A_TRACKER, r, TrkF::Track);
      if (!backward) keys.SetState(0, true, false);
      else if (tail > 0) keys.SetState(tail - 1, true, true);
    }
  }
  if (F() <= 78) { for (int f : {76, 77, 78}) MakeChannel(s, A_TRACKER, r, f, 1, 0, 0, 1, false); ++c; }
  if (F() <= 79) {
    uint32_t def = 0xFFFFFFFFu;
    s->NewList(DT_ENABLE, &def, 4, A_TRACKER, r, 79);
    ++c;
  }
  if (F() <= 84) {
    Str model;
    if (TheWFPrefs) TheWFPrefs->GetString(&model, kPrefNnSupvModel);
    PutString(s, model.Text(), A_TRACKER, r, 80);
    // Fields 81 to 84 take preferences 418 to 421.
    for (int k = 0; k < 4; ++k) setD(81 + k, PrefDouble(418 + k));
    ++c;
  }
  return c;
}

// Works like UpgradeObject on a mesh row: each test names a field that is missing, and its block
// fills the fields up to there. Blocks must keep their order, because a later field written early
// would make the earlier tests fail and leave gaps.
int UpgradeMesh(QilI* s, int r) {
  int c = 0;
  auto F = [&] { return FieldCount(s, A_MESH, r); };
  auto setI = [&](int f, int x) { PutInt(s, x, A_MESH, r, f); };
  auto setD = [&](int f, double x) { PutDouble(s, x, A_MESH, r, f); };
  auto list = [&](int type, const void* def, int len, int f) { s->NewList(type, def, len, A_MESH, r, f); };
  if (F() <= 23) {
    Vector up{0, 0, 1};
    Point p0{0, 0};
    int32_t m1 = -1, z = 0;
    list(DT_VECTOR, &up, sizeof up, 13);
    list(DT_POINT, &p0, sizeof p0, 14);
    s->Set(DT_POINT, &p0, sizeof p0, A_MESH, r, 15);
    s->Set(DT_POINT, &p0, sizeof p0, A_MESH, r, 16);
    list(DT_INT, &m1, 4, 17);
    list(DT_INT, &m1, 4, 19);
    list(DT_INT, &z, 4, 18);
    list(DT_INT, &z, 4, 20);
    setI(21, -1); setI(22, -1); setI(23, 0);
    ++c;
  }
  if (F() <= 25) { PutString(s, "", A_MESH, r, 24); PutString(s, "", A_MESH, r, 25); ++c; }
  if (F() <= 26) { setD(26, 1.0); ++c; }
  if (F() <= 43) {
    // Without the hook an empty value at 43 still lengthens the row, so the texture fields do not
    // look missing again at the next opening.
    if (Hook().resetMeshTexture) Hook().resetMeshTexture(s, r);
    else s->Set(DT_NUL, nullptr, 0, A_MESH, r, 43);
    ++c;
  }
  if (F() <= 44) {
    VertexTrackerLink def{-1, -1, -1};
    list(DT_VTXTRKLINK, &def, sizeof def, 44);
    ++c;
  }
  if (F() <= 45) {
    StrokeHeader def{};
    Point p0{0, 0};
    list(DT_STROKEHDR, &def, sizeof def, 45);
    list(DT_POINT, &p0, sizeof p0, 46);
    ++c;
  }
  // Field 31 may exist but be empty, for example after the step that writes only field 43, so its
  // type is tested and not the row's length.
  if (s->GetSafeType(A_MESH, r, 31) == DT_NUL) { setI(31, 0); ++c; }
  if (F() <= 47) { setD(47, 0.0); ++c; }
  if (F() <= 49) {
    setI(48, -1);
    Vector d{5, 5, 5};
    s->Set(DT_VECTOR, &d, sizeof d, A_MESH, r, 49);
    ++c;
  }
  if (F() <= 50) { setI(50, 0); ++c; }
  if (F() <= 51) {
    TripleLink def;
    std::memset(&def, 0xFF, sizeof def);
    list(DT_TRIPLELINK, &def, sizeof def, 51);
    ++c;
  }
  if (F() <= 52) { s->NewNodeTab(A_MESH, r, 52); ++c; }
  if (F() <= 53) { NewStamp(s, A_MESH, r, 53); ++c; }
  if (F() <= 55) {
    setI(55, 0);
    int32_t black = static_cast<int32_t>(0xFF000000u);
    list(DT_INT, &black, 4, 54);
    ++c;
  }
  if (F() <= 60) {
    PutLong(s, 0, A_MESH, r, 56);
    setI(57, -1); setI(58, 3);
    Vector v0{0, 0, 0};
    Point p0{0, 0};
    list(DT_VECTOR, &v0, sizeof v0, 59);
    list(DT_POINT, &p0, sizeof p0, 60);
    ++c;
  }
  if (F() <= 63) { setI(61, 0); PutString(s, "", A_MESH, r, 62); setI(63, 0); ++c; }
  if (F() <= 66) {
    int32_t m1 = -1;
    for (int f : {64, 65, 66}) list(DT_INT, &m1, 4, f);
    ++c;
  }
  if (F() <= 67) { setI(67, 0); ++c; }
  if (F() <= 68) { setI(68, 1); ++c; }
  if (F() <= 72) {
    for (int f : {69, 70, 71}) MakeChannel(s, A_MESH, r, f, 1, 0, 0, 1, false);
    PutLong(s, 0, A_MESH, r, 72);
    ++c;
  }
  if (F() <= 73) { setD(73, PrefDouble(22)); ++c; }
  if (F() <= 74) { PutString(s, "", A_MESH, r, 74); ++c; }
  if (F() <= 75) { setI(75, 1); ++c; }
  if (F() <= 76) { s->Set(DT_TEXTURE, nullptr, 0, A_MESH, r, 76); ++c; }
  if (F() <= 77) { setI(77, 0); ++c; }
  return c;
}

}  // namespace

int UpgradeObjectRows(QilI* scene, const SceneFileVersion& v) {
  // Cleared first so that a flag left by an earlier upgrade cannot make this scene rebuild its
  // links.
  gGeoHLinksArmed = false;
  int n = 0;
  for (int r = 0, m = Rows(scene, A_OBJ); r < m; ++r)
    if (scene->GetSafeType(A_OBJ, r) == DT_NOD) n += UpgradeObject(scene, r, v);
  return n;
}

// Takes the parent away from each object whose parent is a camera, that is, a row hosting itself.
// A parent id that matches no row is left alone. This has to run before UpgradeGeoHLinks, which
// derives the child lists from the parent ids.
int UpgradeGeoHParents(QilI* scene, const SceneFileVersion&) {
  int c = 0;
  for (int r = 0, m = Rows(scene, A_OBJ); r < m; ++r) {
    int64_t parent = LongOr(scene, 0, A_OBJ, r, ObjF::GeoHParent);
    if (!parent) continue;
    int p = FindRowByRuid(scene, parent, A_OBJ, ObjF::UniqueId);
    if (p < 0 || IntOr(scene, -1, A_OBJ, p, ObjF::Host) != p) continue;
    scene->SetGeoHParent(ObjRef{r}, ObjRef{-1});
    ++c;
  }
  return c;
}

int UpgradeTrackerRows(QilI* scene, const SceneFileVersion&) {
  int n = 0;
  for (int r = 0, m = Rows(scene, A_TRACKER); r < m; ++r)
    if (scene->GetSafeType(A_TRACKER, r) == DT_NOD) n += UpgradeTracker(scene, r);
  return n;
}

int UpgradeMeshRows(QilI* scene, const SceneFileVersion&) {
  int n = 0;
  for (int r = 0, m = Rows(scene, A_MESH); r < m; ++r)
    if (scene->GetSafeType(A_MESH, r) == DT_NOD) n += UpgradeMesh(scene, r);
  return n;
}

// Fills each object's sorted lists of meshes and children from the links stored on the meshes and
// children themselves. It needs the objects and meshes upgraded first, because it reads their ids.
// The return value is always 0, so this work does not show in the total.
int UpgradeGeoHLinks(QilI* s, const SceneFileVersion&) {
  int nObj = Rows(s, A_OBJ);
  if (gGeoHLinksArmed) {
    for (int m = 0, cnt = Rows(s, A_MESH); m < cnt; ++m) {
      int o = IntOr(s, -1, A_MESH, m, MeshF::Parent);
      // InsertSortedId ignores an id of 0 and one already listed, so ids that are present are not
      // doubled.
      if (o >= 0 && o < nObj) InsertSortedId(s, o, ObjF::GeoHMeshes, LongOr(s, 0, A_MESH, m, MeshF::UniqueId));
    }
    for (int r = 0; r < nObj; ++r) {
      int64_t parent = LongOr(s, 0, A_OBJ, r, ObjF::GeoHParent);
      int p = parent ? FindRowByRuid(s, parent, A_OBJ, ObjF::UniqueId) : -1;
      if (p >= 0) InsertSortedId(s, p, ObjF::GeoHChildren, LongOr(s, 0, A_OBJ, r, ObjF::UniqueId));
    }
  }
  // Not tied to the flag: runs on each upgrade when the hook is installed, for meshes whose parent
  // object has a field 114 below 2 or none.
  if (Hook().geoHMeshWeights) {
    for (int m = 0, cnt = Rows(s, A_MESH); m < cnt; ++m) {
      int o = IntOr(s, -1, A_MESH, m, MeshF::Parent);
      if (o >= 0 && o < nObj && IntOr(s, 0, A_OBJ, o, 114) < 2) Hook().geoHMeshWeights(s, m);
    }
  }
  gGeoHLinksArmed = false;
  return 0;
}

// Same scheme as the object rows, with F() asked again after each step. Rows that are not node
// tables are skipped.
int UpgradeLightRows(QilI* s, const SceneFileVersion&) {
  int c = 0;
  for (int r = 0, m = Rows(s, A_LIGHT); r < m; ++r) {
    if (s->GetSafeType(A_LIGHT, r) != DT_NOD) continue;
    auto F = [&] { return FieldCount(s, A_LIGHT, r); };
    if (F() <= 6) { PutInt(s, 0, A_LIGHT, r, 6); ++c; }
    if (F() <= 7) { s->NewNodeTab(A_LIGHT, r, 7); ++c; }
    if (F() <= 8) { NewStamp(s, A_LIGHT, r, 8); ++c; }
    if (F() <= 9) { PutInt(s, 0xFFFFFF, A_LIGHT, r, 9); ++c; }
    if (F() <= 11) { PutInt(s, 1, A_LIGHT, r, 10); PutInt(s, 1, A_LIGHT, r, 11); ++c; }
    if (F() <= 15) {
      for (int f : {12, 13, 14}) MakeChannel(s, A_LIGHT, r, f, 1, 0, 0, 1, false);
      PutLong(s, 0, A_LIGHT, r, 15);
      ++c;
    }
    if (F() <= 16) { PutInt(s, 1, A_LIGHT, r, 16); ++c; }
  }
  return c;
}

int UpgradeHelperRows(QilI* s, const SceneFileVersion&) {
  int c = 0;
  for (int r = 0, m = Rows(s, A_HELPER); r < m; ++r) {
    if (s->GetSafeType(A_HELPER, r) != DT_NOD) continue;
    if (FieldCount(s, A_HELPER, r) <= 2) { NewStamp(s, A_HELPER, r, 2); ++c; }
    // One test covers fields 3 to 7, so a row that ends anywhere from 2 to 6 has all five written,
    // including those it already had.
    if (FieldCount(s, A_HELPER, r) <= 7) {
      s->NewNodeTab(A_HELPER, r, 3);
      PutInt(s, TheWFPrefs ? PrefColor(16) : 0, A_HELPER, r, 4);
      PutInt(s, 1, A_HELPER, r, 5);
      PutInt(s, 0, A_HELPER, r, 6);
      PutInt(s, 1, A_HELPER, r, 7);
      ++c;
    }
  }
  return c;
}

int UpgradeSplineRows(QilI* scene, const SceneFileVersion&) { return scene->UpgradeSplines(); }

// Hands on the intVersion number, not version, and adds up what UpgradePrepSet returns for each
// row.
int UpgradePrepSetRows(QilI* scene, const SceneFileVersion& v) {
  int n = 0;
  for (int r = 0, m = Rows(scene, A_PREPSET); r < m; ++r)
    if (scene->GetSafeType(A_PREPSET, r) == DT_NOD) n += UpgradePrepSet(scene, r, v.intVersion);
  return n;
}

int UpgradeFlexRows(QilI* s, const SceneFileVersion&) {
  int c = 0;
  for (int r = 0, m = Rows(s, A_FLEX); r < m; ++r) {
    if (s->GetSafeType(A_FLEX, r) != DT_NOD) continue;
    auto F = [&] { return FieldCount(s, A_FLEX, r); };
    if (F() <= 13) { PutDouble(s, 0.0, A_FLEX, r, 13); ++c; }
    // Testing the higher field of the pair means a row that has 14 but not 15 gets both written
    // anew.
    if (F() <= 15) { PutInt(s, 1, A_FLEX, r, 14); PutInt(s, 1, A_FLEX, r, 15); ++c; }
    if (F() <= 16) { NewStamp(s, A_FLEX, r, 16); ++c; }
    if (F() <= 19) { PutInt(s, 0x818283, A_FLEX, r, 17); PutInt(s, 1, A_FLEX, r, 18); PutInt(s, 0, A_FLEX, r, 19); ++c; }
  }
  return c;
}

int UpgradeCurveRows(QilI* s, const SceneFileVersion&) {
  int c = 0;
  for (int r = 0, m = Rows(s, A_CURVE); r < m; ++r) {
    if (s->GetSafeType(A_CURVE, r) != DT_NOD) continue;
    // The test looks at field 5 alone but the block writes 5 to 8, so a row that has field 5 keeps
    // its values. Fields 9 to 15 are not set here; the stamp at 16 has its own test.
    if (FieldCount(s, A_CURVE, r) <= 5) {
      PutDouble(s, 3.0, A_CURVE, r, 5);
      PutInt(s, 5, A_CURVE, r, 6);
      PutDouble(s, 1.0, A_CURVE, r, 7);
      PutDouble(s, 0.25, A_CURVE, r, 8);
      ++c;
    }
    if (FieldCount(s, A_CURVE, r) <= 16) { NewStamp(s, A_CURVE, r, 16); ++c; }
  }
  return c;
}

// Tests the slot's type in place of the row's length, since a slot may exist without holding a
// table. For the runs 71 to 77 and 128 to 255 the last field stands for the whole run, so it must
// be created last.
int UpgradePhaseRows(QilI* s, const SceneFileVersion&) {
  int c = 0;
  auto notTab = [&](int r, int f) { return s->GetSafeType(A_PHASE, r, f) != DT_NOD; };
  int changed = 0;
  for (int r = 0, m = Rows(s, A_PHASE); r < m; ++r) {
    if (s->GetSafeType(A_PHASE, r) != DT_NOD) continue;
    if (notTab(r, 12)) { s->NewNodeTab(A_PHASE, r, 12); ++c; }
    if (notTab(r, 77)) {
      for (int f = 71; f <= 77; ++f) s->NewNodeTab(A_PHASE, r, f);
      ++c;
    }
    if (notTab(r, 107)) { s->NewNodeTab(A_PHASE, r, 107); ++c; }
    if (notTab(r, 255)) {
      for (int f = 128; f <= 255; ++f) s->NewNodeTab(A_PHASE, r, f);
      ++c;
    }
    if (notTab(r, 78)) { s->NewNodeTab(A_PHASE, r, 78); ++c; }
    if (Hook().phaseUpgradeParams) changed += Hook().phaseUpgradeParams(s, r) != 0;
  }
  // However many rows the hook changed, they add 1 to the count together.
  return c + (changed ? 1 : 0);
}

int UpgradeNoteRows(QilI* s, const SceneFileVersion&) {
  int c = 0;
  for (int r = 0, m = Rows(s, A_NOTE); r < m; ++r) {
    // More than 53 fields means field 53 is already there.
    if (s->GetSafeType(A_NOTE, r) != DT_NOD || FieldCount(s, A_NOTE, r) > 53) continue;
    PutInt(s, 0, A_NOTE, r, 53);
    ++c;
  }
  return c;
}

// The order matters. Trackers look up the shot through their owner object, so objects come first;
// camera parents are removed before links are built; and links wait for the meshes. The sum counts
// upgrade steps, so 0 means that no counted step was needed, though uncounted ones may still have
// changed the scene.
int UpgradeOtherTables(QilI* scene, const SceneFileVersion& v) {
  int n = UpgradeObjectRows(scene, v);
  n += UpgradeGeoHParents(scene, v);
  // Repairs of damaged GeoH rows are no news of a version: not counted.
  scene->RepairGeoHRows();
  n += UpgradeTrackerRows(scene, v);
  n += UpgradeMeshRows(scene, v);
  n += UpgradeGeoHLinks(scene, v);
  n += UpgradeLightRows(scene, v);
  n += UpgradeHelperRows(scene, v);
  n += UpgradeSplineRows(scene, v);
  n += UpgradePrepSetRows(scene, v);
  n += UpgradeFlexRows(scene, v);
  n += UpgradeCurveRows(scene, v);
  n += UpgradePhaseRows(scene, v);
  n += UpgradeNoteRows(scene, v);
  return n;
}
