// The phase node and the per-phase expanded state: see chanphase.h.
#include "graph/chanphase.h"

#include <cstdio>

#include "core/base/localefree.h"
#include "graph/chanobj_pvt.h"
#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// A row holding this colour counts as having none, and GetColor shows the preference colour
// instead.
constexpr int kUnsetPhaseColour = 0x818283;
constexpr int kPhaseRimColour = 244;

// A row whose kind field is not an integer counts as kind 0.
int PhaseKindOf(QilI* scene, int row) {
  return scene->GetSafeType(A_PHASE, row, PhzF::Kind) == DT_INT ? scene->GetInt(A_PHASE, row, PhzF::Kind) : 0;
}

}  // namespace

// Owns the phase object for the length of a scope. A negative row gives a null phase, so users
// test the wrapper before going through it.
PhaseOfRow::PhaseOfRow(QilI* scene, int phaseRow)
    : phase(phaseRow >= 0 ? CreatePhaseOfKind(PhaseKindOf(scene, phaseRow), scene, phaseRow) : nullptr) {}

PhaseOfRow::~PhaseOfRow() { delete phase; }

// Gives the caller one null entry per channel and reports zero lists.
int NoKeyLists(ChannelNode* node, Tab<ChannelKeyList*>* out) {
  const int n = node->NChannel();
  out->SetCount(n);
  for (int i = 0; i < n; ++i) (*out)[i] = nullptr;
  return 0;
}

// ------------------------------------------------------------ per-phase state

int32_t PhaseScratchId() { return ChannelScratchId('p', 0, 0); }

// All these records share one scratch id, so subId (exposure, node kind and view) and phaseId
// together tell them apart.
PhaseScratch::PhaseScratch(int32_t value, int32_t subId, int64_t phaseId)
    : NodeScratch(PhaseScratchId(), value), subId(subId), phaseId(phaseId) {}

NodeScratch* PhaseScratch::Clone() const { return new PhaseScratch(value, subId, phaseId); }

namespace {

// The address parts start at -1 because a node's ScratchInfo may leave some unwritten.
struct PhaseBinding {
  int64_t phaseId = 0;
  int32_t subId = 0;
  int a0 = -1, a1 = -1, a2 = -1;
  PhaseScratch* found = nullptr;
};

// A true result only means that the node has a scratch address; found stays null when the phase
// has no record there. A negative row searches under phase id 0.
bool FindPhaseState(ChannelNode* node, int phaseRow, int view, PhaseBinding* b) {
  QilI* scene = node->scene;
  b->phaseId = phaseRow >= 0 ? GetPhaseUniqueID(scene, phaseRow) : 0;
  int kind = 255;
  if (!node->ScratchInfo(&kind, &b->a0, &b->a1, &b->a2)) return false;
  b->subId = ChannelScratchId(kScratchExposed, kind, view);
  for (NodeScratch* s = scene->GetScratchList(b->a0, b->a1, b->a2); s; s = s->next) {
    // The id is compared before the cast, so records of other kinds in the same list are passed
    // over.
    auto* p = s->id == PhaseScratchId() ? dynamic_cast<PhaseScratch*>(s) : nullptr;
    if (p && p->phaseId == b->phaseId && p->subId == b->subId) {
      b->found = p;
      break;
    }
  }
  return true;
}

}  // namespace

bool PhaseExposed(ChannelNode* node, int phaseRow, int view) {
  PhaseBinding b;
  if (!FindPhaseState(node, phaseRow, view, &b)) return false;
  if (b.found) return b.found->value != 0;
  // A phase without a record of its own follows the node's general flag for this view, stored
  // under the same subId.
  return node->scene->GetScratchInt(b.subId, b.a0, b.a1, b.a2) != 0;
}

// Off is stored as a record too, not by removing one, because a missing record would fall back to
// the node's general flag.
void SetPhaseExposed(ChannelNode* node, int phaseRow, int view, bool on) {
  PhaseBinding b;
  if (!FindPhaseState(node, phaseRow, view, &b)) return;
  if (b.found)
    b.found->value = on ? 1 : 0;
  else
    node->scene->AddScratch(new PhaseScratch(on ? 1 : 0, b.subId, b.phaseId), b.a0, b.a1, b.a2);
}

// ------------------------------------------------------------ the phase node

