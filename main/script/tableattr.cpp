// Reading and writing the scene items' attributes through their tables: a
// record names the field, the path is completed with the row and the
// current frame, and the stored type decides the script value.
#include <cstdio>
#include <cstring>

#include "core/base/str.h"
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/types/uid.h"
#include "script/attrtable.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

constexpr double kToDegrees = 57.29577951308232;
constexpr double kToRadians = 0.017453292519943295;

enum Suffix { kPlain, kIsKeyed, kKeyType, kAnimated };

// The length test comes first, since name + n - t would point before the text for a name shorter
// than the tail.
bool EndsWith(const char* name, size_t n, const char* tail) {
  const size_t t = std::strlen(tail);
  return n >= t && std::strcmp(name + n - t, tail) == 0;
}

// Splits the key suffixes off: reads know "IsKeyed" and "KeyType" on names
// of at least 8 characters and "Animated" on longer ones; writes know only
// the first two, on names of at least 7.
Suffix SplitSuffix(const char* name, bool reading, Str& base) {
  // For example "abcIsKeyed" has 10 characters and splits into "abc" and kIsKeyed. The bare name
  // "IsKeyed" has 7: a read leaves it whole as a plain name, a write takes the suffix off and
  // looks for an empty name.
  const size_t n = std::strlen(name);
  Suffix s = kPlain;
  size_t cut = 0;
  if (n >= (reading ? 8u : 7u) && EndsWith(name, n, "IsKeyed")) s = kIsKeyed, cut = 7;
  else if (n >= (reading ? 8u : 7u) && EndsWith(name, n, "KeyType")) s = kKeyType, cut = 7;
  else if (reading && n > 8 && EndsWith(name, n, "Animated")) s = kAnimated, cut = 8;
  base.SetMidC(name, 0, static_cast<int>(n - cut));
  return s;
}

// The table ends at the record whose name is null, so each table needs that last record. A null
// table finds nothing, and names must match in case.
const TmsAttr* FindRecord(const TmsAttr* table, const char* name) {
  for (const TmsAttr* a = table; a && a->name; ++a)
    if (std::strcmp(a->name, name) == 0) return a;
  return nullptr;
}

// The type is checked before the read, so a path that does not hold an integer gives def instead
// of being read as one.
int IntAt(Scene* db, int def, int a0, int a1, int a2) {
  return db->GetSafeType(a0, a1, a2) == DT_INT ? db->GetInt(a0, a1, a2) : def;
}

// Shots and preprocessor sets of an interlaced shot count fields.
int FieldFrame(Scene* db, int table, int row, int frame) {
  // Both tables lead to a shot row, whose interlace setting decides: at 1 or 2 two fields share a
  // frame, so 24 and 25 both become 12. Any other table, or a set without a shot, keeps the frame
  // as it is.
  int shot = -1;
  if (table == A_SHOT) shot = row;
  else if (table == A_PREPSET) shot = IntAt(db, -1, A_PREPSET, row, PrepF::Shot);
  if (shot < 0) return frame;
  const int interlace = IntAt(db, 0, A_SHOT, shot, ShotF::Interlace);
  return interlace == 1 || interlace == 2 ? frame >> 1 : frame;
}

// The database path of a record: (0, field, element, sub) for the scene
// settings, (table, row, field, element) or (table, row, extra, field) for
// a row. Every -2 becomes the frame; the first -1 ends the path. Its length,
// 0 when the frame is needed but negative.
struct Path {
  int p[5] = {-1, -1, -1, -1, -1};
  int n = 0;
};

// With row 3, field 7, element -2 and frame 12 the path is (table, 3, 7, 12). With extra 5 the
// same record gives (table, 3, 5, 7): extra goes before the field and the element is left out. A
// negative entry other than the two markers also gives the empty path, which callers must test for
// before using p.
Path MakePath(const TmsAttr& a, int table, int row, int extra, int frame) {
  Path path;
  const int raw[4] = {row == -1 ? 0 : table, row == -1 ? a.field : row,
                      row == -1 ? a.element : extra >= 0 ? extra : a.field,
                      row == -1 ? a.sub : extra >= 0 ? a.field : a.element};
  for (int i = 0; i < 4 && raw[i] != -1; ++i) {
    const int v = raw[i] == -2 ? frame : raw[i];
    if (v < 0) return Path();
    path.p[path.n++] = v;
  }
  return path;
}

// The number of values a channel holds at a key: three for a vector, two for a point, otherwise
// one. The vector flag wins if both are set.
int Dimensions(int flags) { return flags & kAttrVector ? 3 : flags & kAttrPoint ? 2 : 1; }

