// The phase-graph view's geometry, drawing, mouse editing and commands; the
// window itself is phaseviewwnd.cpp.
#include "panels/phaseview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "camview/camlasso.h"
#include "core/base/globals.h"
#include "panels/crankui.h"
#include "panels/preffont.h"
#include "panels/prefsapply.h"
#include "prefs/prefids.h"
#include "core/winding.h"
#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "phase/phasexml.h"
#include "platform/commdlg.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/kernel.h"
#include "platform/menu.h"
#include "platform/text.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/analytics.h"
#include "ui/appcursor.h"
#include "ui/filedlg.h"
#include "ui/menuinit.h"
#include "ui/viewrefresh.h"

namespace {

// A phase stored with this colour follows the rim preference; RimColor makes the swap when
// drawing.
constexpr int kDefaultPhaseColor = 0x818283;
constexpr int kFolderPhaseLib = 8;
constexpr DWORD kChooseRgbInit = 0x1, kChooseFullOpen = 0x2, kChooseAnyColor = 0x100;
// Colour preferences.
enum : int {
  kColLabels = 6,
  kColSelectedRim = 240,
  kColUnreachableBkg = 241,
  kColUnrunBkg = 242,
  kColNormalBkg = 243,
  kColNormalRim = 244,
  kColSelectedTxt = 245,
  kColRootTxt = 246,
  kColUnreachableTxt = 247,
  kColDisabledTxt = 248,
  kColNormalTxt = 249,
  kColWires = 250,
  kColBackground = 251,
  kColCross = 252,
  kColPin = 253,
  kColUnreachablePin = 254,
  kColRunTab = 255,
  kColUnrunTab = 256,
};
// Cursors of the program's set (Win32 ids where they have one).
enum : int {
  kCurBody = 100,
  kCurRight = 103,
  kCurPin = 105,
  kCurArrow = 32512,
  kCurCross = 32515,
  kCurUpArrow = 32516,
  kCurSizeNWSE = 32642,
  kCurSizeAll = 32646,
};
// Pixels to each side of a pin, or of the resize corner, that still count as a hit.
constexpr int kHitTolerance = 7;
constexpr int kPhaseViewKeys = -7;  // the key map's "PhaseView" context
constexpr int kMiss = 1 << 30;

int PhaseCount(QilI* qi) { return qi->GetCount(A_PHASE); }

// RootPhases holds the selection list; a field of another type counts as nothing selected.
int SelectionCount(QilI* qi) {
  return qi->GetSafeType(A_SCENE, ScnF::RootPhases) == DT_LIS ? qi->GetCount(A_SCENE, ScnF::RootPhases) : 0;
}

int InputEntries(QilI* qi, int row) { return qi->GetSafeCount(A_PHASE, row, PhzF::Inputs); }

int64_t InputId(QilI* qi, int row, int j) {
  int64_t id = 0;
  qi->Get(DT_LONG, &id, sizeof id, A_PHASE, row, PhzF::Inputs, j);
  return id;
}

// A rewired input makes the phase's earlier result out of date, so the run mark is cleared with
// it. Callers open the hold.
void SetInputId(QilI* qi, int row, int j, int64_t id) {
  SetPhaseHasBeenRun(qi, row, false);
  qi->Set(DT_LONG, &id, sizeof id, A_PHASE, row, PhzF::Inputs, j);
}

void SetPosition(QilI* qi, int row, Point p) { qi->Set(DT_POINT, &p, sizeof p, A_PHASE, row, PhzF::Position); }

// The selected rows, in selection order (entries naming no phase left out).
std::vector<int> SelectedRows(QilI* qi) {
  std::vector<int> rows;
  const int n = SelectionCount(qi);
  for (int i = 0; i < n; ++i)
    if (int r = GetSelectedPhase(qi, i); r >= 0) rows.push_back(r);
  return rows;
}

int RimColor(QilI* qi, int row, bool selected) {
  if (selected) return PrefColor(kColSelectedRim);
  const int c = qi->GetInt(A_PHASE, row, PhzF::Color);
  return c == kDefaultPhaseColor ? PrefColor(kColNormalRim) : c;
}

void Fill(HDC dc, int l, int t, int r, int b, int color) {
  const RECT rc{l, t, r, b};
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(color));
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}

void Line(HDC dc, POINT a, POINT b) {
  MoveToEx(dc, a.x, a.y, nullptr);
  LineTo(dc, b.x, b.y);
}

// The glyph is drawn centred on the pin.
void DrawPin(HDC dc, POINT at, bool vertical, bool reachable) {
  PhaPinMark& mark = PinMarkFor(vertical, reachable);
  const int w = mark.GlyphWidth(), h = mark.GlyphHeight();
  mark.Update(w, h);
  mark.Draw(dc, at.x - w / 2, at.y - h / 2);
}

void DrawCentred(HDC dc, const char* text, RECT rc, int color) {
  SetTextColor(dc, static_cast<COLORREF>(color));
  DrawText(dc, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// The lasso as a dashed closed polygon: 8-pixel dashes alternating white and
// black, the dash phase carried from one edge to the next.
void DrawLasso(HDC dc, const std::vector<POINT>& pts) {
  HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255)), black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, white);
  // The length drawn so far over the whole outline. On a first edge 10 long, 0 to 8 is white and 8
  // to 10 black; the next edge starts at 10 and so draws 6 more pixels of black before turning
  // white.
  double phase = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const POINT a = pts[i], b = pts[(i + 1) % pts.size()];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    double s = 0;
    // An edge of zero length skips the loop, so the divisions by len do not meet a zero.
    while (s < len) {
      const double dashLeft = 8 - std::fmod(phase, 8);
      const double e = std::min(len, s + dashLeft);
      SelectObject(dc, static_cast<int>(phase / 8) % 2 ? black : white);
      Line(dc, POINT{static_cast<int>(std::lrint(a.x + (b.x - a.x) * s / len)),
                     static_cast<int>(std::lrint(a.y + (b.y - a.y) * s / len))},
           POINT{static_cast<int>(std::lrint(a.x + (b.x - a.x) * e / len)),
                 static_cast<int>(std::lrint(a.y + (b.y - a.y) * e / len))});
      phase += e - s;
      s = e;
    }
  }
  SelectObject(dc, old);
  DeleteObject(white);
  DeleteObject(black);
}

