// Blips in scripts: a shot's blips at the script's frame, one blip's record
// field by field, its links to the neighbouring frames, and the resets. A
// negative frame has no blips: the list counts 0 there and makes none.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "scene/blipread.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/rowfields_pvt.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

constexpr double kAmplitudeUnit = 1.5259021896696422e-05;  // 1 / 65535

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
// The exact match on the type name is what makes the static_casts in SetAttr valid.
bool IsType(TmsRef* v, const char* type) { return v && std::strcmp(v->TypeName(), type) == 0; }

// The top bit is the sign of the 16-bit type, so this is false for a slot whose type is negative.
bool Readable(const Blip& b) { return (b.type & 0x8000) == 0; }

// A number as an unsigned 16-bit field: clamped, so a script's 70000 is the
// largest size rather than 4464. NaN gives 0.
uint16_t Clamp16(double v) {
  if (!(v > 0)) return 0;
  return v >= 65535 ? 65535 : static_cast<uint16_t>(v);
}

// The type keeps its sign: a negative one marks a slot without a blip.
uint16_t TypeBits(double v) {
  // Fractions go towards zero and the range is checked before the cast: 40000 becomes 32767 and
  // does not wrap to a negative, and NaN becomes 0. -1 becomes 0xFFFF, which Readable rejects.
  const double t = std::trunc(v);
  const int16_t clamped = !(t == t) ? 0 : t <= -32768 ? -32768 : t >= 32767 ? 32767 : static_cast<int16_t>(t);
  return static_cast<uint16_t>(clamped);
}

}  // namespace

// ---------------------------------------------------------------- list

int QilBlipListThing::ObjectCount() {
  // A call from another thread repeats itself on the scene thread and returns that answer.
  if (OnOtherThread()) return OnSceneThread([&] { return ObjectCount(); });
  QilI* s = interp ? interp->scene : nullptr;
  const int f = interp ? interp->CurrentFrame() : -1;
  return s && f >= 0 ? BlipCount(s, owner, f) : 0;
}

TmsRef* QilBlipListThing::ObjectAt(int index, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return ObjectAt(index, at); });
  // The count is 0 without a scene or on a negative frame, so both end here whatever the index.
  if (index < 1 || index > ObjectCount()) {
    Tamsel::ExecError(interp, "blip index out of range", at);
    return nullptr;
  }
  // Scripts count from 1, the stored number from 0. The blip keeps the frame it was made on and
  // does not follow the script's later frame changes.
  return new QilBlipThing(interp, at, owner, interp->CurrentFrame(), index - 1);
}

TmsRef* QilBlipListThing::OperatorNew() {
  if (OnOtherThread()) return OnSceneThread([&] { return OperatorNew(); });
  QilI* s = interp ? interp->scene : nullptr;
  if (!s) return TmsRef::OperatorNew();
  if (!interp->CheckRow(A_SHOT, owner, line)) return nullptr;
  if (owner >= s->GetSafeCount(A_BLIP)) {
    Tamsel::ExecError(interp, "scene item no longer exists", line);
    return nullptr;
  }
  if (s->GetSafeType(A_BLIP, owner) != DT_NOD) s->NewNodeTab(A_BLIP, owner);
  const int f = interp->CurrentFrame();
  // The frame's list pads the shot's table up to it: only frames of the shot.
  if (!QilFrameWritable(interp, owner, s->GetSafeCount(A_BLIP, owner), f, line)) return nullptr;
  // Positional, so it must follow the field order of Blip. The -1 entries stand for no link, which
  // GetAttr answers with null.
  const Blip fresh{-1, 0.0f, 0.0f, -1, -1, 0, 0, 0, -1};
  const int index = s->AddBlip(owner, f, fresh);
  return new QilBlipThing(interp, line, owner, f, index);
}

TmsRef* QilBlipListThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  QilI* s = interp ? interp->scene : nullptr;
  const bool all = Is(name, "ResetAll"), one = Is(name, "Reset");
  if (!s || (!all && !one) || args.Count() != 0) return TmsRef::Call(name, args, at);
  if (!interp->CheckRow(A_SHOT, owner, at) || owner >= s->GetSafeCount(A_BLIP)) return nullptr;
  // A frame of -1 stands for the whole shot. Blip objects made earlier keep their frame and
  // number, and SetAttr refuses them once that number is past the count.
  s->ClearBlips(owner, all ? -1 : interp->CurrentFrame());
  return nullptr;
}

// ---------------------------------------------------------------- blip