bool IsChannel(Scene* db, const Path& path) {
  if (path.n < 3 || path.n > 4) return false;
  // A list counts as a channel if its element 0 has the key type, so the path is extended by a 0:
  // (t, r, f) is tested at (t, r, f, 0). The extra slot of q makes room for this when the path
  // already has four entries.
  int q[5] = {path.p[0], path.p[1], path.p[2], path.p[3], -1};
  q[path.n] = 0;
  return db->GetSafeType(q[0], q[1], q[2], q[3], q[4]) == DT_GENKEY;
}

// Expects a path that IsChannel has accepted: its length is then 3 or 4, and the second branch can
// take 4 for granted.
void AttachChannel(GenKeyChan5& chan, Scene* db, int dims, const Path& path) {
  if (path.n == 3) chan.Attach(db, dims, path.p[0], path.p[1], path.p[2]);
  else chan.Attach5(db, dims, path.p[0], path.p[1], path.p[2], path.p[3]);
}

void EvalChannel(GenKeyChan& chan, int dims, int frame, double* v) {
  // Components the channel lacks stay 0. SetTableAttr relies on this when it hands all three to
  // SetKey3 for a channel of one or two dimensions.
  v[0] = v[1] = v[2] = 0;
  if (dims == 3) chan.Eval3(frame, v);
  else if (dims == 2) chan.Eval2(frame, v);
  else v[0] = chan.Eval1(frame);
}

bool IsNumberLike(TmsRef* value) { return value->Kind() == kTmsNumber || value->Kind() == kTmsString; }

// A number from a number or a string; other values report the conversion
// error and are refused.
bool NumberOf(TmsRef* value, double* out) {
  const bool ok = IsNumberLike(value);
  *out = value->ToDouble();
  return ok;
}

// The kind is tested before anything is written to out, so the caller's array needs room just for
// the kind it asked for: up to 12 numbers for a transform. A wrong kind is refused here without a
// report.
bool ComponentsOf(TmsRef* value, int kind, double* out) {
  return value->Kind() == kind && value->GetComponents(out) > 0;
}

}  // namespace

// The frame comes from the script's own frame variable, so a script that sets it reads and writes
// attributes at that frame. Without the variable or a value in it the frame is 0.
int Tamsel::CurrentFrame() {
  TmsRef* value = frameVar ? frameVar->Evaluate() : nullptr;
  return value ? TmsToInt(value->ToDouble()) : 0;
}

int Tamsel::CheckRow(int sceneTable, int row, int line) {
  // Without a scene the row is refused silently; a row that is out of range is reported as an
  // error at the script's line.
  if (!scene) return 0;
  // Row -1 is the scene settings; of any other table (the camera of a shot
  // that has none) it is no row at all.
  if (row == -1 && sceneTable == A_SCENE) return 1;
  if (row >= 0 && row < scene->GetSafeCount(sceneTable)) return 1;
  ExecError("scene item no longer exists", line);
  return 0;
}

