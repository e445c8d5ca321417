// Tracks mode: one canvas row per node-list line, with a bar where the
// row's value is enabled and a mark at every key; a node's own row gathers
// the keys of its included values and descendants. Marks of consecutive
// frames merge into one stretched mark while frames are narrow. The hit
// tests find the row under a y and the keys inside a rectangle.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "graph/channel.h"
#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "graph/editor/gredit_pvt.h"
#include "graph/editor/greditpick.h"
#include "graph/editor/greditpix.h"
#include "scene/qili.h"

namespace {

constexpr int kColourTrackBar = 184, kColourTrackComposite = 185, kColourTrackRim = 186;
// Bits or-ed into a base icon of 32 to 34. A selected forward key is 33 | 4 = 37; its run's middle
// is 37 | 0x13 = 55, which keeps the selected look but loses the direction, and its rim is 37 |
// 0x0C = 45, which keeps the direction.
constexpr int kMarkSelected = 4, kMarkMixed = 8, kMarkMiddle = 0x13, kMarkEnds = 0x0C;
constexpr double kMergeMaxPixelsPerFrame = 6.5;

double Round(double v) { return std::round(v); }

int BaseIcon(ChannelNode* node) {
  const int d = node->KeyDirection();
  return d > 0 ? 33 : d < 0 ? 34 : 32;
}

bool IsGroup(ChannelNode* node) { return node->TestF(kChanGroup); }

// Gathers composite keys: the low flag bits say include-master, not group.
bool Gathers(ChannelNode* node) { return (node->Flags() & 0xC000) == 0x4000; }

// A binary search: the list must be ascending, or frames are missed.
bool Contains(const Tab<int>& sorted, int frame) {
  return std::binary_search(sorted.begin(), sorted.end(), frame);
}

// Keys of one value into a node's plain or selected aggregate.
void SplitKeys(const Tab<int>& frames, const Tab<int>& selection, ChannelKeyList* plain,
               ChannelKeyList* selected) {
  // Within one value a frame goes to exactly one side: frames 1, 2, 3 with 2 selected give plain
  // 1, 3 and selected 2. Over several values the same frame can reach both aggregates, which
  // DrawTracks shows as a mixed mark.
  Tab<int> p, s;
  for (int f : frames) (Contains(selection, f) ? s : p).Add(f);
  plain->MergeList(p);
  selected->MergeList(s);
}

}  // namespace

TrackLayout Gredit::MakeTrackLayout(ChannelNode* root, bool query) {
  TrackLayout l;
  const double height = canvas.top - canvas.bottom;
  // At least one line, so the squished row height never divides by zero.
  const int lines = std::max(1, root ? root->endRow : 1);
  // Squished rows shrink until all lines fit, and scrolling is ignored: 40 lines on a 360-pixel
  // canvas give rows of 9 pixels. Otherwise rows are 18 pixels high and start at yOffset.
  l.rowHeight = squish ? std::min(18.0, height / lines) : 18.0;
  l.top = squish ? 0 : yOffset;
  l.y = l.top;
  // Offsets within a row are set for 18 pixels and scaled: a 9-pixel row has scale 0.5, its bar
  // from 3 to 6 and its key line at 5.
  l.SetScale(l.rowHeight / 18);
  l.height = static_cast<int>(height);
  int first = static_cast<int>(std::floor(XToFrame(canvas.left)));
  int last = static_cast<int>(std::ceil(XToFrame(canvas.right)));
  // Drawing keeps to the time range, while a hit test takes the frames of the whole canvas width.
  if (!query) {
    int lo = 0, hi = 0;
    GetTimeRange(&lo, &hi, 0);
    first = std::max(first, lo);
    last = std::min(last, hi);
  }
  l.first = first;
  l.last = last;
  l.left = std::floor(FrameToX(first));
  l.right = std::ceil(FrameToX(last));
  l.merge = PixelsPerFrame() <= kMergeMaxPixelsPerFrame;
  return l;
}

