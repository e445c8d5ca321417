// Stand-in for the 3-D flex curves until they are built: the selection item
// of a flex row (table 11) and the two flex operations the hierarchy view's
// drops use, reading and writing the row's name (0), object (2), seed points
// (3, a list of vectors in the object's coordinates) and lock (19).
#pragma once

#include "scene/thing.h"

// A flex is named by the packed code row × 65536 + 65535.
inline int FlexCode(int row) { return row * 65536 + 65535; }

class FlexThing : public Thing {
 public:
  using Thing::Thing;
  Thing* Clone() override { return new FlexThing(scene, code); }
  int GetKind() override { return KIND_FLEX; }
  int GetIndex() override { return CodeRow(code); }
  int GetFlex() override { return CodeRow(code); }
  ObjRef GetOwnerObject() override;
  void GetName(Str& out) override;
  void SetName(const char* name) override;
  void Delete() override;
  void GetLocalTransform(int, Transform& out) override { out = IdentityTransform(); }
  void SetLocalTransform(int, const Transform&) override {}
  void GetParentTransform(int, Transform& out) override { out = IdentityTransform(); }
  int GetCapabilities() override { return 0; }
};

// A copy of the flex row appended to the table, named "<name>_1"; its row.
int CloneFlex(QilI* scene, int flex);
void SetFlexSeedPoint(QilI* scene, int flex, int i, const Vector& p);