// Inserting by position at the item count appends. Null text makes a separator.
void AppendItem(HMENU menu, int id, const char* text, HMENU sub = nullptr) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE | MIIM_ID | (sub ? MIIM_SUBMENU : 0);
  info.fType = text ? MFT_STRING : MFT_SEPARATOR;
  info.wID = static_cast<UINT>(id);
  info.hSubMenu = sub;
  info.dwTypeData = const_cast<char*>(text ? text : "");
  InsertMenuItem(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
}

// From the last item to the first: items 51500-51999, and submenus in which
// something was deleted. The number deleted.
int RemoveKindMenuItems(HMENU menu) {
  int deleted = 0;
  // A deletion shifts the positions of later items alone, so walking backwards misses none.
  for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_SUBMENU;
    if (!GetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    bool drop = info.wID >= static_cast<UINT>(kPhaCmdNewKind) && info.wID < static_cast<UINT>(kPhaCmdNewKind + 500);
    if (!drop && info.hSubMenu) {
      const int inner = RemoveKindMenuItems(info.hSubMenu);
      deleted += inner;
      // AddKindMenus gives category submenus the id 0, outside the kind range, so they are
      // recognised by the kind items found in them. DeleteMenu destroys the submenu along with its
      // item.
      drop = inner > 0;
    }
    if (drop) {
      DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
      ++deleted;
    }
  }
  return deleted;
}

}  // namespace

// Glyph-centred coordinates, y up: the triangle's base lies upstream and its
// apex downstream (right, or down).
int PhaPinMark::ClassifyPoint(double x, double y) {
  const bool inside = flags_ & kVertical ? y >= std::fabs(x) - c_ : std::fabs(y) <= c_ - x;
  return inside ? 0 : -1;
}

void PhaPinMark::Layout() { c_ = (flags_ & kVertical ? height : width) / 2.0; }

int PhaPinMark::GetColors(const int** list) {
  static const int pin[] = {kColPin}, unreachable[] = {kColUnreachablePin};
  *list = flags_ & kUnreachable ? unreachable : pin;
  return 1;
}

// Each of the four marks is built with its own index as its flags, so or-ing the wanted flags
// gives the index of the mark that has them. The marks are shared, so a caller should size one
// just before drawing it, as DrawPin does.
PhaPinMark& PinMarkFor(bool vertical, bool reachable) {
  static PhaPinMark marks[4] = {PhaPinMark(0), PhaPinMark(1), PhaPinMark(2), PhaPinMark(3)};
  return marks[(vertical ? PhaPinMark::kVertical : 0) | (reachable ? 0 : PhaPinMark::kUnreachable)];
}

double PhaSnap(double v) { return std::rint(v / 0.05) * 0.05; }

PhaView::PhaView(QilI* scene, HWND window) : qi(scene), hwnd(window) {
  TimeScrub::scene = scene;
  vertical = PrefInt(kPrefVerticalPhase) != 0;
  manhattan = PrefInt(kPrefManhattan) != 0;
  menus = LoadMenu(AppInstance, kRightClickMenus);
}

// Destroying the loaded menu also destroys its popups, which MakeContextMenu hands out; callers
// must not destroy those themselves.
PhaView::~PhaView() {
  if (menus) DestroyMenu(menus);
}

int PhaView::GetFrame() { return qi->currentFrame; }
void PhaView::SetFrame(int frame) { SetCurrentFrame(qi, frame); }
void PhaView::Refresh() { UpdateAllViews(qi, 0); }

// ---- mapping and geometry ----

POINT PhaView::ToPixel(double u, double v) const {
  // With scale 72 and origin 10, a u of 0.5 lands on pixel 46. Because of the rounding, ToGraph
  // gives the point back to within half a pixel and not exactly.
  return POINT{static_cast<int>(std::lrint(u * scale + originX)), static_cast<int>(std::lrint(v * scale + originY))};
}

Point PhaView::ToGraph(int x, int y) const { return Point{(x - originX) / scale, (y - originY) / scale}; }

// A phase's position is the centre of its box, so the rectangle reaches half the size to each
// side.
RECT PhaView::PhaseRect(int row) const {
  const Point p = GetPhasePosition(qi, row), s = GetPhaseSize(qi, row);
  const POINT lt = ToPixel(p.x - s.x / 2, p.y - s.y / 2), rb = ToPixel(p.x + s.x / 2, p.y + s.y / 2);
  return RECT{lt.x, lt.y, rb.x, rb.y};
}

// 10/72 of a graph unit, so 10 pixels at scale 72. HitTestPhase and DrawPhase both take the width
// from here, which keeps the run tab and its hit area together.
int PhaView::RootStripWidth() const { return static_cast<int>(std::lrint(scale * 10 / 72)); }

POINT PhaView::InputPinPos(int row, int j) const {
  const Point p = GetPhasePosition(qi, row), s = GetPhaseSize(qi, row);
  int n = InputEntries(qi, row);
  // A phase without inputs is laid out as if it had one, which avoids a division by zero.
  if (n == 0) n = 1;
  // Each pin sits in the middle of an equal share of the edge: two inputs lie at 0.25 and 0.75.
  const double f = (j + 0.5) / n;
  const double left = p.x - s.x / 2, top = p.y - s.y / 2;
  return vertical ? ToPixel(left + s.x * f, top) : ToPixel(left, top + s.y * f);
}

POINT PhaView::OutputPinPos(int row) const {
  const Point p = GetPhasePosition(qi, row), s = GetPhaseSize(qi, row);
  return vertical ? ToPixel(p.x, p.y + s.y / 2) : ToPixel(p.x + s.x / 2, p.y);
}

std::vector<POINT> PhaView::WirePoints(int fromRow, int toRow, int input) const {
  const POINT s = OutputPinPos(fromRow), e = InputPinPos(toRow, input);
  if (!manhattan) return {s, e};
  const int mx = (s.x + e.x) >> 1, my = (s.y + e.y) >> 1;
  if (!vertical) {
    // A gap of 28 pixels or more has room for a simple step through the midpoint. Nearer, or with
    // the target behind, the wire leaves by a 14-pixel stub, crosses halfway between the pins and
    // enters by another stub. From (100, 50) to (60, 90) it runs by (114, 50), (114, 70), (46, 70)
    // and (46, 90).
    if (e.x - s.x > 27) return {s, {mx, s.y}, {mx, e.y}, e};
    return {s, {s.x + 14, s.y}, {s.x + 14, my}, {e.x - 14, my}, {e.x - 14, e.y}, e};
  }
  if (e.y - s.y > 27) return {s, {s.x, my}, {e.x, my}, e};
  return {s, {s.x, s.y + 14}, {mx, s.y + 14}, {mx, e.y - 14}, {e.x, e.y - 14}, e};
}