void TrackLayout::SetScale(double s) {
  scale = s;
  barTop = std::round(s * 6);
  barBottom = std::round(s * 12);
  // Keeps a bar at least one pixel high in very low rows: at scale 0.04 both edges round to 0, so
  // the bottom becomes 1.
  if (barBottom == barTop) barBottom = barTop + 1;
  keyLine = static_cast<int>(std::round(s * 9));
}

void Gredit::AddBar(TrackLayout& l, double x0, double x1, int thick, int colour, bool outline) {
  // The row's top is rounded before the offsets are added, so bars keep the same height when rows
  // have fractional heights.
  const double rowTop = Round(l.y);
  l.bars.push_back(TrackBar{x0, rowTop + l.barTop - thick, x1, rowTop + l.barBottom + thick,
                            colour, outline});
}

// Samples the enable state at the key frames only and joins neighbouring keys that are on into one
// bar. With direction 0 or above a key holds until the next key; with a negative direction it
// holds back to the previous one.
void Gredit::DrawTrackBar(int value, ChannelNode* node, int thick, int direction,
                          const ChannelKeyList* keys, TrackLayout& l, int colour) {
  // A value without an enable track counts as on throughout, so its bar spans the layout's full
  // width, not just the node's frame range.
  if (value < 0 || !node->HasTrackEnable(value)) {
    AddBar(l, l.left, l.right, thick, colour, true);
    return;
  }
  int nodeFirst = 0, nodeLast = 0;
  node->FrameRange(&nodeFirst, &nodeLast);
  const int start = std::max(nodeFirst, l.first), stop = std::min(nodeLast, l.last);
  if (stop < start) return;
  std::vector<int> k;
  if (keys)
    for (int f : keys->frames)
      if (f >= start && f <= stop) k.push_back(f);
  auto on = [&](int f) { return node->GetTrackEnable(value, f); };
  // The state at the visible edge stands as a key there, so a value turned
  // on before the visible frames still shows its bar.
  if (direction >= 0 && (k.empty() || k.front() > start)) k.insert(k.begin(), start);
  // The mirror case: a backward key covers the frames before it, so the last visible frame is the
  // one that needs a sample.
  if (direction < 0 && (k.empty() || k.back() < stop)) k.push_back(stop);
  if (direction >= 0) {
    for (size_t i = 0; i < k.size(); ++i) {
      if (!on(k[i])) continue;
      size_t j = i + 1;
      while (j < k.size() && on(k[j])) ++j;
      // The bar runs to the first key that is off, or to the last visible frame: keys 10 on, 20
      // on, 30 off give one bar from 10 to 30. Setting i to j then steps past the key known to be
      // off.
      const double end = j < k.size() ? k[j] : l.last;
      AddBar(l, Round(FrameToX(k[i])), FrameToX(end), thick, colour, true);
      i = j;
    }
  } else {
    for (size_t n = k.size(); n-- > 0;) {
      if (!on(k[n])) continue;
      size_t j = n;
      // When no key before n is off, j wraps below zero to a huge value; the tests against
      // k.size() below recognise this and take the first visible frame.
      while (j-- > 0 && on(k[j])) {
      }
      const double from = j < k.size() ? k[j] : l.first;
      // An off key still covers its own frame, so the bar starts one frame later. With 10 off and
      // 20 and 30 on, it runs from the left edge of 11 to that of 31.
      AddBar(l, Round(FrameToX(from + 1)), FrameToX(k[n] + 1), thick, colour, true);
      if (j >= k.size()) break;
      n = j;
    }
  }
}

