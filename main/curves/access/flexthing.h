// The selection items of flexes and curves. An item's code is its row in
// the high 16 bits and a part in the low 16 (both signed): for a flex -1
// the whole flex, -2 its start point, -3 its end point, i >= 0 point i (a
// solved point when it has any, else a seed point); for a curve -1 the
// whole curve, i >= 0 control point i.
#pragma once

#include "scene/thing.h"

enum FlexPart : int { kFlexWhole = -1, kFlexStart = -2, kFlexEnd = -3 };

// The code of a row's part; -1 (naming no row) for a row or part that does
// not fit its 16 bits, so an item never wraps onto another row.
int FlexThingCode(int row, int part = kFlexWhole);

class FlexThing : public Thing {
 public:
  using Thing::Thing;
  Thing* Clone() override { return new FlexThing(scene, code); }
  int GetKind() override { return KIND_FLEX; }
  int GetIndex() override { return CodeRow(code); }
  int GetPart() override { return CodePart(code); }
  int GetFlex() override { return CodeRow(code); }
  ObjRef GetOwnerObject() override;
  void GetName(Str& out) override;
  void SetName(const char* name) override;
  void Delete() override;
  int GetColor() override;
  void SetColor(int color) override;
  bool IsHidden() override;
  void SetHidden(bool hidden) override;
  bool IsExported() override;
  void SetExported(bool on) override;
  void GetLocalTransform(int frame, Transform& out) override;
  void SetLocalTransform(int frame, const Transform& local) override;
  // The host's pose at the frame, as the flex's points are drawn.
  void GetParentTransform(int frame, Transform& out) override;
  int GetCapabilities() override;
  // A point or end leaves its whole flex selected; the whole flex, nothing.
  Thing* SelectionAfterDelete() override;

 private:
  bool Solved();
  bool Valid();
};

class CurveThing : public Thing {
 public:
  using Thing::Thing;
  Thing* Clone() override { return new CurveThing(scene, code); }
  int GetKind() override { return KIND_CURVE; }
  int GetIndex() override { return CodeRow(code); }
  int GetPart() override { return CodePart(code); }
  int GetCurve() override { return CodeRow(code); }
  void GetName(Str& out) override;
  void SetName(const char* name) override;
  void Delete() override;
  void GetLocalTransform(int, Transform& out) override { out = IdentityTransform(); }
  void SetLocalTransform(int, const Transform&) override {}
  void GetParentTransform(int, Transform& out) override { out = IdentityTransform(); }
  int GetCapabilities() override { return CAN_DELETE; }
  // A control point leaves its whole curve selected; the whole curve, nothing.
  Thing* SelectionAfterDelete() override;

 private:
  bool Valid();
};

// A flex or curve item for a stored kind and code; null when its row (or
// control point) is gone.
Thing* MakeCurveThing(QilI* scene, int kind, int code);
