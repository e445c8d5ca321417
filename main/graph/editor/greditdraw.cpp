// A graph editor's canvas: background, terminators, time and value grids,
// the current-time bar, and in graphs mode the curves with their hit tests
// and the zoom onto a band of heights.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "graph/editor/gredit_pvt.h"
#include "graph/editor/greditpix.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/linepick.h"

namespace {

constexpr int kColourSelKeyBox = 181, kColourSelKeyOutline = 180, kColourSelectedKeys = 179;
constexpr int kColourTerminator = 190, kColourTerminatorLines = 191, kColourCurrentTime = 39;
constexpr int kColourGreditBackground = 192;
const int kBackgroundPalette[5] = {278, 38, 37, 117, 36};

int PrefIntOr(int id, int fallback) {
  if (!TheWFPrefs) return fallback;
  return TheWFPrefs->GetInt(id);
}

// The curves' lines: blended and smoothed at the preference's multiple of
// the base width, or crisp at the base width.
void SmoothCurveLines(bool on, float base) {
  if (!on) {
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(base);
    return;
  }
  const double width = TheWFPrefs ? TheWFPrefs->GetDouble(kPrefGraphLineWidth) : 1.5;
  glEnable(GL_BLEND);
  glEnable(GL_LINE_SMOOTH);
  glLineWidth(static_cast<float>((width > 0 ? width : 1.5) * base));
}

}  // namespace

// Red sits in the lowest byte and blue in the third: 0xFF8000 gives red 0, green 128 / 255 and
// blue 1. Higher bits are masked off, so alpha comes only from the argument.
void GreditRgb(int rgb, float alpha) {
  glColor4f((rgb & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, ((rgb >> 16) & 0xFF) / 255.0f,
            alpha);
}

void GreditColour(int n, float alpha) { GreditRgb(PrefColor(n), alpha); }

// Takes a flat list of x, y pairs: 8 floats make 4 vertices. glDrawArrays reads the vector's
// memory before it returns, which is why callers may pass a temporary list.
void GreditDraw(const std::vector<float>& v, unsigned mode) {
  if (v.empty()) return;
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, v.data());
  glDrawArrays(mode, 0, static_cast<GLsizei>(v.size() / 2));
  glDisableClientState(GL_VERTEX_ARRAY);
}

// The corners go round the edge, as a fan needs. x1 may lie left of x0, as with the left
// terminator's negative width; only the winding changes.
void GreditFill(double x0, double y0, double x1, double y1) {
  const float a = static_cast<float>(x0), b = static_cast<float>(y0), c = static_cast<float>(x1),
              d = static_cast<float>(y1);
  GreditDraw({a, b, c, b, c, d, a, d}, GL_TRIANGLE_FAN);
}

void GreditLine(double x0, double y0, double x1, double y1) {
  GreditDraw({static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
              static_cast<float>(y1)},
             GL_LINES);
}

