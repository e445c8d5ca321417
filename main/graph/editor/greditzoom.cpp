// A graph editor's channel zooms: the fit to the data and the zoom and pan
// drags of one channel.
#include <algorithm>
#include <cmath>

#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"

namespace {

// Starting value for a low, negated for a high, so low > high marks a channel or an offset without
// data.
constexpr double kNone = 1e30;

// The frames a fit or drag looks at: every frame or the visible ones, within
// the frames of all shots (a far zoom-out would ask for billions).
void ZoomFrames(Gredit* e, int allFrames, int* first, int* last) {
  int lo, hi;
  e->GetTimeRange(&lo, &hi, 1);
  if (hi < lo) lo = hi = 0;
  // Clamped while still a double, since converting a value too large for an int is undefined. With
  // shots over 1 to 200, a window from 50.4 to 900.2 gives frames 50 to 200.
  const double from = allFrames ? 0 : std::floor(e->viewWindow[0]),
               to = allFrames ? 10000000 : std::ceil(e->viewWindow[2]);
  *first = static_cast<int>(std::clamp(from, static_cast<double>(lo), static_cast<double>(hi)));
  *last = static_cast<int>(std::clamp(to, static_cast<double>(lo), static_cast<double>(hi)));
}

// A NaN fails the first comparison, so it is refused along with zero, negative and infinite zooms.
bool Usable(double zoom) { return zoom > 0 && std::isfinite(zoom); }

}  // namespace

void Gredit::CollectRanges(ChannelNode* node, int first, int last,
                           std::vector<ChannelRangeRecord>* out, int rangeFilter) {
  // A node that is not open to view ends the walk for its whole subtree, whereas one that is
  // merely not drawn still has its children visited.
  if (!VisibleOpen(node)) return;
  if (last >= first) {
    Tab<ChannelData*> curves;
    const int count = node->Fetch(first, last, &curves);
    if (node->IsDrawn(view)) {
      for (int c = 0; c < count; ++c) {
        const ChannelData& d = *curves[c];
        const int r = node->GetChannelRangeIndex(d.value);
        if (!node->IsChannelPresent(d.value) || !node->IsChannelDrawn(view, d.value)) continue;
        if (rangeFilter >= 0 && r != rangeFilter) continue;
        ChannelRangeRecord rec{kNone,   -kNone, node,
                               d.value, r,      node->GetChannelOffsetIndex(d.value)};
        for (int i = 0; i < d.status.Count(); ++i) {
          if (!d.status[i]) continue;
          rec.low = std::min(rec.low, static_cast<double>(d.values[i]));
          rec.high = std::max(rec.high, static_cast<double>(d.values[i]));
        }
        // Pushed even when no sample had a status, with low still above high; users of the ranges
        // have to test for that.
        out->push_back(rec);
      }
    }
    FreeChannelData(&curves);
  }
  for (int i = 0; i < node->NChild(); ++i)
    if (ChannelNode* child = node->Child(i)) CollectRanges(child, first, last, out, rangeFilter);
}

