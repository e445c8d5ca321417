// The buttons of the kinds that keep a list of trackers: Store takes the
// active object's selection, in its order; Flash highlights the stored
// trackers in the views; Select makes them the selection again. A tracker
// deleted since it was stored stays in the list by its unique id and is
// skipped.
#include "phase/phkinds.h"
#include "platform/dialog.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"

namespace {

enum StoreButton { kStore = 0, kFlash = 1, kSelect = 2 };

}  // namespace

void KindPhase::StoredName(int i, Str* out) {
  const int t = GetTrackerListItem(i);
  if (t < 0)
    out->Set("[deleted]");
  else
    scene->GetString(out, A_TRACKER, t, TrkF::Name);
}

void KindPhase::OnStoreButton(int button, const TrackerStoreRule& rule) {
  if (button != kStore && button != kFlash && button != kSelect) return;
  QilI* qi = Qi();
  // The stored trackers that still exist, in list order.
  auto stored = [this] {
    Tab<int> rows;
    for (int i = 0, n = TrackerListCount(); i < n; ++i)
      if (GetTrackerListItem(i) >= 0) rows.Add(GetTrackerListItem(i));
    return rows;
  };
  if (button == kStore) {
    qi->RefreshSelection();
    const int n = qi->SelectedCount();
    const bool fits =
        rule.need == 0 ||
        (n == rule.need && (!rule.different || qi->GetSelected(0) != qi->GetSelected(1)));
    if (!fits) {
      MessageBox(qi->mainWindow, rule.refusal, "Quillmere", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    Tab<int> picked;
    for (int i = 0; i < n; ++i) picked.Add(qi->GetSelected(i));
    qi->Begin(QM_BEGIN_TAG);
    ClearTrackerList();
    for (int t : picked) SetInTrackerList(&t, true);
    WriteStoreSummary();
    qi->Accept(rule.storeLabel);
    UpdateAllViews(qi, 0);
    return;
  }
  if (button == kSelect) {
    qi->flashTrackers.Clear();
    qi->Begin(QM_BEGIN_TAG);
    qi->DeselectAll();
    for (int t : stored()) qi->SetSelected(t, 1);
    qi->Accept(rule.selectLabel);
  }
  const Tab<int> rows = stored();
  FlashTrackers(qi, rows.Count() ? &rows[0] : nullptr, rows.Count());
  UpdateAllViews(qi, 0);
}
