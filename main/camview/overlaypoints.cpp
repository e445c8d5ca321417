// Script graphics groups: see the header.
#include "camview/overlaypoints.h"

#include <cmath>
#include <cstring>

#include "camview/cammouseoverlay.h"
#include "camview/camview.h"
#include "image/imgbuffer.h"
#include "prefs/wfprefs.h"
#include "scene/prefids.h"
#include "scene/qili.h"

namespace {

// Negative when the group sorts before the key; the name decides only between equal owners. Add
// inserts by this order, and Search depends on it.
int CompareKey(const CamOverlayGroup& g, const char* owner, const char* name) {
  int c = std::strcmp(g.owner.Text(), owner);
  return c ? c : std::strcmp(g.name.Text(), name);
}

bool IsPrefixPattern(const char* pattern) {
  size_t n = std::strlen(pattern);
  return n > 0 && pattern[n - 1] == '*';
}

// Distance from p to the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  // A segment of zero length keeps t = 0, so the distance is that to its point a. The clamp
  // measures to the nearer end when the perpendicular misses the segment: a = (0, 0), b = (10, 0),
  // p = (13, 4) gives t = 1.3, cut to 1, and a distance of 5.
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  double ex = ax + t * dx - px, ey = ay + t * dy - py;
  return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

CamOverlayGroup::~CamOverlayGroup() {
  if (mask) mask->Release();
}

bool CamOverlayGroup::Matches(const char* o, const char* pattern) const {
  if (std::strcmp(owner.Text(), o) != 0) return false;
  if (!*pattern) return name.Len() == 0;
  // The length less one leaves the '*' out of the comparison; for "*" alone zero characters are
  // compared, which matches any name.
  if (IsPrefixPattern(pattern)) return std::strncmp(name.Text(), pattern, std::strlen(pattern) - 1) == 0;
  return std::strcmp(name.Text(), pattern) == 0;
}

CamOverlayPoints::~CamOverlayPoints() {
  for (CamOverlayGroup* g : groups) delete g;
}

// Binary search over the half-open range lo to hi. On a miss both meet at the insertion point.
// insertAt may be null and is left unwritten on a hit.
int CamOverlayPoints::Search(const char* owner, const char* name, int* insertAt) const {
  int lo = 0, hi = groups.Count();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int c = CompareKey(*groups[mid], owner, name);
    if (c == 0) return mid;
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  if (insertAt) *insertAt = lo;
  return -1;
}

int CamOverlayPoints::Add(const char* owner, const char* name, uint32_t colour) {
  auto* g = new CamOverlayGroup;
  g->owner.Set(owner);
  g->name.Set(name);
  g->colour = colour;
  int at = 0;
  int i = Search(owner, name, &at);
  if (i >= 0) {
    // Replacing keeps the index but drops the old group's lines and, through its destructor, its
    // mask reference.
    delete groups[i];
    groups[i] = g;
    return 0;
  }
  groups.InsertAt(at, g);
  return 1;
}

int CamOverlayPoints::AddLine(const char* owner, const char* name, const double p1[2],
                              const double p2[2]) {
  int i = Search(owner, name, nullptr);
  if (i < 0) return 0;
  std::vector<float>& pts = groups[i]->points;
  // Four floats make one line; PickOverlaySegment steps through the points by that count.
  pts.insert(pts.end(), {static_cast<float>(p1[0]), static_cast<float>(p1[1]),
                         static_cast<float>(p2[0]), static_cast<float>(p2[1])});
  return 1;
}

int CamOverlayPoints::Find(const char* owner, const char* pattern) const {
  if (!IsPrefixPattern(pattern)) return Search(owner, pattern, nullptr);
  Str prefix;
  // Looks the prefix up as if it were a full name. A name equal to the prefix sorts before the
  // longer ones that begin with it, so the hit or else the insertion point is the first candidate.
  // With names aa, abc and abd, "ab*" misses at index 1, and abc matches there.
  prefix.SetMidC(pattern, 0, static_cast<int>(std::strlen(pattern)) - 1);
  int at = 0;
  int i = Search(owner, prefix.Text(), &at);
  if (i >= 0) return i;
  if (at < groups.Count() && groups[at]->Matches(owner, pattern)) return at;
  return -1;
}

int CamOverlayPoints::Clear(const char* owner, const char* pattern) {
  int n = 0;
  // Selected groups are consecutive, so the first one that fails Matches ends the walk.
  for (int i = Find(owner, pattern); i >= 0 && i < groups.Count() && groups[i]->Matches(owner, pattern); ++i, ++n)
    groups[i]->points.clear();
  return n;
}

int CamOverlayPoints::SetColor(const char* owner, const char* pattern, uint32_t colour) {
  int n = 0;
  for (int i = Find(owner, pattern); i >= 0 && i < groups.Count() && groups[i]->Matches(owner, pattern); ++i, ++n)
    groups[i]->colour = colour;
  return n;
}

int CamOverlayPoints::SetMask(const char* owner, const char* pattern, ImgBuffer* mask) {
  int n = 0;
  for (int i = Find(owner, pattern); i >= 0 && i < groups.Count() && groups[i]->Matches(owner, pattern); ++i, ++n) {
    // The new reference is taken before the old one is released, so setting the mask a group
    // already holds cannot drop its last reference in between.
    if (mask) mask->AddRef();
    if (groups[i]->mask) groups[i]->mask->Release();
    groups[i]->mask = mask;
  }
  return n;
}

int CamOverlayPoints::Delete(const char* owner, const char* pattern) {
  int first = Find(owner, pattern);
  if (first < 0) return 0;
  int n = 0;
  while (first < groups.Count() && groups[first]->Matches(owner, pattern)) {
    delete groups[first];
    // The next group moves into this index, so first is not advanced.
    groups.RemoveAt(first);
    ++n;
  }
  return n;
}

namespace {
void ReleaseCamOverlays(QilI* scene) {
  // Set before the delete, so the overlay's destructor already sees it. SetScriptCamOverlay
  // deletes a replaced overlay without setting it.
  if (scene->scriptOverlay) scene->scriptOverlay->silenced = 1;
  delete scene->scriptOverlay;
  scene->scriptOverlay = nullptr;
  delete scene->toolOverlay;
  scene->toolOverlay = nullptr;
  delete scene->overlayPoints;
  scene->overlayPoints = nullptr;
}
}  // namespace

CamOverlayPoints* GetCamOverlayPoints(QilI* scene) {
  if (!scene->overlayPoints) {
    scene->overlayPoints = new CamOverlayPoints;
    scene->releaseCamOverlays = ReleaseCamOverlays;
  }
  return scene->overlayPoints;
}

int PickOverlaySegment(CamView* view, POINT pt) {
  QilI* s = view->scene;
  // Reads the pointer directly, as GetCamOverlayPoints would create a list just to find it empty.
  if (!s->overlayPoints || view->shotRow != s->activeShot) return -1;
  const double tol = TheWFPrefs ? PrefInt(PrefId::HitLineTol) : 4;
  int found = -1;
  for (int g = 0; g < s->overlayPoints->Count(); ++g) {
    const std::vector<float>& p = s->overlayPoints->At(g)->points;
    for (size_t i = 0; i + 3 < p.size(); i += 4) {
      double a[2] = {p[i], p[i + 1]}, b[2] = {p[i + 2], p[i + 3]};
      double ax, ay, bx, by;
      view->NDCToClient(a, &ax, &ay);
      view->NDCToClient(b, &bx, &by);
      if (SegmentDistance(pt.x, pt.y, ax, ay, bx, by) <= tol) {
        // Leaves this group's lines only; later groups are still tested and may replace found.
        found = g;
        break;
      }
    }
  }
  return found;
}

// ---- the overlay slots ----

int DispatchCamMouseOverlays(QilI* scene, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The first non-zero answer; 2 also means no status line.
  for (CamMouseOverlay* overlay : {scene->scriptOverlay, scene->toolOverlay})
    if (overlay)
      if (const int answer = overlay->OnMouse(wnd, msg, wParam, lParam)) return answer;
  return 0;
}

void SetScriptCamOverlay(QilI* scene, CamMouseOverlay* overlay) {
  CamMouseOverlay* old = scene->scriptOverlay;
  // The slot holds the new overlay before the old one is deleted, so nothing run by that
  // destructor finds a dying overlay there.
  scene->scriptOverlay = overlay;
  scene->releaseCamOverlays = ReleaseCamOverlays;
  delete old;
}

void SetToolCamOverlay(QilI* scene, CamMouseOverlay* overlay) {
  CamMouseOverlay* old = scene->toolOverlay;
  scene->toolOverlay = overlay;
  scene->releaseCamOverlays = ReleaseCamOverlays;
  delete old;
}

// Ownership passes to the caller: with the slot emptied, neither ReleaseCamOverlays nor a later
// SetScriptCamOverlay deletes the overlay. The result is null when none was set.
CamMouseOverlay* TakeScriptCamOverlay(QilI* scene) {
  CamMouseOverlay* old = scene->scriptOverlay;
  scene->scriptOverlay = nullptr;
  return old;
}