// Finds the record, checks the row, builds the path and converts by the type stored there. Null
// means that no value could be given: an unknown name, a bad row, an unusable path or a type not
// handled here. Angles are stored in radians and reach the script in degrees.
TmsRef* Tamsel::GetTableAttr(const char* fullName, const TmsAttr* table, int line, int sceneTable, int row,
                             int extra) {
  Str name;
  const Suffix suffix = SplitSuffix(fullName, true, name);
  const TmsAttr* a = FindRecord(table, name.Text());
  if (!a || !CheckRow(sceneTable, row, line)) return nullptr;
  Scene* db = scene;
  int frame = CurrentFrame();
  // The frame must be halved before MakePath and the channel calls, as both use it to pick the
  // stored value or key.
  if (a->flags & kAttrFields) frame = FieldFrame(db, sceneTable, row, frame);
  const Path path = MakePath(*a, sceneTable, row, extra, frame);
  if (path.n == 0) return nullptr;
  const int* p = path.p;
  const double scale = a->flags & kAttrAngle ? kToDegrees : 1;
  const int axes = a->flags & kAttrAxes ? 2 : 0;
  // Twelve doubles, the size of a transform, which is read straight into it; the smaller types use
  // the first two or three.
  double v[12] = {0};
  TmsRef* r = nullptr;
  const int type = db->GetSafeType(p[0], p[1], p[2], p[3]);
  switch (type) {
    case DT_INT:
      return NewDoubleThing(this, line, db->GetInt(p[0], p[1], p[2], p[3]));
    case DT_CHAR: {
      signed char c = 0;
      db->Get(DT_CHAR, &c, 1, p[0], p[1], p[2], p[3]);
      return NewDoubleThing(this, line, c);
    }
    case DT_DBL:
      return NewDoubleThing(this, line, db->GetDouble(p[0], p[1], p[2], p[3]) * scale);
    case DT_FLOAT: {
      float f = 0;
      db->Get(DT_FLOAT, &f, sizeof f, p[0], p[1], p[2], p[3]);
      return NewDoubleThing(this, line, f * scale);
    }
    case DT_STR: {
      Str text;
      db->GetString(&text, p[0], p[1], p[2], p[3]);
      return NewStringThing(this, text.Text(), line);
    }
    case DT_LONG: {
      // Handed over as text because a script number is a double, which cannot hold every 64-bit
      // integer above 2 to the 53rd exactly.
      int64_t id = 0;
      db->Get(DT_LONG, &id, 8, p[0], p[1], p[2], p[3]);
      char text[32];
      std::snprintf(text, sizeof text, "%lld", static_cast<long long>(id));
      return NewStringThing(this, text, line);
    }
    case DT_POINT: {
      Point pt{0, 0};
      db->Get(DT_POINT, &pt, sizeof pt, p[0], p[1], p[2], p[3]);
      v[0] = pt.x * scale, v[1] = pt.y * scale;
      return NewPointThing(this, v, line);
    }
    case DT_VECTOR:
    case DT_FVECTOR: {
      Vector w{0, 0, 0};
      FVector f{0, 0, 0};
      if (type == DT_VECTOR) db->Get(DT_VECTOR, &w, sizeof w, p[0], p[1], p[2], p[3]);
      else db->Get(DT_FVECTOR, &f, sizeof f, p[0], p[1], p[2], p[3]), w = Vector{f.x, f.y, f.z};
      v[0] = w.x * scale, v[1] = w.y * scale, v[2] = w.z * scale;
      r = GetVectorAttr(v, "vec", axes, nullptr);
      break;
    }
    case DT_TRANSFORM:
      db->Get(DT_TRANSFORM, v, sizeof v, p[0], p[1], p[2], p[3]);
      r = GetTransformAttr(v, "trans", axes, nullptr);
      break;
    case DT_LIS: {
      if (!IsChannel(db, path)) return nullptr;
      const int dims = Dimensions(a->flags);
      GenKeyChan5 chan;
      AttachChannel(chan, db, dims, path);
      // A negative index means that there is no key on this very frame. The key type then reads as
      // 0, while kAnimated asks for keys anywhere on the channel.
      const int key = chan.FindKey(frame);
      switch (suffix) {
        case kIsKeyed: return NewDoubleThing(this, line, key >= 0);
        case kKeyType: return NewDoubleThing(this, line, key >= 0 ? chan.GetKeyType(key) : 0);
        case kAnimated: return NewDoubleThing(this, line, chan.KeyCount() > 0);
        case kPlain: break;
      }
      EvalChannel(chan, dims, frame, v);
      for (double& x : v) x *= scale;
      if (dims == 1) return NewDoubleThing(this, line, v[0]);
      if (dims == 2) return NewPointThing(this, v, line);
      r = GetVectorAttr(v, "vec", axes, nullptr);
      break;
    }
    default:
      return nullptr;
  }
  // The vector and transform helpers are not given the line, so it is set here for later error
  // reports.
  if (r) r->line = line;
  return r;
}