void Gredit::FlushKeyMarks(KeyMarkRun& run, double y, TrackLayout& l) {
  // A negative icon stands for an empty run. At squish 2 no marks are made at all, though bars
  // still are.
  if (run.icon < 0 || squish == 2) return;
  const double x0 = Round(FrameToX(run.start));
  auto mark = [&](int icon, double x, double sx) {
    l.marks.push_back(TrackMark{icon, x, y, sx, run.scale});
  };
  if (run.end == run.start) {
    mark(run.icon, x0, 1);
    return;
  }
  const double x1 = Round(FrameToX(run.end));
  mark(run.icon, x0, 1);
  mark(run.icon, x1, 1);
  // An icon is 16 << displayShift pixels wide on screen, so this factor makes the middle reach
  // from one end's centre to the other's: ends 48 pixels apart at shift 0 give 3.
  mark(run.icon | kMarkMiddle, (x0 + x1) / 2, (x1 - x0) / (16 << displayShift));
  // Marks are drawn in list order, so the rims must follow the middle to stay visible over it.
  mark(run.icon | kMarkEnds, x0, 1);
  mark(run.icon | kMarkEnds, x1, 1);
}

void Gredit::DrawKeyMark(int frame, int icon, KeyMarkRun& run, double y, TrackLayout& l) {
  // Only the directly following frame with the same icon extends a run: frames 5, 6, 7, 9 of one
  // icon give a run of 5 to 7 and a single mark at 9.
  if (frame == run.end + 1 && icon == run.icon && run.merge && icon >= 0) {
    run.end = frame;
    return;
  }
  // A run is written only when the next one starts, so each caller must flush once more after its
  // last key.
  FlushKeyMarks(run, run.y, l);
  run = KeyMarkRun{frame, frame, icon, l.merge, l.scale, y};
}

// Collects keys without drawing or moving l.y, for nodes whose own rows aren't drawn. A node that
// doesn't gather also cuts off its descendants, since the walk returns before reaching them.
void Gredit::GatherTrackKeys(ChannelNode* node, TrackLayout& l, ChannelKeyList* parentPlain,
                             ChannelKeyList* parentSelected) {
  if (!Gathers(node)) return;
  ChannelKeyList plain, selected;
  if (node->AnyIncluded(view)) {
    Tab<ChannelKeyList*> lists;
    node->FetchKeys(l.first, l.last, &lists);
    for (int v = 0; v < lists.Count(); ++v) {
      if (!lists[v] || !node->IsTrackIncluded(view, v)) continue;
      Tab<int> sel;
      node->GetSelKeyFrames(v, &sel);
      SplitKeys(lists[v]->frames, sel, &plain, &selected);
    }
    FreeKeyLists(&lists);
  }
  for (int i = 0; i < node->NChild(); ++i)
    if (ChannelNode* child = node->Child(i)) GatherTrackKeys(child, l, &plain, &selected);
  parentPlain->MergeList(plain.frames);
  parentSelected->MergeList(selected.frames);
}