void Gredit::AutoZoom(ChannelNode* tree, int perChannel, ChannelNode* node, int value, int flags,
                      int allFrames) {
  int first, last;
  ZoomFrames(this, allFrames, &first, &last);
  // -1 collects all range indexes; otherwise the fit is limited to the one the given channel
  // belongs to.
  const int filter = (flags & 4) || !node ? -1 : node->GetChannelRangeIndex(value);
  std::vector<ChannelRangeRecord> records;
  CollectRanges(tree, first, last, &records, filter);
  struct Range {
    double min, nominal, max, fraction, span = 0, low = kNone, high = -kNone;
  } ranges[kGreditRangeIndexes];
  for (int r = 0; r < kGreditRangeIndexes; ++r)
    tree->GetChannelNomRange(r, &ranges[r].min, &ranges[r].nominal, &ranges[r].max,
                             &ranges[r].fraction);
  int offsets = static_cast<int>(chanOffset.size());
  for (const ChannelRangeRecord& rec : records) offsets = std::max(offsets, rec.offsetIndex + 1);
  // The offsets are grown to cover each collected index before the tables below are sized to
  // match.
  if (offsets > static_cast<int>(chanOffset.size()))
    chanOffset.resize(static_cast<size_t>(offsets), 0.0);
  std::vector<double> lows(static_cast<size_t>(offsets), kNone),
      highs(static_cast<size_t>(offsets), -kNone);
  auto inRange = [](int r) { return r >= 0 && r < kGreditRangeIndexes; };
  for (ChannelRangeRecord& rec : records) {
    if (!inRange(rec.rangeIndex) || rec.offsetIndex < 0 || rec.low > rec.high) continue;
    Range& g = ranges[rec.rangeIndex];
    if (rec.low == rec.high) {  // a flat channel shows with zero, or the nominal band
      const double v = rec.high;
      rec.low = v > 0 ? 0 : v < 0 ? v : g.min;
      rec.high = v > 0 ? v : v < 0 ? 0 : g.max;
    }
    g.span = std::max(g.span, rec.high - rec.low);
    g.low = std::min(g.low, rec.low);
    g.high = std::max(g.high, rec.high);
    const size_t k = static_cast<size_t>(rec.offsetIndex);
    lows[k] = std::min(lows[k], rec.low);
    highs[k] = std::max(highs[k], rec.high);
  }
  for (const ChannelRangeRecord& rec : records) {
    if (!inRange(rec.rangeIndex) || rec.offsetIndex < 0 || rec.low > rec.high) continue;
    const size_t k = static_cast<size_t>(rec.offsetIndex);
    // Channels that share an offset move together, so the zoom must fit their union. Two channels
    // at 0 to 2 and 8 to 10 each span 2, but need 10.
    ranges[rec.rangeIndex].span = std::max(ranges[rec.rangeIndex].span, highs[k] - lows[k]);
  }
  bool changed[kGreditRangeIndexes] = {};
  double shared[kGreditRangeIndexes] = {};
  for (int r = 0; r < kGreditRangeIndexes; ++r) {
    const Range& g = ranges[r];
    const double W = g.max - g.min;
    const double zoom =
        perChannel ? (g.span > 0 ? W / g.span : 0) : (g.high > g.low ? W / (g.high - g.low) : 0);
    // This also protects the division by W below, as an empty nominal range gives zoom 0 and is
    // skipped.
    if (!Usable(zoom)) continue;  // no data, or a span that overflows: the zoom stays
    chanScale[r] = zoom;
    changed[r] = true;
    // Puts the highest value at height 1, and the zoom then puts the lowest at 0. With a nominal
    // range of 0 to 100, nominal value and fraction 0, data from 20 to 45 gives zoom 4 and offset
    // 1 - 1.8 = -0.8.
    shared[r] = 1 - g.fraction - (g.high - g.nominal) / W * zoom;
  }
  for (const ChannelRangeRecord& rec : records) {
    if (!inRange(rec.rangeIndex) || !changed[rec.rangeIndex] || rec.offsetIndex < 0) continue;
    const Range& g = ranges[rec.rangeIndex];
    const double W = g.max - g.min, Z = chanScale[rec.rangeIndex];
    const size_t k = static_cast<size_t>(rec.offsetIndex);
    // The mean of the offset that puts the high at the top and the one that puts the low at the
    // bottom, which centres the channel. At zoom 4 in that range, 10 to 20 gives (0.2 - 0.4) / 2 =
    // -0.1, so heights 0.3 to 0.7.
    const double centred = ((1 - g.fraction - Z * (highs[k] - g.nominal) / W) +
                            (-g.fraction - Z * (lows[k] - g.nominal) / W)) /
                           2;
    SetOffset(rec.offsetIndex, perChannel ? centred : shared[rec.rangeIndex]);
  }
}

