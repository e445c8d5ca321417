// Stand-in: see flexthing_standin.h.
#include "curves/flexthing_standin.h"

#include "scene/fields.h"
#include "scene/qili.h"

ObjRef FlexThing::GetOwnerObject() {
  int row = CodeRow(code);
  // A field that holds no integer gives row -1 instead of being read as one.
  if (scene->GetSafeType(A_FLEX, row, FlexF::Object) != DT_INT) return ObjRef{-1};
  return ObjRef{scene->GetInt(A_FLEX, row, FlexF::Object)};
}

void FlexThing::GetName(Str& out) {
  // Emptied first, so a row whose name field holds no string yields an empty name, not what the
  // caller's buffer held before.
  out.Empty();
  int row = CodeRow(code);
  if (scene->GetSafeType(A_FLEX, row, FlexF::Name) == DT_STR) scene->GetString(&out, A_FLEX, row, FlexF::Name);
}

void FlexThing::SetName(const char* name) { scene->SetString(name, A_FLEX, CodeRow(code), FlexF::Name); }

void FlexThing::Delete() { scene->Delete(1, A_FLEX, CodeRow(code)); }

int CloneFlex(QilI* scene, int flex) {
  // The count before the insertion is the copy's row: with flexes in rows 0 to 2 it is 3.
  int n = scene->GetCount(A_FLEX);
  scene->PutNode(scene->GetNode(A_FLEX, flex)->Clone(), A_FLEX, n);
  Str name;
  FlexThing(scene, FlexCode(flex)).GetName(name);
  name.Append("_1");
  scene->SetString(name.Text(), A_FLEX, n, FlexF::Name);
  return n;
}

void SetFlexSeedPoint(QilI* scene, int flex, int i, const Vector& p) {
  scene->Set(DT_VECTOR, &p, sizeof(p), A_FLEX, flex, FlexF::SeedPoints, i);
}
