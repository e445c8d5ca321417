// A graph editor's node list: highlights, names and swatches of the rows,
// the overview scroll bar with its thumb, the number zone, and the row
// under a list y.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "graph/editor/gredit_pvt.h"
#include "graph/editor/greditpix.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"

namespace {

constexpr int kColourHighlight = 189, kColourName = 188, kColourSelName = 187,
              kColourUnderline = 305;
constexpr int kColourScrollBkg = 367, kColourScrollSel = 363, kColourScrollExposed = 364;
constexpr int kColourThumb = 306, kColourThumbHilite = 307;

}  // namespace

// Maps the visible rows onto the bar, y upwards. With top 402, bottom 0, 40 rows, 20 of them
// visible and 10 scrolled off, H is 400, upper 401 - 100 = 301 and lower 401 - 300 - 1 = 100. When
// all rows fit it returns false and leaves both outputs unset.
bool ScrollThumb(int top, int bottom, int totalLines, int yOffset, double* upper, double* lower) {
  const int visible = (top - bottom) / kGreditLineHeight;
  if (totalLines <= 0 || visible >= totalLines) return false;
  const double H = (top - 1.0) - (bottom + 1.0);
  // yOffset is zero or negative, so dividing by the negated line height gives the count of rows
  // scrolled off the top.
  const int firstLine = yOffset / -kGreditLineHeight;
  *upper = (top - 1.0) - H * firstLine / totalLines;
  *lower = (top - 1.0) - H * (visible + firstLine) / totalLines - 1;
  return true;
}

void NumberZoneText(double value, Str* out) {
  // Values closer to zero than 1e-6 print as 0, which also avoids "-0". Others get six significant
  // digits: 1234.5678 becomes 1234.57.
  out->Printf("%.6lg", std::fabs(value) < 1e-6 ? 0.0 : value);
}

namespace {

// The walk every list pass shares: each visited row with its node, its
// value (-1 for the node's own row) and the cursor at the row.
struct ListWalk {
  // Its cursorX and cursorY hold the position of the walk, so the caller sets them beforehand and
  // a row callback must leave them alone.
  Gredit* e;
  std::function<void(ChannelNode*, int value, int x, int y)> row;
  // Row order is the node, its listed values, then its children, depth first. HitNodeInt repeats
  // this order on its own, so a change here has to be made there too, or clicks would land on
  // other rows than those drawn.
  void Walk(ChannelNode* node) {
    row(node, -1, e->cursorX, e->cursorY);
    e->cursorY += kGreditLineHeight;
    // Leaves before the indent is added, so cursorX stays balanced for the siblings that follow.
    if (!node->IsExposed(e->view)) return;
    e->cursorX += 10;
    for (int v = 0; v < node->NChannel(); ++v) {
      if (!e->ValueListed(node, v)) continue;
      row(node, v, e->cursorX, e->cursorY);
      e->cursorY += kGreditLineHeight;
    }
    for (int i = 0; i < node->NChild(); ++i)
      if (ChannelNode* child = node->Child(i)) Walk(child);
    e->cursorX -= 10;
  }
};

}  // namespace

