// A stereo pair's settings for scripts, held by its left shot: the two
// shots, the per-frame lock words and their keys, the rig's settings, and
// the members that key locks, rebuild a camera from the other and cut the
// lock keys off.
#include <cstring>

#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/stereopair.h"
#include "script/attrtable.h"
#include "script/objcalls_pvt.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// The table is handed over without a length, so the row with the null name must stay last.
const TmsAttr kStereoAttrs[] = {
    {"dominance", 0, 83, -1, 0},
    {"distanceMode", 0, 84, -1, 0},
    {"directionMode", 0, 85, -1, 0},
    {"elevationMode", 0, 86, -1, 0},
    {"vergenceMode", 0, 87, -1, 0},
    {"tiltMode", 0, 88, -1, 0},
    {"rollMode", 0, 89, -1, 0},
    {"distance", 0, 90, -1, 0},
    {"direction", kAttrAngle, 91, -1, 0},
    {"elevation", kAttrAngle, 92, -1, 0},
    {"vergence", kAttrAngle, 93, -1, 0},
    {"tilt", kAttrAngle, 94, -1, 0},
    {"roll", kAttrAngle, 95, -1, 0},
    {"distanceWeight", 0, 96, -1, 0},
    {"directionWeight", 0, 97, -1, 0},
    {"elevationWeight", 0, 98, -1, 0},
    {"vergenceWeight", 0, 99, -1, 0},
    {"tiltWeight", 0, 100, -1, 0},
    {"rollWeight", 0, 101, -1, 0},
    {nullptr, 0, 0, 0, 0},
};

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// These names are worked out in GetAttr and have no row in the table. SetAttr uses this test to
// turn them down with 0 before it looks at the shot.
bool Computed(const char* name) {
  return Is(name, "left") || Is(name, "right") || Is(name, "anyLock") || Is(name, "locked") || Is(name, "keyed");
}

}  // namespace

TmsRef* QilStereoShotThing::GetAttr(const char* name, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return GetAttr(name, at); });
  QilI* db = interp ? interp->scene : nullptr;
  if (!db || !interp->CheckRow(A_SHOT, row, at)) return nullptr;
  if (Is(name, "left") || Is(name, "right")) {
    // A shot that is not part of a stereo pair answers null for both sides, without an error.
    if (!db->IsShotStereo(row)) return nullptr;
    return new QilShotThing(interp, at, Is(name, "left") ? db->GetStereoLeft(row) : db->GetStereoRight(row));
  }
  if (Is(name, "anyLock")) return NewDoubleThing(interp, at, db->GetShotFrameFlagSummary(row));
  // One word per frame holds both sets: bits 0 to 7 are the locks, bits 16 to 23 their keys. A
  // word of 0x00030005 gives "locked" 5 and "keyed" 3.
  const int word = db->GetShotFrameFlags(row, interp->CurrentFrame());
  if (Is(name, "locked")) return NewDoubleThing(interp, at, word & 0xFF);
  if (Is(name, "keyed")) return NewDoubleThing(interp, at, (word >> 16) & 0xFF);
  return interp->GetTableAttr(name, kStereoAttrs, at, A_SHOT, row, -1);
}

int QilStereoShotThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, target); });
  QilI* db = interp ? interp->scene : nullptr;
  if (!db || Computed(name) || !interp->CheckRow(A_SHOT, row, line)) return 0;
  return interp->SetTableAttr(value, name, kStereoAttrs, line, A_SHOT, row, -1);
}

TmsRef* QilStereoShotThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  QilI* db = interp ? interp->scene : nullptr;
  const CallArgs c{args, args.Count(), name};
  const bool two = c.n == 2 && c.Number(0) && c.Number(1);
  // Names, argument counts and kinds are settled first, so whatever does not fit goes to the base
  // class before the shot or the frame is checked.
  const bool fits = (two && (Is(name, "SetWithKey") || Is(name, "SetViaStereo"))) || (c.Is("Truncate", 1) && c.Number(0));
  if (!fits || !db) return TmsRef::Call(name, args, at);
  if (!interp->CheckRow(A_SHOT, row, at)) return nullptr;
  const int f = interp->CurrentFrame();
  // All three members work at the current frame, so a negative one is refused once for all of
  // them.
  if (f < 0) {
    interp->ExecError("frame outside the shot", at);
    return nullptr;
  }
  if (Is(name, "SetWithKey")) {
    // Only eight lock bits exist, and only those in the mask are passed on: flags 7 with mask 5
    // sends 5.
    const int mask = c.Int(1) & 0xFF;
    // The frame is checked against the number of stored lock words; if it cannot be written, the
    // flags are left alone.
    if (QilFrameWritable(interp, row, db->GetSafeCount(A_SHOT, row, ShotF::StereoInts), f, at))
      db->SetShotFrameFlags(row, f, c.Int(0) & mask, mask);
  } else if (Is(name, "SetViaStereo")) {
    // The side's sign picks the camera rebuilt; the target's bits pick the
    // seed path (1) and the solved path (2).
    const int side = c.Int(0), paths = c.Int(1) & 3;
    // The frame range starts and ends at f, so only the current frame is rebuilt. The side is
    // reduced to its sign, so -5 acts like -1, and higher bits of the second argument are dropped.
    UpdateStereoPair(db, row, f, f, side < 0 ? -1 : side > 0 ? 1 : 0, paths, 0);
  } else {
    // The argument picks which locks lose their keys, again by the low eight bits: 0x103 acts like
    // 3.
    db->ClearShotFrameFlagKeys(row, f, c.Int(0) & 0xFF);
  }
  return nullptr;
}
