// A graph editor's channel trees: building one per operation, numbering
// the visible-open nodes, the node-list rows, the search by number, and the
// texts made from a tree (the curve tooltip, the channel range read-out).
#include <algorithm>
#include <cmath>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "graph/keylist.h"
#include "scene/qili.h"

// Gives each operation a fresh channel tree that its caller owns and must free. Numbering
// (AssignId) and lookup (FindId) descend by the same VisibleOpen test, so a number leads back to
// its node while the flags, exposure and selection behind that test stay unchanged. Row counting
// follows the narrower IsExposed test. Curve hits hold node pointers into the tree, so CurveHitsAt
// returns tree and hits together, and the tip text is made while both are alive.
ChannelRoot* Gredit::GetRoot() {
  auto* root = new ChannelRoot(this, sortMode, onlySelected);
  AssignId(root, 1);
  CountLines(root, 0);
  PushKeySelections(this, root);
  // A list scrolled past its last row goes back to the top.
  const int rows = root->endRow;
  if (kGreditLineHeight * (std::max(1, rows) - 1) < -yOffset) yOffset = 0;
  return root;
}

bool Gredit::VisibleOpen(ChannelNode* node) {
  return node->IsExposed(view) || node->TestF(kChanVisitClosed) ||
         (showSelectedNodes && node->TestF(kChanSelectable) && node->IsSelected());
}

// Numbers in pre-order and returns the next free number. An open root 1 whose first child has two
// leaves gives 2, 3, 4, and the second child gets 5. A closed node is numbered, but its
// descendants are not.
int Gredit::AssignId(ChannelNode* node, int n) {
  node->number = n++;
  if (!VisibleOpen(node)) return n;
  for (int i = 0; i < node->NChild(); ++i)
    if (ChannelNode* child = node->Child(i)) n = AssignId(child, n);
  return n;
}

ChannelNode* Gredit::FindId(ChannelNode* node, int number) {
  if (node->number == number) return node;
  if (!VisibleOpen(node)) return nullptr;
  for (int i = 0; i < node->NChild(); ++i) {
    ChannelNode* child = node->Child(i);
    if (!child) continue;
    if (ChannelNode* found = FindId(child, number)) return found;
  }
  return nullptr;
}

bool Gredit::ValueListed(ChannelNode* node, int value) {
  return graff ? node->IsChannelPresent(value) : node->IsTrackUsed(value);
}

// Rows form a half-open span, channels before children: a node at row 3 with two listed channels
// and one closed child has firstRow 3, child row 6 and endRow 7.
int Gredit::CountLines(ChannelNode* node, int row) {
  node->firstRow = row++;
  if (node->IsExposed(view)) {
    for (int v = 0; v < node->NChannel(); ++v)
      if (ValueListed(node, v)) ++row;
    for (int i = 0; i < node->NChild(); ++i)
      if (ChannelNode* child = node->Child(i)) row = CountLines(child, row);
  }
  node->endRow = row;
  return row;
}

bool Gredit::CurveTipText(int x, int y, Str* out) {
  const CurveHitList found = CurveHitsAt(x, y);
  if (found.hits.empty()) return false;
  CurveTipLines(found.hits, out);
  return true;
}

CurveHitList Gredit::CurveHitsAt(int x, int y) {
  CurveHitList found;
  found.tree.reset(GetRoot());
  CurveHitsIn(found.tree.get(), x, y, &found.hits);
  return found;
}

void Gredit::CurveHitsIn(ChannelNode* root, int x, int y, std::vector<GrHitRecord>* hits) {
  double low, high;
  if (timeLock) {
    low = (x - 8 - db->tbarOffset) / db->tbarPixelsPerFrame;
    high = (x + 8 - db->tbarOffset) / db->tbarPixelsPerFrame;
  } else {
    low = (x - 8 + timeOffset - canvas.left) / pixPerFrame;
    high = (x + 8 + timeOffset - canvas.left) / pixPerFrame;
  }
  // At the smallest scale 16 pixels span millions of frames: only the
  // shots' frames are looked at.
  int lo, hi;
  GetTimeRange(&lo, &hi, 1);
  // An empty time range becomes 0 to 0, since std::clamp needs its lower bound no greater than its
  // upper one.
  if (hi < lo) lo = hi = 0;
  // Clamped as doubles, before the cast, so a huge value cannot overflow the int.
  const int first = static_cast<int>(std::clamp(std::floor(low) - 2, lo - 2.0, hi + 2.0));
  const int last = static_cast<int>(std::clamp(std::ceil(high) + 2, lo - 2.0, hi + 2.0));
  HitCurve(x, clientH - 1 - y, root, first, last, hits);
}

// Merges neighbouring hits on one channel, keeping the one nearest position 0.5, the later on a
// tie: 0.2, 0.45, 0.9 leaves 0.45. A channel that returns after another gets a second entry.
void OneHitPerChannelRun(const std::vector<GrHitRecord>& hits, std::vector<GrHitRecord>* kept) {
  for (const GrHitRecord& h : hits) {
    if (!kept->empty() && kept->back().node == h.node && kept->back().value == h.value) {
      if (std::fabs(h.position - 0.5) <= std::fabs(kept->back().position - 0.5)) kept->back() = h;
      continue;
    }
    kept->push_back(h);
  }
}

void Gredit::CurveTipLines(const std::vector<GrHitRecord>& hits, Str* out) {
  std::vector<GrHitRecord> kept;
  OneHitPerChannelRun(hits, &kept);
  Str text;
  int lines = 0;
  for (const GrHitRecord& h : kept) {
    if (lines == 22) {
      text.Append("...");
      break;
    }
    const bool later = h.position >= 0.5;
    // A hit in the later half reports the segment's end: frame 10 at position 0.7 shows frame 11
    // with value1.
    const int frame = h.frame + (later ? 1 : 0);
    const int shot = h.node->GetShot() >= 0 ? h.node->GetShot() : db->activeShot;
    Str name, channel;
    h.node->GetFQName(&name);
    h.node->ChannelName(h.value, &channel);
    text.AppendPrintf("%s/%s[%d]: %.10lg\r", name.Text(), channel.Text(),
                      frame + db->GetShotFrameUIOffset(shot), later ? h.value1 : h.value0);
    ++lines;
  }
  *out = text;
}

void Gredit::RangeText(ChannelNode* node, int value, Str* out) {
  const ChannelMapping m = MappingOf(node, value);
  // The samples overshoot the nominal range by 2% at both ends, so span is 1.04 of it: -2 and 102
  // give span 104 and nominal 0 to 100.
  const double top = m.Value(1.02), bottom = m.Value(-0.02), span = top - bottom;
  auto nominal = [&](double v) { return std::fabs(v) < std::fabs(span) * 1e-6 ? 0.0 : v; };
  Str name;
  node->ChannelName(value, &name);
  out->Printf("%s range: nominal %.10lg to %.10lg, total %.10lg to %.10lg", name.Text(),
              nominal(bottom + span * 0.02 / 1.04), nominal(bottom + span * 1.02 / 1.04), bottom,
              top);
}

void Gredit::ShowRange(ChannelNode* node, int value) {
  Str text;
  RangeText(node, value, &text);
  // A message the log showed less than 3 seconds ago stays.
  if (db->statusWindow) ErrorLog::ShowStatus(TheErrorLog, text.Text());
}