TmsRef* QilBlipThing::GetAttr(const char* name, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return GetAttr(name, at); });
  QilI* s = interp ? interp->scene : nullptr;
  if (!s || row < 0 || second < 0) return nullptr;
  if (third > BlipCount(s, row, second)) {
    Tamsel::ExecError(interp, "object index out of range", line);
    return nullptr;
  }
  const Blip b = ReadBlip(s, row, second, third);
  // A frame with no list or a slot without a blip gives null for every name, number and frame
  // included.
  if (!BlipFrameHasList(s, row, second) || !Readable(b)) return nullptr;
  if (Is(name, "trk")) {
    // The tracker is stored by unique ID, not by row, so its row is looked up at each read.
    const int t = b.trk > 0 ? s->FindByUniqueID(b.trk) : -1;
    return t >= 0 ? new QilTrkThing(interp, at, t) : nullptr;
  }
  if (Is(name, "obj"))
    return b.obj >= 0 && b.obj < s->GetSafeCount(A_OBJ) ? new QilObjThing(interp, at, b.obj) : nullptr;
  // Links are blip numbers, from 0, in the same shot's list one frame earlier or later; a negative
  // one means no link.
  if (Is(name, "previous")) return b.previous >= 0 ? new QilBlipThing(interp, at, row, second - 1, b.previous) : nullptr;
  if (Is(name, "following")) return b.following >= 0 ? new QilBlipThing(interp, at, row, second + 1, b.following) : nullptr;
  if (Is(name, "uv")) {
    const double uv[2] = {b.u, b.v};
    return NewPointThing(interp, uv, at);
  }
  if (Is(name, "type")) return NewDoubleThing(interp, at, static_cast<int16_t>(b.type));
  if (Is(name, "size")) return NewDoubleThing(interp, at, b.size);
  // 65535 reads as 1 and 32768 as about 0.500008.
  if (Is(name, "amplitude")) return NewDoubleThing(interp, at, b.amplitude * kAmplitudeUnit);
  if (Is(name, "number")) return NewDoubleThing(interp, at, third + 1);
  if (Is(name, "frame")) return NewDoubleThing(interp, at, second);
  return nullptr;
}

int QilBlipThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, target); });
  QilI* s = interp ? interp->scene : nullptr;
  if (!s || row < 0 || second < 0 || third < 0 || !BlipFrameHasList(s, row, second) ||
      third >= BlipCount(s, row, second))
    return 0;
  // One field is changed in a copy of the whole record and the copy is written back at the end, so
  // a refusal before that leaves the scene as it was.
  Blip b = ReadBlip(s, row, second, third);
  if (!Readable(b)) return 0;
  const bool number = value && value->Kind() == kTmsNumber;
  if (Is(name, "trk")) {
    if (value && !IsType(value, "QilTrk")) {
      Tamsel::ExecError(interp, "not an object", line);
      return 0;
    }
    // Null clears the link. A tracker whose row is out of range or holds no unique ID also ends as
    // -1.
    b.trk = -1;
    if (value) {
      const int t = static_cast<QilItemThing*>(value)->row;
      if (t >= 0 && t < s->GetSafeCount(A_TRACKER) && s->GetSafeType(A_TRACKER, t, TrkF::UniqueId) == DT_LONG)
        s->Get(DT_LONG, &b.trk, sizeof b.trk, A_TRACKER, t, TrkF::UniqueId);
    }
  } else if (Is(name, "obj")) {
    if (value && !IsType(value, "QilObj")) {
      Tamsel::ExecError(interp, "not an object", line);
      return 0;
    }
    b.obj = value ? static_cast<int16_t>(static_cast<QilItemThing*>(value)->row) : -1;
  } else if (Is(name, "previous") || Is(name, "following")) {
    const bool previous = Is(name, "previous");
    int link = -1;
    if (value) {
      if (!IsType(value, "QilBlip")) {
        Tamsel::ExecError(interp, "object not a blip", line);
        return 0;
      }
      auto* other = static_cast<QilBlipThing*>(value);
      if (other->row != row) {
        Tamsel::ExecError(interp, "blip is on a different shot", line);
        return 0;
      }
      // On frame 10, previous takes a blip from frame 9 and following one from frame 11. Only this
      // blip's record is written; the other blip's link back is a separate assignment.
      if (other->second != second + (previous ? -1 : 1)) {
        Tamsel::ExecError(interp, "blip is on a different frame", line);
        return 0;
      }
      link = other->third;
    }
    (previous ? b.previous : b.following) = link;
  } else if (Is(name, "uv")) {
    // Anything but a point leaves the position as it was.
    if (!value || value->Kind() != kTmsPoint) return 0;
    double uv[2] = {0, 0};
    value->GetComponents(uv);
    b.u = static_cast<float>(uv[0]);
    b.v = static_cast<float>(uv[1]);
  } else if (number && Is(name, "type")) {
    // After a negative type Readable fails, so this object can no longer set the type back.
    b.type = TypeBits(value->ToDouble());
  } else if (number && Is(name, "size")) {
    b.size = Clamp16(std::trunc(value->ToDouble()));
  } else if (number && Is(name, "amplitude")) {
    // Rounded, then clamped: 0.5 gives 32767.5, stored as 32768, and 2 is stored as 65535, which
    // reads back as 1.
    b.amplitude = Clamp16(std::nearbyint(value->ToDouble() * 65535));
  } else {
    return 0;
  }
  s->Set(DT_BLIP, &b, sizeof b, A_BLIP, row, second, third);
  return 1;
}