ChannelPhase::ChannelPhase(GreditCore* context, int phaseRow) : ChannelNode(context), phaseRow(phaseRow) {
  // The list is built once, here, and turns channel numbers into parameter numbers: if parameters
  // 1 and 4 are animated, channel 0 is parameter 1 and channel 1 is parameter 4.
  PhaseOfRow phase(scene, phaseRow);
  if (!phase) return;
  const int n = phase->ParamCount();
  for (int p = 0; p < n; ++p)
    if (phase->IsParamAnimated(p)) animatedParams.Add(p);
}

int ChannelPhase::Kind() { return PhaseKindOf(scene, phaseRow); }

void ChannelPhase::GetName(Str* out) { RowName(scene, A_PHASE, phaseRow, out); }
int ChannelPhase::SetName(const char* name) { return SetRowName(scene, A_PHASE, phaseRow, name); }

int ChannelPhase::DeleteUnderlying() {
  DeletePhase(scene, phaseRow);
  return 1;
}

int ChannelPhase::GetColor() {
  const int c = scene->GetSafeType(A_PHASE, phaseRow, PhzF::Color) == DT_INT
                    ? scene->GetInt(A_PHASE, phaseRow, PhzF::Color)
                    : kUnsetPhaseColour;
  return c == kUnsetPhaseColour ? PrefColor(kPhaseRimColour) : c;
}

// Colours the whole selection. If this phase is not part of it, the selection is first replaced by
// this phase alone, so unrelated phases keep their colour.
void ChannelPhase::SetColor(int colour) {
  if (!IsPhaseSelected(scene, phaseRow)) {
    ClearPhaseSelection(scene);
    SetPhaseSelected(scene, phaseRow, true);
  }
  // The loop is bounded by the number of root phases, not of selected ones, so negative rows have
  // to be skipped.
  const int n = scene->GetSafeCount(A_SCENE, ScnF::RootPhases);
  for (int i = 0; i < n; ++i) {
    const int row = GetSelectedPhase(scene, i);
    if (row >= 0) scene->SetInt(colour, A_PHASE, row, PhzF::Color);
  }
}

bool ChannelPhase::IsSelected() { return IsPhaseSelected(scene, phaseRow); }

void ChannelPhase::SetSelected(bool on, bool keepOthers) {
  if (!keepOthers) ClearPhaseSelection(scene);
  SetPhaseSelected(scene, phaseRow, on);
}

// The kind is left unwritten, so the 255 that FindPhaseState puts there beforehand becomes part of
// the id.
bool ChannelPhase::ScratchInfo(int*, int* a0, int* a1, int*) {
  *a0 = A_PHASE;
  *a1 = phaseRow;
  return true;
}

ChannelNode* ChannelPhase::NewChild(int index) {
  if (index == 0) return new PhStereoFork(context, phaseRow);
  if (index == 1) return new PhChannelFork(context, phaseRow, 1);
  return nullptr;
}

void ChannelPhase::ChannelName(int value, Str* out) {
  PhaseOfRow phase(scene, phaseRow);
  const int p = Param(value);
  if (!phase || p < 0)
    *out = "???";
  else
    phase->GetParamName(p, out, SceneAxisMode(scene));
}

// The masks hang on the phase's own row, so that every phase keeps its own.
int ChannelPhase::RowMask(int letter, int view, int fallback) {
  // Binding supplies the kind for the id; the address it returns is not used, as the lookup goes
  // to the phase's row.
  int kind = 255, a0, a1, a2;
  if (!Binding(&kind, &a0, &a1, &a2)) return fallback;
  NodeScratch* s = scene->FindScratch(ChannelScratchId(letter, kind, view), A_PHASE, phaseRow);
  return s ? s->value : fallback;
}

void ChannelPhase::SetRowMaskBit(int letter, int view, int value, bool on, int fallback) {
  int kind = 255, a0, a1, a2;
  if (!Binding(&kind, &a0, &a1, &a2)) return;
  // Starting from the fallback keeps the other channels at their default when the first bit is
  // stored. With a fallback of all ones, switching channel 2 off stores 0xFFFFFFFB.
  int word = RowMask(letter, view, fallback);
  // The mask has 32 bits, so channel numbers wrap: 33 uses the same bit as 1.
  const int bit = 1 << (value & 31);
  word = on ? (word | bit) : (word & ~bit);
  scene->SetScratchInt(ChannelScratchId(letter, kind, view), word, A_PHASE, phaseRow);
}