// Call once after each OGLFont::BeginText, since the pops need matching pushes. The texture matrix
// must be selected before its pop, and model-view mode restored after it, because the glPopMatrix
// calls that follow a MapArea act on the current mode's stack.
void GreditEndText() {
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopClientAttrib();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// minor becomes the smallest 1, 2 or 5 times a power of ten that spans at least 50 pixels; major
// is ten times that power, so major lines coincide with minor ones. At 4 pixels a frame, need is
// ceil(12.5) = 13, so minor is 20 and major 100.
void TimeGridSteps(double pixelsPerFrame, int64_t* minor, int64_t* major) {
  // A zero, negative or NaN scale counts as the smallest one, and the search
  // stops at 10^17 frames, so it always ends.
  const double ppf = pixelsPerFrame > 1e-6 ? pixelsPerFrame : 1e-6;
  const double need = std::ceil(50 / ppf);
  int64_t power = 1;
  for (;;) {
    for (int m : {1, 2, 5}) {
      if (m * power >= need || power >= 100000000000000000LL) {
        *minor = m * power;
        *major = 10 * power;
        return;
      }
    }
    power *= 10;
  }
}

// Picks the finest division whose bands are at least 50 pixels high, with m bands to a major one.
// Height 600 gives 25, 30 and 37.5 pixels for 24, 20 and 16, then exactly 50 for 12, so n = 12 and
// m = 3. Below 100 pixels both stay 1.
void ValueGridDivisions(double height, int* n, int* m) {
  static const int kN[] = {24, 20, 16, 12, 10, 8, 6, 4, 2}, kM[] = {6, 5, 4, 3, 5, 4, 3, 2, 1};
  const double h = height >= 2 ? height : 1;
  *n = *m = 1;
  for (int i = 0; i < 9; ++i) {
    if (h / kN[i] >= 50) {
      *n = kN[i];
      *m = kM[i];
      return;
    }
  }
}

// Splits the samples where the status is 0, so no line bridges a gap. With firstFrame 10 and
// statuses 1, 1, 0, 2 the strips run from frame 10 to 11 and, for the lone sample, from 13 to 14.
void CurveStrips(const ChannelData& d, std::vector<std::vector<float>>* strips) {
  strips->clear();
  std::vector<float> strip;
  auto end = [&] {
    if (strip.size() == 2) {  // a lone sample shows as a one-frame segment
      strip.push_back(strip[0] + 1);
      strip.push_back(strip[1]);
    }
    if (!strip.empty()) strips->push_back(strip);
    strip.clear();
  };
  for (int i = 0; i < d.status.Count(); ++i) {
    if (!d.status[i]) {
      end();
      continue;
    }
    strip.push_back(static_cast<float>(d.firstFrame + i));
    strip.push_back(d.values[i]);
  }
  end();
}

namespace {

// An icon centred in a button's rectangle (y upwards), with its own texture.
void ButtonIcon(const OGLIcons& icons, int index, const RECT& r, double scale) {
  if (!icons.texture || index >= icons.count) return;
  OGLIcons::DrawSingle(&icons, index, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0, scale, scale);
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace

// Paints back to front, so the order of steps decides what covers what. Each MapArea here is
// matched by one glPopMatrix and a disabled scissor test before the next; a missed pop would leave
// later drawing in the wrong coordinates.
void Gredit::DrawAll(ChannelNode* root) {
  glLineWidth(lineWidth);
  glPointSize(lineWidth);
  const double left = XToFrame(canvas.left), right = XToFrame(canvas.right);
  const int firstVisible = static_cast<int>(std::max(-1e9, std::floor(left)));
  const int lastVisible = static_cast<int>(std::min(1e9, std::ceil(right)));
  const RECT pixels = canvas;
  MapArea(canvas, canvas.left, canvas.bottom, canvas.right, canvas.top);
  int first, last;
  GetTimeRange(&first, &last, 0);
  // 2. The colour-coded background of the current shot's frames.
  if (colorBkg && db->activeShot >= 0 && db->activeShot < db->GetSafeCount(A_SHOT)) {
    const int from = std::max(firstVisible, first), to = std::min(lastVisible, last);
    if (from <= to && to - from < (1 << 22)) {
      Tab<int> colours;
      db->CoverageColors(first, last, kBackgroundPalette, &colours);
      for (int f = from; f <= to;) {
        const int c = f < colours.Count() && f >= 0 ? colours[f] : kBackgroundPalette[0];
        // g stops at the first frame of another colour, so equal neighbours share one rectangle.
        // Colours 3, 3, 5 on frames 10 to 12 give fills from 10 to 12 and 12 to 13, which meet at
        // the same rounded pixel.
        int g = f + 1;
        while (g <= to && (g < colours.Count() && g >= 0 ? colours[g] : kBackgroundPalette[0]) == c)
          ++g;
        if (c >= 0) {
          GreditColour(c);
          GreditFill(std::max(std::nearbyint(FrameToX(f)), double(pixels.left)), pixels.bottom,
                     std::min(std::nearbyint(FrameToX(g)), double(pixels.right)), pixels.top);
        }
        f = g;
      }
    }
  }
  // 3. Terminators past the ends of the range.
  auto terminator = [&](double x, double width) {
    GreditColour(kColourTerminator);
    GreditFill(x, pixels.bottom, x + width, pixels.top);
    GreditColour(kColourTerminatorLines);
    vertices.clear();
    // Hatch lines start 10 pixels apart and slope alike on both sides: to (x - 20, y + 20) on the
    // left and (x + 20, y - 20) on the right.
    for (double y = pixels.bottom - 10; y <= pixels.top + 10; y += 10) {
      vertices.insert(vertices.end(),
                      {static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
                       static_cast<float>(y - width)});
    }
    GreditDraw(vertices, GL_LINES);
  };
  if (std::floor(FrameToX(first)) > pixels.left) terminator(std::floor(FrameToX(first)), -20);
  // The last frame ends where last + 1 begins; without the added 1 the terminator would cover that
  // frame.
  if (std::ceil(FrameToX(last + 1.0)) < pixels.right)
    terminator(std::ceil(FrameToX(last + 1.0)), 20);
  // 4. The selection box's fill.
  if (boxActive) {
    GreditColour(kColourSelKeyBox);
    // Box rows count downwards and this map upwards, hence the flip: with clientH 600, row 0
    // becomes 599. The fill lies under the curves, the outline over them.
    GreditFill(boxFrom.x, clientH - 1 - boxFrom.y, boxTo.x, clientH - 1 - boxTo.y);
  }
  glPopMatrix();
  glDisable(GL_SCISSOR_TEST);
  // 5. The view window follows the canvas.
  viewWindow[0] = left;
  viewWindow[2] = right;
  if (graff)
    MapArea(canvas, left, viewWindow[1], right, viewWindow[3]);
  else
    MapArea(canvas, left, 0, right, 1);
  // 6. The time grid, minor then major lines.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  int64_t minor, major;
  TimeGridSteps(PixelsPerFrame(), &minor, &major);
  // The major pass paints again over minor lines it shares, so those end up darker: 0.85 x 0.5
  // leaves 0.425 of the background.
  for (int pass = 0; pass < 2; ++pass) {
    const int64_t step = pass ? major : minor;
    vertices.clear();
    // Flooring rounds towards minus infinity, so the grid also starts at or left of the view for
    // negative frames: -7 with a step of 5 starts at -10.
    const int64_t from =
        static_cast<int64_t>(std::floor(firstVisible / static_cast<double>(step))) * step;
    for (int64_t f = from; f <= lastVisible + step && vertices.size() < (1u << 20); f += step)
      vertices.insert(vertices.end(), {static_cast<float>(f), 0.0f, static_cast<float>(f), 1.0f});
    glColor4f(0, 0, 0, pass ? 0.5f : 0.15f);
    GreditDraw(vertices, GL_LINES);
  }
  // 7. The value grid.
  if (graff) {
    int n, m;
    ValueGridDivisions(canvas.top - canvas.bottom, &n, &m);
    for (int pass = 0; pass < 2; ++pass) {
      vertices.clear();
      for (int k = 0; k * (pass ? m : 1) <= n; ++k) {
        const float h = static_cast<float>(k * (pass ? m : 1)) / n;
        vertices.insert(vertices.end(),
                        {static_cast<float>(left), h, static_cast<float>(right), h});
      }
      glColor4f(0, 0, 0, pass ? 0.5f : 0.15f);
      GreditDraw(vertices, GL_LINES);
    }
  }
  glDisable(GL_BLEND);
  glPopMatrix();
  glDisable(GL_SCISSOR_TEST);
  // The map is in pixels across and 0 to 1 upwards, so the bar stays two pixels wide at any zoom:
  // a frame at x = 100.4 fills 99 to 101.
  auto currentTime = [&] {
    MapArea(canvas, canvas.left, 0, canvas.right, 1);
    GreditColour(kColourCurrentTime);
    const double x = std::nearbyint(FrameToX(db->currentFrame) - 1);
    GreditFill(x, 0, x + 2, 1);
    glPopMatrix();
    glDisable(GL_SCISSOR_TEST);
  };
  if (graff) {
    currentTime();
    const int smooth = PrefIntOr(kPrefAntiAliasGraph, 1);
    glEnable(GL_POINT_SMOOTH);
    if (smooth) SmoothCurveLines(true, lineWidth);
    DrawCurves(root, smooth);
    glPointSize(lineWidth);
    SmoothCurveLines(false, lineWidth);
    glDisable(GL_POINT_SMOOTH);
  } else {
    DrawAllTracks(root);
    currentTime();
  }
  DrawList(root);
  if (graff && showNumberZone) DrawNumberZone(root);
  DrawTimeWidget();
  // 14. The toggle's picture names the time widget's form, the toolbox
  // button's the toolbox's size; a hidden toolbox shows none.
  const double iconSize = 24 << displayShift;
  ButtonIcon(timeIcons, showTimeSlider ? 2 : 3, timeToggle, iconSize / kGreditTimeCell);
  if (toolboxMode != 0)
    ButtonIcon(strips[0].icons, toolboxMode == 2 ? 31 : 23, toolboxButton, iconSize / kGreditToolCell);
  SyncToolbars();
  if (boxActive) {
    GreditColour(kColourSelKeyOutline);
    const float x0 = static_cast<float>(boxFrom.x),
                y0 = static_cast<float>(clientH - 1 - boxFrom.y);
    const float x1 = static_cast<float>(boxTo.x), y1 = static_cast<float>(clientH - 1 - boxTo.y);
    GreditDraw({x0, y0, x1, y0, x1, y1, x0, y1}, GL_LINE_LOOP);
  }
}

namespace {

// The frames a curve pass fetches: the visible ones with two more on each
// side, but never beyond every shot's frames (a far zoom-out would ask for
// billions).
void FetchRange(Gredit* e, int* first, int* last) {
  int lo, hi;
  e->GetTimeRange(&lo, &hi, 1);
  // std::clamp needs ordered bounds, so an inverted range collapses to frame 0. For shots covering
  // 0 to 100, a view of 30.5 to 50.2 fetches 28 to 53, and a huge one stops at -2 and 102.
  if (hi < lo) lo = hi = 0;
  *first = static_cast<int>(std::clamp(std::floor(e->viewWindow[0]) - 2, lo - 2.0, hi + 2.0));
  *last = static_cast<int>(std::clamp(std::ceil(e->viewWindow[2]) + 2, lo - 2.0, hi + 2.0));
}

}  // namespace

// Children are drawn first, so a parent's curves lie over theirs. A node that fails VisibleOpen
// ends its whole branch, while one that only fails IsDrawn still lets its children draw.
void Gredit::DrawCurves(ChannelNode* node, int smooth) {
  if (!VisibleOpen(node)) return;
  for (int i = 0; i < node->NChild(); ++i)
    if (ChannelNode* child = node->Child(i)) DrawCurves(child, smooth);
  if (!node->IsDrawn(view)) return;
  int first, last;
  FetchRange(this, &first, &last);
  if (last < first) return;
  Tab<ChannelData*> curves;
  const int count = node->Fetch(first, last, &curves);
  std::vector<std::vector<float>> strips;
  for (int c = 0; c < count; ++c) {
    const ChannelData& d = *curves[c];
    if (!node->IsChannelDrawn(view, d.value)) continue;
    const ChannelMapping m = MappingOf(node, d.value);
    // Each channel gets its own vertical map, so raw values go to GL unscaled. HitCurve uses the
    // same heights, -0.02 and 1.02; change both together, or hits would no longer match the drawn
    // lines.
    MapArea(canvas, viewWindow[0], m.Value(-0.02), viewWindow[2], m.Value(1.02));
    GreditRgb(d.colour);
    CurveStrips(d, &strips);
    for (const std::vector<float>& s : strips) GreditDraw(s, GL_LINE_STRIP);
    // Keys: selected ones larger, in their own colour unless it is black.
    Tab<int> selected;
    node->GetSelKeyFrames(d.value, &selected);
    if (!smooth) glEnable(GL_BLEND);
    for (int pass = 0; pass < 2; ++pass) {
      vertices.clear();
      // s only moves forward, so the selected frames must be in ascending order. For keys at 3, 5
      // and 9 with 5 and 9 selected, the first pass draws 3 and the second draws 5 and 9.
      int s = 0;
      for (int i = 0; i < d.status.Count(); ++i) {
        if (d.status[i] != 2) continue;
        const int f = d.firstFrame + i;
        while (s < selected.Count() && selected[s] < f) ++s;
        const bool isSelected = s < selected.Count() && selected[s] == f;
        if (isSelected == (pass == 1))
          vertices.insert(vertices.end(), {static_cast<float>(f), d.values[i]});
      }
      if (vertices.empty()) continue;
      glPointSize(static_cast<float>((pass ? 6 : 4.5) * lineWidth));
      const int keyColour = PrefColor(kColourSelectedKeys);
      GreditRgb(pass && keyColour != 0 ? keyColour : d.colour);
      GreditDraw(vertices, GL_POINTS);
    }
    if (!smooth) glDisable(GL_BLEND);
    if ((dragMode == 4 || dragMode == 5) && dragNode == node->number && dragValue == d.value) {
      const int a = d.colour, b = PrefColor(kColourGreditBackground);
      // An even mix of both colours. The mask clears each byte's lowest bit so the shift cannot
      // spill into the byte below, and two halves of at most 127 cannot carry into the next.
      GreditRgb(((a & 0xFEFEFE) >> 1) + ((b & 0xFEFEFE) >> 1));
      // A thin crisp line, so the zero does not read as a second curve.
      if (smooth) SmoothCurveLines(false, lineWidth);
      GreditDraw({static_cast<float>(first), 0.0f, static_cast<float>(last), 0.0f}, GL_LINES);
      if (smooth) SmoothCurveLines(true, lineWidth);
    }
    glPopMatrix();
    glDisable(GL_SCISSOR_TEST);
  }
  FreeChannelData(&curves);
}

// Appends to hits and returns its total size, earlier entries included. y must count upwards, like
// the canvas rectangle.
int Gredit::HitCurve(int x, int y, ChannelNode* node, int first, int last,
                     std::vector<GrHitRecord>* hits) {
  if (!VisibleOpen(node)) return static_cast<int>(hits->size());
  for (int i = 0; i < node->NChild(); ++i)
    if (ChannelNode* child = node->Child(i)) HitCurve(x, y, child, first, last, hits);
  if (!node->IsDrawn(view) || last < first) return static_cast<int>(hits->size());
  Tab<ChannelData*> curves;
  const int count = node->Fetch(first, last, &curves);
  const POINT p{x, y};
  for (int c = 0; c < count; ++c) {
    const ChannelData& d = *curves[c];
    if (!node->IsChannelDrawn(view, d.value)) continue;
    const ChannelMapping m = MappingOf(node, d.value);
    const double low = m.Value(-0.02), high = m.Value(1.02);
    const double scale = (canvas.top - canvas.bottom) / (high - low);
    auto py = [&](double v) {
      return static_cast<int>(std::lround(canvas.bottom + (v - low) * scale));
    };
    auto px = [&](int f) { return static_cast<int>(std::lround(FrameToX(f))); };
    const int n = d.status.Count();
    for (int i = 0; i < n; ++i) {
      if (!d.status[i]) continue;
      const int f = d.firstFrame + i;
      const POINT b{px(f), py(d.values[i])};
      // The segment is recorded under its earlier frame, f - 1. The position is the pointer's
      // share of the way across: ends at x 100 and 108 with the pointer at 102 give 0.25. Ends in
      // one pixel column give 0 instead of dividing by zero.
      if (i > 0 && d.status[i - 1]) {
        const POINT a{px(f - 1), py(d.values[i - 1])};
        if (PointNearSegment(a, b, p))
          hits->push_back({d.values[i - 1], d.values[i], low, high,
                           b.x != a.x ? double(x - a.x) / (b.x - a.x) : 0.0, node, node->number,
                           d.value, f - 1});
      } else if (i + 1 < n && !d.status[i + 1]) {
        // A sample with no neighbour is tested as the flat one-frame segment that CurveStrips
        // makes of it, so both recorded values are the same.
        const POINT e{px(f + 1), b.y};
        if (PointNearSegment(b, e, p))
          hits->push_back({d.values[i], d.values[i], low, high,
                           e.x != b.x ? double(x - b.x) / (e.x - b.x) : 0.0, node, node->number,
                           d.value, f});
      }
    }
  }
  FreeChannelData(&curves);
  return static_cast<int>(hits->size());
}

// Applies nothing itself: the zooms are gathered in out, so the walk reads mappings that it has
// not changed. Channels not drawn in this view are passed over.
void Gredit::ZoomIn(ChannelNode* node, double from, double to, std::vector<DeferredZoom>* out) {
  if (!VisibleOpen(node)) return;
  for (int i = 0; i < node->NChild(); ++i)
    if (ChannelNode* child = node->Child(i)) ZoomIn(child, from, to, out);
  for (int v = 0; v < node->NChannel(); ++v) {
    if (!node->IsChannelPresent(v) || !node->IsChannelDrawn(view, v)) continue;
    const ChannelMapping m = MappingOf(node, v);
    const double a = m.Value(from), b = m.Value(to);
    const double zoom = m.Width() / (b - a);
    // An empty or reversed band would give an endless or negative zoom.
    if (!(zoom > 0) || !std::isfinite(zoom)) continue;
    // With a width of 100, a band from value 25 to 75 gives zoom 2. For nominal 50 and fraction
    // 0.5 the offset is then 25 x 2 / 100 - 0.5 = 0, as the band is already centred.
    out->push_back({zoom, (m.nominal - a) * zoom / m.Width() - m.fraction,
                    node->GetChannelRangeIndex(v), node->GetChannelOffsetIndex(v)});
  }
}