// The small targets are tested before the body, since they overlap it and could not be reached
// after it. The result is 0 for the output pin, j + 1 for input j, a kPhaHit code for another
// part, or kMiss.
int PhaView::HitTestPhase(int row, int x, int y) const {
  auto near = [x, y](POINT p) { return std::abs(p.x - x) <= kHitTolerance && std::abs(p.y - y) <= kHitTolerance; };
  if (near(OutputPinPos(row))) return 0;
  const int n = InputEntries(qi, row);
  for (int j = 0; j < n; ++j)
    if (near(InputPinPos(row, j))) return j + 1;
  const RECT rc = PhaseRect(row);
  if (near(POINT{rc.right, rc.bottom})) return kPhaHitResize;
  const bool root = row == GetRootPhase(qi);
  // In a horizontal layout the root strip takes the right edge, so the tab moves left by its
  // width, as in DrawPhase.
  const int r2 = root && !vertical ? rc.right - RootStripWidth() : rc.right;
  const int rim = PrefInt(kPrefWideRims) + (IsPhaseSelected(qi, row) ? 3 : 2);
  // The hit area is a square in the box's corner. With the wide-rim preference at 0 and the phase
  // not selected, rim is 2 and the square reaches 10 pixels each way.
  if (x <= r2 && y >= rc.top && std::max(y - rc.top, r2 - x) <= rim + 8) return kPhaHitRunTab;
  if (rc.left <= x && x <= rc.right && rc.top <= y && y <= rc.bottom) return kPhaHitBody;
  return kMiss;
}

// Selected phases are tried first, since Paint draws them over the others. part is written on a
// hit alone, so callers set it beforehand.
int PhaView::HitTest(int x, int y, int* part) const {
  for (int pass = 0; pass < 2; ++pass) {
    for (int r = 0; r < PhaseCount(qi); ++r) {
      if (IsPhaseSelected(qi, r) != (pass == 0)) continue;
      const int p = HitTestPhase(r, x, y);
      if (p != kMiss) {
        if (part) *part = p;
        return r;
      }
    }
  }
  return -1;
}

int PhaView::GetTipText(HWND, POINT pt, Str* out) {
  int part = 0;
  const int row = HitTest(pt.x, pt.y, &part);
  if (row < 0) return 0;
  // Part 0, the output pin, gets the phase's description just as the body does; from 1 up the part
  // names input part - 1.
  if (part >= 1) {
    std::unique_ptr<Phase> phase(GetPhaseObject(qi, row));
    if (!phase) return 0;
    phase->GetInputLabel(part - 1, out);
    return 1;
  }
  GetPhaseDescription(qi, row, out);
  Str note;
  qi->GetString(&note, A_PHASE, row, PhzF::Note);
  if (!note.IsEmpty()) {
    out->Append("\r\n");
    out->AppendStr(note);
  }
  return 1;
}

void PhaView::FillView() {
  const int n = PhaseCount(qi);
  if (n == 0) {
    scale = kPhaDefaultScale;
    originX = originY = 0;
    return;
  }
  // The bounds start inverted, so that the first phase sets all four.
  double l = 1e30, t = 1e30, r = -1e30, b = -1e30;
  for (int row = 0; row < n; ++row) {
    const Point p = GetPhasePosition(qi, row), s = GetPhaseSize(qi, row);
    l = std::min(l, p.x - s.x / 2), r = std::max(r, p.x + s.x / 2);
    t = std::min(t, p.y - s.y / 2), b = std::max(b, p.y + s.y / 2);
  }
  // Taking 36 off leaves 18 pixels free on each side. If one extent is zero its quotient is
  // infinite and the other decides; 0 / 0 would give NaN, which the next line detects by its not
  // equalling itself. The cap at the default scale means a small graph is centred but not
  // enlarged.
  double fit = std::min((width - 36) / (r - l), (height - 36) / (b - t));
  if (!(fit == fit)) fit = kPhaDefaultScale;  // a box of no extent
  // A window narrower than the margin would give a negative scale.
  scale = std::clamp(std::min(fit, kPhaDefaultScale), kPhaMinScale, kPhaMaxScale);
  // Puts the middle of the bounds at the middle of the window: bounds centred on 2.0 at scale 50
  // in a width of 400 give 200 - 100 = 100.
  originX = (width >> 1) - static_cast<int>(std::lrint((l + r) / 2 * scale));
  originY = (height >> 1) - static_cast<int>(std::lrint((t + b) / 2 * scale));
}

// The graph point under (x, y) is taken before the scale changes and put back under the same
// pixel, so that point holds still, also when the clamp cuts the change short. delta counts in
// units of 65536, and 120 of them multiply the scale by the square root of 2.
void PhaView::Zoom(int delta, int x, int y) {
  const Point g = ToGraph(x, y);
  const double factor = std::exp((delta / 65536.0) * std::log(2.0) / 2 / 120);
  scale = std::clamp(scale * factor, kPhaMinScale, kPhaMaxScale);
  originX = static_cast<int>(std::lrint(x - g.x * scale));
  originY = static_cast<int>(std::lrint(y - g.y * scale));
  Redraw();
}

Point PhaView::ClientCentreInGraph() const {
  const Point c = ToGraph(width >> 1, height >> 1);
  return Point{PhaSnap(c.x), PhaSnap(c.y)};
}

// ---- drawing ----

void PhaView::DrawWire(HDC dc, int fromRow, int toRow, int input) {
  const std::vector<POINT> pts = WirePoints(fromRow, toRow, input);
  MoveToEx(dc, pts[0].x, pts[0].y, nullptr);
  for (size_t i = 1; i < pts.size(); ++i) LineTo(dc, pts[i].x, pts[i].y);
}

