// The connected displays, and the view states' placements mapped from the
// displays they were recorded on onto the ones connected now.
#include <cmath>
#include <cstring>

#include "prefs/wfpreset.h"
#include "ui/vucache.h"
#include "ui/vucache_pvt.h"
#include "ui/vudisplays.h"

namespace {
VuCache* Cache(VuCache* cache) { return cache ? cache : &TheVuCache; }

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IsEmpty(const RECT& r) { return r.left == r.right && r.top == r.bottom; }

int64_t Area(const RECT& r) { return Width(r) * Height(r); }

int IndexOf(const std::vector<RECT>& list, const RECT& r) {
  for (size_t i = 0; i < list.size(); ++i)
    if (Same(list[i], r)) return static_cast<int>(i);
  return -1;
}

// The largest area above 0 among the candidates (the earlier of equals);
// -1 when none qualifies.
int Largest(const std::vector<RECT>& list, const std::vector<bool>& skip) {
  int best = -1;
  int64_t bestArea = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (skip[i]) continue;
    const int64_t a = Area(list[i]);
    if (a > 0 && a > bestArea) {
      best = static_cast<int>(i);
      bestArea = a;
    }
  }
  return best;
}

// Removes the first rectangle value of that name.
void DropRect(WFPreset* p, const char* name) {
  for (int i = 0; i < p->ValueCount(); ++i) {
    const WFValue* v = p->Value(i);
    if (v->valuetype == WFVT_rect && v->name && std::strcmp(v->name, name) == 0) {
      p->DeleteValue(i);
      return;
    }
  }
}

// The fraction of the way from lo to hi; a recorded work area of no width
// or height keeps the edge where the window started.
double Fraction(double v, double lo, double hi, double none) {
  return hi > lo ? (v - lo) / (hi - lo) : none;
}

LONG Nearest(double d) {
  const double n = NearInt(d);
  return n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : LONG(n);
}

// P from the recorded work area U into the work area W.
RECT MapPlacement(const RECT& p, const RECT& u, const RECT& w) {
  const double fl = std::fmax(0, Fraction(p.left, u.left, u.right, 0));
  const double fr = std::fmin(1, Fraction(p.right, u.left, u.right, 1));
  const double ft = std::fmax(0, Fraction(p.top, u.top, u.bottom, 0));
  const double fb = std::fmin(1, Fraction(p.bottom, u.top, u.bottom, 1));
  const double ww = double(Width(w)), wh = double(Height(w));
  return RECT{Nearest(w.left + fl * ww), Nearest(w.top + ft * wh), Nearest(w.left + fr * ww),
              Nearest(w.top + fb * wh)};
}
}  // namespace

void VuCache::AddDisplayAtPoint(VuCache* cache, int x, int y) {
  std::vector<RECT>& list = Cache(cache)->displays;
  const RECT r = DisplayBoundsAt(POINT{x, y});
  if (IndexOf(list, r) < 0) list.push_back(r);
}

void VuCache::RefreshDisplays(VuCache* cache, int force) {
  VuCache* c = Cache(cache);
  std::vector<RECT>& list = c->displays;
  if (!force && !list.empty()) return;
  const RECT d = DesktopRect();
  auto down16 = [](int64_t a, int64_t b) {
    const int64_t n = 9 * a + 7 * b;
    return LONG(n >= 0 ? n / 16 : -((-n + 15) / 16));
  };
  list.clear();
  AddDisplayAtPoint(c, down16(d.left, d.right), down16(d.top, d.bottom));
  // Probing 100 pixels beyond every edge finds the neighbours; a probe
  // beyond the outer edges gives the main display, listed already.
  for (size_t i = 0; i < list.size(); ++i) {
    const RECT r = list[i];
    const int64_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    auto probe = [c](int64_t x, int64_t y) { AddDisplayAtPoint(c, LONG(x), LONG(y)); };
    probe(L - 100, T - 100);
    probe(R + 100, T - 100);
    probe(L - 100, B + 100);
    probe(R + 100, B + 100);
    int64_t sx = (R - L) / 4;
    if (sx < 101) sx = 100;
    for (int64_t x = L + sx / 2; x < R; x += sx) {
      probe(x, T - 100);
      probe(x, B + 100);
    }
    int64_t sy = (B - T) / 3;
    if (sy < 101) sy = 100;
    for (int64_t y = T + sy / 2; y < B; y += sy) {
      probe(L - 100, y);
      probe(R + 100, y);
    }
  }
  // The display nearest the upper left of the arrangement comes first; one
  // left of or above the main display never does.
  int first = -1;
  int64_t best = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const int64_t a = HalfDown(3 * int64_t(list[i].left) + list[i].right);
    const int64_t b = HalfDown(3 * int64_t(list[i].top) + list[i].bottom);
    if (a < 0 || b < 0 || a + b >= 1000000000) continue;
    if (first < 0 || a + b < best) {
      first = static_cast<int>(i);
      best = a + b;
    }
  }
  if (first > 0) {
    const RECT r = list[first];
    list.erase(list.begin() + first);
    list.insert(list.begin(), r);
  }
}

