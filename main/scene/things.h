// The selection items of each kind of thing (see thing.h). Flex and curve
// items belong to the 3-D curve code and the hierarchy view's items to that
// view; they implement the same interface.
#pragma once

#include "scene/thing.h"

// Colour-list entries of the default colours.
enum : int {
  kColorTrackers = 10,
  kColorSplineObject = 50,
  kColorZwtTrackers = 114,
  kColorAutoTrackers = 115,
  kColorSplineGarbage = 380,
};
// A stored colour that means "the default of this kind of thing".
constexpr int kDefaultColor = 0x818283;

// Where a kind of thing keeps its name, colour, visibility (1 shown) and
// export flag: its table and row, and −1 for a field it does not have.
struct ThingFields {
  // Filled by position in each Fields, so the order of these members matters.
  int table, row, name, color, show, exported;
};

// The items whose name and flags are plain fields of their row.
class FieldThing : public Thing {
 public:
  using Thing::Thing;
  void GetName(Str& out) override;
  void SetName(const char* name) override;
  int GetColor() override;
  void SetColor(int color) override;
  bool IsHidden() override;
  void SetHidden(bool hidden) override;
  bool IsExported() override;
  void SetExported(bool on) override;

 protected:
  // Called afresh for each operation and not cached, because the tracker's colour field can change
  // with a scene setting.
  virtual ThingFields Fields() = 0;
};

// A tracker at its solved position, or at its lock position while unsolved and movable. SeedThing
// reuses its row and colour but replaces the kind and placement.
class TrackerThing : public FieldThing {
 public:
  using FieldThing::FieldThing;
  Thing* Clone() override { return new TrackerThing(scene, code); }
  int GetKind() override { return KIND_TRACKER; }
  int GetTracker() override { return code; }
  void Delete() override;
  int GetColor() override;
  void GetLocalTransform(int frame, Transform& out) override;
  void SetLocalTransform(int frame, const Transform& local) override;
  void GetParentTransform(int frame, Transform& out) override;
  ThingFields Fields() override;
  int GetCapabilities() override;

 protected:
  bool Movable();
  void OwnerParent(int frame, bool far, Transform& out);
};

// The lock position as an item of its own, on the same row as its tracker. Renaming does nothing,
// as the name read back carries a " Seed" suffix that would end up in the tracker's own name.
// Moving is offered without asking Movable.
class SeedThing : public TrackerThing {
 public:
  using TrackerThing::TrackerThing;
  Thing* Clone() override { return new SeedThing(scene, code); }
  int GetKind() override { return KIND_LOCK; }
  void GetName(Str& out) override;
  void SetName(const char*) override {}
  void Delete() override {}
  void GetLocalTransform(int frame, Transform& out) override;
  void SetLocalTransform(int frame, const Transform& local) override;
  void GetParentTransform(int frame, Transform& out) override;
  int GetCapabilities() override { return CAN_EXPORT | CAN_SHOWHIDE | CAN_COLOR | CAN_MOVE; }
};

// A free point in world space: its parent is the identity, and the rotation of a transform set on
// it is dropped.
class ExtraThing : public FieldThing {
 public:
  using FieldThing::FieldThing;
  Thing* Clone() override { return new ExtraThing(scene, code); }
  int GetKind() override { return KIND_EXTRA; }
  void Delete() override;
  void GetLocalTransform(int frame, Transform& out) override;
  void SetLocalTransform(int frame, const Transform& local) override;
  void GetParentTransform(int, Transform& out) override { out = IdentityTransform(); }
  ThingFields Fields() override;
  int GetCapabilities() override { return 914; }
};

// The one kind here that stores a scale, which the base MoveWorld multiplies; kinds left with the
// empty SetScale change only in position.
class MeshThing : public FieldThing {
 public:
  using FieldThing::FieldThing;
  Thing* Clone() override { return new MeshThing(scene, code); }
  int GetKind() override { return KIND_MESH; }
  int GetMesh() override { return code; }
  void Delete() override;
  void GetLocalTransform(int frame, Transform& out) override;
  void SetLocalTransform(int frame, const Transform& local) override;
  void GetScale(double out[3]) override;
  void SetScale(const double in[3]) override;
  void GetParentTransform(int frame, Transform& out) override;
  ThingFields Fields() override;
  int GetCapabilities() override;
};

