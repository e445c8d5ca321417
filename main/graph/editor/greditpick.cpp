// Key selection in the canvas: the Select-key and Set Key Values tools of
// graphs mode, the select tool of tracks mode, their drags, and the key hit
// tests. Each drag keeps one undo hold and reverts it to its sub-start on
// every move, so each move works from the state at the press.
#include "graph/editor/greditpick.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "graph/editor/gredittools_pvt.h"
#include "platform/cursor.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"

namespace {

// Half the side of the hit square, both ends inclusive: a click at x = 100 takes key points from
// 96 to 104.
constexpr int kHitHalf = 4;

void Refresh(Gredit* e) { UpdateAllViews(e->db, 0); }

// A closed node ends the walk for its whole subtree, while an open node that isn't drawn still
// passes it on to its children. Children add their records before their parent does.
void KeysInRectRec(Gredit* e, ChannelNode* node, const RECT& r, int first, int last, bool keysOnly,
                   KeyRecordList* out) {
  if (!e->VisibleOpen(node)) return;
  for (int i = 0; i < node->NChild(); ++i)
    if (ChannelNode* child = node->Child(i)) KeysInRectRec(e, child, r, first, last, keysOnly, out);
  if (!node->IsDrawn(e->view)) return;
  Tab<ChannelData*> curves;
  const int count = node->Fetch(first, last, &curves);
  for (int c = 0; c < count; ++c) {
    const ChannelData& d = *curves[c];
    if (!node->IsChannelDrawn(e->view, d.value)) continue;
    const ChannelMapping m = e->MappingOf(node, d.value);
    // low falls on the canvas bottom and high on its top, which leaves a margin of 2 % beyond the
    // mapped range. With a linear mapping of 0 to 100 they are -2 and 102, so a canvas 520 pixels
    // high gives 5 pixels per unit.
    const double low = m.Value(-0.02), high = m.Value(1.02);
    const double scale = (e->canvas.top - e->canvas.bottom) / (high - low);
    KeyRecord* rec = nullptr;
    for (int i = 0; i < d.status.Count(); ++i) {
      // Status 2 marks a key. A curve search also takes every other frame whose status isn't 0.
      if (keysOnly ? d.status[i] != 2 : d.status[i] == 0) continue;
      const int f = d.firstFrame + i;
      // The exact point, not its pixel: a key half a pixel outside the
      // rectangle is outside.
      const double px = e->FrameToX(f);
      const double py = e->canvas.bottom + (d.values[i] - low) * scale;
      if (px < r.left || px > r.right || py < r.bottom || py > r.top) continue;
      // The record is made at the first hit, so a channel without a hit adds nothing to the list.
      if (!rec) {
        rec = new KeyRecord;
        rec->node = node;
        node->StoreAddr(d.value, &rec->address);
        out->Add(rec);
      }
      rec->frames.Add(f);
    }
  }
  FreeChannelData(&curves);
}

// The graphs-mode frames a rectangle's keys may lie at.
void FrameSpan(Gredit* e, const RECT& r, int* first, int* last) {
  *first = static_cast<int>(std::floor(e->XToFrame(r.left - 8))) - 2;
  *last = static_cast<int>(std::ceil(e->XToFrame(r.right + 8))) + 2;
}

// FrameSpan widens the fetch by 8 pixels and 2 frames on each side. The exact point test decides
// afterwards, so the extra frames add no keys.
void GraphKeysIn(Gredit* e, ChannelNode* root, RECT r, KeyRecordList* out) {
  int first, last;
  FrameSpan(e, r, &first, &last);
  KeysInRect(e, root, r, first, last, out);
}



// ---- the tools ----

void StartSelectDrag(const ToolMsg& m, int mode) {
  OpenToolHold(m.e);
  // The sub-start must be set before the first move, since each move reverts to it.
  m.e->db->SetSubStart();
  CaptureToolDrag(m.e, mode, m.x, m.y, true);
}

int SelectTool(const ToolMsg& m, bool tracks) {
  if (m.msg == WM_LBUTTONDOWN) StartSelectDrag(m, tracks ? 210 : 100);
  return 0;
}

int ValuesTool(const ToolMsg& m) {
  Gredit* e = m.e;
  if (m.msg == WM_LBUTTONDBLCLK) {
    SetSelectedKeyValues(e);
    return 0;
  }
  if (m.msg != WM_LBUTTONDOWN) return 0;
  OpenToolHold(e);
  ChannelRoot* root = e->GetRoot();
  KeyRecordList hits;
  KeysAtPoint(e, root, m.x, m.y, &hits);
  const bool hit = hits.Count() > 0;
  // The press selects the key before the sub-start is set, so reverting on a move keeps that
  // selection and the drag nudges the key just pressed. Control is left out here, unlike in
  // ClickSelectAt.
  if (hit) SelectKeys(e, hits, static_cast<int>(m.keys & MK_SHIFT), 1);
  FreeKeyRecords(&hits);
  delete root;
  e->db->SetSubStart();
  // A press on a key starts mode 101; a miss starts 100, the mode SelectTool uses in graphs mode.
  CaptureToolDrag(e, hit ? 101 : 100, m.x, m.y, true);
  Refresh(e);
  return 0;
}


void SelectKeysMove(const ToolMsg& m) {
  Gredit* e = m.e;
  RevertToolHold(e);
  // Once a drag has passed the threshold it stays a drag, even when the mouse returns to the press
  // point.
  if (!e->dragMoved && !PastThreshold(e, m.x, m.y)) return;
  e->dragMoved = true;
  e->boxActive = true;
  e->boxFrom = e->dragStartPoint;
  e->boxTo = POINT{m.x, m.y};
  ChannelRoot* root = e->GetRoot();
  KeyRecordList keys;
  // The band is searched afresh against the reverted selection, so keys drop out again when it
  // shrinks.
  KeysInBand(e, root, m.x, m.y, &keys);
  SelectKeys(e, keys, static_cast<int>(m.keys & (MK_SHIFT | MK_CONTROL)), 0);
  // The records point at nodes reached from the root, so they are freed before it.
  FreeKeyRecords(&keys);
  delete root;
  Refresh(e);
}

int SelectKeysDrag(const ToolMsg& m) {
  return ToolDrag(
      m, [&] { SelectKeysMove(m); },
      [&] {
        // Without a move no band was applied, so the release counts as a click and selects at its
        // own point.
        if (!m.e->dragMoved) ClickSelectAt(m);
        m.e->boxActive = false;
        FinishToolDrag(m.e, "Select keys");
      },
      [&] { CancelToolDrag(m); });
}

void AdjustKeysMove(const ToolMsg& m) {
  Gredit* e = m.e;
  RevertToolHold(e);
  if (!e->dragMoved && !PastThreshold(e, m.x, m.y)) return;
  e->dragMoved = true;
  ChannelRoot* root = e->GetRoot();
  KeyRecordList moved;
  // The distance is the whole way from the press, not the step since the last move, because the
  // hold was just reverted. Client y runs downwards: a press at 300 and a mouse at 280 give +20.
  NudgeSelectedKeys(e, root, &moved, e->dragStartPoint.y - m.y);
  ShowKeyValuesStatus(e, moved);
  FreeKeyRecords(&moved);
  delete root;
  Refresh(e);
}

int AdjustKeysDrag(const ToolMsg& m) {
  return ToolDrag(
      m, [&] { AdjustKeysMove(m); },
      [&] { FinishKeyDrag(m, "Adjust keys"); },
      [&] { CancelToolDrag(m); });
}

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace

void FinishKeyDrag(const ToolMsg& m, const char* movedLabel) {
  Gredit* e = m.e;
  if (!e->dragMoved) ClickSelectAt(m);
  const bool moved = e->dragMoved;
  KeyRecordList none;
  ShowKeyValuesStatus(e, none);
  FinishToolDrag(e, moved ? movedLabel : "Select keys");
}

void ClickSelectAt(const ToolMsg& m) {
  ChannelRoot* root = m.e->GetRoot();
  KeyRecordList hits;
  KeysAtPoint(m.e, root, m.x, m.y, &hits);
  // The last argument is 1 for clicks, here and in ValuesTool, and 0 for the band in
  // SelectKeysMove.
  SelectKeys(m.e, hits, static_cast<int>(m.keys & (MK_SHIFT | MK_CONTROL)), 1);
  FreeKeyRecords(&hits);
  delete root;
}

// Turns a client y into a distance from the canvas top, growing downwards. With clientH 600 and
// canvas.top 580 the top lies at client y 19, so y = 100 gives 81.
double BelowCanvasTop(Gredit* e, int y) { return y - (e->clientH - 1 - e->canvas.top); }

void KeysInRect(Gredit* e, ChannelNode* root, const RECT& rect, int first, int last, KeyRecordList* out) {
  KeysInRectRec(e, root, rect, first, last, true, out);
}

void CurveFramesInRect(Gredit* e, ChannelNode* root, const RECT& rect, int first, int last, KeyRecordList* out) {
  KeysInRectRec(e, root, rect, first, last, false, out);
}

void BandRect(Gredit* e, int x, int y, RECT* r, int* first, int* last) {
  const POINT d = e->dragStartPoint;
  // Flips both ends to y upwards; the larger becomes the rectangle's top, so the drag may run in
  // any direction. With clientH 600, a drag from y 100 to 200 gives top 499 and bottom 399.
  const int g0 = e->clientH - 1 - d.y, g1 = e->clientH - 1 - y;
  *r = RECT{std::min<int>(d.x, x), std::max(g0, g1), std::max<int>(d.x, x), std::min(g0, g1)};
  FrameSpan(e, *r, first, last);
}

void TrackKeysInRect(Gredit* e, ChannelNode* root, double x0, double y0, double x1, double y1,
                     KeyRecordList* out, int allFrames) {
  std::vector<KeyHitRecord> hits;
  // The corners may come in any order; HitTracks gets them sorted.
  e->HitTracks(DRect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)}, root, &hits, allFrames);
  for (const KeyHitRecord& h : hits) {
    if (h.frames.empty()) continue;
    KeyRecord* r = new KeyRecord;
    r->node = h.node;
    r->address = h.addr;
    std::vector<int> frames = h.frames;
    // Each record's frames end up ascending and without duplicates: 12, 10, 12 becomes 10, 12.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    for (int f : frames) r->frames.Add(f);
    out->Add(r);
  }
}