// Collects the bars and marks of one subtree. On entry l.y is the top of the node's own row and on
// exit the top of the row after the subtree, which the next sibling relies on. The node's keys
// also go into the parent's aggregates if it has kChanMasterInclude.
void Gredit::DrawTracks(ChannelNode* node, TrackLayout& l, ChannelKeyList* parentPlain,
                        ChannelKeyList* parentSelected) {
  const int flags = node->Flags();
  const double savedY = l.y;
  const bool exposed = node->IsExposed(view);
  const double endY = node->endRow * l.rowHeight + l.top;
  // A subtree wholly outside the canvas is skipped by jumping to its end row. Its keys are still
  // gathered, because an ancestor's row that shows them may be visible.
  if (l.y > l.height || endY < 0) {
    l.y = endY;
    if (!IsGroup(node)) GatherTrackKeys(node, l, parentPlain, parentSelected);
    return;
  }
  const int thick = node->TestF(kChanSelectable) && node->IsSelected() ? 1 : 0;
  const int base = BaseIcon(node);
  const int direction = node->KeyDirection();
  Tab<ChannelKeyList*> lists;
  node->FetchKeys(l.first, l.last, &lists);
  // Turns an index out of range, such as a negative enable channel, into null, which DrawTrackBar
  // takes as no keys.
  auto listOf = [&](int v) -> const ChannelKeyList* {
    return v >= 0 && v < lists.Count() ? lists[v] : nullptr;
  };
  // Bars: the own row, then the value rows when exposed.
  if (!(flags & kChanGroup)) {
    if (flags & kChanComposite) {
      int nodeFirst = 0, nodeLast = 0;
      node->FrameRange(&nodeFirst, &nodeLast);
      const int from = std::max(nodeFirst, l.first), to = std::min(nodeLast, l.last);
      // Frames of equal colour share a bar and a negative colour leaves a gap. Colours 5, 5, -1, 7
      // at frames 1 to 4 give one bar over 1 and 2 and another over 4.
      for (int f = from; f <= to;) {
        const int colour = node->GetCompositeColor(f);
        int end = f;
        while (end + 1 <= to && node->GetCompositeColor(end + 1) == colour) ++end;
        if (colour >= 0)
          AddBar(l, Round(FrameToX(f)), Round(FrameToX(end + 1)), thick, colour, false);
        f = end + 1;
      }
    } else {
      // This is used as a value index, not a yes or no; a negative one makes DrawTrackBar draw the
      // full-width bar.
      const int enable = node->HasEnableChannel();
      DrawTrackBar(enable, node, thick, direction, listOf(enable), l, kColourTrackComposite);
    }
  }
  l.y += l.rowHeight;
  if (exposed)
    for (int v = 0; v < node->NChannel(); ++v) {
      if (!node->IsTrackUsed(v)) continue;
      DrawTrackBar(v, node, thick, direction, listOf(v), l, kColourTrackBar);
      l.y += l.rowHeight;
    }
  // Keys of the value rows, gathered into the node's aggregates.
  ChannelKeyList plain, selected;
  // Goes back to the first value row for a second pass. Both passes must step over the same
  // values, or marks would leave their bars.
  l.y = savedY + l.rowHeight;
  if (exposed || node->AnyIncluded(view)) {
    for (int v = 0; v < node->NChannel(); ++v) {
      if (!node->IsTrackUsed(v)) continue;
      const ChannelKeyList* keys = listOf(v);
      if (!keys) {
        // A value without keys still occupies its row when exposed.
        if (exposed) l.y += l.rowHeight;
        continue;
      }
      const bool included = node->IsTrackIncluded(view, v);
      Tab<int> sel;
      node->GetSelKeyFrames(v, &sel);
      // Each row has its own run, so marks never merge across rows.
      KeyMarkRun run;
      const double y = Round(l.y) + l.keyLine;
      for (int f : keys->frames)
        if (exposed) DrawKeyMark(f, Contains(sel, f) ? base | kMarkSelected : base, run, y, l);
      FlushKeyMarks(run, run.y, l);
      if (included) SplitKeys(keys->frames, sel, &plain, &selected);
      if (exposed) l.y += l.rowHeight;
    }
  }
  // By now the needed frames are copied into the aggregates, so the lists go before the recursion
  // and don't pile up with its depth.
  FreeKeyLists(&lists);
  for (int i = 0; i < node->NChild(); ++i) {
    ChannelNode* child = node->Child(i);
    if (!child) continue;
    if (exposed)
      DrawTracks(child, l, &plain, &selected);
    else if (!IsGroup(node))
      GatherTrackKeys(child, l, &plain, &selected);
  }
  // The own row's composite marks.
  const double y = savedY + l.keyLine;
  // The own row comes last because its aggregates are complete only after the values and children
  // have been added.
  KeyMarkRun run;
  const Tab<int>&p = plain.frames, &s = selected.frames;
  for (int i = 0, j = 0; i < p.Count() || j < s.Count();) {
    // Merges two ascending lists; equal frames advance both and give a mixed mark. Plain 1, 3 and
    // selected 3, 5 give 1 plain, 3 mixed and 5 selected.
    const bool takeP = j >= s.Count() || (i < p.Count() && p[i] <= s[j]);
    const bool takeS = i >= p.Count() || (j < s.Count() && s[j] <= p[i]);
    const int f = takeP ? p[i] : s[j];
    DrawKeyMark(f, takeP && takeS ? base | kMarkMixed : takeS ? base | kMarkSelected : base, run, y,
                l);
    if (takeP) ++i;
    if (takeS) ++j;
  }
  FlushKeyMarks(run, run.y, l);
  if (flags & kChanMasterInclude) {
    parentPlain->MergeList(plain.frames);
    parentSelected->MergeList(selected.frames);
  }
  if (!exposed) l.y = endY;
}

