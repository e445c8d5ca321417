// Selection items: small value objects that each name one selectable thing
// of the scene by a kind and a code and answer the same questions about it
// (name, colour, visibility, export flag, transforms, what may be edited).
// An item holds none of the thing's data: every operation reads or writes
// the scene database when called, so an item is valid only while the row it
// names exists. Callers test Can before the optional operations and wrap
// every change in an undo hold; items neither hold nor refresh views.
#pragma once

#include "core/base/str.h"
#include "core/transform.h"
#include "scene/objaxs.h"

class QilI;

enum ThingKind : int {
  KIND_TRACKER = 1,
  KIND_LOCK = 2,  // a tracker's seed (lock) position
  KIND_EXTRA = 3,
  KIND_MESH = 4,
  KIND_CAMERA = 6,
  KIND_OBJECT = 7,
  KIND_LIGHT = 8,  // code: light row × 65536 + part (−1 the light, else a ray)
  KIND_FLEX = 9,
  KIND_CURVE = 10,
  KIND_CHECKLINE = 11,  // code: object × 262144 + line × 4 + end (0 line, 1 start, 2 end)
  KIND_SPLINE = 12,
};

enum ThingCapability : int {
  CAN_OBJECT = 1,
  CAN_MOVE = 2,
  CAN_ROTATE = 4,
  CAN_SCALE = 8,
  CAN_DELETE = 16,
  CAN_CAMERA = 32,
  CAN_DIVS = 64,
  CAN_COLOR = 128,
  CAN_SHOWHIDE = 256,
  CAN_EXPORT = 512,
};

enum ThingValue : int { VAL_POSITION = 0, VAL_ROTATION = 1, VAL_SCALE = 2, VAL_DIVS = 3 };

// A packed light or curve code's parts.
inline int CodeRow(int code) { return code >> 16; }
inline int CodePart(int code) { return static_cast<int16_t>(code & 0xFFFF); }

class Thing {
 public:
  Thing(QilI* scene, int code) : scene(scene), code(code) {}
  virtual ~Thing() = default;
  virtual Thing* Clone() = 0;
  virtual int GetKind() = 0;
  virtual int GetCode() { return code; }
  virtual bool IsSame(Thing* other);
  virtual int GetMesh() { return -1; }
  virtual int GetTracker() { return -1; }
  virtual ObjRef GetObject() { return ObjRef{-1}; }
  virtual int GetIndex() { return -1; }
  virtual int GetPart() { return -1; }
  virtual int GetFlex() { return -1; }
  virtual int GetCurve() { return -1; }
  virtual ObjRef GetOwnerObject() { return ObjRef{-1}; }
  virtual void GetName(Str& out) = 0;
  virtual void SetName(const char* name) = 0;
  virtual void Delete() = 0;
  virtual int MoveWorld(int frame, const Transform& delta, double scale);
  virtual void GetWorldTransform(int frame, Transform& out);
  virtual void SetWorldTransform(int frame, const Transform& world);
  virtual bool IsKeyAt(int) { return false; }
  virtual int GetColor() { return 0; }
  virtual void SetColor(int) {}
  virtual bool IsHidden() { return false; }
  virtual void SetHidden(bool) {}
  virtual bool IsExported() { return true; }
  virtual void SetExported(bool) {}
  virtual void GetValue(int mode, int frame, double out[3]);
  virtual void SetValue(int mode, int frame, const double in[3]);
  virtual bool Can(int bits) { return (bits & GetCapabilities()) != 0; }
  virtual void GetLocalTransform(int frame, Transform& out) = 0;
  virtual void SetLocalTransform(int frame, const Transform& local) = 0;
  virtual void GetScale(double out[3]);
  virtual void SetScale(const double[3]) {}
  virtual void GetParentTransform(int frame, Transform& out) = 0;
  virtual int GetCapabilities() = 0;
  virtual Thing* SelectionAfterDelete() { return nullptr; }

  QilI* scene;
  int code;
};

// The identity rotation with zero position.
Transform IdentityTransform();
// Identity rotation at a position.
Transform TranslationTransform(double x, double y, double z);

// A stored Z-up vector as shown in the scene's axis mode, and back
// (scene/handed.h).
void ShowAxes(QilI* scene, const double in[3], double out[3]);
void StoreAxes(QilI* scene, const double in[3], double out[3]);
