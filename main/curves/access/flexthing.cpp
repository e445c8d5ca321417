// See flexthing.h.
#include "curves/access/flexthing.h"

#include <string>

#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// Colour-list entry of a flex's default colour.
constexpr int kColorFlex = 107;
// Marks a flex without a colour of its own: GetColor answers with the preferences' colour both
// when this value is stored and when the field holds no integer.
constexpr int kDefaultFlexColor = 0x818283;

int IntField(QilI* s, int table, int row, int field, int def) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : def;
}

// With i below 0 the field itself is the vector; otherwise the field is a list and i its element.
// A missing vector or an index past the end reads (0, 0, 0).
Vector VectorField(QilI* s, int field, int flex, int i = -1) {
  Vector v{0, 0, 0};
  if (i < 0 ? s->GetSafeType(A_FLEX, flex, field) == DT_VECTOR : i < s->GetSafeCount(A_FLEX, flex, field))
    s->Get(DT_VECTOR, &v, sizeof v, A_FLEX, flex, field, i);
  return v;
}

// The part is appended even when the row has no name string, so the result can be just ".Start".
void NameWithPart(QilI* s, int table, int row, int field, const std::string& part, Str& out) {
  out.Empty();
  if (s->GetSafeType(table, row, field) == DT_STR) s->GetString(&out, table, row, field);
  out.Append(part.c_str());
}

}  // namespace

int FlexThingCode(int row, int part) {
  if (row < 0 || row >= kMaxFlexRows || part < -32768 || part > 32767) return -1;
  // The mask keeps a negative part's sign bits out of the row: row 2 with part -3 gives
  // 0x0002FFFD. As rows stay below 32768 the top bit is clear, so a negative code can stand for no
  // item.
  return static_cast<int>((static_cast<unsigned>(row) << 16) | (static_cast<unsigned>(part) & 0xFFFFu));
}

// ---- flexes ------------------------------------------------------------------

bool FlexThing::Valid() { return code >= 0 && CodeRow(code) < scene->GetSafeCount(A_FLEX); }

// Decides which list a part number indexes. Once there is a solved point, the seed points can no
// longer be read, moved or deleted through an item.
bool FlexThing::Solved() { return Valid() && scene->GetSafeCount(A_FLEX, CodeRow(code), FlexF::SolvedPoints) > 0; }

ObjRef FlexThing::GetOwnerObject() {
  return ObjRef{Valid() ? IntField(scene, A_FLEX, CodeRow(code), FlexF::Object, -1) : -1};
}

void FlexThing::GetName(Str& out) {
  const int part = CodePart(code);
  // Points are shown counting from 1, so part 0 reads ".Key1".
  const std::string suffix = part == kFlexStart ? ".Start"
                             : part == kFlexEnd ? ".End"
                             : part >= 0        ? ".Key" + std::to_string(part + 1)
                                                : "";
  NameWithPart(scene, A_FLEX, CodeRow(code), FlexF::Name, suffix, out);
}

// A stale item passes row -1, which SetFlexName ignores as a bad row.
void FlexThing::SetName(const char* name) { scene->SetFlexName(Valid() ? CodeRow(code) : -1, name); }

void FlexThing::Delete() {
  if (!Valid()) return;
  const int part = CodePart(code);
  if (part == kFlexWhole) scene->DeleteFlex(CodeRow(code));
  else if (part >= 0 && !Solved()) scene->DeleteSeedPoint(CodeRow(code), part);
}

int FlexThing::GetColor() {
  // A stale item takes 0, which differs from the default colour and so returns without asking the
  // preferences.
  const int c = Valid() ? IntField(scene, A_FLEX, CodeRow(code), FlexF::Color, kDefaultFlexColor) : 0;
  if (c != kDefaultFlexColor) return c;
  return TheWFPrefs ? TheWFPrefs->GetColor(PREF_COLOR, kColorFlex) : 0;
}

void FlexThing::SetColor(int color) {
  if (Valid()) scene->SetInt(color, A_FLEX, CodeRow(code), FlexF::Color);
}

// The field stores shown, the opposite of what is asked, and a flex without it counts as shown.
bool FlexThing::IsHidden() { return Valid() && IntField(scene, A_FLEX, CodeRow(code), FlexF::Shown, 1) == 0; }

void FlexThing::SetHidden(bool hidden) {
  if (Valid()) scene->SetInt(hidden ? 0 : 1, A_FLEX, CodeRow(code), FlexF::Shown);
}

// A stale item answers true, the same as a flex without the field.
bool FlexThing::IsExported() { return !Valid() || IntField(scene, A_FLEX, CodeRow(code), FlexF::Exported, 1) != 0; }

void FlexThing::SetExported(bool on) {
  if (Valid()) scene->SetInt(on ? 1 : 0, A_FLEX, CodeRow(code), FlexF::Exported);
}

// Gives a pure translation in the host's coordinates. The frame plays no part, since the host's
// motion comes in through GetParentTransform.
void FlexThing::GetLocalTransform(int, Transform& out) {
  out = IdentityTransform();
  if (!Valid()) return;
  const int flex = CodeRow(code), part = CodePart(code);
  Vector p{0, 0, 0};
  if (part == kFlexWhole) p = scene->GetFlexCentroid(flex);
  else if (part == kFlexStart) p = VectorField(scene, FlexF::StartHandle, flex);
  else if (part == kFlexEnd) p = VectorField(scene, FlexF::EndHandle, flex);
  else if (part >= 0) p = VectorField(scene, Solved() ? FlexF::SolvedPoints : FlexF::SeedPoints, flex, part);
  out = TranslationTransform(p.x, p.y, p.z);
}