void VuCache::AdjustPlacements(VuCache* cache) {
  VuCache* c = Cache(cache);
  WFPStoreUnit unit("Adjust Placements");
  RefreshDisplays(c, 1);
  WFPreset* holder = SceneVuHolder();
  if (!holder) return;
  std::vector<RECT>& stored = c->storedMonitors;
  stored.clear();
  for (int i = 0; i < holder->ChildCount(); ++i) {
    VuState s;
    s.Begin("Adjust phase 2", holder->Child(i));
    RECT m;
    if (s.GetRect("monitor", &m, RECT{}) && IndexOf(stored, m) < 0) stored.push_back(m);
  }
  if (WFPreset* mainState = FindStateByMenuID(kVuMainWindow)) {
    VuState s;
    s.Begin("Adjust phase 3", mainState);
    RECT m;
    const int at = s.GetRect("monitor", &m, RECT{}) ? IndexOf(stored, m) : -1;
    if (at > 0) {
      stored.erase(stored.begin() + at);
      stored.insert(stored.begin(), m);
    }
  }

  const std::vector<RECT>& displays = c->displays;
  // Without a window system (a batch run, a headless test) there is no
  // display to map onto: the view states stay as they were recorded.
  if (Largest(displays, std::vector<bool>(displays.size(), false)) < 0) return;
  std::vector<RECT>& map = c->monitorMap;
  map.assign(stored.size(), RECT{0, 0, 0, 0});
  std::vector<bool> taken(displays.size(), false), mapped(stored.size(), false);
  for (size_t i = 0; i < stored.size(); ++i) {
    const int d = IndexOf(displays, stored[i]);
    if (d < 0) continue;
    map[i] = displays[d];
    mapped[i] = true;
    taken[d] = true;
  }
  for (;;) {
    const int m = Largest(stored, mapped), d = Largest(displays, taken);
    if (m < 0 || d < 0) break;
    map[m] = displays[d];
    mapped[m] = true;
    taken[d] = true;
  }
  if (!stored.empty() && IsEmpty(map[0])) {
    map[0] = displays[Largest(displays, std::vector<bool>(displays.size(), false))];
  }
  for (size_t i = 1; i < stored.size(); ++i)
    if (IsEmpty(map[i])) map[i] = map[0];

  for (int i = 0; i < holder->ChildCount(); ++i) {
    WFPreset* p = holder->Child(i);
    VuState s;
    s.Begin("Adjust phase 8", p);
    RECT m, placement;
    const int at = s.GetRect("monitor", &m, RECT{}) && s.GetRect("placement", &placement, RECT{})
                       ? IndexOf(stored, m)
                       : -1;
    if (at < 0) {
      DropRect(p, "placement");
      DropRect(p, "monitor");
      DropRect(p, "usable");
      continue;
    }
    RECT u;
    if (!s.GetRect("usable", &u, RECT{})) {
      u = m;
      if (Width(placement) > 0.95 * Width(m) && Height(placement) > 0.9 * Height(m)) placement = m;
    }
    const RECT d = map[at];
    const RECT w = WorkAreaAt(CentreDown(d));
    s.SetRect("placement", MapPlacement(placement, u, w));
    s.SetRect("monitor", d);
    s.SetRect("usable", w);
  }
}