// Goes over the same rows in several passes, with the highlights first so that icons, names and
// swatches end up on top of them.
void Gredit::DrawList(ChannelNode* root) {
  const int s = 16 << displayShift;
  // The list mapped in pixels, y downwards from its top edge.
  MapArea(list, list.left, list.top - list.bottom, list.right, 0);
  // Each pass starts from the top again, because a walk leaves cursorY below its last row. A
  // negative yOffset puts the first rows above the area, where the scissor cuts them off.
  auto walk = [&](std::function<void(ChannelNode*, int, int, int)> f) {
    cursorX = list.left + xOffset;
    cursorY = yOffset;
    ListWalk{this, f}.Walk(root);
  };
  // 1. Highlights of the selected nodes.
  GreditColour(kColourHighlight);
  walk([&](ChannelNode* n, int v, int, int y) {
    if (v < 0 && n->IsSelected()) GreditFill(list.left, y, list.right, y + kGreditLineHeight);
  });
  // Icons at each row's centre line.
  if (listIcons.texture) {
    const double scale = static_cast<double>(s) / kGreditIconCell;
    const int current = db->currentFrame;
    OGLIcons::BeginBatch(listIcons.texture);
    walk([&](ChannelNode* n, int v, int x, int y) {
      const double cy = y + (9 << displayShift);
      auto icon = [&](int index, double left) {
        OGLIcons::Draw(&listIcons, index, left + s / 2.0, cy, scale, scale);
      };
      // Columns of a value row are s wide: drawn, zoom, pan. NodeListMouse computes the same
      // positions for its hit test, so both must change together.
      if (v >= 0) {
        if (!graff) {
          icon(n->IsTrackIncluded(view, v) ? 13 : 15, x);
          return;
        }
        const bool drawn = n->IsChannelDrawn(view, v);
        icon(drawn ? 2 : 3, x);
        if (!n->CanChannelZoom(v)) return;
        // A zoom drag is matched by range index and lights up the handle of each zoomable channel
        // in that range; a pan drag is matched by node number and value and lights up one.
        const bool zooming = dragMode == 4 && dragIndex == n->GetChannelRangeIndex(v);
        const bool panning = dragMode == 5 && dragNode == n->number && dragValue == v;
        icon(zooming ? 17 : drawn ? 16 : 20, x + s);
        icon(panning ? 19 : drawn ? 18 : 21, x + 2 * s);
        return;
      }
      // The expander icon appears only if opening the node would show something: a child or at
      // least one listed value.
      bool listed = n->NChild() > 0;
      for (int c = 0; !listed && c < n->NChannel(); ++c) listed = ValueListed(n, c);
      if (listed) icon(n->IsExposed(view) ? 1 : 0, x);
      int col = x + s;
      auto column = [&](int index) {
        icon(index, col);
        col += s;
      };
      if (n->TestF(kChanVisible)) column(n->IsVisible() ? 6 : 7);
      // Leaves room for the swatch, which a later pass draws. Columns whose flag is missing take
      // no space, so the following ones move left.
      if (n->TestF(kChanSwatch)) col += 16;
      if (n->TestF(kChanLock)) column(n->IsLocked() ? 8 : 9);
      if (n->TestF(kChanEnable)) {
        const bool on = n->IsEnabled(current), locked = n->TestF(kChanLock) && n->IsLocked();
        column(locked ? (on ? 11 : 12) : (on ? 4 : 5));
      }
      if (graff && n->TestF(kChanMasterDraw)) {
        const int d = n->IsDrawn(view);
        column(d == 1 ? 2 : d == 0 ? 3 : 10);
      } else if (!graff && n->TestF(kChanMasterInclude)) {
        const int d = n->AnyIncluded(view);
        column(d == 1 ? 13 : d == 0 ? 15 : 14);
      }
    });
    OGLIcons::EndBatch();
    // The glPopMatrix further down must act on the modelview stack, where MapArea pushed its
    // matrix.
    glMatrixMode(GL_MODELVIEW);
  }
  // Key underlines: a value whose primary channel has a key at the current
  // frame is underlined.
  if (font && font->texture) {
    GreditColour(kColourUnderline);
    Tab<ChannelKeyList*> keys;
    const int current = db->currentFrame;
    walk([&](ChannelNode* n, int v, int x, int y) {
      // Key lists are fetched at the node's own row and serve the value rows after it. This works
      // because a node's values come before its children, whose rows replace the lists.
      if (v < 0) {
        FreeKeyLists(&keys);
        n->FetchKeys(current, current, &keys);
        return;
      }
      // A negative primary means the value stands for itself. An index past the fetched lists
      // counts as having no key.
      const int primary = n->GetChannelPrimary(v) < 0 ? v : n->GetChannelPrimary(v);
      const ChannelKeyList* list = primary < keys.Count() ? keys[primary] : nullptr;
      bool hasKey = false;
      for (int i = 0; list && i < list->frames.Count(); ++i)
        hasKey = hasKey || list->frames[i] == current;
      if (!hasKey) return;
      Str label;
      label.AppendChar(n->IsSelected() ? 15 : 14);
      Str name;
      if (graff)
        n->ChannelName(v, &name);
      else
        n->TrackName(v, &name);
      label.AppendStr(name);
      double box[4];
      OGLFont::MeasureText(font, label.Text(), box);
      const double lx = x + s + (graff && n->CanChannelZoom(v) ? 16 + 2 * s : 0);
      const double ly = y + font->ascent + 2 + 2;
      GreditLine(lx, ly, lx + box[2] - box[0], ly);
    });
    FreeKeyLists(&keys);
  }
  // 2. Names.
  if (font && font->texture) {
    OGLFont::BeginText(font);
    walk([&](ChannelNode* n, int v, int x, int y) {
      Str text;
      int tx = x + s;
      if (v < 0) {
        const bool selected = n->IsSelected();
        Str prefix, name;
        n->Prefix(&prefix);
        n->GetName(&name);
        if (selected) text.AppendChar(15);
        text.AppendStr(prefix);
        text.AppendStr(name);
        // Adds up the same widths as the icon pass. With s 16 and the visible, swatch and lock
        // flags set, the name starts at x + 16 + 16 + 16 + 16 = x + 64.
        if (n->TestF(kChanVisible)) tx += s;
        if (n->TestF(kChanSwatch)) tx += 16;
        if (n->TestF(kChanLock)) tx += s;
        if (n->TestF(kChanEnable)) tx += s;
        if (graff ? n->TestF(kChanMasterDraw) : n->TestF(kChanMasterInclude)) tx += s;
        GreditColour(selected ? kColourSelName : kColourName);
      } else {
        if (graff)
          n->ChannelName(v, &text);
        else
          n->TrackName(v, &text);
        if (graff) tx += 16 + (n->CanChannelZoom(v) ? 2 * s : 0);
        GreditColour(kColourName);
      }
      OGLFont::DrawText(font, text.Text(), tx, y + font->ascent + 2);
    });
    GreditEndText();
  }
  // 3. Swatches.
  walk([&](ChannelNode* n, int v, int x, int y) {
    int colour;
    double left;
    if (v < 0) {
      if (!n->TestF(kChanSwatch)) return;
      colour = n->GetColor();
      // Centres an 8 pixel square in a column of width s: with s 16 and no visible flag it covers
      // x + 20 to x + 28.
      left = x + s + s / 2 - 4 + (n->TestF(kChanVisible) ? s : 0);
    } else {
      if (!graff) return;
      colour = n->ChannelColor(v);
      left = x + s + s / 2 - 4 + (n->CanChannelZoom(v) ? 2 * s : 0);
    }
    GreditRgb(colour);
    const double mid = y + (9 << displayShift);
    GreditFill(left, mid - 4, left + 8, mid + 4);
  });
  glPopMatrix();
  glDisable(GL_SCISSOR_TEST);

  // The scroll bar, y upwards.
  const RECT& bar = listScroll;
  MapArea(bar, bar.left, bar.bottom, bar.right, bar.top);
  GreditColour(kColourScrollBkg);
  GreditFill(bar.left, bar.bottom, bar.right, bar.top);
  // At least 1, since band divides by it.
  const int total = std::max(1, root->endRow);
  const double H = (bar.top - 1.0) - (bar.bottom + 1.0);
  auto band = [&](int from, int to) {
    // Rows are scaled to the bar and extended one pixel down, so a row thinner than a pixel still
    // shows in a long list. With H 400 and 100 rows, row 10 covers 40 to 45 pixels below the top.
    GreditFill(bar.left + 4, (bar.top - 1) - H * to / total - 1, bar.right - 3,
               (bar.top - 1) - H * from / total);
  };
  std::function<void(ChannelNode*)> overview = [&](ChannelNode* n) {
    if (n->IsSelected()) {
      GreditColour(kColourScrollSel);
      band(n->firstRow, n->firstRow + 1);
    }
    if (!n->IsExposed(view)) return;
    int own = 0;
    for (int v = 0; v < n->NChannel(); ++v) own += ValueListed(n, v) ? 1 : 0;
    if (own) {
      GreditColour(kColourScrollExposed);
      // Own values follow directly after the node's row, so one band covers them all.
      band(n->firstRow + 1, n->firstRow + 1 + own);
    }
    for (int i = 0; i < n->NChild(); ++i)
      if (ChannelNode* child = n->Child(i)) overview(child);
  };
  overview(root);
  double upper, lower;
  if (ScrollThumb(bar.top, bar.bottom, root->endRow, yOffset, &upper, &lower)) {
    const int x0 = bar.left + 1, x1 = bar.right - 1;
    // Kept in bar coordinates, y upwards, with the lower edge in the RECT's top field and the
    // upper edge in bottom, the reverse of the layout areas.
    thumb =
        RECT{x0, static_cast<int>(std::lround(lower)), x1, static_cast<int>(std::lround(upper))};
    GreditColour(overThumb ? kColourThumbHilite : kColourThumb);
    const double w = x1 - x0;
    const int round = TheWFPrefs ? TheWFPrefs->GetInt(kPrefRoundScroll) : 1;
    if (!round) {
      GreditFill(x0, lower, x1, upper);
    } else {
      // The caps are centred half a width in from the ends: for lower 100, upper 301 and w 8 the
      // body runs from 104 to 297. A thumb no taller than it is wide has no body, and both caps
      // share its middle.
      double a = lower + w / 2, b = upper - w / 2;
      if (upper - lower > w)
        GreditFill(x0, a, x1, b);
      else
        a = b = (lower + upper) / 2;
      DrawThumbCaps(x0, x1, a, b);
    }
  } else {
    // An empty rectangle with right and bottom at -1, so that no thumb from an earlier drawing
    // remains when all rows fit.
    thumb = RECT{0, 0, -1, -1};
  }
  glPopMatrix();
  glDisable(GL_SCISSOR_TEST);
}