void FlexThing::SetLocalTransform(int, const Transform& local) {
  if (!Valid()) return;
  const int flex = CodeRow(code), part = CodePart(code);
  const double* m = local.m;
  const Vector at{m[9], m[10], m[11]};
  // The two ends take just the translation, and are written whether or not the flex is solved.
  if (part == kFlexStart || part == kFlexEnd) {
    scene->Set(DT_VECTOR, &at, sizeof at, A_FLEX, flex, part == kFlexStart ? FlexF::StartHandle : FlexF::EndHandle);
    return;
  }
  const bool solved = Solved();
  if (part >= 0) {
    if (!solved) scene->SetSeedPoint(flex, part, at);
    return;
  }
  // The whole flex turns about its centroid, which moves to the position.
  const Vector c = scene->GetFlexCentroid(flex);
  // Has to be the same list that GetFlexCentroid averages, or the flex would turn about a point
  // that is not its own centre.
  const int field = solved ? FlexF::SolvedPoints : FlexF::SeedPoints;
  // The centroid is read once, before the loop: each point written shifts the mean, and reading it
  // again would turn later points about a moving centre. With no rotation and a position one unit
  // in x from the centroid, each point moves by one in x.
  for (int i = 0, n = scene->GetSafeCount(A_FLEX, flex, field); i < n; ++i) {
    const Vector q = VectorField(scene, field, flex, i);
    const double x = q.x - c.x, y = q.y - c.y, z = q.z - c.z;
    const Vector r{x * m[0] + y * m[3] + z * m[6] + at.x, x * m[1] + y * m[4] + z * m[7] + at.y,
                   x * m[2] + y * m[5] + z * m[8] + at.z};
    if (solved) scene->Set(DT_VECTOR, &r, sizeof r, A_FLEX, flex, field, i);
    else scene->SetSeedPoint(flex, i, r);
  }
}

void FlexThing::GetParentTransform(int frame, Transform& out) {
  out = Valid() ? scene->GetFlexHostTransform(CodeRow(code), frame) : IdentityTransform();
}

int FlexThing::GetCapabilities() {
  const int part = CodePart(code);
  if (part == kFlexStart || part == kFlexEnd) return CAN_MOVE | CAN_DELETE;
  const bool solved = Solved();
  if (part >= 0) return solved ? 0 : CAN_MOVE | CAN_DELETE;
  const int always = CAN_DELETE | CAN_COLOR | CAN_SHOWHIDE | CAN_EXPORT;
  return solved ? always : always | CAN_MOVE | CAN_ROTATE;
}

Thing* FlexThing::SelectionAfterDelete() {
  if (!Valid() || CodePart(code) == kFlexWhole) return nullptr;
  // Names the whole flex rather than a neighbouring point, as the points behind a deleted one
  // shift down by an index. The caller receives a newly allocated item.
  return new FlexThing(scene, FlexThingCode(CodeRow(code)));
}

// ---- curves ------------------------------------------------------------------

bool CurveThing::Valid() {
  // The row must exist in both tables, since the name is read from one and the control points from
  // the other.
  return code >= 0 && CodeRow(code) < scene->GetSafeCount(A_CURVE) && CodeRow(code) < scene->GetSafeCount(A_CURVEVTX);
}

void CurveThing::GetName(Str& out) {
  const int part = CodePart(code);
  NameWithPart(scene, A_CURVE, CodeRow(code), CurveF::Name, part >= 0 ? ".CP" + std::to_string(part + 1) : "", out);
}

void CurveThing::SetName(const char* name) { scene->SetCurveName(Valid() ? CodeRow(code) : -1, name); }

void CurveThing::Delete() {
  if (!Valid()) return;
  const int curve = CodeRow(code), part = CodePart(code);
  if (part >= 0) {
    if (part < scene->GetSafeCount(A_CURVEVTX, curve)) scene->Delete(1, A_CURVEVTX, curve, part);
    return;
  }
  // Both tables lose the same row, which keeps later curves lined up with their control points.
  scene->Delete(1, A_CURVE, curve);
  scene->Delete(1, A_CURVEVTX, curve);
}

Thing* CurveThing::SelectionAfterDelete() {
  if (!Valid() || CodePart(code) < 0) return nullptr;
  return new CurveThing(scene, FlexThingCode(CodeRow(code)));
}

Thing* MakeCurveThing(QilI* scene, int kind, int code) {
  if (code < 0) return nullptr;
  const int row = CodeRow(code), part = CodePart(code);
  if (kind == KIND_FLEX) {
    // kFlexEnd is the lowest named part, so anything below it is refused.
    if (row >= scene->GetSafeCount(A_FLEX) || part < kFlexEnd) return nullptr;
    return new FlexThing(scene, code);
  }
  if (kind == KIND_CURVE) {
    // Part -1 passes even for a curve without control points, because -1 is still below a count of
    // 0.
    if (row >= scene->GetSafeCount(A_CURVE) || row >= scene->GetSafeCount(A_CURVEVTX) || part < -1 ||
        part >= scene->GetSafeCount(A_CURVEVTX, row))
      return nullptr;
    return new CurveThing(scene, code);
  }
  return nullptr;
}