// The reverse of GetTableAttr, with the type already stored in the scene deciding what the value
// must be. Returns 0 when the write is refused and 1 when it was handled, which includes cases
// where nothing had to change.
int Tamsel::SetTableAttr(TmsRef* value, const char* fullName, const TmsAttr* table, int line, int sceneTable,
                         int row, int extra) {
  Str name;
  const Suffix suffix = SplitSuffix(fullName, false, name);
  const TmsAttr* a = FindRecord(table, name.Text());
  if (!a || (a->flags & kAttrReadOnly) || !CheckRow(sceneTable, row, line)) return 0;
  Scene* db = scene;
  int frame = CurrentFrame();
  if (a->flags & kAttrFields) frame = FieldFrame(db, sceneTable, row, frame);
  // Writes to a guarded attribute of a finished tracker are dropped but count as handled, so the
  // script goes on without an error.
  if ((a->flags & kAttrLockGuard) && sceneTable == A_TRACKER && row >= 0 &&
      IntAt(db, 0, A_TRACKER, row, TrkF::IsDone) != 0)
    return 1;
  if (!value) return 0;
  const Path path = MakePath(*a, sceneTable, row, extra, frame);
  if (path.n == 0) return 0;
  const int* p = path.p;
  const double scale = a->flags & kAttrAngle ? kToRadians : 1;
  const bool axes = a->flags & kAttrAxes;
  double v[12] = {0};
  double x;
  switch (db->GetSafeType(p[0], p[1], p[2], p[3])) {
    case DT_INT:
      if (!NumberOf(value, &x)) return 0;
      db->SetInt(TmsToInt(x), p[0], p[1], p[2], p[3]);
      return 1;
    case DT_CHAR: {
      if (!NumberOf(value, &x)) return 0;
      const signed char c = static_cast<signed char>(TmsToInt(x));
      db->Set(DT_CHAR, &c, 1, p[0], p[1], p[2], p[3]);
      return 1;
    }
    case DT_DBL:
      if (!NumberOf(value, &x)) return 0;
      db->SetDouble(x * scale, p[0], p[1], p[2], p[3]);
      return 1;
    case DT_FLOAT: {
      if (!NumberOf(value, &x)) return 0;
      const float f = static_cast<float>(x * scale);
      db->Set(DT_FLOAT, &f, sizeof f, p[0], p[1], p[2], p[3]);
      return 1;
    }
    case DT_STR:
    case DT_LONG: {
      // A number is accepted for a text field too and stored as its text. The stored type is asked
      // again below because both types share this case.
      if (!IsNumberLike(value)) {
        Str unused;
        value->ToStr(unused);  // reports the conversion error
        return 0;
      }
      Str text;
      value->ToStr(text);
      if (db->GetSafeType(p[0], p[1], p[2], p[3]) == DT_STR) {
        db->SetString(text.Text(), p[0], p[1], p[2], p[3]);
      } else {
        const int64_t id = ParseDecimalInt(text.Text());
        db->Set(DT_LONG, &id, 8, p[0], p[1], p[2], p[3]);
      }
      return 1;
    }
    case DT_POINT: {
      if (!ComponentsOf(value, kTmsPoint, v)) return 0;
      const Point pt{v[0] * scale, v[1] * scale};
      db->Set(DT_POINT, &pt, sizeof pt, p[0], p[1], p[2], p[3]);
      return 1;
    }
    case DT_VECTOR:
    case DT_FVECTOR: {
      if (!ComponentsOf(value, kTmsVector, v)) return 0;
      // The steps of a read in reverse order: reading scales and then converts the axes, so
      // writing converts the axes back first and scales last.
      if (axes) VectorFromScript(v, 0);
      for (int i = 0; i < 3; ++i) v[i] *= scale;
      if (db->GetSafeType(p[0], p[1], p[2], p[3]) == DT_VECTOR) {
        const Vector w{v[0], v[1], v[2]};
        db->Set(DT_VECTOR, &w, sizeof w, p[0], p[1], p[2], p[3]);
      } else {
        const FVector w{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
        db->Set(DT_FVECTOR, &w, sizeof w, p[0], p[1], p[2], p[3]);
      }
      return 1;
    }
    case DT_TRANSFORM:
      if (!ComponentsOf(value, kTmsTransform, v)) return 0;
      if (axes) TransformFromScript(v, 0);
      db->Set(DT_TRANSFORM, v, sizeof v, p[0], p[1], p[2], p[3]);
      return 1;
    case DT_LIS:
      break;
    default:
      return 0;
  }
  // Only lists get here, as the other cases have returned. A list that is not a key channel is
  // refused.
  if (!IsChannel(db, path)) return 0;
  const int dims = Dimensions(a->flags);
  GenKeyChan5 chan;
  AttachChannel(chan, db, dims, path);
  if (suffix == kKeyType || suffix == kIsKeyed) {
    if (!NumberOf(value, &x)) return 0;
    // For the key type n is the new type, and it is dropped if the frame has no key. For IsKeyed,
    // 1 or more asks for a key, while 0 and negative numbers delete with a different second
    // argument.
    const int n = TmsToInt(x);
    const int key = chan.FindKey(frame);
    if (suffix == kKeyType) {
      if (key >= 0) chan.SetKeyType(key, n);
    } else if (n >= 1) {
      // The new key holds the curve's own value, so nothing changes shape.
      if (key < 0) {
        // The value goes back in stored units, so neither the angle scale nor the axis conversion
        // applies. An existing key is left alone.
        EvalChannel(chan, dims, frame, v);
        chan.SetKey3(frame, v[0], v[1], v[2]);
      }
    } else {
      chan.DeleteKeys(frame, n == 0 ? 0 : 4, 1);
    }
    return 1;
  }
  // A plain name sets the channel's value by a key at the current frame, with the value's kind
  // required to fit the channel's dimensions.
  if (dims == 3) {
    if (!ComponentsOf(value, kTmsVector, v)) return 0;
    if (axes) VectorFromScript(v, 0);
    chan.SetKey3(frame, v[0] * scale, v[1] * scale, v[2] * scale);
  } else if (dims == 2) {
    if (!ComponentsOf(value, kTmsPoint, v)) return 0;
    chan.SetKey2(frame, v[0] * scale, v[1] * scale);
  } else {
    if (!NumberOf(value, &x)) return 0;
    chan.SetKey1(frame, x * scale);
  }
  return 1;
}