void Gredit::DrawAllTracks(ChannelNode* root) {
  TrackLayout l = MakeTrackLayout(root, false);
  ChannelKeyList plain, selected;
  // This only fills l.bars and l.marks. They are drawn afterwards in layers: bar fills, rims, then
  // key marks on top.
  DrawTracks(root, l, &plain, &selected);
  // Maps y 0 to the canvas top and its height to the bottom, matching the layout's downward y.
  MapArea(canvas, canvas.left, canvas.top - canvas.bottom, canvas.right, 0);
  auto bars = [&](bool outline, unsigned mode) {
    int colour = -1;
    std::vector<float> xy;
    auto flush = [&] {
      if (!xy.empty()) GreditDraw(xy, mode);
      xy.clear();
    };
    for (const TrackBar& b : l.bars) {
      if (outline && !b.outline) continue;
      const int c = outline ? kColourTrackRim : b.colour;
      // Neighbouring bars of one colour share a draw call: colours 184, 184, 185 take two. The
      // closing flush draws the last batch.
      if (c != colour) {
        flush();
        GreditColour(c);
        colour = c;
      }
      const float x0 = static_cast<float>(b.x0), x1 = static_cast<float>(b.x1);
      const float t = static_cast<float>(b.top), bo = static_cast<float>(b.bottom);
      if (outline)
        xy.insert(xy.end(), {x0, t, x1, t, x1, t, x1, bo, x1, bo, x0, bo, x0, bo, x0, t});
      else
        xy.insert(xy.end(), {x0, t, x1, t, x1, bo, x0, bo});
    }
    flush();
  };
  bars(false, GL_QUADS);
  if (!squish) bars(true, GL_LINES);
  if (listIcons.texture && !l.marks.empty()) {
    // Scales a 32-pixel icon cell to its size on screen: 0.5 at displayShift 0. A merged middle
    // with sx 3 thus becomes 48 pixels wide.
    const double scale = static_cast<double>(16 << displayShift) / kGreditIconCell;
    OGLIcons::BeginBatch(listIcons.texture);
    for (const TrackMark& m : l.marks)
      OGLIcons::Draw(&listIcons, m.icon, m.x, m.y, scale * m.sx, scale * m.sy);
    OGLIcons::EndBatch();
    // glPopMatrix acts on the current matrix stack, so the mode must be modelview before the pop
    // below.
    glMatrixMode(GL_MODELVIEW);
  }
  glPopMatrix();
  glDisable(GL_SCISSOR_TEST);
}

