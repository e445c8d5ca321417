#include "legacy/layoutview.h"

#include "legacy/layoutpresets.h"
#include "panels/quadview.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "ui/vumgr.h"

namespace legacy {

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

void ShowLayout(QilI* scene, const LayoutEntry& entry) {
  if (!scene || !TheWFPStore || entry.panes.empty()) return;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  ViewLayouts c;
  ViewLayouts::Open(&c);
  if (c.set) {
    if (!ViewLayouts::SelectLayout(&c, entry.name.c_str())) ViewLayouts::AddLayout(&c, entry.name.c_str());
    WriteLayoutPanes(&c, entry);
  }
  TheWFPStore->Accept("Viewport layout");
  if (c.set) ChangeViewLayout(scene, entry.name.c_str());
}

}  // namespace legacy