void Gredit::DrawThumbCaps(int x0, int x1, double a, double b) {
  const double w = x1 - x0, cx = (x0 + x1) / 2.0 + (lineWidth > 1 ? 0.5 : 0);
  // Caps wider than the context's largest point are icons.
  if (w * lineWidth > maxPointSize && knobIcons.texture) {
    const double scale = w / (24 << displayShift);
    OGLIcons::BeginBatch(knobIcons.texture);
    OGLIcons::Draw(&knobIcons, overThumb ? 1 : 0, cx, a, scale, scale);
    OGLIcons::Draw(&knobIcons, overThumb ? 1 : 0, cx, b, scale, scale);
    OGLIcons::EndBatch();
    glMatrixMode(GL_MODELVIEW);
    return;
  }
  const bool blend = !TheWFPrefs || TheWFPrefs->GetInt(kPrefAntiAliasGraph) != 0;
  if (blend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  // Point sizes are in framebuffer pixels, hence the factor lineWidth, which Layout sets to the
  // backing scale. The limit matters when the caps are too wide but knobIcons has no texture.
  glPointSize(static_cast<float>(std::min(maxPointSize, w * lineWidth)));
  glEnable(GL_POINT_SMOOTH);
  const float caps[4] = {static_cast<float>(cx), static_cast<float>(a), static_cast<float>(cx),
                         static_cast<float>(b)};
  glEnableClientState(GL_VERTEX_ARRAY);
  // OpenGL keeps only the pointer, so caps must stay alive until glDrawArrays has run.
  glVertexPointer(2, GL_FLOAT, 0, caps);
  glDrawArrays(GL_POINTS, 0, 2);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_POINT_SMOOTH);
  glDisable(GL_BLEND);
  glPointSize(lineWidth);
}