// Finds the innermost node whose rows contain y, measured down from the canvas top. *value gets
// the index of the value row hit, or -1 if none was. lines must be the total line count the rows
// were laid out with, or squished heights won't match.
ChannelNode* Gredit::HitPlainTrack(ChannelNode* node, int lines, int extra, int y, int* value) {
  const double rowHeight =
      squish ? std::min(18.0, static_cast<double>(canvas.top - canvas.bottom) / std::max(1, lines))
             : 18.0;
  const double top = squish ? 0 : yOffset;
  // Includes the top edge but not the bottom one; both are rounded alike, so adjoining nodes never
  // claim the same pixel.
  if (y < Round(node->firstRow * rowHeight + top) || y >= Round(node->endRow * rowHeight + top))
    return nullptr;
  if (node->IsExposed(view)) {
    int n = 0;
    for (int v = 0; v < node->NChannel(); ++v) {
      if (!ValueListed(node, v)) continue;
      // Value rows follow the node's own row, hence n + 1. With 18-pixel rows, firstRow 2 and no
      // offset, the first listed value covers y 54 to 71.
      const double y0 = Round((node->firstRow + n + 1) * rowHeight + top);
      const double y1 = Round((node->firstRow + n + 2) * rowHeight + top) - 1;
      if (y >= y0 && y <= y1) {
        *value = v;
        return node;
      }
      ++n;
    }
    for (int i = 0; i < node->NChild(); ++i) {
      ChannelNode* child = node->Child(i);
      if (!child) continue;
      if (ChannelNode* hit = HitPlainTrack(child, lines, extra, y, value)) return hit;
    }
  }
  *value = -1;
  return node;
}

namespace {

// Frames of a taken row inside the rectangle: every frame, or its keys.
void TakeRow(Gredit* e, ChannelNode* node, int v, const ChannelKeyList* keys, const DRect& r,
             int allFrames, std::vector<KeyHitRecord>* out) {
  KeyHitRecord rec;
  rec.node = node;
  node->StoreAddr(v, &rec.addr);
  // Takes whole frames whose position lies inside: edges at frames 10.2 and 13.8 give 11, 12 and
  // 13.
  if (allFrames) {
    for (int f = static_cast<int>(std::ceil(e->XToFrame(r.x0)));
         f <= static_cast<int>(std::floor(e->XToFrame(r.x1))); ++f)
      rec.frames.push_back(f);
  } else if (keys) {
    for (int f : keys->frames) {
      // Rounded as the marks are, so a key is hit where it is drawn.
      const double x = std::round(e->FrameToX(f));
      if (x >= r.x0 && x <= r.x1) rec.frames.push_back(f);
    }
  }
  if (!rec.frames.empty()) out->push_back(std::move(rec));
}

}  // namespace

// Takes the keys of included values and gathering descendants, the same ones GatherTrackKeys puts
// into an ancestor's row. Only x is tested here; the caller has already found the row inside the
// rectangle.
void Gredit::HitTracksComposite(const DRect& r, ChannelNode* node, TrackLayout& l,
                                std::vector<KeyHitRecord>* out) {
  if (!Gathers(node)) return;
  if (node->AnyIncluded(view)) {
    Tab<ChannelKeyList*> lists;
    node->FetchKeys(l.first, l.last, &lists);
    for (int v = 0; v < node->NChannel(); ++v) {
      if (!node->IsTrackUsed(v) || !node->IsTrackIncluded(view, v)) continue;
      const ChannelKeyList* keys = v < lists.Count() ? lists[v] : nullptr;
      if (keys || l.allFrames) TakeRow(this, node, v, keys, r, l.allFrames, out);
    }
    FreeKeyLists(&lists);
  }
  for (int i = 0; i < node->NChild(); ++i)
    if (ChannelNode* child = node->Child(i)) HitTracksComposite(r, child, l, out);
}

