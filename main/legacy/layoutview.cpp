/*
 * Moves layouts between the scene, the preset store and the list in memory. StoreLivePanes and
 * SceneLayouts bring panes in from the scene and the store, while ShowLayout writes an entry to
 * the store and then switches the view to it. The two Follow functions choose where the list comes
 * from when a scene is started or opened. Store access runs between Begin and either Accept or
 * Cancel, on the early returns too.
 */
#include "legacy/layoutview.h"

#include "legacy/layoutlist.h"
#include "legacy/layoutpresets.h"
#include "panels/quadview.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "ui/vumgr.h"

namespace legacy {

// The names must match, so the live panes do not overwrite a different layout. A null scene or one
// without panes leaves the entry as it was.
void StoreLivePanes(QilI* scene, LayoutEntry* entry) {
  const int n = scene ? QuadPaneCount(scene) : 0;
  if (n == 0 || entry->name != scene->layoutName.Text()) return;
  entry->panes.clear();
  for (int i = 0; i < n; ++i) {
    const QuadPane* q = QuadPaneAt(scene, i);
    entry->panes.push_back({q->type, q->place[0], q->place[1], q->place[2], q->place[3], q->home[0], q->home[1],
                            q->home[2], q->home[3]});
  }
}

std::vector<LayoutEntry> SceneLayouts(QilI* scene, int* current) {
  std::vector<LayoutEntry> out;
  *current = 0;
  if (!scene || !TheWFPStore) return out;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  ViewLayouts c;
  ViewLayouts::Open(&c);
  for (int i = 0, n = c.set ? ViewLayouts::LayoutCount(&c) : 0; i < n; ++i) {
    LayoutEntry e;
    e.name = ViewLayouts::LayoutName(&c, i) ? ViewLayouts::LayoutName(&c, i) : "";
    if (!ViewLayouts::SelectLayout(&c, e.name.c_str())) continue;
    for (int k = 0, panes = ViewLayouts::PaneCount(&c); k < panes; ++k) {
      ViewPane v;
      if (!ViewLayouts::GetPane(&c, k, &v)) continue;
      e.panes.push_back({v.type, v.placement[0], v.placement[1], v.placement[2], v.placement[3], v.saved[0],
                         v.saved[1], v.saved[2], v.saved[3]});
    }
    // Layouts without readable panes are left out, so *current is a position in `out`, not in the
    // store: if store layout 0 is empty and layout 1 is shown, *current is 0.
    if (e.panes.empty()) continue;
    if (e.name == scene->layoutName.Text()) *current = static_cast<int>(out.size());
    out.push_back(std::move(e));
  }
  TheWFPStore->Cancel();  // only read
  return out;
}

namespace {

// Whether the cursor's current layout holds the entry's panes already.
bool HoldsPanes(const ViewLayouts* c, const LayoutEntry& e) {
  if (ViewLayouts::PaneCount(c) != static_cast<int>(e.panes.size())) return false;
  for (size_t i = 0; i < e.panes.size(); ++i) {
    const LayoutPane& p = e.panes[i];
    ViewPane v;
    const double mine[8] = {p.left, p.top, p.right, p.bottom, p.savedLeft, p.savedTop, p.savedRight, p.savedBottom};
    if (!ViewLayouts::GetPane(c, static_cast<int>(i), &v) || v.type != p.kind) return false;
    for (int k = 0; k < 4; ++k)
      if (v.placement[k] != mine[k] || v.saved[k] != mine[4 + k]) return false;
  }
  return true;
}

}  // namespace

void ShowLayout(QilI* scene, const LayoutEntry& entry) {
  if (!scene || !TheWFPStore || entry.panes.empty()) return;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  ViewLayouts c;
  ViewLayouts::Open(&c);
  if (!c.set) return TheWFPStore->Cancel();
  const bool known = ViewLayouts::SelectLayout(&c, entry.name.c_str()) != nullptr;
  // An unchanged layout already shown leaves no step behind.
  if (known && HoldsPanes(&c, entry) && entry.name == scene->layoutName.Text()) return TheWFPStore->Cancel();
  if (!known) ViewLayouts::AddLayout(&c, entry.name.c_str());
  WriteLayoutPanes(&c, entry);
  TheWFPStore->Accept("Viewport layout");
  // The view is switched by name, so the layout has to be accepted into the store first.
  ChangeViewLayout(scene, entry.name.c_str());
}

// Scenes written by 2015.07 or older open with the factory layouts.
constexpr int kFactoryLayoutsVersion = 1507;

// The index goes to 0 even when the load fails and the old list stays.
void FollowNewScene(QilI*) {
  LoadLayoutList(false);
  CurrentLayoutIndex() = 0;
}

void FollowOpenedScene(QilI* scene, int intVersion) {
  // The limit is inclusive: 1507 takes the factory list, 1508 the scene's own layouts.
  if (intVersion <= kFactoryLayoutsVersion) {
    LoadLayoutList(true);
    return;
  }
  int shown = 0;
  std::vector<LayoutEntry> own = SceneLayouts(scene, &shown);
  if (own.empty()) {
    LoadLayoutList(false);
    return;
  }
  // List and index are replaced together, because `shown` counts positions in `own`. It is 0 when
  // no name matches the scene's layout.
  LayoutList() = std::move(own);
  CurrentLayoutIndex() = shown;
}

}  // namespace legacy