bool ChannelPhase::IsChannelDrawn(int view, int value) {
  return (RowMask(kScratchDrawn, view, DefaultChannelDrawn()) >> (value & 31)) & 1;
}
void ChannelPhase::SetChannelDrawn(int view, int value, bool on) {
  SetRowMaskBit(kScratchDrawn, view, value, on, DefaultChannelDrawn());
}
bool ChannelPhase::IsTrackIncluded(int view, int value) {
  return (RowMask(kScratchIncluded, view, DefaultTrackIncluded()) >> (value & 31)) & 1;
}
void ChannelPhase::SetTrackIncluded(int view, int value, bool on) {
  SetRowMaskBit(kScratchIncluded, view, value, on, DefaultTrackIncluded());
}

int ChannelPhase::GetChannelRangeIndex(int value) {
  PhaseOfRow phase(scene, phaseRow);
  const int p = Param(value);
  ParamDef def{};
  if (!phase || p < 0 || !phase->FindParamDef(p, &def, SceneAxisMode(scene))) return 34;
  if (def.controlType == 5) return 5;
  if (def.controlType == 6) return 7;
  // The wide bounds stand when there is no control text, so only a text that gives exactly 0 and 1
  // selects range 3; "0 10" stays at 34.
  double low = -1e10, high = 1e10;
  if (def.controlText) CScan(def.controlText, "%lg%lg", &low, &high);
  return low == 0 && high == 1 ? 3 : 34;
}

int ChannelPhase::GetChannelOffsetIndex(int value) {
  // Clearing the sign bit keeps the remainder from going negative: -1 gives slot 31. The phase
  // kind picks the group.
  return ChannelOffsetAllocator::Assign(23 + Kind(), 32, (value & 0x7FFFFFFF) % 32);
}

int ChannelPhase::GetChannelColorIndex(int value) {
  static const int kColours[13] = {123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 209, 214, 215};
  // The colours repeat after 13 channels, so channel 13 has the same one as channel 0.
  return kColours[(value & 0x7FFFFFFF) % 13];
}

int ChannelPhase::Fetch(int first, int last, Tab<ChannelData*>* out) {
  const int n = NChannel();
  out->SetCount(n);
  // The entries are cleared first because the early return below hands the table on before any
  // curve exists.
  for (int v = 0; v < n; ++v) (*out)[v] = nullptr;
  PhaseOfRow phase(scene, phaseRow);
  if (!phase) return CompactChannelData(out);
  const int axisMode = SceneAxisMode(scene);
  for (int v = 0; v < n; ++v) {
    const int p = animatedParams[v];
    Str name;
    phase->GetParamName(p, &name, axisMode);
    ChannelData* d = NewCurve(this, v, name, first, last - first + 1);
    // The sign turns stored values into displayed ones for the current axis mode. SetValue
    // multiplies by the same sign, so with -1 a stored 5 shows as -5, and entering -5 stores 5
    // again.
    SampleKeys(d, scene, A_PHASE, phaseRow, PhzF::ParamBase + p, phase->GetParamSign(p, axisMode));
    (*out)[v] = d;
  }
  return CompactChannelData(out);
}

void ChannelPhase::SetValue(int value, int frame, double v) {
  const int p = Param(value);
  if (!InRange(frame) || p < 0) return;
  PhaseOfRow phase(scene, phaseRow);
  if (!phase) return;
  changeMask |= 1 << (value & 31);
  phase->SetParamKey(p, frame, v * phase->GetParamSign(p, SceneAxisMode(scene)));
}

int ChannelPhase::GetKeyType(int value, int frame) {
  const int p = Param(value);
  if (!InRange(frame) || p < 0) return -1;
  // Key types are read from the parameter's own list in the phase row, so no phase object is
  // created.
  return KeyCursor(scene, A_PHASE, phaseRow, PhzF::ParamBase + p).KeyType(frame);
}

void ChannelPhase::SetKeyType(int value, int frame, bool linear) {
  const int p = Param(value);
  if (!InRange(frame) || p < 0) return;
  KeyCursor(scene, A_PHASE, phaseRow, PhzF::ParamBase + p).SetKeyType(frame, linear ? 1 : 0);
}

void ChannelPhase::DeleteKey(int value, int frame) {
  const int p = Param(value);
  if (!InRange(frame) || p < 0) return;
  changeMask |= 1 << (value & 31);
  // The keys are reached through the parameter's field; a frame without a key is left alone below.
  KeyCursor keys(scene, A_PHASE, phaseRow, PhzF::ParamBase + p);
  // The last key is replaced by one at frame 0 holding the list's default.
  if (keys.KeyAt(frame)) keys.chan.DeleteKeys(frame, 0, 1);
}