void PhaView::DrawPhase(HDC dc, int row) {
  const bool selected = IsPhaseSelected(qi, row), reachable = PhaseFeedsRoot(qi, row),
             run = IsPhaseChainRun(qi, row), root = row == GetRootPhase(qi);
  const int wide = PrefInt(kPrefWideRims);
  // The rim is thickest when selected, then for a phase that feeds the root and has been run, and
  // thinnest otherwise; the preference widens all three alike.
  const int rim = wide + (selected ? 3 : reachable && run ? 2 : 1);
  const RECT rc = PhaseRect(row);
  const int L = rc.left, T = rc.top, R = rc.right, B = rc.bottom, G = RootStripWidth();
  Fill(dc, L, T, R, B, PrefColor(reachable ? (run ? kColNormalBkg : kColUnrunBkg) : kColUnreachableBkg));

  const int r2 = root && !vertical ? R - G : R;
  POINT tab[3] = {{r2 - rim - 8, T}, {r2, T}, {r2, T + rim + 8}};
  HBRUSH tabBrush = CreateSolidBrush(static_cast<COLORREF>(PrefColor(run ? kColRunTab : kColUnrunTab)));
  HGDIOBJ oldBrush = SelectObject(dc, tabBrush), oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Polygon(dc, tab, 3);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(tabBrush);

  SetBkMode(dc, TRANSPARENT);
  const int text = selected ? kColSelectedTxt
                   : root   ? kColRootTxt
                   : reachable ? (run ? kColNormalTxt : kColDisabledTxt)
                               : kColUnreachableTxt;
  Str name, title;
  qi->GetString(&name, A_PHASE, row, PhzF::Name);
  GetKindTitle(qi->GetInt(A_PHASE, row, PhzF::Kind), &title);
  DrawCentred(dc, name.Text(), RECT{L, T, R, (T + B) / 2}, PrefColor(text));
  DrawCentred(dc, title.Text(), RECT{L, (T + B) / 2, R, B}, PrefColor(text));

  const int rimColor = RimColor(qi, row, selected);
  // The rim straddles the box's edge: a width of 3 puts 2 pixels outside and 1 inside. It is
  // filled after the background, tab and text, so it covers them where they meet.
  const int a = rim - rim / 2, b = rim / 2;
  Fill(dc, L - a, T - a, R + a, T + b, rimColor);
  Fill(dc, L - a, B - b, R + a, B + a, rimColor);
  Fill(dc, L - a, T - a, L + b, B + a, rimColor);
  Fill(dc, R - b, T - a, R + a, B + a, rimColor);
  // The strip that marks the root lies along its output side.
  if (root) {
    if (vertical)
      Fill(dc, L, B - G, R, B, rimColor);
    else
      Fill(dc, R - G, T, R, B, rimColor);
  }

  for (int j = 0; j < InputEntries(qi, row); ++j) DrawPin(dc, InputPinPos(row, j), vertical, reachable);
  DrawPin(dc, OutputPinPos(row), vertical, reachable);

  if (!reachable) {
    HPEN pen = CreatePen(PS_SOLID, wide + 2, static_cast<COLORREF>(PrefColor(kColCross)));
    HGDIOBJ old = SelectObject(dc, pen);
    // The arms reach k pixels from the centre, 6 at most; a small box lowers m and so shortens
    // them.
    const int cx = (L + R) / 2, cy = (T + B) / 2, m = std::min(std::min(R - L, B - T) / 2, 10), k = m - 4;
    Line(dc, {cx - k, cy + k}, {cx + k, cy - k});
    Line(dc, {cx + k, cy + k}, {cx - k, cy - k});
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

void PhaView::Paint(HDC dc) {
  RECT client{0, 0, width, height};
  // With a window, width and height are brought up to date here; FillView, ClientCentreInGraph and
  // ContextPoint work from these values. Without one, the size already set is used.
  if (hwnd) {
    GetClientRect(hwnd, &client);
    width = client.right - client.left, height = client.bottom - client.top;
  }
  // The views' shared font, so the boxes follow the font preferences.
  HGDIOBJ oldFont = SelectObject(dc, PrefFont::Get(ThePrefFonts[kUIFont]));
  Fill(dc, client.left, client.top, client.right, client.bottom, PrefColor(kColBackground));
  SetBkMode(dc, TRANSPARENT);
  const int n = PhaseCount(qi);
  if (n == 0) DrawCentred(dc, "You haven't created any phases yet. Right-click.", client, PrefColor(kColLabels));
  HPEN wirePen = CreatePen(PS_SOLID, 1, static_cast<COLORREF>(PrefColor(kColWires)));
  // Each pass draws its wires before its boxes, so wires into selected phases run over unselected
  // boxes. A wire goes with the phase it feeds, whatever the state of its source. Inputs with no
  // source have a row below 0 and draw nothing.
  for (int pass = 0; pass < 2; ++pass) {  // the selected phases on top
    HGDIOBJ old = SelectObject(dc, wirePen);
    for (int r = 0; r < n; ++r) {
      if (IsPhaseSelected(qi, r) != (pass == 1)) continue;
      for (int j = 0; j < InputEntries(qi, r); ++j)
        if (int from = GetInputRow(qi, r, j); from >= 0) DrawWire(dc, from, r, j);
    }
    SelectObject(dc, old);
    for (int r = 0; r < n; ++r)
      if (IsPhaseSelected(qi, r) == (pass == 1)) DrawPhase(dc, r);
  }
  HGDIOBJ old = SelectObject(dc, wirePen);
  // While wiring, one end stays at the pin and the other is dragPoint, which SnapDragPoint may
  // pull onto a pin.
  if (dragMode == kPhaDragFromInput && target >= 0) Line(dc, InputPinPos(target, pinIndex), dragPoint);
  if (dragMode == kPhaDragFromOutput && sourceRow >= 0) Line(dc, OutputPinPos(sourceRow), dragPoint);
  SelectObject(dc, old);
  DeleteObject(wirePen);
  if (lasso.size() >= 2) DrawLasso(dc, lasso);
  SetTextColor(dc, static_cast<COLORREF>(PrefColor(kColLabels)));
  TextOut(dc, 4, 4, "Phase View", 10);
  SelectObject(dc, oldFont);
}

// ---- holds and refresh ----

void PhaView::BeginHold() { qi->Begin(QM_BEGIN_TAG); }

void PhaView::Accept(const char* label) {
  qi->Accept(label);
  lastLabel.Set(label);
}

void PhaView::Cancel() {
  qi->Cancel();
  lastLabel.Set("(cancelled)");
}

// The edit is made first and the resulting graph is tested. A cycle drops everything since
// BeginHold, so a Connect over several phases is kept or refused as a whole.
void PhaView::AcceptConnectionEdit(const char* label) {
  if (PhaseGraphHasCycle(qi)) {
    Cancel();
    MessageBeep(0);
    return;
  }
  Accept(label);
}

void PhaView::Redraw() {
  // No erase is asked for, because Paint fills the whole client area itself.
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void PhaView::UpdateAll() {
  UpdateAllViews(qi, 0);
  Redraw();
}

// ---- mouse ----

void PhaView::StartDrag(int mode, int cursorId) {
  dragMode = mode;
  moved = 0;
  if (hwnd) SetCapture(hwnd);
  savedCursor = SetCursor(GetAppCursor(cursorId));
}

void PhaView::EndDrag() {
  // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at once, and a
  // CancelDrag called from there must find no drag to undo.
  dragMode = kPhaDragNone;
  moved = 0;
  if (hwnd && GetCapture() == hwnd) ReleaseCapture();
  SetCursor(savedCursor ? savedCursor : AppArrowCursor());
  UpdateAll();
}

void PhaView::SetCursorAt(int x, int y) {
  int part = 0;
  target = HitTest(x, y, &part);
  if (target < 0) return;
  const int id = part == kPhaHitRunTab ? kCurUpArrow : part >= 0 ? kCurPin : part == kPhaHitResize ? kCurSizeNWSE : kCurBody;
  SetCursor(GetAppCursor(id));
}

// Each drag begun here opens a hold, which LeftUp accepts or cancels and CancelDrag cancels. The
// run tab starts no drag and opens no hold.
void PhaView::LeftDown(int x, int y, WPARAM) {
  if (dragMode != kPhaDragNone) return;
  int part = 0;
  target = HitTest(x, y, &part);
  down = POINT{x, y};
  if (target < 0) {
    StartDrag(kPhaDragLasso, kCurCross);
    lasso.clear();
    BeginHold();
    ClearPhaseSelection(qi);
    // The mark is set after the clearing, so RevertToSubStart in UpdateLasso returns to an empty
    // selection. Cancel still restores the selection from before the press.
    qi->SetSubStart();
    UpdateAll();
  } else if (part >= 1) {
    pinIndex = part - 1;
    sourceRow = GetInputRow(qi, target, pinIndex);
    StartDrag(kPhaDragFromInput, kCurArrow);
    BeginHold();
    dragPoint = down;
    Redraw();
  } else if (part == kPhaHitResize) {
    StartDrag(kPhaDragResize, kCurSizeNWSE);
    BeginHold();
    Redraw();
  } else if (part == kPhaHitBody) {
    StartDrag(kPhaDragMove, kCurBody);
    BeginHold();
  } else if (part == 0) {
    StartDrag(kPhaDragFromOutput, kCurPin);
    BeginHold();
    sourceRow = target;
    dragPoint = down;
    Redraw();
  }  // the run tab: a double click runs the phase
}

void PhaView::MoveSelected(int dx, int dy) {
  // A move of (2, 2) is still a click, while (3, 2) starts the drag. moved then stays set, so
  // bringing the box back to its start does not turn the release into a click.
  if (!moved && std::abs(dx) + std::abs(dy) < 5) return;  // still a click
  moved = 1;
  // Each step starts again from the positions at the press.
  Cancel();
  BeginHold();
  // The Cancel above also took back the selection change, so a target that was not selected at the
  // press is picked anew at each step.
  if (!IsPhaseSelected(qi, target)) {
    ClearPhaseSelection(qi);
    SetPhaseSelected(qi, target, true);
  }
  for (int r : SelectedRows(qi)) {
    const Point p = GetPhasePosition(qi, r);
    // The snap applies to the final position and not to the offset, so a drag also brings phases
    // that were off the grid onto it.
    SetPosition(qi, r, Point{PhaSnap(p.x + dx / scale), PhaSnap(p.y + dy / scale)});
  }
  Redraw();
}

void PhaView::ResizeTarget(int x, int y) {
  const Point c = GetPhasePosition(qi, target), g = ToGraph(x, y);
  // The centre stays put and the pointer sets half the size. Half-sizes snap to 0.05 and sizes
  // therefore to 0.1: a pointer (0.52, 0.31) from the centre gives 1.0 by 0.6.
  const Point size{std::fabs(PhaSnap(g.x - c.x)) * 2, std::fabs(PhaSnap(g.y - c.y)) * 2};
  Cancel();
  BeginHold();
  qi->Set(DT_POINT, &size, sizeof size, A_PHASE, target, PhzF::Size);
  Redraw();
}

void PhaView::UpdateLasso(int x, int y) {
  lasso.push_back(POINT{x, y});
  LassoToRect(qi, &lasso, -1);
  if (lasso.size() < 3) return;
  // Each move builds the selection again from nothing, so phases that the outline no longer
  // encloses drop out.
  qi->RevertToSubStart();
  std::vector<double> closed;  // the lasso closed by its first point
  for (const POINT& q : lasso) closed.insert(closed.end(), {static_cast<double>(q.x), static_cast<double>(q.y)});
  closed.insert(closed.end(), {closed[0], closed[1]});
  for (int r = 0; r < PhaseCount(qi); ++r) {
    const Point p = GetPhasePosition(qi, r);
    const POINT c = ToPixel(p.x, p.y);
    // The centre of the box decides, so a phase that the outline merely touches is not taken.
    if (PolygonWindingNumber(closed.data(), static_cast<int>(lasso.size()), c.x, c.y) != 0)
      SetPhaseSelected(qi, r, true);
  }
  UpdateAll();
}

// A drag from an input looks for an output pin, and one from an output for an input pin. This
// affects the drawn line alone, since LeftUp makes its own hit test.
void PhaView::SnapDragPoint(int x, int y, bool toOutput) {
  dragPoint = POINT{x, y};
  int part = 0;
  const int row = HitTest(x, y, &part);
  if (row >= 0 && toOutput && part == 0) dragPoint = OutputPinPos(row);
  if (row >= 0 && !toOutput && part >= 1) dragPoint = InputPinPos(row, part - 1);
  Redraw();
}

void PhaView::MouseMove(int x, int y, WPARAM keys) {
  switch (dragMode) {
    case kPhaDragPan:
      originX = savedOrigin.x + x - down.x;
      originY = savedOrigin.y + y - down.y;
      Redraw();
      break;
    case kPhaDragMove: MoveSelected(x - down.x, y - down.y); break;
    case kPhaDragResize: ResizeTarget(x, y); break;
    case kPhaDragLasso: UpdateLasso(x, y); break;
    case kPhaDragFromInput: SnapDragPoint(x, y, true); break;
    case kPhaDragFromOutput: SnapDragPoint(x, y, false); break;
    case kPhaDragScrub: TimeScrub::Drag(this, keys, MAKELPARAM(x, y)); break;
    case kPhaDragRight: {
      const int dy = y - down.y;
      if (std::abs(dy) > 4) {
        // Moving down.y along makes dy the distance since the last zoom step, while rightDown
        // keeps the point that stays fixed. 24 pixels up give a factor of 2 to the power 0.1,
        // about 1.07.
        down.y = y;
        Zoom(-dy * 65536, rightDown.x, rightDown.y);  // 240 pixels up doubles the scale
        moved = 1;
      }
      break;
    }
    default: SetCursorAt(x, y); break;
  }
}

void PhaView::LeftUp(int x, int y, WPARAM keys) {
  switch (dragMode) {
    case kPhaDragMove:
      if (moved) {
        Accept("Drag phase");
      } else if (keys & MK_SHIFT) {
        SetPhaseSelected(qi, target, !IsPhaseSelected(qi, target));
        Accept("Toggle phase selection");
      } else {
        ClearPhaseSelection(qi);
        SetPhaseSelected(qi, target, true);
        Accept("Select phase");
      }
      break;
    case kPhaDragResize: Accept("Change phase size"); break;
    case kPhaDragLasso:
      Accept(lasso.size() >= 2 ? "Lasso phases" : "Clear phase selection");
      lasso.clear();
      break;
    case kPhaDragFromInput: {
      // From an input, a drop on any part of a phase will do, because a phase has just one output.
      // From an output, the drop must land on an input pin to say which input is meant.
      const int hit = HitTest(x, y, nullptr);
      if (hit < 0) {
        Cancel();
      } else {
        ConnectPhaseInput(qi, target, pinIndex, GetPhaseUniqueID(qi, hit));
        AcceptConnectionEdit("Connect phases");
      }
      break;
    }
    case kPhaDragFromOutput: {
      int part = 0;
      const int hit = HitTest(x, y, &part);
      if (hit < 0 || part < 1 || hit == sourceRow) {
        Cancel();
      } else {
        ConnectPhaseInput(qi, hit, part - 1, GetPhaseUniqueID(qi, sourceRow));
        AcceptConnectionEdit("Connect to input");
      }
      break;
    }
    // Pan, scrub and right-button drags end with their own buttons, so a left release leaves them
    // running.
    default: return;
  }
  EndDrag();
}

void PhaView::DoubleClick(int x, int y) {
  if (dragMode != kPhaDragNone) return;
  int part = 0;
  target = HitTest(x, y, &part);
  if (target >= 0 && part == kPhaHitRunTab) RunPhase(target, 1);
}

void PhaView::RunPhase(int row, int scope) {
  CompletionSoundTimer(0);  // the solver dialog's end plays the done sound
  qi->solveRunScope = scope;
  qi->solveTargetPhase = row;
  RunSolveDialog(qi, 0, 1);
}

// A right press during another drag cancels it and starts none of its own, so the release that
// follows opens no menu.
void PhaView::RightDown(int x, int y) {
  if (dragMode != kPhaDragNone) {
    CancelDrag(false);
    return;
  }
  StartDrag(kPhaDragRight, kCurRight);
  down = rightDown = POINT{x, y};
}

void PhaView::RightUp(int x, int y) {
  if (dragMode != kPhaDragRight) return;
  dragMode = kPhaDragNone;
  if (hwnd && GetCapture() == hwnd) ReleaseCapture();
  SetCursor(savedCursor ? savedCursor : AppArrowCursor());
  if (moved) {
    moved = 0;
    return;  // it zoomed: no menu
  }
  // target and menuPoint outlive this call. The menu's choice comes back as a command message, and
  // OnCommand then acts on target and places a new phase at menuPoint.
  target = HitTest(x, y, nullptr);
  menuPoint = POINT{x, y};
  HMENU menu = MakeContextMenu(target >= 0);
  if (!menu) return;
  AddKindMenus(menu);
  SetMenuAccelerators(qi, menu, kPhaseViewKeys, kPhaseViewKeys, -1);
  // The keyboard's menu opens at the point given on the screen; a click's at
  // the pointer.
  POINT screen{x, y};
  if (hwnd) ClientToScreen(hwnd, &screen);
  if (hwnd) TrackPopupMenu(menu, 0, screen.x, screen.y, 0, hwnd, nullptr);
}

// Fills the caller's POINT, in client coordinates, with a place to open a context menu and returns
// 1. It returns 0 during a drag or without a POINT. The first selected phase whose centre is in
// the window and not covered by another is chosen, else the middle of the window.
LRESULT PhaView::ContextPoint(LPARAM lParam) const {
  auto* at = reinterpret_cast<POINT*>(lParam);
  if (!at || dragMode != kPhaDragNone) return 0;
  for (int r = 0; r < PhaseCount(qi); ++r) {
    if (!IsPhaseSelected(qi, r)) continue;
    const RECT rc = PhaseRect(r);
    const POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    if (centre.x < 0 || centre.y < 0 || centre.x >= width || centre.y >= height) continue;
    // What a right click there opens: the menu of the phase it hits.
    if (HitTest(centre.x, centre.y, nullptr) != r) continue;
    *at = centre;
    return 1;
  }
  *at = POINT{width / 2, height / 2};
  return 1;
}

void PhaView::MiddleDown(int x, int y, WPARAM keys) {
  if (dragMode != kPhaDragNone) return;
  down = POINT{x, y};
  if (keys & MK_CONTROL) {
    dragMode = kPhaDragScrub;
    TimeScrub::Begin(this, qi, hwnd, qi->activeObject, keys, MAKELPARAM(x, y), nullptr);
    return;
  }
  StartDrag(kPhaDragPan, kCurSizeAll);
  savedOrigin = POINT{originX, originY};
}

void PhaView::MiddleUp(int, int) {
  if (dragMode == kPhaDragScrub) {
    TimeScrub::End(this);
    dragMode = kPhaDragNone;
  } else if (dragMode == kPhaDragPan) {
    dragMode = kPhaDragNone;
    if (hwnd && GetCapture() == hwnd) ReleaseCapture();
    SetCursor(savedCursor ? savedCursor : AppArrowCursor());
  }
}

// With captureLost the capture is already gone and is not released again. A pan gets its old
// origin back, and edits are dropped with their hold; a zoom made so far stays.
void PhaView::CancelDrag(bool captureLost) {
  const int old = dragMode;
  if (old == kPhaDragNone) return;
  dragMode = kPhaDragNone;
  moved = 0;
  if (!captureLost && hwnd && GetCapture() == hwnd) ReleaseCapture();
  switch (old) {
    case kPhaDragPan: originX = savedOrigin.x, originY = savedOrigin.y; break;
    case kPhaDragLasso:
      lasso.clear();
      Cancel();
      break;
    case kPhaDragMove:
    case kPhaDragResize:
    case kPhaDragFromInput:
    case kPhaDragFromOutput: Cancel(); break;
    case kPhaDragScrub: TimeScrub::Cancel(this, 0, MAKELPARAM(down.x, down.y)); break;
    default: break;
  }
  UpdateAll();
  SetCursor(savedCursor ? savedCursor : AppArrowCursor());
}

// ---- menus ----

HMENU PhaView::MakeContextMenu(bool hit) {
  return menus ? GetSubMenu(menus, hit ? kPopupPhaserHit : kPopupPhaserMiss) : nullptr;
}

void PhaView::AddKindMenus(HMENU menu) {
  // The popup is part of the loaded menu and is used again at each opening, so the kind items of
  // the last one must go first or they would pile up.
  RemoveKindMenuItems(menu);
  BuildPhaseKindMenu();
  HMENU sub = nullptr;
  Str category;
  for (int i = 0; i < PhaseKindMenu.Count(); ++i) {
    const PhaseKindMenuEntry* e = PhaseKindMenu[i];
    // Kind commands span 500 ids; a higher kind would fall outside what OnCommand and
    // RemoveKindMenuItems accept.
    if (e->kind >= 500) continue;
    if (e->category.IsEmpty()) {
      AppendItem(menu, kPhaCmdNewKind + e->kind, e->title.Text());
      continue;
    }
    // A change of category starts a new submenu, so the entries of one category must be adjacent
    // in PhaseKindMenu or it would appear twice.
    if (!sub || category != e->category.Text()) {
      if (sub) DestroyMenu(sub);
      sub = CreatePopupMenu();
      category.Set(e->category.Text());
      AppendItem(menu, 0, category.Text(), sub);
    }
    AppendItem(sub, kPhaCmdNewKind + e->kind, e->title.Text());
  }
  if (sub) DestroyMenu(sub);
}

// ---- commands ----

void PhaView::JogSelected(double dx, double dy) {
  // The step is added without snapping, so phases keep their offsets from the grid and from one
  // another.
  BeginHold();
  for (int r : SelectedRows(qi)) {
    const Point p = GetPhasePosition(qi, r);
    SetPosition(qi, r, Point{p.x + dx, p.y + dy});
  }
  Accept("Jog phases");
  UpdateAll();
}

void PhaView::ReplaceInputIds(int64_t oldId, int64_t newId) {
  for (int r = 0; r < PhaseCount(qi); ++r) {
    // The phase that owns newId is passed over, as it would otherwise become its own input if it
    // was fed by oldId.
    if (GetPhaseUniqueID(qi, r) == newId) continue;
    for (int j = 0; j < InputEntries(qi, r); ++j)
      if (InputId(qi, r, j) == oldId) SetInputId(qi, r, j, newId);
  }
}

void PhaView::OnCommand(int id) {
  // target comes from the last hit test and is -1 over empty space. It is reset at the end, so a
  // later command without a hit of its own does not act on this row again.
  const int T = target;
  const std::vector<int> sel = SelectedRows(qi);
  switch (id) {
    case kPhaCmdSetColor: {
      if (T < 0) break;
      static COLORREF custom[16];
      CHOOSECOLOR cc{};
      cc.lStructSize = sizeof cc;
      cc.hwndOwner = hwnd;
      cc.rgbResult = static_cast<COLORREF>(qi->GetInt(A_PHASE, T, PhzF::Color));
      cc.lpCustColors = custom;
      cc.Flags = kChooseFullOpen | kChooseAnyColor | kChooseRgbInit;
      // The dialog runs before BeginHold, so cancelling it leaves no hold open. A colour chosen on
      // a selected phase goes to the whole selection, on an unselected one to that phase alone.
      if (!ChooseColor(&cc)) break;
      BeginHold();
      if (IsPhaseSelected(qi, T)) {
        for (int r : sel) qi->SetInt(static_cast<int>(cc.rgbResult), A_PHASE, r, PhzF::Color);
      } else {
        qi->SetInt(static_cast<int>(cc.rgbResult), A_PHASE, T, PhzF::Color);
      }
      Accept("Set phase color");
      Redraw();
      break;
    }
    case kPhaCmdSetRoot:
      BeginHold();
      SetRootPhase(qi, T);
      Accept(T >= 0 ? "Set phase as root" : "Clear root phase");
      Redraw();
      break;
    case kPhaCmdConnect: {
      if (T < 0) break;
      BeginHold();
      const int64_t tid = GetPhaseUniqueID(qi, T);
      for (int s : sel) {
        if (s == T) continue;
        const int n = InputEntries(qi, s);
        // A sole input is overwritten. With several, the first whose id names no existing phase is
        // taken, and a phase whose inputs are all in use is left alone.
        if (n == 1) {
          SetInputId(qi, s, 0, tid);
        } else {
          for (int j = 0; j < n; ++j)
            if (FindPhaseRow(qi, InputId(qi, s, j)) < 0) {
              SetInputId(qi, s, j, tid);
              break;
            }
        }
      }
      AcceptConnectionEdit("Connect");
      Redraw();
      break;
    }
    case kPhaCmdDisconnect: {
      if (T < 0) break;
      BeginHold();
      const int64_t tid = GetPhaseUniqueID(qi, T);
      // Both directions are cut: this loop clears the target's inputs fed by selected phases, and
      // the next one the selected phases' inputs fed by the target.
      for (int j = 0; j < InputEntries(qi, T); ++j) {
        const int from = FindPhaseRow(qi, InputId(qi, T, j));
        if (from >= 0 && IsPhaseSelected(qi, from)) SetInputId(qi, T, j, 0);
      }
      for (int s : sel)
        for (int j = 0; j < InputEntries(qi, s); ++j)
          if (InputId(qi, s, j) == tid) SetInputId(qi, s, j, 0);
      Accept("Disconnect");
      Redraw();
      break;
    }
    case kPhaCmdDelete:
      BeginHold();
      if (T >= 0 && !IsPhaseSelected(qi, T)) {
        DeletePhase(qi, T);
      } else {
        // Going backwards means that a deletion which also drops its entry from the selection does
        // not shift the entries still to come.
        for (int i = SelectionCount(qi) - 1; i >= 0; --i)
          if (int r = GetSelectedPhase(qi, i); r >= 0) DeletePhase(qi, r);
      }
      Accept("Delete phase(s)");
      UpdateAll();
      break;
    case kPhaCmdResetView:
      scale = kPhaDefaultScale;
      originX = originY = 0;
      Redraw();
      break;
    case kPhaCmdFillView:
      FillView();
      Redraw();
      break;
    case kPhaCmdAlignX:
    case kPhaCmdAlignY: {
      const bool x = id == kPhaCmdAlignX;
      double ref = 0;
      if (T >= 0) {
        const Point p = GetPhasePosition(qi, T);
        ref = x ? p.x : p.y;
      } else if (!sel.empty()) {
        // Without a target the mean is used: x positions 1, 2 and 6 line up at 3. With one, its
        // own coordinate is the reference, and it stays where it is.
        for (int r : sel) ref += x ? GetPhasePosition(qi, r).x : GetPhasePosition(qi, r).y;
        ref /= sel.size();
      } else {
        break;
      }
      BeginHold();
      for (int r : sel) {
        Point p = GetPhasePosition(qi, r);
        (x ? p.x : p.y) = ref;
        SetPosition(qi, r, p);
      }
      Accept(x ? "Align horizontally" : "Align vertically");
      UpdateAll();
      break;
    }
    case kPhaCmdRunThis:
      if (T >= 0) RunPhase(T, 0);
      break;
    case kPhaCmdRunAll: RunPhase(-1, 2); break;
    case kPhaCmdRetrieve: {
      if (T < 0) break;
      if (!IsPhaseChainRun(qi, T)) {
        if (MessageBox(hwnd, "Phase has not been solved, solve it now?", "Quillmere", MB_OKCANCEL) != IDOK) break;
        RunPhase(T, 0);
      }
      // The object is made after the possible run above, and the hold is opened after it too, so
      // the solve does not fall inside this hold.
      std::unique_ptr<Phase> phase(GetPhaseObject(qi, T));
      BeginHold();
      if (phase) StorePhaseResults(qi, phase.get());
      Accept("Retrieve phase's solve");
      UpdateAll();
      break;
    }
    case kPhaCmdUnsolveThis:
      if (T < 0) break;
      BeginHold();
      SetPhaseHasBeenRun(qi, T, false);
      Accept("Un-solve phase");
      UpdateAll();
      break;
    case kPhaCmdUnsolve:
      BeginHold();
      if (sel.empty()) {
        for (int r = 0; r < PhaseCount(qi); ++r) SetPhaseHasBeenRun(qi, r, false);
      } else {
        for (int r : sel) SetPhaseHasBeenRun(qi, r, false);
      }
      Accept("Un-solve phases");
      UpdateAll();
      break;
    case kPhaCmdSelectAll:
    case kPhaCmdInvert:
      BeginHold();
      for (int r = 0; r < PhaseCount(qi); ++r)
        SetPhaseSelected(qi, r, id == kPhaCmdSelectAll || !IsPhaseSelected(qi, r));
      Accept(id == kPhaCmdSelectAll ? "Select all phases" : "Invert phase selection");
      UpdateAll();
      break;
    case kPhaCmdCopy: CopyPhasesToClipboard(qi); break;
    case kPhaCmdPaste:
    case kPhaCmdReadFile: {
      Str path;
      if (id == kPhaCmdReadFile &&
          !RunFileDialogStr(0, &path, 1024, "Phase Files (*.xml)|*.xml||", "Phase Clipboard File Name",
                            qi->mainWindow, kFolderPhaseLib))
        break;
      const Point c = ClientCentreInGraph();
      BeginHold();
      const bool ok = id == kPhaCmdPaste ? PastePhasesFromClipboard(qi, &c) : ImportPhaseGraph(qi, path.Text(), &c);
      if (ok) {
        Accept("Paste Phases");
      } else {
        // Whatever a failed paste or import had already added is dropped with the hold.
        Cancel();
        MessageBeep(0);
      }
      FillView();
      UpdateAll();
      break;
    }
    case kPhaCmdSaveFile: {
      Str path;
      if (RunFileDialogStr(1, &path, 1024, "Phase Files (*.xml)|*.xml||", "Phase Clipboard File Name",
                           qi->mainWindow, kFolderPhaseLib) &&
          !ExportPhaseGraph(qi, path.Text(), true)) {
        Str text;
        text.Printf("Could not write the phase file %.900s", path.Text());
        MessageBox(qi->mainWindow, text.Text(), "Quillmere", MB_OK | MB_ICONEXCLAMATION);
      }
      break;
    }
    case kPhaCmdJogLeft: JogSelected(-0.05, 0); break;
    case kPhaCmdJogRight: JogSelected(0.05, 0); break;
    case kPhaCmdJogUp: JogSelected(0, -0.05); break;
    case kPhaCmdJogDown: JogSelected(0, 0.05); break;
    default: {
      if (id < kPhaCmdNewKind || id >= kPhaCmdNewKind + 500) break;  // not a command of this view
      const int kind = id - kPhaCmdNewKind;
      BeginHold();
      // Judged before NewPhase adds its row, since the count can no longer be 0 after that.
      bool makeRoot = PhaseCount(qi) == 0 || GetRootPhase(qi) < 0;
      const int row = NewPhase(qi, kind);
      if (row < 0) {
        Cancel();
        break;
      }
      Str title;
      GetKindTitle(kind, &title);
      AnalyticsFields fields;
      fields.Add("PhaseType", title.Text());
      Analytics::Write(&TheAnalytics, "CreatePhase", fields, "Event");
      const Point at = ToGraph(menuPoint.x, menuPoint.y);
      SetPosition(qi, row, Point{PhaSnap(at.x), PhaSnap(at.y)});
      // If S feeds B and N is the new phase, the chain S to B becomes S to N to B, and N takes
      // over as root when S was the root. A kind without inputs cannot be put in between and stays
      // unconnected. sel[0] was read before NewPhase, so this relies on new phases leaving the
      // earlier rows in place.
      if (InputEntries(qi, row) > 0 && sel.size() == 1) {
        const int64_t sid = GetPhaseUniqueID(qi, sel[0]), nid = GetPhaseUniqueID(qi, row);
        ReplaceInputIds(sid, nid);  // the new phase goes between S and what S fed
        ConnectPhaseInput(qi, row, 0, sid);
        if (sel[0] == GetRootPhase(qi)) makeRoot = true;
      }
      ClearPhaseSelection(qi);
      SetPhaseSelected(qi, row, true);
      if (makeRoot) SetRootPhase(qi, row);
      Accept("Create new phase");
      UpdateAll();
      break;
    }
  }
  target = -1;
}
