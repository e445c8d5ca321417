// Writing a tracker's names that code handles: its solved and per-frame 3-D
// positions, links, flags and selection, and its 2-D record, keys and
// channels at the script's frame. The tracker accessor's setters refuse a
// done tracker themselves (with the lock text); the direct field writes
// here are not refused. The row's settings by name go through its table.
#include <cmath>
#include <cstring>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/listthing.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/trkthing_pvt.h"
#include "script/values.h"

namespace {

struct Target {
  Tamsel* interp;
  QilI* db;
  int row;
  int frame;
  int line;
};

// The note of a per-frame write where the tracker is not enabled.
constexpr char kWriteWhereNotEnabled[] = "write where not enabled";

bool IsNumber(TmsRef* v) { return v && v->Kind() == kTmsNumber; }
bool IsKind(TmsRef* v, int kind) { return v && v->Kind() == kind; }
int Rounded(TmsRef* v) { return TmsToInt(v->ToDouble()); }
bool Typed(TmsRef* v, const char* type) {
  return v && v->Kind() == kTmsObject && std::strcmp(v->TypeName(), type) == 0;
}

// A per-frame write lands inside the shot or the track as it stands: a
// frame of 1e9 would otherwise pad the lists to gigabytes.
bool FrameFits(const Target& t, int field) {
  return QilFrameWritable(t.interp, TrkShotOf(t.db, t.row), t.db->GetSafeCount(A_TRACKER, t.row, field), t.frame,
                          t.line);
}

// The 3-D positions and the fields written directly.
int SetFields(const Target& t, const char* name, TmsRef* v) {
  QilI* db = t.db;
  if (TrkIs(name, "ovec") || TrkIs(name, "mvec")) {
    if (!IsKind(v, kTmsVector)) return -1;
    double p[3] = {0, 0, 0};
    v->GetComponents(p);
    t.interp->VectorFromScript(p, 2);
    if (name[0] == 'o') {
      const Vector pos{p[0], p[1], p[2]};
      db->Set(DT_VECTOR, &pos, sizeof pos, A_TRACKER, t.row, TrkF::SolvedPos);
      return 1;
    }
    if (!FrameFits(t, TrkF::PerFramePos)) return 1;
    const IndividKey k{2, static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    db->Set(DT_INDIVIDKEY, &k, sizeof k, A_TRACKER, t.row, TrkF::PerFramePos, t.frame);
    return 1;
  }
  if (!IsNumber(v) && !TrkIs(name, "obj") && !TrkIs(name, "target")) return -1;
  if (TrkIs(name, "mvalid")) {
    if (Rounded(v) != 0) return 1;
    if (!FrameFits(t, TrkF::PerFramePos)) return 1;
    const IndividKey none{0, 0, 0, 0};
    db->Set(DT_INDIVIDKEY, &none, sizeof none, A_TRACKER, t.row, TrkF::PerFramePos, t.frame);
    return 1;
  }
  if (TrkIs(name, "obj")) {
    if (!Typed(v, "QilObj")) return -1;
    const int o = static_cast<QilItemThing*>(v)->row;
    if (o < 0 || !t.interp->CheckRow(A_OBJ, o, t.line)) return 1;
    db->SetInt(o, A_TRACKER, t.row, TrkF::Owner);
    db->RebuildObjectTrackerLists();
    return 1;
  }
  if (TrkIs(name, "target")) {
    const int other = Typed(v, "QilTrk") ? static_cast<QilItemThing*>(v)->row : -1;
    if (other >= 0 && !t.interp->CheckRow(A_TRACKER, other, t.line)) return 1;
    db->SetInt(other, A_TRACKER, t.row, TrkF::Opposite);
    return 1;
  }
  const int n = Rounded(v);
  if (TrkIs(name, "isGolden")) {
    if (n != 0) db->ClearBlipLink(t.row);
  } else if (TrkIs(name, "isFar")) {
    db->SetInt(n, A_TRACKER, t.row, TrkF::FarRequest);
    db->SetInt(n, A_TRACKER, t.row, TrkF::IsFar);
  } else if (TrkIs(name, "isZWTrun")) {
    db->SetInt(n, A_TRACKER, t.row, TrkF::ZeroWeighted);
    if (n != 0) {
      // Raised for the call, so it runs even while the user has it off.
      ++db->zwtUpdateSwitch;
      db->UpdateZWT(t.row);
      --db->zwtUpdateSwitch;
    }
  } else if (TrkIs(name, "errorHpix")) {
    db->SetDouble(2 * v->ToDouble() / TrkShotImage(db, TrkShotOf(db, t.row)).width, A_TRACKER, t.row, TrkF::Error);
  } else {
    return -1;
  }
  return 1;
}

// The lock word's axis bits as the scene's axis mode shows them: y and z
// change places unless it is the stored Z up (the reading side's rule).
int StoredAxisBits(QilI* db, int bits) {
  const int mode = db->GetSafeType(A_SCENE, ScnF::AxisMode) == DT_INT ? db->GetInt(A_SCENE, ScnF::AxisMode) : 0;
  return mode == 0 ? bits : (bits & ~6) | ((bits >> 1) & 2) | ((bits & 2) << 1);
}

// Flags and settings through the accessor, which refuses a done tracker.
int SetFlags(const Target& t, const char* name, TmsRef* v) {
  if (!IsNumber(v)) return -1;
  QilI* db = t.db;
  const int n = Rounded(v);
  if (TrkIs(name, "isEnabled")) {
    if (FrameFits(t, TrkF::Track)) db->SetEnable(t.row, t.frame, n != 0);
  } else if (TrkIs(name, "isSel")) {
    if (n == 1) db->DeselectAll();
    db->SetSelected(t.row, n != 0);
  } else if (TrkIs(name, "isSelected")) {
    db->SetSelected(t.row, n != 0);
  } else if (TrkIs(name, "direction")) {
    db->SetDirection(t.row, n);
  } else if (TrkIs(name, "axisLock") || TrkIs(name, "axisAdjLock")) {
    const int bits = TrkIs(name, "axisLock") ? n : StoredAxisBits(db, n);
    const int old = TrkIntOr(db, 0, A_TRACKER, t.row, TrkF::AxisLocks);
    db->SetAxisLocks(t.row, bits | (old & ~15));
  } else if (TrkIs(name, "isDoneFancily")) {
    db->SetDone(t.row, n);
  } else if (TrkIs(name, "pegged")) {
    db->SetPegged(t.row, n != 0);
  } else if (TrkIs(name, "color")) {
    db->SetColor(t.row, n);
  } else {
    return -1;
  }
  return 1;
}

// The 2-D record at the frame: read whole, one part replaced, written whole.
int SetRecord(const Target& t, const char* name, TmsRef* v) {
  const bool point = IsKind(v, kTmsPoint);
  const bool valid = TrkIs(name, "valid") && IsNumber(v), outcome = TrkIs(name, "outcome") && IsNumber(v);
  const bool uv = TrkIs(name, "uv") && point, coords = TrkIs(name, "coordinates") && point;
  const bool u = TrkIs(name, "u") && IsNumber(v), vv = TrkIs(name, "v") && IsNumber(v);
  const bool fom = TrkIs(name, "fom") && IsNumber(v);
  const bool key = TrkIs(name, "key") && point, isKeyed = TrkIs(name, "isKeyed") && IsNumber(v);
  if (!valid && !outcome && !uv && !coords && !u && !vv && !fom && !key && !isKeyed) return -1;
  if (!FrameFits(t, TrkF::Track)) return 1;
  QilI* db = t.db;
  double pu = 0, pv = 0, merit = 0;
  int flags = db->GetPos2D(t.row, t.frame, &pu, &pv, &merit);
  double p[2] = {0, 0};
  if (point) v->GetComponents(p);
  if (key) {
    db->SetKey(t.row, t.frame, p[0], p[1], false);
    return 1;
  }
  if (isKeyed) {
    if (Rounded(v) != 0) {
      if (flags & kTrkValid) db->SetKey(t.row, t.frame, pu, pv, false);
    } else if (const int k = db->FindKey(t.row, t.frame); k >= 0) {
      db->DeleteKey(t.row, k);
    }
    return 1;
  }
  if (valid) flags = (flags & ~kTrkValid) | (Rounded(v) != 0 ? kTrkValid : 0);
  else if (outcome) flags = Rounded(v);
  else if (uv) pu = p[0], pv = p[1];
  else if (coords) {
    const TrkImage image = TrkShotImage(db, TrkShotOf(db, t.row));
    pu = (p[0] + 0.5) * 2 / image.width - 1, pv = (p[1] + 0.5) * 2 / image.height - 1;
  } else if (u) pu = v->ToDouble();
  else if (vv) pv = v->ToDouble();
  else merit = v->ToDouble();
  db->SetPos2D(t.row, t.frame, flags, pu, pv, false, merit);
  // A valid flag where the tracker is not enabled is kept as written and
  // reads 0 there until the frame is enabled (a tracker made by "new" is
  // enabled nowhere). The run goes on, as a script that writes positions
  // before isEnabled, or copies a track over a disabled range, must, and
  // the log says so once a run, by attribute, tracker and frame.
  if ((valid || outcome) && (flags & kTrkValid) && !db->IsDone(t.row) && !db->IsEnabled(t.row, t.frame)) {
    Str tracker, text;
    db->GetString(&tracker, A_TRACKER, t.row, TrkF::Name);
    text.Printf("%s set at frame %d of %s, where the tracker is not enabled: kept, it reads 0 there until "
                "isEnabled is set",
                name, t.frame, tracker.Text());
    t.interp->NoteOnce(kWriteWhereNotEnabled, text.Text(), t.line);
  }
  return 1;
}

// The animated channels and on/off tracks from the frame, and the
// illumination.
int SetChannels(const Target& t, const char* name, TmsRef* v) {
  QilI* db = t.db;
  const int f = t.frame;
  if (TrkIs(name, "illumCam") || TrkIs(name, "illumShot")) return 1;
  if (TrkIs(name, "illumination") || TrkIs(name, "illumColor")) {
    double rgb[3] = {0, 0, 0};
    if (TrkIs(name, "illumination")) {
      if (!IsKind(v, kTmsVector)) return -1;
      v->GetComponents(rgb);
    } else {
      if (!IsNumber(v)) return -1;
      const int c = Rounded(v);
      for (int i = 0; i < 3; ++i) rgb[i] = ((c >> (8 * i)) & 255) / 255.0;
    }
    if (f < 0) {
      t.interp->ExecError("frame outside the shot", t.line);
      return 1;
    }
    db->SetIlluminationKey(t.row, f, rgb);
    return 1;
  }
  const bool size = TrkIs(name, "size"), aspect = TrkIs(name, "asp") || TrkIs(name, "aspect");
  const bool su = TrkIs(name, "srchu"), sv = TrkIs(name, "srchv");
  const bool active = TrkIs(name, "offsetActive"), hand = TrkIs(name, "handAnimated");
  const bool activeKeyed = TrkIs(name, "offsetActiveIsKeyed");
  if (!size && !aspect && !su && !sv && !active && !hand && !activeKeyed) return -1;
  if (!IsNumber(v)) return -1;
  if (f < 0 || TrkShotOf(db, t.row) < 0) {
    t.interp->ExecError("frame outside the shot", t.line);
    return 1;
  }
  const double x = v->ToDouble();
  const int n = Rounded(v);
  if (size) db->SetSize(t.row, f, x);
  else if (aspect) db->SetAspect(t.row, f, x);
  else if (su || sv) {
    double w = 0, h = 0;
    db->GetSearchSize(t.row, f, &w, &h);
    db->SetSearchSize(t.row, f, su ? x : w, sv ? x : h);
  } else if (active || hand) {
    if (!FrameFits(t, TrkF::Track)) return 1;
    if (active) db->SetOffsetActive(t.row, f, n != 0);
    else db->SetHandAnimated(t.row, f, n != 0);
  } else if (n > 0) {
    db->SetOffsetActive(t.row, f, db->IsOffsetActive(t.row, f));
  } else {
    db->DeleteOffsetActiveKeys(t.row, f, n == 0 ? 0 : 4);
  }
  return 1;
}

}  // namespace

int QilTrkThing::SetCodeAttr(const char* name, TmsRef* value) {
  QilI* db = interp ? interp->scene : nullptr;
  // A row outside the table, or one without its fields, is the base's to
  // refuse.
  if (!db || row < 0 || row >= db->GetSafeCount(A_TRACKER) || TrkIntOr(db, -2, A_TRACKER, row, TrkF::Owner) == -2)
    return QilItemThing::SetCodeAttr(name, value);
  if (const int r = QilItemThing::SetCodeAttr(name, value); r >= 0) return r;
  const Target t{interp, db, row, interp->CurrentFrame(), line};
  int (*const steps[])(const Target&, const char*, TmsRef*) = {SetFields, SetFlags, SetRecord, SetChannels};
  for (auto step : steps)
    if (const int r = step(t, name, value); r >= 0) return r;
  return -1;
}
