// The graph editor's key edits that read the window's view: moving the
// selected keys' values by a drag, and adding and deglitching keys where
// the pointer hit curves. Each runs inside the caller's hold.
#include <algorithm>
#include <cmath>

#include "graph/editor/gredit.h"
#include "graph/keylist.h"
#include "scene/qili.h"
#include "scene/sceneaxs.h"

namespace {

// The sampled value of one channel at a frame; false without one.
bool SampleAt(ChannelNode* node, int channel, int frame, double* out) {
  Tab<ChannelData*> samples;
  node->Fetch(frame, frame, &samples);
  bool found = false;
  for (const ChannelData* d : samples) {
    if (!d || d->value != channel) continue;
    const int at = frame - d->firstFrame;
    if (at >= 0 && at < d->values.Count() && d->status[at]) {
      *out = d->values[at];
      found = true;
    }
    break;
  }
  FreeChannelData(&samples);
  return found;
}

}  // namespace

double Gredit::ValuePerPixel(ChannelNode* node, int channel) {
  const int s = node->GetChannelRangeIndex(channel);
  double low, middle, high, origin;
  node->GetChannelNomRange(s, &low, &middle, &high, &origin);
  const double zoom = s >= 0 && s < kGreditRangeIndexes && chanScale[s] > 0 ? chanScale[s] : 1;
  const double height = std::max(1, static_cast<int>(canvas.top - canvas.bottom));
  // The curve area shows heights -0.02 to 1.02.
  return 1.04 * (high - low) / zoom / height;
}

void NudgeSelectedKeys(Gredit* editor, ChannelNode* root, KeyRecordList* list, double pixels) {
  if (pixels == 0) return;
  const int from = list->Count();
  LoadKeySelections(editor, root, list);
  for (int i = from; i < list->Count(); ++i) {
    KeyRecord* r = (*list)[i];
    r->values.SetCount(r->frames.Count());
    r->types.SetCount(r->frames.Count());
    for (int k = 0; k < r->frames.Count(); ++k) r->values[k] = 0, r->types[k] = 0;
  }
  ForEachNodeRun(*list, from, [&](int first, int end) {
    ChannelNode* node = (*list)[first]->node;
    std::vector<double> offsets;
    for (int i = first; i < end; ++i) offsets.push_back(editor->ValuePerPixel(node, (*list)[i]->address.value) * pixels);
    node->Precalculate();
    ForEachSampledKey(*list, first, end, [&](KeyRecord* r, int k, double value) {
      size_t i = 0;
      while ((*list)[first + static_cast<int>(i)] != r) ++i;
      const int channel = r->address.value, frame = r->frames[k];
      const double moved = value + offsets[i];
      const int type = node->GetKeyType(channel, frame);
      r->values[k] = moved;
      r->types[k] = type;
      node->SetValue(channel, frame, moved);
      if (type >= 0) node->SetKeyType(channel, frame, type == 1);
    });
    node->Postcalculate();
  });
}

void SnapCurveHits(std::vector<GrHitRecord>* hits) {
  for (size_t i = 1; i < hits->size();) {
    const GrHitRecord& a = (*hits)[i - 1];
    const GrHitRecord& b = (*hits)[i];
    if (a.node != b.node || a.value != b.value) {
      ++i;
      continue;
    }
    // The hit nearer the middle of its segment stays; on a tie the later.
    const bool dropEarlier = std::fabs(a.position - 0.5) >= std::fabs(b.position - 0.5);
    hits->erase(hits->begin() + static_cast<std::ptrdiff_t>(dropEarlier ? i - 1 : i));
  }
  for (GrHitRecord& h : *hits) {
    if (h.position < 0.5) continue;
    h.frame += 1;
    h.value0 = h.value1;
  }
}

void AddKeysAtHits(Gredit* editor, std::vector<GrHitRecord>* hits) {
  SnapCurveHits(hits);
  for (const GrHitRecord& h : *hits) {
    double v = 0;
    SampleAt(h.node, h.value, h.frame, &v);
    h.node->Precalculate();
    h.node->SetValue(h.value, h.frame, v);
    h.node->Postcalculate();
  }
  QilI* db = editor->db;
  db->ClearKeySelections();
  for (const GrHitRecord& h : *hits) {
    KeyAddr a;
    h.node->StoreAddr(h.value, &a);
    Tab<int> frame;
    frame.Add(h.frame);
    db->ChangeKeySelection(KeyHeaderOf(a), frame, true);
  }
}

void DeglitchAtHits(Gredit* editor, std::vector<GrHitRecord>* hits) {
  (void)editor;
  SnapCurveHits(hits);
  for (const GrHitRecord& h : *hits) {
    if (h.node->RepairGlitch(h.value, h.frame)) continue;
    ChannelNode* target = h.node;
    int channel = h.value;
    h.node->GlitchMap(h.value, &target, &channel);
    double before, after;
    // A channel without a sample here skips this hit only, not the rest.
    if (!SampleAt(target, channel, h.frame - 1, &before) || !SampleAt(target, channel, h.frame + 1, &after)) continue;
    target->Precalculate();
    target->SetValue(channel, h.frame, (before + after) / 2);
    target->Postcalculate();
  }
}