// Works in two walks: the first draws the numbers and notes one underline length for each value
// row, the second draws the lines once the text has ended. The lengths are matched by order alone,
// so both walks must visit the same rows.
void Gredit::DrawNumberZone(ChannelNode* root) {
  const RECT& z = numberZone;
  const double width = z.right - z.left;
  MapArea(z, 0, z.top - z.bottom, width, 0);
  underlines.clear();
  const int current = db->currentFrame;
  if (font && font->texture) {
    OGLFont::BeginText(font);
    GreditColour(kColourHighlight);
    cursorX = 0;
    cursorY = yOffset;
    ListWalk{this,
             [&](ChannelNode* n, int v, int, int y) {
               if (v < 0) return;
               double pushed = 0;
               Tab<ChannelData*> curves;
               const int count = n->Fetch(current - 1, current + 1, &curves);
               for (int c = 0; c < count; ++c) {
                 const ChannelData& d = *curves[c];
                 // Index of the current frame within the curve: with current 50 and firstFrame 49
                 // it is 1. A curve that belongs to another value, does not reach the frame or has
                 // status 0 there is passed over.
                 const int k = current - d.firstFrame;
                 if (d.value != v || k < 0 || k >= d.status.Count() || !d.status[k]) continue;
                 Str text;
                 NumberZoneText(d.values[k], &text);
                 double box[4];
                 OGLFont::MeasureText(font, text.Text(), box);
                 const double base = y + font->ascent + 2;
                 OGLFont::DrawText(font, ":", 0, base);
                 OGLFont::DrawText(font, text.Text(), width - 6 - box[2], base);
                 // Status 2 marks the number for an underline as wide as its text; otherwise
                 // pushed stays 0.
                 if (d.status[k] == 2) pushed = box[2] - box[0];
               }
               FreeChannelData(&curves);
               // Pushed even when 0, since skipping a row would shift the lengths of the rows
               // after it.
               underlines.push_back(pushed);
             }}
        .Walk(root);
    GreditEndText();
  }
  GreditColour(kColourUnderline);
  size_t next = 0;
  cursorX = 0;
  cursorY = yOffset;
  ListWalk{this,
           [&](ChannelNode*, int v, int, int y) {
             // Without a font the first walk does not run, underlines stays empty and nothing is
             // drawn here.
             if (v < 0 || next >= underlines.size()) return;
             const double w = underlines[next++];
             const double base = y + (font ? font->ascent : 12) + 2 + 2;
             if (w > 0) GreditLine(width - 7, base, width - 7 - w, base);
           }}
      .Walk(root);
  glPopMatrix();
  glDisable(GL_SCISSOR_TEST);
}

// Expects cursorX and cursorY at the list's first row and y counted downwards. On a hit cursorX is
// left at the indent of the row found, which NodeListMouse uses as the start of its columns. On a
// miss it returns null, with cursorX restored and *value untouched, so callers preset it to -1.
ChannelNode* Gredit::HitNodeInt(ChannelNode* node, int y, int* value) {
  if (y >= cursorY && y < cursorY + kGreditLineHeight) {
    *value = -1;
    return node;
  }
  cursorY += kGreditLineHeight;
  if (!node->IsExposed(view)) return nullptr;
  cursorX += 10;
  for (int v = 0; v < node->NChannel(); ++v) {
    if (!ValueListed(node, v)) continue;
    if (y >= cursorY && y < cursorY + kGreditLineHeight) {
      *value = v;
      return node;
    }
    cursorY += kGreditLineHeight;
  }
  for (int i = 0; i < node->NChild(); ++i) {
    ChannelNode* child = node->Child(i);
    if (!child) continue;
    // Returns without taking the indent back, which keeps cursorX at the row that was hit.
    if (ChannelNode* hit = HitNodeInt(child, y, value)) return hit;
  }
  cursorX -= 10;
  return nullptr;
}