// parentLines holds the heights of the ancestor rows that also show this node's keys. The node is
// covered when one of them, or its own key line, lies in the rectangle. With a parent line at 9
// and the child's at 45, a rectangle from 5 to 13 still takes the child's included keys.
void Gredit::HitTracksRec(const DRect& r, ChannelNode* node, TrackLayout& l,
                          const std::vector<double>& parentLines, std::vector<KeyHitRecord>* out) {
  std::vector<double> lines;
  bool covered = false;
  if (!IsGroup(node)) {
    // Without kChanMasterInclude the node's keys don't show in rows above, so only its own line
    // counts.
    if (node->TestF(kChanMasterInclude)) lines = parentLines;
    lines.push_back(l.y + l.keyLine);
    for (double k : lines) covered = covered || (k >= r.y0 && k <= r.y1);
  }
  const double savedY = l.y;
  const double endY = node->endRow * l.rowHeight + l.top;
  if (l.y > l.height || endY < 0) {
    l.y = endY;
    // The subtree is off the canvas, but a visible ancestor row may show its keys.
    if (covered) HitTracksComposite(r, node, l, out);
    return;
  }
  const bool exposed = node->IsExposed(view);
  // An exposed node is searched even when uncovered, since its value rows or children may lie in
  // the rectangle.
  if (exposed || covered) {
    Tab<ChannelKeyList*> lists;
    node->FetchKeys(l.first, l.last, &lists);
    l.y = savedY + l.rowHeight;
    for (int v = 0; v < node->NChannel(); ++v) {
      if (!node->IsTrackUsed(v)) continue;
      const ChannelKeyList* keys = v < lists.Count() ? lists[v] : nullptr;
      if (keys || l.allFrames) {
        const double keyY = Round(l.y) + l.keyLine;
        // One test for both ways of being hit, so a value whose own row and composite row are both
        // in the rectangle gives a single record.
        const bool taken = (exposed && keyY >= r.y0 && keyY <= r.y1) ||
                           (covered && node->IsTrackIncluded(view, v));
        if (taken) TakeRow(this, node, v, keys, r, l.allFrames, out);
      }
      if (exposed) l.y += l.rowHeight;
    }
    FreeKeyLists(&lists);
    for (int i = 0; i < node->NChild(); ++i) {
      ChannelNode* child = node->Child(i);
      if (!child) continue;
      if (exposed)
        HitTracksRec(r, child, l, lines, out);
      else
        HitTracksComposite(r, child, l, out);
    }
  }
  l.y = endY;
}

int Gredit::HitTracks(const DRect& r, ChannelNode* root, std::vector<KeyHitRecord>* out,
                      int allFrames) {
  TrackLayout l = MakeTrackLayout(root, true);
  l.allFrames = allFrames;
  HitTracksRec(r, root, l, {}, out);
  // The count includes whatever the list held before the call.
  return static_cast<int>(out->size());
}

bool Gredit::TrackTipText(int x, int y, Str* out) {
  ChannelNode* root = GetRoot();
  const bool found = TrackTipOf(root, x, y, out);
  delete root;
  return found;
}

bool Gredit::TrackTipOf(ChannelNode* root, int x, int y, Str* out) {
  const double below = y - (clientH - 1 - canvas.top);  // from the canvas top
  KeyRecordList keys;
  TrackKeysInRect(this, root, x - 3.0, below - 4, x + 3.0, below + 4, &keys, 0);
  // Without a hit, out is left as it was.
  if (keys.Count() == 0) return false;
  // A hit key brings the keys of its group at its frames, each with its value.
  SpreadOverKeyGroups(&keys);
  // Values are read after the spread, so the records it adds get theirs too.
  ReadKeyValues(&keys);
  Str text;
  int position = 0;
  for (const KeyRecord* r : keys) {
    // After 22 records the text ends with "...". Records without frames count towards the 22
    // though they print no line.
    if (position++ == 22) {
      text.Append("...");
      break;
    }
    if (r->frames.Count() == 0) continue;
    // Only the record's first frame is shown, even when several of its keys were hit.
    const int frame = r->frames[0], value = r->address.value;
    // A node with a negative shot takes the active shot's frame offset: frame 10 with offset 1
    // reads 11.
    const int shot = r->node->GetShot() >= 0 ? r->node->GetShot() : db->activeShot;
    Str name, channel;
    r->node->GetFQName(&name);
    r->node->ChannelName(value, &channel);
    text.AppendPrintf("%s/%s[%d]: %.10lg\r", name.Text(), channel.Text(),
                      frame + db->GetShotFrameUIOffset(shot), r->values.Count() > 0 ? r->values[0] : 0.0);
  }
  FreeKeyRecords(&keys);
  out->Set(text.Text());
  return true;
}