void Gredit::PanZoom(int y, int allFrames) {
  ChannelRoot* root = GetRoot();
  // The tree is fetched anew for each call, so the drag keeps a node id rather than a pointer.
  // Each way out deletes the tree.
  ChannelNode* node = FindId(root, dragNode);
  if (!node) {
    delete root;
    return;
  }
  if (dragMode == 4) {
    const int r = dragIndex;
    if (r < 0 || r >= kGreditRangeIndexes) {
      delete root;
      return;
    }
    const double oldZoom = chanScale[r];
    // Measured from the value at the press, so returning there restores the zoom. A y that is 100
    // less multiplies it by e^0.5, about 1.65.
    const double zoom = std::exp(-0.005 * (y - dragStartY)) * dragStartValue;
    if (Usable(zoom)) chanScale[r] = zoom;
    int first, last;
    ZoomFrames(this, allFrames, &first, &last);
    std::vector<ChannelRangeRecord> records;
    CollectRanges(root, first, last, &records, r);
    double min, nominal, max, f;
    root->GetChannelNomRange(r, &min, &nominal, &max, &f);
    const double W = max > min ? max - min : 1;
    std::vector<int> done;
    for (const ChannelRangeRecord& rec : records) {
      const int k = rec.offsetIndex;
      // Each offset is handled once, with the joint extent of its channels; a second pass would
      // shift them again.
      if (k < 0 || std::find(done.begin(), done.end(), k) != done.end()) continue;
      done.push_back(k);
      double low = kNone, high = -kNone;
      for (const ChannelRangeRecord& o : records)
        if (o.offsetIndex == k) low = std::min(low, o.low), high = std::max(high, o.high);
      if (low > high) continue;
      // A value v stands at height f + S + (v - nominal) * z / W, with 0 the bottom of the view
      // and 1 the top. valueAt is the inverse.
      const double S = PanOffset(k);
      auto valueAt = [&](double h, double z) { return nominal + (h - f - S) * W / z; };
      // Channels that lay wholly outside the view before the change stay put.
      if (valueAt(-0.02, oldZoom) > high || valueAt(1.02, oldZoom) < low) continue;
      const double Z = chanScale[r], B = valueAt(-0.02, Z), D = valueAt(1.02, Z) - B;
      // T is the value at height 1 and U the value at height 0, taken from a span that reaches
      // 0.02 past both.
      const double T = B + D * 1.02 / 1.04, U = B + D * 0.02 / 1.04;
      double s = 0;
      if (T < high) {
        // Moves the data just far enough to bring its high to the top, or centres it if its low
        // would then drop out below. With W 100, Z 2 and S, f and nominal 0, T is 50; data from 20
        // to 60 gives s = -10 and offset -0.2, which puts 60 at height 1.
        s = T - high;
        if (U > s + low) s = (T + U - high - low) / 2;
      } else if (U > low) {
        s = U - low;
        if (T < high + s) s = (T + U - high - low) / 2;
      }
      if (s != 0) SetOffset(k, S + Z / W * s);
    }
  } else {
    // A double, so the division below keeps fractions of the canvas height, and at least 1 so that
    // it never divides by zero.
    const double H = std::max(1, static_cast<int>(canvas.top - canvas.bottom));
    const int k = node->GetChannelOffsetIndex(dragValue);
    double S = dragStartValue - (y - dragStartY) / H;
    if (snapGrid) {
      int n, m;
      ValueGridDivisions(H, &n, &m);
      // The unsnapped offset is set first because the mapping read next must show where value 0
      // would stand.
      SetOffset(k, S);
      const double z0 = MappingOf(node, dragValue).Height(0);
      const double line = std::nearbyint(z0 * n);
      // The distance in pixels from value 0 to the nearest grid line. With H 400, n 8 and height
      // 0.26, the line is 2 and d is 4, within 5.5, so the offset drops by 0.01 and zero lands on
      // 0.25.
      const double d = (z0 * n - line) / n * H;
      if (line >= 0 && line <= n && std::fabs(d) <= 5.5)
        S = dragStartValue - (d + (y - dragStartY)) / H;
    }
    SetOffset(k, S);
  }
  // Must come before the tree is deleted, since node belongs to it.
  ShowRange(node, dragValue);
  delete root;
  UpdateAllViews(db, 0);
}