// A camera or a moving object, with one path entry per frame. Edits go to the path in use, solved
// or seed; with wholePath on, an edit of the solved path moves all of it instead of setting a key.
// World and local poses agree, the parent being the identity.
class ObjThing : public FieldThing {
 public:
  ObjThing(QilI* scene, int code);
  Thing* Clone() override { return new ObjThing(scene, code); }
  int GetKind() override { return isMoving ? KIND_OBJECT : KIND_CAMERA; }
  ObjRef GetObject() override { return ObjRef{code}; }
  void Delete() override {}  // cameras and objects have their own commands
  int MoveWorld(int frame, const Transform& delta, double scale) override;
  bool IsKeyAt(int frame) override;
  void GetValue(int mode, int frame, double out[3]) override;
  void SetValue(int mode, int frame, const double in[3]) override;
  void GetLocalTransform(int frame, Transform& out) override;
  void SetLocalTransform(int frame, const Transform& local) override;
  void GetParentTransform(int, Transform& out) override { out = IdentityTransform(); }
  ThingFields Fields() override;
  // Both allow object, move, rotate, colour, show/hide and export, without scale or delete; a
  // camera adds CAN_CAMERA, 903 + 32 = 935.
  int GetCapabilities() override { return isMoving ? 903 : 935; }

  int isMoving;

 private:
  // Asked anew each time, so reads and writes follow the scene when it switches between the seed
  // and solved paths.
  bool SolvedPathInUse();
  int PathInUse() { return SolvedPathInUse() ? kPathSolved : kPathSeed; }
  // Reads the path in use at the frame, the last entry past its end.
  void ReadEntry(int frame, HexKey* key);
  // The move for a whole-path edit: L⁻¹ ∘ target, then MoveWorld.
  void MoveWholePath(int frame, const Transform& target);
};

// A light or one of its rays. Both use the light's row, so the colour, flags and position belong
// to the light, and setting any of them through a ray changes the light.
class LightThing : public FieldThing {
 public:
  using FieldThing::FieldThing;
  Thing* Clone() override { return new LightThing(scene, code); }
  int GetKind() override { return KIND_LIGHT; }
  // Code 0x2FFFF is row 2, part −1, the light itself; 0x20003 is row 2, part 3, shown as Ray4.
  int GetIndex() override { return CodeRow(code); }
  int GetPart() override { return CodePart(code); }
  void GetName(Str& out) override;
  void Delete() override;
  void GetLocalTransform(int frame, Transform& out) override;
  void SetLocalTransform(int frame, const Transform& local) override;
  void GetParentTransform(int, Transform& out) override { out = IdentityTransform(); }
  ThingFields Fields() override;
  int GetCapabilities() override { return 914; }
};

class ChecklineThing : public Thing {
 public:
  using Thing::Thing;
  Thing* Clone() override { return new ChecklineThing(scene, code); }
  int GetKind() override { return KIND_CHECKLINE; }
  // The remainder drops the object's share of the code, since 262144 / 4 = 65536; a line index
  // must therefore stay below 65536.
  int GetIndex() override { return (code / 4) % 65536; }
  int GetPart() override { return code % 4 - 1; }
  ObjRef GetOwnerObject() override { return ObjRef{code / 262144}; }
  void GetName(Str& out) override;
  void SetName(const char*) override {}
  void Delete() override;
  void GetLocalTransform(int, Transform& out) override { out = IdentityTransform(); }
  void SetLocalTransform(int, const Transform&) override {}
  void GetParentTransform(int, Transform& out) override { out = IdentityTransform(); }
  int GetCapabilities() override { return CAN_DELETE; }
};

// A roto spline can be coloured, hidden and deleted but has no pose to edit, so its transforms are
// the identity and writes to them are dropped.
class SplineThing : public FieldThing {
 public:
  using FieldThing::FieldThing;
  Thing* Clone() override { return new SplineThing(scene, code); }
  int GetKind() override { return KIND_SPLINE; }
  ObjRef GetOwnerObject() override;
  void Delete() override;
  int GetColor() override;
  void GetLocalTransform(int, Transform& out) override { out = IdentityTransform(); }
  void SetLocalTransform(int, const Transform&) override {}
  void GetParentTransform(int, Transform& out) override { out = IdentityTransform(); }
  ThingFields Fields() override;
  int GetCapabilities() override { return CAN_SHOWHIDE | CAN_COLOR | CAN_DELETE; }
};
