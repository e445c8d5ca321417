// The Phase bodies every class shares: identity, inputs, labels, clearing of
// outputs. Parameters and the tracker list are in phaseparams.cpp.
#include "phase/interface/phase.h"

#include <cstddef>

#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// Groups that hold what a phase computed, in the order they are emptied.
struct FieldRange {
  int first, last;
};
// Both ends of a range are inclusive, so any field numbered between them is emptied too; a field
// added inside a range becomes an output.
constexpr FieldRange kOutputGroups[] = {
    {PhzF::ShotKey, PhzF::ShotBiasTime}, {PhzF::ShotStereo0, PhzF::ShotStereo0 + 5},
    {PhzF::ObjKey, PhzF::ObjAnaDist},    {PhzF::ObjAdvParm0, PhzF::ObjAdvParmLast},
    {PhzF::TrkKey, PhzF::TrkZwt},
};

// The scene-view lists run 56..101, 103..200 and 204..208 without a gap, so
// the declared order is the slot order.
#define QM_SLOT_NUMBER(slot, result, name, args) slot,
constexpr int kSlotsA[] = {QM_PHASE_SCENE_SLOTS_A(QM_SLOT_NUMBER)};
constexpr int kSlotsB[] = {QM_PHASE_SCENE_SLOTS_B(QM_SLOT_NUMBER)};
constexpr int kSlotsC[] = {QM_PHASE_SCENE_SLOTS_C(QM_SLOT_NUMBER)};
#undef QM_SLOT_NUMBER
// The loop checks that entry i is first + i, and the final test catches a list cut short: slots
// 56..100 pass the loop but fail against last = 101.
template <size_t N>
constexpr bool Consecutive(const int (&slots)[N], int first, int last) {
  for (size_t i = 0; i < N; ++i)
    if (slots[i] != first + static_cast<int>(i)) return false;
  return slots[N - 1] == last;
}
static_assert(Consecutive(kSlotsA, 56, 101) && Consecutive(kSlotsB, 103, 200) &&
              Consecutive(kSlotsC, 204, 208));

// Field -1 ties this placeholder entry to no row field.
const ParamDef kNoParams[] = {{0, -1, "(no parameters)", ""}};

}  // namespace

int Phase::Field(int i) const { return PhzF::ParamBase + i; }

void Phase::GetCategory(Str* out) { out->Empty(); }

// Returns the entry count, here 1 for the placeholder, whatever the variant.
int Phase::GetParamTable(const ParamDef** out, int variant) {
  *out = kNoParams;
  return 1;
}

void Phase::GetName(Str* out) {
  out->Empty();
  if (row >= 0) scene->GetString(out, A_PHASE, row, PhzF::Name);
}

// 0 means no id, which is also the answer for a view with row -1.
int64_t Phase::GetUniqueID() {
  if (row < 0) return 0;
  int64_t id = 0;
  scene->Get(DT_LONG, &id, sizeof id, A_PHASE, row, PhzF::UniqueId);
  return id;
}

bool Phase::IsCurrent() {
  int64_t id = GetUniqueID();
  // Id 0 is refused first, otherwise a phase without an id would match a scene whose current phase
  // is 0.
  if (id == 0 || scene->GetSafeType(A_SCENE, ScnF::CurrentPhase) != DT_LONG) return false;
  int64_t root = 0;
  scene->Get(DT_LONG, &root, sizeof root, A_SCENE, ScnF::CurrentPhase);
  return id == root;
}

int Phase::InputCount() { return row < 0 ? 0 : scene->GetSafeCount(A_PHASE, row, PhzF::Inputs); }

void Phase::GetInputLabel(int i, Str* out) {
  if (i == 0)
    out->Set("Source");
  else
    out->Printf("In%d", i);
}

// Needs a real row, since row is used here without the -1 test the getters make.
void Phase::ClearOutputs() {
  if (scene->GetInt(A_PHASE, row, PhzF::HasBeenRun) != 0)
    scene->SetInt(0, A_PHASE, row, PhzF::HasBeenRun);
  for (const FieldRange& g : kOutputGroups) {
    for (int f = g.first; f <= g.last; ++f) {
      // Only node-typed fields are emptied; a field of another type inside a range keeps its
      // value.
      if (scene->GetSafeType(A_PHASE, row, f) != DT_NOD) continue;
      int n = scene->GetCount(A_PHASE, row, f);
      if (n > 0) scene->Delete(n, A_PHASE, row, f, 0);
    }
  }
}
