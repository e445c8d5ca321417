/*
 * Answers display queries from the list given to InjectDisplays while that is not empty, and from
 * the window system otherwise.
 */
#include "ui/vudisplays.h"

#include "platform/geometry.h"
#include "platform/view.h"
#include "platform/window.h"

namespace {
std::vector<VuDisplay>& Injected() {
  static auto& list = *new std::vector<VuDisplay>();
  return list;
}

bool Contains(const RECT& r, POINT pt) {
  // Right and bottom edges are outside, so of two displays meeting at x = 1920 only the right one
  // holds that point.
  return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

// The injected display holding the point: the first of up to 10, else the
// main one.
const VuDisplay& InjectedAt(POINT pt) {
  const std::vector<VuDisplay>& list = Injected();
  for (size_t i = 0; i < list.size() && i < 10; ++i)
    if (Contains(list[i].bounds, pt)) return list[i];
  // Needs a list that is not empty; both callers test that first.
  return list[0];
}

uint64_t Packed(POINT pt) {
  // The inner casts keep a negative x out of the upper half, which is y: (-1, 0) packs to
  // 0x00000000FFFFFFFF.
  return static_cast<uint32_t>(pt.x) | static_cast<uint64_t>(static_cast<uint32_t>(pt.y)) << 32;
}
}  // namespace

void InjectDisplays(const std::vector<VuDisplay>& list) { Injected() = list; }

RECT DisplayBoundsAt(POINT pt) {
  if (!Injected().empty()) return InjectedAt(pt).bounds;
  RECT r{0, 0, 0, 0};
  GetDisplayBoundsAtPoint(Packed(pt), &r);
  return r;
}

RECT WorkAreaAt(POINT pt) {
  if (!Injected().empty()) return InjectedAt(pt).workArea;
  RECT r{0, 0, 0, 0};
  GetWorkAreaAtPoint(pt, &r);
  return r;
}

RECT DesktopRect() {
  RECT all{0, 0, 0, 0};
  if (Injected().empty()) {
    GetDisplaysBounds(&all, TRUE);
    return all;
  }
  // Starts from a real display, as an all-zero start would always pull the origin into the result.
  all = Injected()[0].bounds;
  for (const VuDisplay& d : Injected()) {
    if (d.bounds.left < all.left) all.left = d.bounds.left;
    if (d.bounds.top < all.top) all.top = d.bounds.top;
    if (d.bounds.right > all.right) all.right = d.bounds.right;
    if (d.bounds.bottom > all.bottom) all.bottom = d.bounds.bottom;
  }
  return all;
}