void KeysAtPoint(Gredit* e, ChannelNode* root, int x, int y, KeyRecordList* out) {
  if (e->graff) {
    const int gy = e->clientH - 1 - y;
    GraphKeysIn(e, root, RECT{x - kHitHalf, gy + kHitHalf, x + kHitHalf, gy - kHitHalf}, out);
    return;
  }
  const double b = BelowCanvasTop(e, y);
  TrackKeysInRect(e, root, x - kHitHalf, b - kHitHalf, x + kHitHalf, b + kHitHalf, out, 0);
  SpreadOverKeyGroups(out);
}

void KeysInBand(Gredit* e, ChannelNode* root, int x, int y, KeyRecordList* out) {
  const POINT d = e->dragStartPoint;
  if (e->graff) {
    RECT r;
    int first, last;
    BandRect(e, x, y, &r, &first, &last);
    KeysInRect(e, root, r, first, last, out);
    return;
  }
  TrackKeysInRect(e, root, d.x, BelowCanvasTop(e, d.y), x, BelowCanvasTop(e, y), out, 0);
  SpreadOverKeyGroups(out);
}

int CanvasToolHandler(const ToolMsg& m, const char* name) {
  if (Is(name, "CanvasSel")) return SelectTool(m, false);
  if (Is(name, "YardSel")) return SelectTool(m, true);
  if (Is(name, "CanvasSet")) return ValuesTool(m);
  // One handler serves both modes, because KeysInBand and KeysAtPoint choose the hit test by
  // e->graff.
  if (Is(name, "DragCanvasSel") || Is(name, "DragYardSel")) return SelectKeysDrag(m);
  if (Is(name, "DragCanvasSet")) return AdjustKeysDrag(m);
  return SlideToolsHandler(m, name);
}
